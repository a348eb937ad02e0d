// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "platform/posix/handover.h"
#include "platform/posix/key_decoder.h"
#include "platform/posix/signals.h"

namespace torv {
namespace {

// How long the rest of an escape sequence may take to arrive before a lone
// ESC counts as the Escape key.
constexpr double kSequenceWait = 0.05;

// Waits and the escape sequence timeout are measured on this clock because setting the time of day
// does not move it.
double monotonic() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string current_dir() {
  char buf[4096];
  if (::getcwd(buf, sizeof buf) != nullptr) return buf;
  return ".";
}

std::string executable_dir() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<std::size_t>(n));
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // A program directly under the root has its slash at 0, where substr(0, 0) would give an empty
  // directory.
  return slash == 0 ? "/" : path.substr(0, slash);
}

// `name` in `dir`, whatever the case of the entry; empty when absent.
std::string find_in_dir(const std::string& dir, const std::string& name) {
  struct stat st;
  std::string exact = dir + "/" + name;
  if (::stat(exact.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return exact;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return "";
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) != 0) continue;
    std::string full = dir + "/" + e->d_name;
    // A directory with a matching name is passed over and the scan goes on, so a regular file in
    // another spelling can still be found.
    if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      found = full;
      break;
    }
  }
  ::closedir(d);
  return found;
}

bool ends_with(const std::string& s, const std::string& tail) {
  // The sizes are compared first because the subtraction would wrap around to a huge position when
  // s is the shorter.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether the user's locale draws UTF-8. The locale is only looked at: the
// character class of CP437 bytes elsewhere must not follow a Latin-1 locale's
// upper/lower case tables, so LC_CTYPE goes back to what it was.
bool locale_draws_utf8() {
  const char* before = std::setlocale(LC_CTYPE, nullptr);
  // Copied at once, because the next setlocale call may overwrite the text behind the pointer.
  std::string saved = before != nullptr ? before : "C";
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;  // unusable locale: plain C
  bool utf8 = codeset_is_utf8(::nl_langinfo(CODESET));
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

// The platform whose terminal the exit handler restores. std::exit does not destroy objects on the
// stack, so without this a PosixPlatform in main's callers' frames would leave the terminal raw.
PosixPlatform* g_active = nullptr;
void restore_at_exit() {
  if (g_active != nullptr) g_active->restore_terminal();
}

// The terminal has gone away: put the modes back if it still listens, leave.
[[noreturn]] void terminal_gone(int fd, const termios& cooked) {
  // TCSANOW avoids waiting for output that can no longer drain, and _exit skips the exit handler,
  // which would write to the lost terminal. 129 is 128 + 1, the shell's form for an end by SIGHUP.
  signals_disarm();
  ::tcsetattr(fd, TCSANOW, &cooked);
  ::_exit(129);
}

}  // namespace

TerminalKind detect_terminal(const char* term, const char* no_color) {
  TerminalKind k;
  std::string t = term ? term : "";
  for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // An unset TERM counts as colourless. "vt100" is colourless too, but "vt100-color" is not, and
  // "xterm-mono" is caught by its ending.
  bool colourless = t.empty() || t == "dumb" ||
                    (t.rfind("vt", 0) == 0 && t.find("color") == std::string::npos) ||
                    ends_with(t, "-m") || ends_with(t, "-mono");
  k.mono = (no_color != nullptr && *no_color != '\0') || colourless;
  k.linux_console = t == "linux" || t.rfind("linux-", 0) == 0;
  return k;
}

termios raw_modes(const termios& cooked) {
  termios r = cooked;
  r.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | PARMRK);
  r.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  r.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN | ISIG);
  r.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  r.c_cflag |= CS8;
  // A read returns as soon as one byte is there, with no timer in the driver; the wait for the
  // rest of an escape sequence is timed through partial_since_ instead.
  r.c_cc[VMIN] = 1;
  r.c_cc[VTIME] = 0;
  return r;
}

termios sane_modes(const termios& t) {
  termios s = t;
  s.c_iflag |= ICRNL | BRKINT;
  s.c_oflag |= OPOST | ONLCR;
  s.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
  return s;
}

