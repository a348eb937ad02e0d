// SPDX-License-Identifier: GPL-3.0-or-later
// The update unit, the journal's byte form, its saving, applying and replay.
// All journal and apply steps go straight to the platform (not through the
// file table), so the trace log and the open files stay as the caller left them.
#include "services/journal.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <limits>
#include <map>
#include <memory>

#include "console/keyboard.h"
#include "console/screen.h"
#include "services/change_log.h"
#include "services/files.h"
#include "services/run_state.h"

namespace torv {
namespace {

constexpr std::array<std::uint8_t, 8> kMagic = {'T', 'O', 'R', 'V', 'J', 'N', 'L', '1'};
constexpr std::size_t kReadChunk = 65536;

UpdateUnit& unit_of(Kit& k) {
  ServicesState& run = services_state(k);
  if (!run.update_unit) run.update_unit = std::make_shared<UpdateUnit>();
  return *run.update_unit;
}

// The unit of k's run; nullptr until one was made.
UpdateUnit* held_unit(const Kit& k) { return k.services ? k.services->update_unit.get() : nullptr; }

// One spelling for one file: upper case, "\" separators, the drive given.
std::string file_key(const Kit& k, const std::string& name) {
  std::string key;
  for (char c : name) {
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    key.push_back(u == '/' ? '\\' : u);
  }
  const bool has_drive = key.size() >= 2 && key[1] == ':';
  if (!has_drive && !(name.size() > 0 && name[0] == '/')) {
    key = std::string(1, k.p->current_drive()) + ":" + key;
  }
  return key;
}

bool overlaps(const KeptWrite& w, std::uint64_t offset, std::size_t n) {
  return w.offset < offset + n && offset < w.offset + w.bytes.size();
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int b = 0; b < 8; ++b) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put_le(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Reads a little-endian number of `bytes` bytes at `at`; false past the end.
bool get_le(const std::vector<std::uint8_t>& in, std::size_t& at, std::size_t end, int bytes,
            std::uint64_t& v) {
  if (end - at < static_cast<std::size_t>(bytes)) return false;
  v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(in[at + i]) << (8 * i);
  at += static_cast<std::size_t>(bytes);
  return true;
}

// A failed platform call as the dialog's error number; 0 when it succeeded.
int failed(Kit& k, Status st, const std::string& name) {
  return st.ok() ? 0 : error_number_for(k, st.error, name);
}

// Saves the journal in one step: written as a draft, synced, then renamed
// over the journal, so that an earlier journal is replaced only by a whole one.
int save_journal(Kit& k, const UpdateUnit& u, const std::vector<std::uint8_t>& bytes) {
  k.op_text = "saving the update journal '" + u.journal + "'";
  k.error_flag = 'N';
  const bool ok = guarded_step(k, [&] {
    int fd = -1;
    if (int e = failed(k, k.p->file_open(u.draft, OpenMode::Output, fd), u.draft)) return e;
    int e = failed(k, k.p->file_write(fd, bytes.data(), bytes.size()), u.draft);
    if (e == 0) e = failed(k, k.p->file_sync(fd), u.draft);
    const int closed = failed(k, k.p->file_close(fd), u.draft);
    if (e == 0) e = closed;
    if (e == 0) e = failed(k, k.p->rename_file(u.draft, u.journal), u.journal);
    if (e == 0) e = failed(k, k.p->directory_sync(u.journal), u.journal);
    return e;
  });
  return ok ? 0 : -k.error_number;
}

// Writes every kept write into its file, file by file in the order the files
// were first written (each file's own writes in order), and syncs each file.
int apply_writes(Kit& k, const std::vector<KeptWrite>& writes) {
  std::vector<std::string> done;
  for (const KeptWrite& first : writes) {
    const std::string key = file_key(k, first.file);
    if (std::find(done.begin(), done.end(), key) != done.end()) continue;
    done.push_back(key);
    const std::string& name = first.file;
    k.op_text = "completing the update of '" + name + "'";
    k.error_flag = 'N';
    int fd = -1;
    if (!guarded_step(k, [&] { return failed(k, k.p->file_open(name, OpenMode::Random, fd), name); }))
      return -k.error_number;
    bool ok = true;
    for (const KeptWrite& w : writes) {
      if (!ok) break;
      if (file_key(k, w.file) != key) continue;
      ok = guarded_step(k, [&] {
        return failed(k, k.p->file_pwrite(fd, w.offset, w.bytes.data(), w.bytes.size()), name);
      });
    }
    if (ok) ok = guarded_step(k, [&] { return failed(k, k.p->file_sync(fd), name); });
    k.p->file_close(fd);  // the data is synced; a close error changes nothing
    if (!ok) return -k.error_number;
  }
  return 0;
}

// Removes the journal (one that is already gone is fine) and makes that last.
int remove_journal(Kit& k, const std::string& journal) {
  k.op_text = "removing the update journal '" + journal + "'";
  k.error_flag = 'N';
  const bool ok = guarded_step(k, [&] {
    Status st = k.p->file_remove(journal);
    if (!st.ok() && st.error != ENOENT) return failed(k, st, journal);
    return failed(k, k.p->directory_sync(journal), journal);
  });
  return ok ? 0 : -k.error_number;
}

// The size of file `name` as it is on disk, 0 when it is missing; false
// when it cannot be told (the file there cannot be opened).
bool disk_end(Kit& k, const std::string& name, std::uint64_t& size) {
  size = 0;
  if (k.p->find_first(name) != -1) return true;
  int fd = -1;
  if (!k.p->file_open(name, OpenMode::Input, fd).ok()) return false;
  const bool ok = k.p->file_size(fd, size).ok();
  k.p->file_close(fd);
  return ok;
}

// The first byte past the last record of a file of `size` bytes, a record
// cut short counted whole: where the next record of the file begins.
std::uint64_t record_end(std::uint64_t size, std::size_t length) {
  if (length == 0 || size > std::numeric_limits<std::uint64_t>::max() - length) return size;
  return (size + length - 1) / length * length;
}

// The writes as the journal saves them: one that starts past the end its
// file has at that point comes after zero records up to it, so the file
// holds what the write alone leaves and the replay sees no hole. A file
// whose size cannot be told is left as written.
std::vector<KeptWrite> with_gaps_filled(Kit& k, const std::vector<KeptWrite>& writes,
                                        const std::string& log) {
  // The change log's entries start at its end (a block past a damaged one
  // at most): never a gap, so its size is not asked.
  const std::string log_key = log.empty() ? std::string() : file_key(k, log);
  std::map<std::string, std::uint64_t> ends;  // by file_key; absent: not known
  std::map<std::string, bool> asked;
  std::vector<KeptWrite> out;
  out.reserve(writes.size());
  for (const KeptWrite& w : writes) {
    const std::string key = file_key(k, w.file);
    if (key != log_key && !asked[key]) {
      asked[key] = true;
      std::uint64_t size = 0;
      if (disk_end(k, w.file, size)) ends[key] = size;
    }
    const auto end = ends.find(key);
    const std::size_t length = w.bytes.size();
    if (end != ends.end() && length > 0) {
      for (std::uint64_t at = record_end(end->second, length);
           at < w.offset && (w.offset - at) % length == 0; at += length)
        out.push_back({w.file, at, std::vector<std::uint8_t>(length, 0)});
      end->second = std::max(end->second, w.offset + length);
    }
    out.push_back(w);
  }
  return out;
}

bool logged_file(const Kit& k, const UpdateUnit& u, const std::string& file) {
  if (u.change_log.empty()) return false;
  const std::string key = file_key(k, file);
  return std::find(u.logged.begin(), u.logged.end(), key) != u.logged.end();
}

// Reads files as they are before the writes from u.entered on: the file on
// disk under the writes already entered. Each file is opened once.
class BeforeReader {
 public:
  BeforeReader(Kit& k, const UpdateUnit& u) : k_(k), u_(u) {}
  ~BeforeReader() {
    for (auto& [key, f] : open_)
      if (f.fd >= 0 && !f.borrowed) k_.p->file_close(f.fd);
  }
  BeforeReader(const BeforeReader&) = delete;
  BeforeReader& operator=(const BeforeReader&) = delete;

  // The bytes [offset, offset+n) of `name` into `out`; `fresh` tells that
  // none of them was there (a record the update makes). 0, or minus the
  // error number.
  int read(const std::string& name, std::uint64_t offset, std::size_t n,
           std::vector<std::uint8_t>& out, bool& fresh) {
    out.assign(n, 0);
    const std::string key = file_key(k_, name);
    auto it = open_.find(key);
    if (it == open_.end()) {
      Opened f;
      // The file table's own descriptor when the program has the file open
      // for records (no second open); otherwise one of its own.
      for (int n = 1; n <= kMaxFiles && f.fd < 0; ++n) {
        const FileEntry& e = k_.files[static_cast<std::size_t>(n)];
        if (e.mode == 'R' && e.fd >= 0 && file_key(k_, e.path) == key) {
          f.fd = e.fd;
          f.borrowed = true;
        }
      }
      k_.op_text = "reading '" + name + "' for the change log";
      k_.error_flag = 'N';
      const bool ok = guarded_step(k_, [&] {
        if (!f.borrowed) {
          if (f.fd >= 0) k_.p->file_close(f.fd);
          f.fd = -1;
          const Status st = k_.p->file_open(name, OpenMode::Input, f.fd);
          if (st.error == ENOENT) return 0;  // a file the update makes
          if (int e = failed(k_, st, name)) return e;
        }
        return failed(k_, k_.p->file_size(f.fd, f.size), name);
      });
      if (!ok) {
        if (f.fd >= 0 && !f.borrowed) k_.p->file_close(f.fd);
        return -k_.error_number;
      }
      // The writes already entered lie over it and may extend it.
      for (std::size_t i = 0; i < u_.entered; ++i)
        if (file_key(k_, u_.writes[i].file) == key) f.kept.push_back(i);
      f.end = f.size;
      for (std::size_t i : f.kept)
        f.end = std::max<std::uint64_t>(f.end, u_.writes[i].offset + u_.writes[i].bytes.size());
      it = open_.emplace(key, std::move(f)).first;
    }
    Opened& f = it->second;
    if (f.fd >= 0 && offset < f.size && n > 0) {
      k_.op_text = "reading '" + name + "' for the change log";
      k_.error_flag = 'N';
      std::size_t got = 0;
      if (!guarded_step(k_, [&] {
            return failed(k_, k_.p->file_pread(f.fd, offset, out.data(), n, got), name);
          }))
        return -k_.error_number;
    }
    for (std::size_t i : f.kept) {
      const KeptWrite& w = u_.writes[i];
      if (!overlaps(w, offset, n)) continue;
      const std::uint64_t from = std::max(offset, w.offset);
      const std::uint64_t to = std::min<std::uint64_t>(offset + n, w.offset + w.bytes.size());
      std::copy(w.bytes.begin() + static_cast<std::ptrdiff_t>(from - w.offset),
                w.bytes.begin() + static_cast<std::ptrdiff_t>(to - w.offset),
                out.begin() + static_cast<std::ptrdiff_t>(from - offset));
    }
    fresh = offset >= f.end;
    return 0;
  }
  // Where `name` ends under the writes entered; 0 for a missing file.
  int end(const std::string& name, std::uint64_t& at) {
    std::vector<std::uint8_t> none;
    bool fresh = false;
    if (int r = read(name, 0, 0, none, fresh)) return r;
    at = open_.at(file_key(k_, name)).end;
    return 0;
  }

 private:
  struct Opened {
    int fd = -1;
    bool borrowed = false;          // the file table's: not closed here
    std::uint64_t size = 0;         // on disk
    std::uint64_t end = 0;          // under the entered writes
    std::vector<std::size_t> kept;  // the entered writes to it
  };
  Kit& k_;
  const UpdateUnit& u_;
  std::map<std::string, Opened> open_;
};

// The seq and hash of the last sound entry of the log, which ends at `end`
// (zeros for a log without one). The last entry is read and its hash
// checked; when the end is damaged, the log is read from its start. The
// damaged bytes stay where they are: the data check reports them.
int log_end(BeforeReader& in, const UpdateUnit& u, std::uint64_t end, std::uint64_t& seq,
            ChangeHash& hash) {
  seq = 0;
  hash = ChangeHash{};
  if (end == 0) return 0;
  std::vector<std::uint8_t> bytes;
  bool fresh = false;
  if (end >= kChangeLogTail) {
    if (int r = in.read(u.change_log, end - kChangeLogTail, kChangeLogTail, bytes, fresh)) return r;
    std::uint64_t length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<std::uint64_t>(bytes[8 + i]) << (8 * i);
    if (change_log_tail(bytes.data(), seq, hash) && length <= end) {
      std::vector<std::uint8_t> last;
      if (int r = in.read(u.change_log, end - length, length, last, fresh)) return r;
      // The entry whole: its own hash holds (whatever it follows).
      if (sha256(last.data(), length - 32) == hash) return 0;
    }
  }
  if (int r = in.read(u.change_log, 0, end, bytes, fresh)) return r;
  const ChangeLogReading all = read_change_log(bytes);
  seq = all.entries.empty() ? 0 : all.entries.back().seq;
  hash = all.entries.empty() ? ChangeHash{} : all.entries.back().hash;
  return 0;
}

// Adds the change log's entry for the writes from u.entered on (those to
// logged files) to the unit's writes, so that the journal carries the
// entry with the change. 0, or minus the error number.
int enter_change(Kit& k, UpdateUnit& u) {
  if (u.change_log.empty() || (u.entered >= u.writes.size() && !u.noted)) {
    u.entered = u.writes.size();
    return 0;
  }
  ChangeEntry e;
  BeforeReader in(k, u);
  for (std::size_t i = u.entered; i < u.writes.size(); ++i) {
    const KeptWrite& w = u.writes[i];
    if (!logged_file(k, u, w.file) || w.bytes.empty()) continue;
    ChangeRecord c;
    c.file = w.file;
    c.record = static_cast<std::uint32_t>(w.offset / w.bytes.size() + 1);
    std::vector<std::uint8_t> before;
    bool fresh = false;
    if (int r = in.read(w.file, w.offset, w.bytes.size(), before, fresh)) return r;
    if (!fresh) c.before = std::move(before);
    c.after = w.bytes;
    e.records.push_back(std::move(c));
  }
  if (e.records.empty() && !u.noted) {
    u.entered = u.writes.size();
    return 0;
  }
  // Where the log ends (under entries not yet applied) and what it ends
  // with: known from this run's last entry, or read.
  std::uint64_t end = 0;
  std::uint64_t seq = 0;
  if (u.log_known && u.entered == 0) {
    end = u.log_end;
    seq = u.log_seq;
    e.prev = u.log_hash;
  } else {
    if (int r = in.end(u.change_log, end)) return r;
    if (const int r = log_end(in, u, end, seq, e.prev)) return r;
  }
  e.seq = seq + 1;
  e.time = k.p->utc_seconds();
  e.user = u.user;
  e.terminal = u.terminal;
  e.program = k.program_name;
  e.kind = u.kind.empty() ? "update" : u.kind;
  const std::uint64_t at = record_end(end, kChangeLogBlock);
  u.writes.push_back({u.change_log, at, change_entry_bytes(e)});
  u.entered = u.writes.size();
  // Known once the update is complete.
  u.log_known = false;
  u.next_end = at + u.writes.back().bytes.size();
  u.next_seq = e.seq;
  u.next_hash = e.hash;
  u.next_ready = true;
  u.kind.clear();
  u.noted = false;
  return 0;
}

// Journal, files, removal. On an ignored step every write stays waiting.
int complete(Kit& k, UpdateUnit& u) {
  if (u.writes.empty() && !(u.noted && !u.change_log.empty())) {
    u.kind.clear();  // an update that wrote nothing: its name goes with it
    return 0;
  }
  if (const int r = enter_change(k, u); r != 0) {
    u.waiting = u.writes.size();
    return r;
  }
  const std::vector<KeptWrite> writes = with_gaps_filled(k, u.writes, u.change_log);
  int r = save_journal(k, u, journal_bytes(writes));
  if (r == 0) u.journalled = true;
  if (r == 0) r = apply_writes(k, writes);
  if (r == 0) r = remove_journal(k, u.journal);
  if (r != 0) {
    u.waiting = u.writes.size();
    u.log_known = u.next_ready = false;  // read again with the waiting writes
    return r;
  }
  u.writes.clear();
  u.waiting = 0;
  u.entered = 0;
  u.journalled = false;
  if (u.next_ready) {
    u.log_known = true;
    u.log_end = u.next_end;
    u.log_seq = u.next_seq;
    u.log_hash = u.next_hash;
    u.next_ready = false;
  }
  return 0;
}

// The whole file `name` into `bytes`. 0, or minus the error number.
int read_journal(Kit& k, const std::string& name, std::vector<std::uint8_t>& bytes) {
  k.op_text = "reading the update journal '" + name + "'";
  k.error_flag = 'N';
  const bool ok = guarded_step(k, [&] {
    bytes.clear();
    int fd = -1;
    if (int e = failed(k, k.p->file_open(name, OpenMode::Input, fd), name)) return e;
    int e = 0;
    for (;;) {
      const std::size_t at = bytes.size();
      bytes.resize(at + kReadChunk);
      std::size_t got = 0;
      e = failed(k, k.p->file_read(fd, bytes.data() + at, kReadChunk, got), name);
      bytes.resize(at + got);
      if (e != 0 || got == 0) break;
    }
    k.p->file_close(fd);
    return e;
  });
  return ok ? 0 : -k.error_number;
}

}  // namespace

std::string journal_name(const SharedState& s) { return company_file_name(s, kJournalStem); }

void begin_update(Kit& k, SharedState& s) {
  UpdateUnit& u = unit_of(k);
  // Waiting writes keep the journal they were saved under.
  if (u.depth == 0 && u.waiting == 0) {
    u.journal = journal_name(s);
    u.draft = company_file_name(s, kJournalDraftStem);
  }
  ++u.depth;
}

int commit_update(Kit& k, SharedState&) {
  UpdateUnit* held = held_unit(k);
  if (!held || held->depth == 0) return 0;
  UpdateUnit& u = *held;
  if (--u.depth > 0) return 0;
  return complete(k, u);
}

UpdateScope::~UpdateScope() {
  UpdateUnit* held = held_unit(k_);
  if (done_ || !held) return;
  UpdateUnit& u = *held;
  u.depth = 0;
  u.writes.resize(u.waiting);
  u.entered = std::min(u.entered, u.waiting);
  u.noted = false;
  u.kind.clear();
}

int UpdateScope::commit() {
  if (done_) return 0;
  done_ = true;
  return commit_update(k_, s_);
}

bool drop_unjournalled_writes(Kit& k) {
  UpdateUnit* held = held_unit(k);
  if (!held) return false;
  UpdateUnit& u = *held;
  if (u.depth > 0 || u.waiting == 0 || u.journalled) return false;
  u.writes.clear();
  u.waiting = 0;
  u.entered = 0;
  u.log_known = u.next_ready = false;
  return true;
}

void set_change_log(Kit& k, const SharedState& s, const std::vector<std::string>& files) {
  UpdateUnit& u = unit_of(k);
  const std::string log = company_file_name(s, kChangeLogStem);
  u.change_log = log;
  // A single logged write outside a unit is journalled under these names.
  if (u.depth == 0 && u.waiting == 0) {
    u.journal = journal_name(s);
    u.draft = company_file_name(s, kJournalDraftStem);
  }
  u.logged.clear();
  u.log_known = u.next_ready = false;
  u.user = k.p->login_name();
  u.terminal = k.p->terminal_name();
  const std::string log_key = file_key(k, log);
  for (const std::string& f : files)
    if (file_key(k, f) != log_key) u.logged.push_back(file_key(k, f));
}

int log_change(Kit& k, SharedState& s, const std::string& kind) {
  UpdateScope unit(k, s, kind);
  unit_of(k).noted = true;
  return unit.commit();
}

void name_update(Kit& k, const std::string& kind) {
  UpdateUnit& u = unit_of(k);
  if (u.kind.empty()) u.kind = kind;
}

bool update_keeps_writes(const Kit& k, const std::string& file) {
  const UpdateUnit* u = held_unit(k);
  return u && (u->depth > 0 || !u->writes.empty() || logged_file(k, *u, file));
}

void keep_write(Kit& k, const std::string& file, std::uint64_t offset, const std::uint8_t* bytes,
                std::size_t n) {
  UpdateUnit& u = unit_of(k);
  const std::string key = file_key(k, file);
  // The latest write that touches these bytes: when it is the same place,
  // replacing it is the same as writing after it.
  // Writes already in a log entry stay as that entry says.
  for (auto it = u.writes.rbegin(); it != u.writes.rend() - static_cast<std::ptrdiff_t>(u.entered);
       ++it) {
    if (file_key(k, it->file) != key || !overlaps(*it, offset, n)) continue;
    if (it->offset == offset && it->bytes.size() == n) {
      it->bytes.assign(bytes, bytes + n);
      return;
    }
    break;
  }
  u.writes.push_back({file, offset, std::vector<std::uint8_t>(bytes, bytes + n)});
}

int finish_kept_write(Kit& k) {
  UpdateUnit& u = unit_of(k);
  if (u.depth > 0) return 0;
  return complete(k, u);
}

void overlay_kept_writes(const Kit& k, const std::string& file, std::uint64_t offset,
                         std::uint8_t* buf, std::size_t n) {
  const UpdateUnit* held = held_unit(k);
  if (!held || held->writes.empty()) return;
  const std::string key = file_key(k, file);
  for (const KeptWrite& w : held->writes) {
    if (!overlaps(w, offset, n) || file_key(k, w.file) != key) continue;
    const std::uint64_t from = std::max(offset, w.offset);
    const std::uint64_t to = std::min<std::uint64_t>(offset + n, w.offset + w.bytes.size());
    std::copy(w.bytes.begin() + static_cast<std::ptrdiff_t>(from - w.offset),
              w.bytes.begin() + static_cast<std::ptrdiff_t>(to - w.offset),
              buf + (from - offset));
  }
}

std::string check_journal_writes(const Kit& k, const std::vector<JournalTarget>& targets,
                                 const std::vector<KeptWrite>& writes) {
  for (const KeptWrite& w : writes) {
    const std::string key = file_key(k, w.file);
    const auto t = std::find_if(targets.begin(), targets.end(), [&](const JournalTarget& t) {
      return file_key(k, t.file) == key;
    });
    if (t == targets.end()) return "it names another file: '" + w.file + "'";
    const std::size_t n = w.bytes.size();
    if (t->runs ? (n == 0 || n % t->record_length != 0) : n != t->record_length)
      return "a write to '" + w.file + "' is not one record long";
    if (w.offset % t->record_length != 0 || w.offset / t->record_length >= t->records ||
        n / t->record_length > t->records - w.offset / t->record_length)
      return "a write to '" + w.file + "' lies outside its records";
  }
  return {};
}

std::string check_journal_ends(const Kit& k, const std::vector<KeptWrite>& writes,
                               const std::function<std::uint64_t(const std::string&)>& file_end) {
  std::map<std::string, std::uint64_t> ends;  // by file_key
  for (const KeptWrite& w : writes) {
    const std::string key = file_key(k, w.file);
    auto end = ends.find(key);
    if (end == ends.end()) end = ends.emplace(key, file_end(w.file)).first;
    if (w.offset > record_end(end->second, w.bytes.size()))
      return "a write to '" + w.file + "' starts past the end of the file";
    end->second = std::max(end->second, w.offset + w.bytes.size());
  }
  return {};
}

int replay_journal(Kit& k, const SharedState& s, const std::vector<JournalTarget>& targets) {
  if (s.data_drive.empty() || s.extension_text.empty()) return 0;
  const std::string journal = journal_name(s);
  const std::string draft = company_file_name(s, kJournalDraftStem);
  // A draft was never renamed into place: its update had not begun.
  if (k.p->find_first(draft) == -1) k.p->file_remove(draft);
  if (k.p->find_first(journal) != -1) return 0;

  std::vector<std::uint8_t> bytes;
  if (const int r = read_journal(k, journal, bytes); r < 0) return r;
  std::vector<KeptWrite> writes;
  if (!parse_journal(bytes, writes)) return remove_journal(k, journal);
  std::string wrong = check_journal_writes(k, targets, writes);
  if (wrong.empty()) {
    // A file whose size cannot be told is not held back here: applying the
    // journal to it meets the error dialog.
    wrong = check_journal_ends(k, writes, [&](const std::string& name) {
      std::uint64_t size = 0;
      return disk_end(k, name, size) ? size : std::numeric_limits<std::uint64_t>::max();
    });
  }
  if (wrong.empty()) {
    if (const int r = apply_writes(k, writes); r < 0) return r;
    return remove_journal(k, journal);
  }
  // A whole journal that reaches past the company's own records was not
  // written by this suite: keep it for whoever looks into it, touch nothing.
  const std::string kept = company_file_name(s, kJournalRefusedStem);
  trace_line(k, "Update journal refused: " + wrong);
  k.op_text = "setting aside the update journal '" + journal + "'";
  k.error_flag = 'N';
  if (!guarded_step(k, [&] {
        int e = failed(k, k.p->rename_file(journal, kept), kept);
        if (e == 0) e = failed(k, k.p->directory_sync(kept), kept);
        return e;
      }))
    return -k.error_number;
  SCR50(k, "Update journal refused, kept as " + kept + ": run the data check - press a key~B~");
  KEY70(k);
  return 0;
}

std::vector<std::uint8_t> journal_bytes(const std::vector<KeptWrite>& writes) {
  std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
  put_le(out, writes.size(), 4);
  for (const KeptWrite& w : writes) {
    put_le(out, w.file.size(), 2);
    out.insert(out.end(), w.file.begin(), w.file.end());
    put_le(out, w.offset, 8);
    put_le(out, w.bytes.size(), 4);
    out.insert(out.end(), w.bytes.begin(), w.bytes.end());
  }
  put_le(out, crc32(out.data(), out.size()), 4);
  return out;
}

bool parse_journal(const std::vector<std::uint8_t>& bytes, std::vector<KeptWrite>& writes) {
  writes.clear();
  if (bytes.size() < kMagic.size() + 8) return false;
  if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) return false;
  const std::size_t end = bytes.size() - 4;
  std::size_t at = end;
  std::uint64_t stored = 0;
  get_le(bytes, at, bytes.size(), 4, stored);
  if (stored != crc32(bytes.data(), end)) return false;

  at = kMagic.size();
  std::uint64_t count = 0;
  if (!get_le(bytes, at, end, 4, count)) return false;
  std::vector<KeptWrite> out;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t name_len = 0, offset = 0, n = 0;
    if (!get_le(bytes, at, end, 2, name_len) || end - at < name_len) return false;
    KeptWrite w;
    w.file.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + name_len));
    at += name_len;
    if (!get_le(bytes, at, end, 8, offset) || !get_le(bytes, at, end, 4, n) || end - at < n)
      return false;
    w.offset = offset;
    w.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                   bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    out.push_back(std::move(w));
  }
  if (at != end) return false;
  writes = std::move(out);
  return true;
}

}  // namespace torv
