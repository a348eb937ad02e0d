// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/handover.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace torv {
namespace {

// What a pipe holds without being asked, and the most an envelope may be
// (what an unprivileged process may make a pipe hold).
constexpr std::size_t kPipeDefault = 65536;
constexpr std::size_t kMaxEnvelope = 1 << 20;

// Eight characters without a closing zero. They are the one mark of the layout, and
// unpack_envelope() refuses bytes that do not begin with them.
constexpr char kMagic[8] = {'T', 'O', 'R', 'V', 'H', 'N', 'D', '1'};

class Writer {
 public:
  explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
  void u8(std::uint32_t v) { out_.push_back(static_cast<std::uint8_t>(v)); }
  // Low byte first, whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void bytes(const std::uint8_t* p, std::size_t n) { out_.insert(out_.end(), p, p + n); }

 private:
  std::vector<std::uint8_t>& out_;
};

// Failure sticks: after one read past the end, later reads give 0 and do not move, so a caller can
// read many fields and test ok() once. The vector is held by reference and must outlive the
// reader.
class Reader {
 public:
  explicit Reader(const std::vector<std::uint8_t>& in) : in_(in) {}
  bool ok() const { return ok_; }
  std::uint32_t u8() {
    if (!need(1)) return 0;
    return in_[pos_++];
  }
  std::uint32_t u32() {
    if (!need(4)) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(in_[pos_++]) << (8 * i);
    return v;
  }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  void bytes(std::uint8_t* p, std::size_t n) {
    if (!need(n)) return;
    std::memcpy(p, in_.data() + pos_, n);
    pos_ += n;
  }
  bool at_end() const { return pos_ == in_.size(); }