PosixPlatform::PosixPlatform()
    : HostFilePlatform(HostFiles(current_dir(), drives_from_environment())),
      exe_dir_(executable_dir()) {}

PosixPlatform::~PosixPlatform() {
  restore_terminal();
  std::string ignored;
  for (auto& [fd, h] : printers_) printer_close(h, ignored);
  drop_started_printer();
  if (g_active == this) g_active = nullptr;
  if (tty_ >= 0) ::close(tty_);
}

Status PosixPlatform::start(int terminal) {
  if (terminal >= 0) {
    if (!::isatty(terminal)) return Status::Errno(ENOTTY);
    // The duplicate is numbered 3 or higher, so it never takes the place of a standard stream, and
    // closing it leaves the caller's descriptor open.
    tty_ = ::fcntl(terminal, F_DUPFD_CLOEXEC, 3);
  } else {
    tty_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty_ < 0 && ::isatty(0)) tty_ = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
  }
  if (tty_ < 0) return Status::Errno(errno == 0 ? ENOTTY : errno);

  Envelope env;
  bool arrived = false;
  // arrived stays false both when no envelope came and when its bytes do not unpack; the rest then
  // runs as for a first start.
  if (auto bytes = envelope_from_environment()) arrived = unpack_envelope(*bytes, env);

  TerminalKind kind = detect_terminal(std::getenv("TERM"), std::getenv("NO_COLOR"));
  kind.utf8 = locale_draws_utf8();
  presenter_.set_kind(kind);
  equipment = kind.mono ? kEquipMono : 0;
  extended_keys_ = !kind.linux_console;

  // Session locks come along only with a hand-over from the suite.
  if (const char* locks = std::getenv(kLockVariable)) {
    // The variable is removed even when no envelope arrived, so that a program started later does
    // not read descriptor numbers meant for this one.
    std::vector<int> fds = lock_fds_from_text(locks);
    ::unsetenv(kLockVariable);
    if (arrived) {
      for (int fd : fds) files_.lock_adopt(fd);
    }
  }

  bool set_up = false;
  if (arrived) {
    handover_ = env.block;
    screen_ = env.screen;
    kbd_flags = env.kbd_flags;
    input_ = env.pending_input;
    presenter_.shown() = env.shown;
    set_up = env.terminal_set_up;
    // The value the setup was sent with replaces the one guessed from TERM, so that the restore
    // sequence matches it.
    if (set_up) extended_keys_ = env.extended_keys;
  }
  // Handed-over modes take precedence over asking the terminal, which may still be raw from the
  // program before and would then pass off raw modes as the user's.
  if (arrived && env.has_modes) {
    cooked_ = env.modes;
  } else if (::tcgetattr(tty_, &cooked_) != 0) {
    int err = errno;
    ::close(tty_);
    tty_ = -1;
    return Status::Errno(err);
  } else if (!(cooked_.c_lflag & ICANON)) {
    // Found raw with no modes handed over (a program before us died): the
    // user gets line editing back at the end, not the raw modes.
    cooked_ = sane_modes(cooked_);
  }
  raw_ = raw_modes(cooked_);

  signals_install();
  // On a terminal already set up, the setup is not sent again and the handed-over record of what
  // is shown stays valid. Otherwise that record is dropped so that the first flush() draws
  // everything.
  enter_drawing_mode(!set_up);
  if (!set_up) presenter_.forget();
  read_size();
  if (g_active == nullptr) {
    // An exit handler cannot be taken back, so it is registered once and finds its platform
    // through g_active.
    static bool registered = false;
    if (!registered) std::atexit(restore_at_exit);
    registered = true;
  }
  g_active = this;
  return Status::Ok();
}

// The raw modes go in first, TCSADRAIN letting queued output finish under the old ones. The signal
// side then gets both sets of modes and the restore bytes, and it needs them anew each time
// because restore_terminal() disarms it.
void PosixPlatform::enter_drawing_mode(bool send_setup) {
  ::tcsetattr(tty_, TCSADRAIN, &raw_);
  if (send_setup) write_out(presenter_.setup_sequence(extended_keys_));
  signals_arm(tty_, cooked_, raw_, presenter_.restore_sequence(extended_keys_));
  active_ = true;
}

