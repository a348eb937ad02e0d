// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/memory/memory_platform.h"

#include <cctype>
#include <cmath>

namespace torv {
namespace {

// The memory platform's endings unwind as this type, caught only by run().
struct Unwind {
  RunOutcome outcome;
};

// Negative, so it cannot equal a descriptor the host hands out; file_close() and file_write() know
// the printer by it.
constexpr int kPrinterFd = -100;

// The first five characters decide, in either case: "lpt1:report" is the printer, "LPT1" without
// the colon is not.
bool is_printer(const std::string& name) {
  if (name.size() < 5) return false;
  std::string head = name.substr(0, 5);
  for (auto& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return head == "LPT1:";
}

}  // namespace

MemoryPlatform::MemoryPlatform(std::string dir, std::map<char, std::string> drives)
    : HostFilePlatform(HostFiles(dir, std::move(drives))), dir_(std::move(dir)) {
  equipment = 0;  // colour adapter
}

// Locks that run() kept after a hand-over are let go here at the latest.
MemoryPlatform::~MemoryPlatform() { files_.lock_release_all(); }

MemoryPlatform& MemoryPlatform::keys(const std::string& text) {
  for (char c : text) script_.push_back(Event{std::string(1, c), 0});
  return *this;
}

MemoryPlatform& MemoryPlatform::ext(int scan) {
  std::string k(1, '\0');
  k.push_back(static_cast<char>(scan));
  script_.push_back(Event{k, 0});
  return *this;
}

MemoryPlatform& MemoryPlatform::advance(double seconds) {
  script_.push_back(Event{"", seconds});
  return *this;
}

std::string MemoryPlatform::row_text(int r) {
  std::string s;
  for (int c = 1; c <= kCols; ++c) {
    std::uint8_t ch = screen_.ch(r, c);
    s.push_back(ch == 0 ? ' ' : static_cast<char>(ch));
  }
  return s;
}

std::string MemoryPlatform::dump_text() {
  std::string s;
  for (int r = 1; r <= kRows; ++r) s += row_text(r) + "\n";
  return s;
}

RunOutcome MemoryPlatform::run(const std::function<void()>& body) {
  RunOutcome outcome;
  try {
    body();
  } catch (Unwind& u) {
    outcome = u.outcome;
  }
  if (!outcome.handed_over) files_.lock_release_all();
  return outcome;
}

bool MemoryPlatform::read_key(std::string& raw) {
  // A pause at the front hides the keys behind it until wait_input() has used it up.
  if (script_.empty() || script_.front().key.empty()) return false;
  raw = script_.front().key;
  script_.pop_front();
  if (raw.size() == 2 && raw[0] == '\0' && raw[1] == 82) kbd_flags ^= kFlagInsert;
  return true;
}

void MemoryPlatform::wait_input(double seconds) {
  // No key can arrive any more, so the run ends here instead of letting a waiting program loop
  // forever.
  if (script_.empty()) {
    RunOutcome o;
    o.script_exhausted = true;
    throw Unwind{o};
  }
  Event& e = script_.front();
  if (!e.key.empty()) return;  // a key is waiting
  // With a pause of 5 and a wait of 2, the clock moves by 2 and 3 stay queued. A wait of 0 takes
  // all 5 at once, so a polling program still gets through the script.
  double step = std::min(seconds, e.seconds);
  if (step <= 0) step = e.seconds;
  now += step;
  e.seconds -= step;
  // The tolerance drops the tiny rest that repeated subtraction of fractions can leave.
  if (e.seconds <= 1e-9) script_.pop_front();
}

void MemoryPlatform::tone(int hz, double seconds) { beeps.push_back(Beep{hz, seconds}); }

double MemoryPlatform::clock() {
  // Seconds since midnight: the test clock passes midnight only now and then.
  return now >= 0 && now < 86400.0 ? now : std::fmod(now, 86400.0);
}

std::int64_t MemoryPlatform::utc_seconds() {
  // Days since 1970-01-01 of the civil date (the proleptic Gregorian count).
  const std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (date.month + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = era * 146097 + doe - 719468;
  return days * 86400 + static_cast<std::int64_t>(std::floor(clock()));
}

void MemoryPlatform::sleep(double seconds) {
  // Sleeping uses up scripted pauses first, so a test's "advance" is real time.
  now += seconds;
}

std::int64_t MemoryPlatform::free_bytes(char drive) {
  // An override of -1 plays a missing drive, whatever the letter.
  if (free_override >= -1) return free_override;
  return files_.free_bytes(drive);
}

Status MemoryPlatform::file_open(const std::string& name, OpenMode mode, int& fd) {
  if (is_printer(name)) {
    fd = kPrinterFd;
    return Status::Ok();
  }
  return HostFilePlatform::file_open(name, mode, fd);
}

Status MemoryPlatform::file_close(int fd) {
  if (fd == kPrinterFd) return Status::Ok();
  return HostFilePlatform::file_close(fd);
}

Status MemoryPlatform::file_write(int fd, const std::uint8_t* buf, std::size_t n) {
  if (fd == kPrinterFd) {
    printed.append(reinterpret_cast<const char*>(buf), n);
    return Status::Ok();
  }
  return HostFilePlatform::file_write(fd, buf, n);
}

std::string MemoryPlatform::shipped_file(const std::string& name) {
  // As on the terminal: the books directory (drive C:) first, then the
  // installation's share directory.
  for (const std::string& path : {files_.resolve(name), share_dir.empty() ? std::string() : share_dir + "/" + name}) {
    int fd = -1;
    if (!path.empty() && files_.open(path, OpenMode::Input, fd).ok()) {
      files_.close(fd);
      return path;
    }
  }
  return "";
}

std::optional<std::string> MemoryPlatform::setting(const std::string& name) {
  auto it = settings.find(name);
  // A setting stored as an empty string is still returned as a value; nullopt means the name is
  // absent.
  if (it == settings.end()) return std::nullopt;
  return it->second;
}

std::vector<std::uint8_t> MemoryPlatform::take_handover() {
  auto b = std::move(incoming_block);
  // A moved-from vector has no promised content; clearing it makes a second call return an empty
  // block.
  incoming_block.clear();
  return b;
}

Status MemoryPlatform::start_program(const std::string& program,
                                     const std::vector<std::uint8_t>& block) {
  for (const auto& p : installed_programs) {
    if (p == program) {
      RunOutcome o;
      o.handed_over = true;
      o.program = program;
      o.block = block;
      // Thrown so that, as after a real start, nothing behind the call runs.
      throw Unwind{o};
    }
  }
  return Status::Errno(2);  // ENOENT
}

void MemoryPlatform::end_program(int status) {
  RunOutcome o;
  o.ended = true;
  o.status = status;
  throw Unwind{o};
}

int MemoryPlatform::run_shell() {
  ++shell_runs;
  if (on_shell) on_shell();
  return 0;
}

}  // namespace torv
