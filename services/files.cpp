// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "services/ioerror.h"
#include "services/journal.h"

namespace torv {
namespace {

constexpr std::size_t kReadAhead = 4096;
constexpr std::uint8_t kCtrlZ = 0x1A;
constexpr int kErrIllegalFunction = 5;

Text num(long long v) { return std::to_string(v); }

Text padded_name(const Text& name) {
  Text s = name.substr(0, kFileNameWidth);
  s.resize(kFileNameWidth, ' ');
  return s;
}

bool in_table(int n) { return n >= 1 && n <= kMaxFiles; }

bool is_open(const FileEntry& e) {
  return e.mode == 'I' || e.mode == 'O' || e.mode == 'R' || e.mode == 'B';
}

// The error for using file n in `mode`: 0 when it is open in that mode.
int check_file(Kit& k, int n, char mode) {
  if (!in_table(n) || !is_open(k.files[n])) return kErrBadFileNumber;
  if (k.files[n].mode != mode) return kErrBadFileMode;
  return 0;
}

// Name used in the trace lines of record access: the table's 64 characters.
Text table_name(Kit& k, int n) {
  return in_table(n) ? padded_name(k.files[n].name) : Text(kFileNameWidth, ' ');
}

// Shared by the three opens. Returns the file number or minus the error.
int open_file(Kit& k, const Text& name, char letter, OpenMode mode, int reclen,
              const char* word, bool append) {
  k.op_text = "opening '" + name + "' for " + word;
  k.error_flag = 'N';
  int n = 0;
  bool ok = guarded_step(k, [&] {
    n = 1;
    while (n <= kMaxFiles && k.files[n].mode != ' ') ++n;
    return n > kMaxFiles ? kErrTooManyFiles : 0;
  });
  int fd = -1;
  if (ok) {
    ok = guarded_step(k, [&] {
      if (name.find_first_not_of(' ') == Text::npos) return kErrBadFileName;
      if (letter == 'R' && (reclen < 1 || reclen > 32767)) return kErrIllegalFunction;
      Status st = k.p->file_open(name, mode, fd);
      return st.ok() ? 0 : error_number_for(k, st.error, name);
    });
  }
  if (!ok) return -k.error_number;

  FileEntry e;
  e.name = padded_name(name);
  e.path = name;
  e.mode = letter;
  e.fd = fd;
  e.handle = static_cast<std::int16_t>(fd);
  e.reclen = static_cast<std::int16_t>(letter == 'R' ? reclen : 0);
  if (letter == 'R') e.transfer.assign(static_cast<std::size_t>(reclen), 0);
  if (append) {
    std::uint64_t size = 0;
    if (k.p->file_size(fd, size).ok()) e.write_pos = size;
    e.append = true;
  }
  k.files[n] = std::move(e);
  trace_line(k, "Opened '" + name + "' for " + word + " as #" + num(n));
  return n;
}

// Refills the read-ahead of an input file when it is used up. Returns 0 or
// the error number of the read.
int refill(Kit& k, FileEntry& e) {
  if (e.ahead_pos < e.ahead.size() || e.ahead_end) return 0;
  e.ahead.resize(kReadAhead);
  e.ahead_pos = 0;
  std::size_t got = 0;
  Status st = k.p->file_read(e.fd, e.ahead.data(), kReadAhead, got);
  if (!st.ok()) {
    e.ahead.clear();
    return error_number_for(k, st.error, e.path);
  }
  e.ahead.resize(got);
  if (got == 0) e.ahead_end = true;
  return 0;
}

// The next byte of input file n without taking it: -1 at the end of the
// file, -2 when a read error was ignored.
int peek_byte(Kit& k, int n) {
  FileEntry& e = k.files[n];
  if (!guarded_step(k, [&] { return refill(k, e); })) return -2;
  if (e.ahead_pos >= e.ahead.size()) return -1;
  std::uint8_t b = e.ahead[e.ahead_pos];
  if (b == kCtrlZ) {  // the text file ends here, whatever follows
    e.ahead.clear();
    e.ahead_pos = 0;
    e.ahead_end = true;
    return -1;
  }
  return b;
}

void take_byte(Kit& k, int n) { ++k.files[n].ahead_pos; }

// Takes a line end at the read position: CR LF, CR or LF.
void take_line_end(Kit& k, int n) {
  int b = peek_byte(k, n);
  if (b == '\r') {
    take_byte(k, n);
    if (peek_byte(k, n) == '\n') take_byte(k, n);
  } else if (b == '\n') {
    take_byte(k, n);
  }
}

// Starts a sequential read: operation text, error flag and the mode check.
// False (after Ignore) when the file is not an input file.
bool start_input(Kit& k, int n, const char* what) {
  k.op_text = Text(what) + " from file #" + num(n);
  k.error_flag = 'N';
  return guarded_step(k, [&] { return check_file(k, n, 'I'); });
}

// Error 62 unless something is left to read. The end of a sequential file
// stays the end, so Retry meets the error again, as with error 67. False
// after Ignore (of error 62 or of a read error).
bool require_input(Kit& k, int n) {
  for (;;) {
    int b = peek_byte(k, n);
    if (b == -2) return false;
    if (b >= 0) return true;
    if (FIL65(k, kErrInputPastEnd) != 'R') return false;
    k.error_flag = 'N';
  }
}

Text trim_blanks(const Text& s) {
  std::size_t a = s.find_first_not_of(" \t");
  if (a == Text::npos) return "";
  std::size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

}  // namespace

int error_number_for(Kit& k, int errno_value, const Text& name) {
  switch (errno_value) {
    case ENOENT:
      // A search of the name tells a missing directory from a missing file.
      return k.p->find_first(name) == 3 ? kErrPathNotFound : kErrFileNotFound;
    case ENOTDIR:
      return kErrPathNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return kErrPermissionDenied;
    case EIO:
      return kErrDeviceIO;
    case ENXIO:
    case ENOMEDIUM:
      return kErrDiskNotReady;
    case EMFILE:
    case ENFILE:
      return kErrTooManyFiles;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return kErrBadFileName;
    case ENODEV:
      return kErrDeviceUnavailable;
    case EPIPE:
      return kErrDeviceFault;
    default:
      // EISDIR, EBUSY, ETXTBSY, ELOOP and anything unforeseen.
      return kErrPathFileAccess;
  }
}

bool guarded_step(Kit& k, const std::function<int()>& step) {
  for (;;) {
    int e = step();
    if (e == 0) return true;
    if (FIL65(k, e) != 'R') return false;
    k.error_flag = 'N';  // a retry that succeeds leaves no error behind
  }
}

int FIL05(Kit& k, const Text& name) {
  return open_file(k, name, 'I', OpenMode::Input, 0, "INPUT", false);
}

int FIL10(Kit& k, const Text& name) {
  return open_file(k, name, 'O', OpenMode::Output, 0, "OUTPUT", false);
}

int FIL25(Kit& k, const Text& name, int record_length) {
  // Read-only: the file must exist, and nothing can reach it even by mistake.
  return open_file(k, name, 'R', k.read_only ? OpenMode::Input : OpenMode::Random, record_length,
                   "RANDOM", false);
}

int open_existing_random(Kit& k, const Text& name, int record_length) {
  return open_file(k, name, 'R', OpenMode::Input, record_length, "RANDOM", false);
}

int open_trace(Kit& k, const Text& path) {
  int n = open_file(k, path, 'O', OpenMode::Random, 0, "OUTPUT", true);
  if (n > 0) k.trace_file = static_cast<std::int16_t>(n);
  return n;
}

void FIL30(Kit& k, int& n) {
  if (!in_table(n) || !is_open(k.files[n])) {
    trace_line(k, "Asked to CLOSE file #" + num(n) + " which was not open : REQUEST IGNORED");
    return;
  }
  FileEntry& e = k.files[n];
  bool closing_trace = (n == k.trace_file);
  if (closing_trace) {
    trace_line(k, "CLOSED file #" + num(n));
    k.trace_file = 0;
  }
  Status st = k.p->file_close(e.fd);
  Text path = e.path;
  k.files[n] = k.files[0];
  if (!closing_trace) trace_line(k, "CLOSED file #" + num(n));
  int closed = n;
  n = 0;
  if (!st.ok()) {
    // The descriptor is gone whatever happened, so there is nothing to retry;
    // the user still learns that the last data may not have reached the file.
    k.op_text = "closing file #" + num(closed);
    k.error_flag = 'N';
    FIL65(k, error_number_for(k, st.error, path));
  }
}

int FIL35(Kit& k, int n, int r) {
  k.op_text = "getting record #" + num(r) + " from file #" + num(n);
  k.error_flag = 'N';
  bool ok = guarded_step(k, [&] {
    if (int e = check_file(k, n, 'R')) return e;
    if (r < 1) return kErrBadRecordNumber;
    FileEntry& f = k.files[n];
    std::size_t len = f.transfer.size();
    std::size_t got = 0;
    const std::uint64_t off = static_cast<std::uint64_t>(r - 1) * len;
    Status st = k.p->file_pread(f.fd, off, f.transfer.data(), len, got);
    if (!st.ok()) return error_number_for(k, st.error, f.path);
    // Beyond the end of the file a record reads as zeros, as it always has.
    std::fill(f.transfer.begin() + static_cast<std::ptrdiff_t>(got), f.transfer.end(), 0);
    // An open update's own writes are what the record now holds.
    overlay_kept_writes(k, f.path, off, f.transfer.data(), len);
    return 0;
  });
  if (ok) {
    if (tracing(k)) trace_line(k, "GOT record #" + num(r) + " from file '" + table_name(k, n));
    return 0;
  }
  if (tracing(k)) trace_line(k, "Attempted to GET record #" + num(r) + " from file #" + num(n));
  return -k.error_number;
}

int read_records(Kit& k, int n, int r, int count, RecordBytes& out) {
  k.op_text = "getting records #" + num(r) + " to #" + num(r + count - 1) + " from file #" + num(n);
  k.error_flag = 'N';
  out.clear();
  bool ok = guarded_step(k, [&] {
    if (int e = check_file(k, n, 'R')) return e;
    if (r < 1 || count < 0) return kErrBadRecordNumber;
    FileEntry& f = k.files[n];
    const std::size_t len = f.transfer.size() * static_cast<std::size_t>(count);
    // Not filled first: the read writes what the file has, the rest is
    // zeroed below.
    out.resize(len);
    std::size_t got = 0;
    const std::uint64_t off = static_cast<std::uint64_t>(r - 1) * f.transfer.size();
    Status st = k.p->file_pread(f.fd, off, out.data(), len, got);
    if (!st.ok()) return error_number_for(k, st.error, f.path);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(std::min(got, len)), out.end(), 0);
    overlay_kept_writes(k, f.path, off, out.data(), len);
    return 0;
  });
  if (ok) {
    if (tracing(k))
      trace_line(k, "GOT records #" + num(r) + " to #" + num(r + count - 1) + " from file '" +
                        table_name(k, n));
    return 0;
  }
  if (in_table(n) && k.files[n].mode == 'R')
    out.assign(k.files[n].transfer.size() * static_cast<std::size_t>(std::max(count, 0)), 0);
  if (tracing(k))
    trace_line(k, "Attempted to GET records #" + num(r) + " from file #" + num(n));
  return -k.error_number;
}

int FIL40(Kit& k, int n, int r) {
  ++k.record_writes;
  k.op_text = "putting record #" + num(r) + " into file #" + num(n);
  k.error_flag = 'N';
  bool kept = false;
  bool ok = guarded_step(k, [&] {
    if (int e = check_file(k, n, 'R')) return e;
    if (r < 1) return kErrBadRecordNumber;
    if (k.read_only) return kErrPermissionDenied;
    FileEntry& f = k.files[n];
    std::size_t len = f.transfer.size();
    const std::uint64_t off = static_cast<std::uint64_t>(r - 1) * len;
    if (update_keeps_writes(k, f.path)) {
      // Part of a multi-record update: it reaches the file with the rest.
      keep_write(k, f.path, off, f.transfer.data(), len);
      kept = true;
      return 0;
    }
    Status st = k.p->file_pwrite(f.fd, off, f.transfer.data(), len);
    return st.ok() ? 0 : error_number_for(k, st.error, f.path);
  });
  if (ok) {
    if (tracing(k)) trace_line(k, "PUT record #" + num(r) + " into file '" + table_name(k, n) + "'");
    return kept ? finish_kept_write(k) : 0;
  }
  if (tracing(k)) trace_line(k, "Attempted to PUT record #" + num(r) + " into file #" + num(n));
  return -k.error_number;
}

int read_record(Kit& k, int n, int r, std::uint8_t* out, std::size_t len) {
  int res = FIL35(k, n, r);
  if (res != 0) return res;
  const auto& t = k.files[n].transfer;
  std::size_t m = std::min(len, t.size());
  std::copy(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(m), out);
  std::fill(out + m, out + len, 0);
  return 0;
}

int write_record(Kit& k, int n, int r, const std::uint8_t* in, std::size_t len) {
  if (check_file(k, n, 'R') == 0 && len < k.files[n].transfer.size()) {
    // Only part of the record is given: keep the rest as the file holds it.
    int res = FIL35(k, n, r);
    if (res != 0) return res;
  }
  if (check_file(k, n, 'R') == 0) {
    auto& t = k.files[n].transfer;
    std::copy(in, in + std::min(len, t.size()), t.begin());
  }
  return FIL40(k, n, r);
}

bool at_eof(Kit& k, int n) {
  if (check_file(k, n, 'I') != 0) return true;
  k.op_text = "reading from file #" + num(n);
  k.error_flag = 'N';
  return peek_byte(k, n) < 0;
}

int read_line(Kit& k, int n, Text& line) {
  if (!start_input(k, n, "reading a line") || !require_input(k, n)) return -k.error_number;
  line.clear();
  for (;;) {
    int b = peek_byte(k, n);
    if (b == -2) return -k.error_number;
    if (b == -1) break;
    if (b == '\r' || b == '\n') {
      take_line_end(k, n);
      break;
    }
    line.push_back(static_cast<char>(b));
    take_byte(k, n);
  }
  return 0;
}

int read_item(Kit& k, int n, Text& item) {
  if (!start_input(k, n, "reading an item")) return -k.error_number;
  FileEntry& e = k.files[n];
  item.clear();
  int b;
  // Leading blanks; blank lines are skipped unless a comma left an item open.
  for (;;) {
    b = peek_byte(k, n);
    if (b == -2) return -k.error_number;
    if (b == ' ' || b == '\t') {
      take_byte(k, n);
    } else if ((b == '\r' || b == '\n') && !e.item_open) {
      take_line_end(k, n);
    } else if (b == -1 && !e.item_open) {
      if (!require_input(k, n)) return -k.error_number;
    } else {
      break;
    }
  }
  bool quoted = (b == '"');
  if (quoted) take_byte(k, n);
  Text text;
  for (;;) {
    b = peek_byte(k, n);
    if (b == -2) return -k.error_number;
    if (b == -1 || b == '\r' || b == '\n') break;
    if (quoted && b == '"') {
      take_byte(k, n);
      // Whatever follows the closing quote up to the delimiter is dropped.
      for (b = peek_byte(k, n); b >= 0 && b != ',' && b != '\r' && b != '\n';
           b = peek_byte(k, n)) {
        take_byte(k, n);
      }
      break;
    }
    if (!quoted && b == ',') break;
    text.push_back(static_cast<char>(b));
    take_byte(k, n);
  }
  if (b == -2) return -k.error_number;
  if (b == ',') {
    take_byte(k, n);
    e.item_open = true;
  } else {
    if (b == '\r' || b == '\n') take_line_end(k, n);
    e.item_open = false;
  }
  item = quoted ? text : trim_blanks(text);
  return 0;
}

int read_items(Kit& k, int n, int count, std::vector<Text>& items) {
  items.assign(static_cast<std::size_t>(std::max(count, 0)), Text());
  for (auto& it : items) {
    int r = read_item(k, n, it);
    if (r != 0) return r;
  }
  return 0;
}

int read_all(Kit& k, int n, std::vector<std::uint8_t>& bytes) {
  if (!start_input(k, n, "reading")) return -k.error_number;
  bytes.clear();
  FileEntry& e = k.files[n];
  for (;;) {
    if (!guarded_step(k, [&] { return refill(k, e); })) return -k.error_number;
    if (e.ahead_pos >= e.ahead.size()) break;
    bytes.insert(bytes.end(), e.ahead.begin() + static_cast<std::ptrdiff_t>(e.ahead_pos),
                 e.ahead.end());
    e.ahead_pos = e.ahead.size();
  }
  return 0;
}

int write_text(Kit& k, int n, const Text& bytes) {
  k.op_text = "writing to file #" + num(n);
  k.error_flag = 'N';
  bool ok = guarded_step(k, [&] {
    if (int e = check_file(k, n, 'O')) return e;
    FileEntry& f = k.files[n];
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    Status st = f.append ? k.p->file_pwrite(f.fd, f.write_pos, data, bytes.size())
                         : k.p->file_write(f.fd, data, bytes.size());
    if (!st.ok()) return error_number_for(k, st.error, f.path);
    if (f.append) f.write_pos += bytes.size();
    return 0;
  });
  return ok ? 0 : -k.error_number;
}

int write_line(Kit& k, int n, const Text& line) { return write_text(k, n, line + "\n"); }

void close_all_files(Kit& k) {
  for (int n = 1; n <= kMaxFiles; ++n) {
    if (n == k.trace_file || !is_open(k.files[n])) continue;
    int m = n;
    FIL30(k, m);
  }
}

bool tracing(const Kit& k) {
  const int t = k.trace_file;
  return in_table(t) && k.files[t].mode == 'O';
}

void trace_line(Kit& k, const Text& line) {
  if (!tracing(k)) return;
  int t = k.trace_file;
  FileEntry& f = k.files[t];
  Text bytes = line + "\n";
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // The trace must never disturb the operation it describes: errors are dropped.
  if (f.append) {
    if (k.p->file_pwrite(f.fd, f.write_pos, data, bytes.size()).ok()) f.write_pos += bytes.size();
  } else {
    k.p->file_write(f.fd, data, bytes.size());
  }
}

}  // namespace torv