void PosixPlatform::restore_terminal() {
  if (!active_) return;
  // Cleared before anything is sent, so a later call from the destructor or the exit handler
  // returns at once.
  active_ = false;
  signals_disarm();
  write_out(presenter_.restore_sequence(extended_keys_));
  ::tcsetattr(tty_, TCSADRAIN, &cooked_);
  presenter_.forget();
}

void PosixPlatform::read_size() {
  winsize ws{};
  if (::ioctl(tty_, TIOCGWINSZ, &ws) == 0) {
    presenter_.set_size(ws.ws_row, ws.ws_col);
  } else {
    presenter_.set_size(0, 0);
  }
}

void PosixPlatform::service_signals() {
  SignalEvents ev = signals_take();
  if (ev.resumed && active_) {
    // Back from a stop: modes, alternate screen and a full repaint.
    ::tcsetattr(tty_, TCSADRAIN, &raw_);
    write_out(presenter_.setup_sequence(extended_keys_));
    // The window may have changed size during the stop, so resuming takes the resize path too, and
    // its forget() brings the full repaint.
    ev.resized = true;
  }
  if (ev.resized) {
    read_size();
    presenter_.forget();
  }
}

void PosixPlatform::write_out(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t r = ::write(tty_, bytes.data() + done, bytes.size() - done);
    if (r < 0 && errno == EINTR) continue;
    // The tty can be non-blocking, since a duplicate shares that flag with the caller's
    // descriptor. Waiting up to 100 ms for room keeps the retry from spinning.
    if (r < 0 && errno == EAGAIN) {
      pollfd p{tty_, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (r <= 0) return;  // the terminal is gone; SIGHUP follows
    done += static_cast<std::size_t>(r);
  }
}

void PosixPlatform::flush() {
  if (!active_) return;
  service_signals();
  std::string out;
  presenter_.render(screen_, out);
  if (!out.empty()) write_out(out);
}

void PosixPlatform::read_available() {
  pollfd p{tty_, POLLIN, 0};
  // Reading stops once 65536 bytes are held and the rest stays queued in the system. The size is
  // tested before a read of up to 4096 bytes, so input_ can reach 65535 + 4096 = 69631.
  while (input_.size() < 65536 && ::poll(&p, 1, 0) > 0) {
    // POLLIN is looked at before the hang-up flags, so bytes sent just before the terminal went
    // away are still read.
    if (!(p.revents & POLLIN)) {
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) terminal_gone(tty_, cooked_);
      break;
    }
    char buf[4096];
    ssize_t n = ::read(tty_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) terminal_gone(tty_, cooked_);
    if (n < 0) break;
    input_.append(buf, static_cast<std::size_t>(n));
  }
}

void PosixPlatform::bell() { write_out("\a"); }

// Makes the same decision as next_key() without taking bytes or starting the timer, so
// wait_input() does not sleep on a key that could be delivered now.
bool PosixPlatform::key_ready() const {
  if (input_.empty()) return false;
  if (decode_key(input_, false, cooked_.c_cc[VERASE]).kind != KeyDecode::kPartial) return true;
  return partial_since_ >= 0 && monotonic() - partial_since_ >= kSequenceWait;
}

bool PosixPlatform::next_key(std::string& raw) {
  std::uint8_t erase = cooked_.c_cc[VERASE];
  while (!input_.empty()) {
    KeyDecode d = decode_key(input_, false, erase);
    if (d.kind == KeyDecode::kPartial) {
      double now = monotonic();
      // The wait runs from the first look at the incomplete sequence. Until it is over the bytes
      // stay in input_, and once it is, decoding with true settles for what is there, which makes
      // a lone ESC the Escape key.
      if (partial_since_ < 0) partial_since_ = now;
      if (now - partial_since_ < kSequenceWait) return false;
      d = decode_key(input_, true, erase);
    }
    partial_since_ = -1;
    // The bytes go whether or not they made a key, so an unmapped character costs a bell and the
    // loop moves on to what follows it.
    input_.erase(0, d.length);
    if (d.kind == KeyDecode::kKey) {
      raw = d.key;
      return true;
    }
    if (d.kind == KeyDecode::kUnmapped) bell();
  }
  return false;
}