 private:
  bool need(std::size_t n) {
    // The subtraction cannot wrap, because pos_ moves only after this check and so never passes
    // the size.
    if (!ok_ || in_.size() - pos_ < n) ok_ = false;
    return ok_;
  }
  const std::vector<std::uint8_t>& in_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace

std::vector<std::uint8_t> pack_envelope(const Envelope& e) {
  std::vector<std::uint8_t> out;
  Writer w(out);
  for (char c : kMagic) w.u8(static_cast<std::uint8_t>(c));
  w.u32(static_cast<std::uint32_t>(e.block.size()));
  w.bytes(e.block.data(), e.block.size());

  w.bytes(e.screen.cells.data(), e.screen.cells.size());
  // One byte is enough for the position, as the screen ends at row 25 and column 80.
  w.u8(static_cast<std::uint32_t>(e.screen.row));
  w.u8(static_cast<std::uint32_t>(e.screen.col));
  w.u8(e.screen.cursor_visible ? 1 : 0);
  w.u8(static_cast<std::uint32_t>(e.screen.shape_start));
  w.u8(static_cast<std::uint32_t>(e.screen.shape_end));
  w.u8(e.kbd_flags);
  w.u8(e.terminal_set_up ? 1 : 0);
  w.u8(e.extended_keys ? 1 : 0);

  w.u8(e.has_modes ? 1 : 0);
  w.u32(e.modes.c_iflag);
  w.u32(e.modes.c_oflag);
  w.u32(e.modes.c_cflag);
  w.u32(e.modes.c_lflag);
  w.u8(e.modes.c_line);
  // The count goes ahead of the control characters so that the reader knows how many bytes to
  // take.
  w.u8(NCCS);
  for (int i = 0; i < NCCS; ++i) w.u8(e.modes.c_cc[i]);
  w.u32(static_cast<std::uint32_t>(cfgetispeed(&e.modes)));
  w.u32(static_cast<std::uint32_t>(cfgetospeed(&e.modes)));

  for (std::int32_t c : e.shown.cells) w.i32(c);
  w.i32(e.shown.sgr_attr);
  w.i32(e.shown.row);
  w.i32(e.shown.col);
  w.i32(e.shown.visible);
  w.i32(e.shown.shape);
  w.u8(e.shown.clear_first ? 1 : 0);

  w.u32(static_cast<std::uint32_t>(e.pending_input.size()));
  for (char c : e.pending_input) w.u8(static_cast<std::uint8_t>(c));
  return out;
}

// Fills e as it reads, so after a false return e may be half changed and must not be used.
bool unpack_envelope(const std::vector<std::uint8_t>& bytes, Envelope& e) {
  Reader r(bytes);
  for (char c : kMagic) {
    if (r.u8() != static_cast<std::uint8_t>(c)) return false;
  }
  std::uint32_t n = r.u32();
  // Checked before the allocation: a damaged length such as 0xFFFFFFFF would otherwise ask for 4
  // GB. A length that passes but exceeds the bytes left makes the next read fail, which the later
  // ok() test catches.
  if (!r.ok() || n > bytes.size()) return false;
  e.block.assign(n, 0);
  r.bytes(e.block.data(), n);

  r.bytes(e.screen.cells.data(), e.screen.cells.size());
  e.screen.row = static_cast<int>(r.u8());
  e.screen.col = static_cast<int>(r.u8());
  e.screen.cursor_visible = r.u8() != 0;
  e.screen.shape_start = static_cast<int>(r.u8());
  e.screen.shape_end = static_cast<int>(r.u8());
  e.kbd_flags = static_cast<std::uint8_t>(r.u8());
  e.terminal_set_up = r.u8() != 0;
  e.extended_keys = r.u8() != 0;

  e.has_modes = r.u8() != 0;
  e.modes = termios{};
  e.modes.c_iflag = r.u32();
  e.modes.c_oflag = r.u32();
  e.modes.c_cflag = r.u32();
  e.modes.c_lflag = r.u32();
  e.modes.c_line = static_cast<cc_t>(r.u8());
  std::uint32_t ncc = r.u8();
  // Takes all ncc bytes even when there are more than NCCS, or the speeds behind them would be
  // read from the wrong place. If there are fewer, the remaining entries stay zero.
  for (std::uint32_t i = 0; i < ncc; ++i) {
    cc_t v = static_cast<cc_t>(r.u8());
    if (i < NCCS) e.modes.c_cc[i] = v;
  }
  // The speeds are set after c_cflag, because on Linux they are kept in bits of that field and
  // assigning it later would wipe them.
  cfsetispeed(&e.modes, static_cast<speed_t>(r.u32()));
  cfsetospeed(&e.modes, static_cast<speed_t>(r.u32()));

  for (auto& c : e.shown.cells) c = r.i32();
  e.shown.sgr_attr = r.i32();
  e.shown.row = r.i32();
  e.shown.col = r.i32();
  e.shown.visible = r.i32();
  e.shown.shape = r.i32();
  e.shown.clear_first = r.u8() != 0;

  std::uint32_t pending = r.u32();
  if (!r.ok() || pending > bytes.size()) return false;
  e.pending_input.clear();
  for (std::uint32_t i = 0; i < pending && r.ok(); ++i) e.pending_input.push_back(static_cast<char>(r.u8()));
  // Left-over bytes also count as failure, since they mean the two sides disagree about the
  // layout.
  return r.ok() && r.at_end();
}

// On success the caller owns fd; on failure both pipe ends are closed and fd is untouched.
Status envelope_to_fd(const std::vector<std::uint8_t>& bytes, int& fd) {
  // A pipe rather than a file: its bytes wait in the kernel, where no
  // file-size limit (ulimit -f) can refuse them. The write end is closed once
  // the envelope is in, so the next program reads it to the end of file.
  int p[2];
  // Nobody reads while this function writes, so a blocking write to a full pipe would never
  // return; non-blocking, it fails with EAGAIN.
  if (::pipe2(p, O_NONBLOCK) != 0) return Status::Errno(errno);
  // An envelope of 65536 bytes fits as it is; one of 70000 asks for a larger pipe first.
  if (bytes.size() > kPipeDefault &&
      ::fcntl(p[1], F_SETPIPE_SZ, static_cast<int>(std::min(bytes.size(), kMaxEnvelope))) < 0) {
    // Saved at once, because close() may change errno.
    const int err = errno;
    ::close(p[0]);
    ::close(p[1]);
    return Status::Errno(err);
  }
  std::size_t done = 0;
  int err = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(p[1], bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      err = w < 0 ? errno : EIO;  // EAGAIN: more than the pipe holds
      break;
    }
    // A write may take just part of the bytes, so the loop goes on from where it stopped.
    done += static_cast<std::size_t>(w);
  }
  ::close(p[1]);
  if (err != 0) {
    ::close(p[0]);
    return Status::Errno(err);
  }
  // No close-on-exec on the read end: it is meant to reach the next program.
  fd = p[0];
  return Status::Ok();
}

std::optional<std::vector<std::uint8_t>> envelope_from_environment() {
  const char* v = std::getenv(kHandoverVariable);
  if (v == nullptr) return std::nullopt;
  char* end = nullptr;
  long fd = std::strtol(v, &end, 10);
  // Rejects empty text, trailing characters as in "7x", and 0 to 2, the standard streams. The
  // upper bound also keeps the cast to int exact.
  bool numeric = end != v && *end == '\0' && fd >= 3 && fd < 1 << 20;
  ::unsetenv(kHandoverVariable);
  if (!numeric) return std::nullopt;
  int f = static_cast<int>(fd);
  // Only a pipe whose writer has gone is an envelope, so a stray variable can
  // never make a hand-started program wait on its terminal or someone's pipe.
  struct stat st;
  if (::fstat(f, &st) != 0 || !S_ISFIFO(st.st_mode)) return std::nullopt;
  // The old flags are kept because they belong to the open file, which other processes may share;
  // a refusal in the loop below puts them back.
  const int flags = ::fcntl(f, F_GETFL);
  if (flags < 0 || ::fcntl(f, F_SETFL, flags | O_NONBLOCK) < 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[8192];
  for (;;) {
    ssize_t r = ::read(f, chunk, sizeof chunk);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) break;  // the writer is gone: the whole envelope is here
    // Tested before the chunk is added, so the collected bytes never exceed kMaxEnvelope.
    if (r < 0 || bytes.size() + static_cast<std::size_t>(r) > kMaxEnvelope) {
      ::fcntl(f, F_SETFL, flags);
      return std::nullopt;  // EAGAIN: a live writer, so not an envelope
    }
    bytes.insert(bytes.end(), chunk, chunk + r);
  }
  ::close(f);
  // Empty when the writer left nothing; unpack_envelope() then fails at its first mark byte.
  return bytes;
}

std::string lock_fds_text(const std::vector<int>& fds) {
  std::string text;
  for (int fd : fds) {
    if (!text.empty()) text += ",";
    text += std::to_string(fd);
  }
  return text;
}

// Bad items are skipped and the rest kept: "5,x,9" gives 5 and 9. Empty text gives an empty list.
std::vector<int> lock_fds_from_text(const std::string& text) {
  std::vector<int> fds;
  std::size_t start = 0;
  // Equality is allowed so that "5," ends with one empty item, which is dropped; substr() accepts
  // a start equal to the size.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    char* end = nullptr;
    long fd = std::strtol(item.c_str(), &end, 10);
    if (!item.empty() && *end == '\0' && fd >= 3 && fd < 1 << 20) fds.push_back(static_cast<int>(fd));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return fds;
}

}  // namespace torv