bool PosixPlatform::read_key(std::string& raw) {
  if (!active_) return false;
  service_signals();
  read_available();
  if (presenter_.too_small()) {
    // The user cannot see what the keys would do, so they are not taken;
    // only Esc, which asks whether to leave the suite as the main menu does
    // (Y leaves, N or Esc goes back to the notice), and Ctrl+C, which leaves.
    std::string key;
    while (next_key(key)) {
      if (key == "\x03") {
        restore_terminal();
        std::exit(130);
      }
      const char c = key.size() == 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))) : 0;
      if (!presenter_.notice_asks_leave()) {
        if (key == "\x1b") presenter_.notice_asks_leave(true);
      } else if (c == 'Y') {
        restore_terminal();
        std::exit(0);
      } else if (c == 'N' || key == "\x1b") {
        presenter_.notice_asks_leave(false);
      }
    }
    return false;
  }
  if (!next_key(raw)) return false;
  if (raw.size() == 2 && raw[0] == '\0' && raw[1] == 82) kbd_flags ^= kFlagInsert;
  return true;
}

// Looks only at bytes already read, without asking the terminal, and an incomplete sequence counts
// as pending.
bool PosixPlatform::keys_pending() { return active_ && !input_.empty(); }

void PosixPlatform::wait_input(double seconds) {
  flush();
  if (!active_) {
    sleep(seconds);
    return;
  }
  if (key_ready()) return;
  double wait = std::max(0.0, seconds);
  if (!input_.empty()) {
    double now = monotonic();
    if (partial_since_ < 0) partial_since_ = now;
    // The wait is cut to what the incomplete sequence has left: 20 ms after it was first seen, a
    // call for one second polls for 30 ms, and then next_key() can settle it.
    wait = std::min(wait, std::max(0.0, partial_since_ + kSequenceWait - now));
  }
  pollfd fds[2] = {{tty_, POLLIN, 0}, {signals_wake_fd(), POLLIN, 0}};
  // Rounded up because 0.4 ms cut down to 0 would return at once and make a waiting caller spin.
  double ms = std::ceil(wait * 1000.0);
  int timeout = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
  int n = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout);
  if (n > 0 && !(fds[0].revents & POLLIN) && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)))
    terminal_gone(tty_, cooked_);
}

void PosixPlatform::tone(int hz, double seconds) {
  flush();
  std::string out;
  if (presenter_.kind().linux_console && hz > 0) {
    // The console's own bell can take the pitch and length.
    int ms = std::max(1, static_cast<int>(seconds * 1000.0 + 0.5));
    // For 880 Hz and 0.25 s this sets the pitch to 880 and the length to 250 ms; the bell byte
    // added below then sounds it.
    out = "\x1b[10;" + std::to_string(hz) + "]\x1b[11;" + std::to_string(ms) + "]";
  }
  out += '\a';
  if (active_) write_out(out);
  sleep(seconds);
}

double PosixPlatform::clock() {
  timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  ::localtime_r(&ts.tv_sec, &tm);
  // Seconds since local midnight: 13:30:15 gives 46800 + 1800 + 15 = 48615, plus the fraction.
  return tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + static_cast<double>(ts.tv_nsec) / 1e9;
}

Date PosixPlatform::today() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::int64_t PosixPlatform::utc_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string PosixPlatform::login_name() {
  // The name the user logged in with; the account's name when there is no
  // login record (a container, a service).
  if (const char* name = ::getlogin(); name != nullptr && *name != '\0') return name;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr)
    return pw->pw_name;
  return {};
}

std::string PosixPlatform::terminal_name() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    const char* name = ::ttyname(fd);
    if (name == nullptr) continue;
    std::string t = name;
    if (t.rfind("/dev/", 0) == 0) t.erase(0, 5);
    return t;
  }
  return {};
}

void PosixPlatform::sleep(double seconds) {
  flush();
  // The end is fixed once, so a sleep broken off by a signal carries on for the remaining time
  // only.
  double end = monotonic() + std::max(0.0, seconds);
  for (;;) {
    double left = end - monotonic();
    if (left <= 0) break;
    timespec ts;
    ts.tv_sec = static_cast<time_t>(left);
    ts.tv_nsec = static_cast<long>((left - static_cast<double>(ts.tv_sec)) * 1e9);
    if (::nanosleep(&ts, nullptr) != 0 && errno == EINTR) flush();  // a resize repaints
  }
}

Status PosixPlatform::file_open(const std::string& name, OpenMode mode, int& fd) {
  if (is_printer_name(name)) {
    const auto destination = printer_destination(setting("TORV_PRINTER"), std::getenv("PATH"));
    PrinterHandle h;
    if (started_printer_ && destination && started_for_ == *destination) {
      // The command the status check started: if it has ended already, its
      // closing tells why.
      h = *started_printer_;
      started_printer_.reset();
    } else {
      drop_started_printer();
      Status st = printer_open(destination, h);
      if (!st.ok()) return st;
    }
    printers_[h.fd] = h;
    fd = h.fd;
    return Status::Ok();
  }
  return HostFilePlatform::file_open(name, mode, fd);
}

Status PosixPlatform::file_close(int fd) {
  auto it = printers_.find(fd);
  if (it != printers_.end()) {
    PrinterHandle h = it->second;
    printers_.erase(it);
    std::string failure;
    Status st = printer_close(h, failure);
    if (!failure.empty()) printer_message_ = failure;
    return st;
  }
  return HostFilePlatform::file_close(fd);
}

Status PosixPlatform::file_write(int fd, const std::uint8_t* buf, std::size_t n) {
  Status st = HostFilePlatform::file_write(fd, buf, n);
  // A command that has ended takes nothing more; how it ended is told when
  // the printer is closed, where writing again could not help.
  auto it = printers_.find(fd);
  if (st.error == EPIPE && it != printers_.end() && it->second.pid > 0) return Status::Ok();
  return st;
}

void PosixPlatform::drop_started_printer() {
  if (!started_printer_) return;
  std::string ignored;
  printer_close(*started_printer_, ignored);  // it was sent nothing
  started_printer_.reset();
}

std::string PosixPlatform::shipped_file(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return "";
  std::string here = find_in_dir(current_dir(), name);
  if (!here.empty()) return here;
  // Beside the program in the build tree, and where it was installed.
  std::string built = find_in_dir(exe_dir_ + "/../share/torvalen", name);
  if (!built.empty()) return built;
  return find_in_dir(exe_dir_ + "/" + TORV_DATA_FROM_BIN, name);
}

std::optional<std::string> PosixPlatform::setting(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

int PosixPlatform::printer_status() {
  constexpr int kReady = 0x90;    // selected, not busy
  constexpr int kOffline = 0x80;  // not selected
  // How long a command that cannot print (lp without a destination) is
  // given to end by itself before the print goes to it.
  constexpr double kCommandStartWait = 0.4;
  const char* path = std::getenv("PATH");
  const auto destination = printer_destination(setting("TORV_PRINTER"), path);
  // A command that is not there is no printer either.
  if (!printer_usable(destination, path)) {
    printer_message_ = printer_unusable_reason(destination, path);
    return 0;
  }
  // A file takes whatever is written; whether it can be opened shows then.
  if ((*destination)[0] != '|') return kReady;
  // A command is started now, for the print that follows: one that ends at
  // once with a failure is a printer that is not on-line, in its own words.
  if (started_printer_ && started_for_ == *destination && !printer_ended(*started_printer_, 0))
    return kReady;
  drop_started_printer();
  PrinterHandle h;
  if (!printer_open(destination, h).ok()) return kReady;  // the open will say why
  if (printer_ended(h, kCommandStartWait)) {
    std::string failure;
    printer_close(h, failure);
    if (failure.empty()) return kReady;
    printer_message_ = failure;
    return kOffline;
  }
  started_printer_ = h;
  started_for_ = *destination;
  return kReady;
}

std::string PosixPlatform::take_printer_message() {
  std::string said;
  said.swap(printer_message_);
  return said;
}

void PosixPlatform::set_setting(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

std::vector<std::uint8_t> PosixPlatform::take_handover() {
  std::vector<std::uint8_t> b = std::move(handover_);
  // A moved-from vector has no promised content; clearing it makes a second call return an empty
  // block.
  handover_.clear();
  return b;
}

Status PosixPlatform::start_program(const std::string& program,
                                    const std::vector<std::uint8_t>& block) {
  if (program.empty() || program.find('/') != std::string::npos) return Status::Errno(ENOENT);
  std::string path = exe_dir_ + "/" + program;
  if (::access(path.c_str(), X_OK) != 0) return Status::Errno(errno);
  flush();  // the user sees the last picture while the next program loads
  drop_started_printer();

  Envelope e;
  e.block = block;
  e.screen = screen_;
  e.kbd_flags = kbd_flags;
  e.terminal_set_up = active_;
  e.extended_keys = extended_keys_;
  e.has_modes = true;
  e.modes = cooked_;
  e.shown = presenter_.shown();
  e.pending_input = input_;
  int fd = -1;
  Status st = envelope_to_fd(pack_envelope(e), fd);
  if (!st.ok()) return st;
  ::setenv(kHandoverVariable, std::to_string(fd).c_str(), 1);
  // The session locks stay held through exec: only this exec inherits them
  // (a shell started meanwhile does not).
  const std::vector<int> locks = files_.lock_descriptors();
  for (int l : locks) ::fcntl(l, F_SETFD, 0);
  if (!locks.empty()) ::setenv(kLockVariable, lock_fds_text(locks).c_str(), 1);
  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};
  ::execv(path.c_str(), argv);
  int err = errno;
  ::close(fd);
  ::unsetenv(kHandoverVariable);
  for (int l : locks) ::fcntl(l, F_SETFD, FD_CLOEXEC);
  ::unsetenv(kLockVariable);
  return Status::Errno(err);
}

void PosixPlatform::end_program(int status) {
  bool was_active = active_;
  restore_terminal();
  // A program that stops on an error leaves its last words on the screen
  // memory; the alternate screen is gone now, so repeat them on the main one.
  if (status != 0 && was_active) write_out(final_screen_text(screen_, presenter_.kind().utf8));
  for (std::size_t done = 0; done < end_words_.size();) {
    const ssize_t r = ::write(2, end_words_.data() + done, end_words_.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<std::size_t>(r);
  }
  std::exit(status);
}

void PosixPlatform::say_at_end(const std::string& line) {
  // The bytes as given (a host path among them), without control characters.
  for (const char c : line) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b >= 0x20 && b != 0x7F) end_words_ += c;
  }
  end_words_ += '\n';
}

int PosixPlatform::run_shell() {
  bool was_active = active_;
  restore_terminal();
  const char* shell = std::getenv("SHELL");
  if (shell == nullptr || *shell == '\0') shell = "/bin/sh";
  write_out("Type exit to return.\r\n");

  struct sigaction ign {}, old_int {}, old_quit {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  ::sigaction(SIGINT, &ign, &old_int);
  ::sigaction(SIGQUIT, &ign, &old_quit);
  // Stays -1 when the fork fails or a signal ends the shell.
  int result = -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    // Ignored signals stay ignored through exec, so without this the shell would start deaf to
    // Ctrl+C, which the parent ignores while it waits.
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE}) ::signal(sig, SIG_DFL);
    ::execl(shell, shell, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid > 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result = WEXITSTATUS(status);
  }
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);

  // An interactive shell may have kept the terminal's foreground for itself.
  if (::tcgetpgrp(tty_) != ::getpgrp()) {
    sigset_t set, old;
    sigemptyset(&set);
    // Setting the foreground group from the background raises SIGTTOU, which would stop this
    // process; while it is blocked the call goes through.
    sigaddset(&set, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &set, &old);
    ::tcsetpgrp(tty_, ::getpgrp());
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
  }
  if (was_active) {
    // Events from the time in the shell are dropped, because the full setup, size reading and
    // repaint below already answer them.
    signals_take();
    enter_drawing_mode(true);
    presenter_.forget();
    read_size();
    flush();
  }
  return result;
}

}  // namespace torv
