// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/cp437.h"

namespace torv {

bool is_printer_name(const std::string& name) {
  static const char kDevice[] = "LPT1:";
  if (name.size() < 5) return false;
  for (int i = 0; i < 5; ++i) {
    if (std::toupper(static_cast<unsigned char>(name[static_cast<std::size_t>(i)])) != kDevice[i])
      return false;
  }
  return true;
}

namespace {

// The regular-file test is needed because access with X_OK also succeeds on a directory that can
// be searched.
bool runnable(const std::string& file) {
  struct stat st;
  return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

// True when `program` is on the search path.
bool on_path(const std::string& program, const char* path_variable) {
  std::string path = path_variable ? path_variable : "";
  std::size_t start = 0;
  // The bound is inclusive so that an empty last entry is still tried: for "/bin:" start becomes
  // 5, the size, and that entry stands for the current directory.
  while (start <= path.size()) {
    std::size_t colon = path.find(':', start);
    std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (runnable((dir.empty() ? std::string(".") : dir) + "/" + program)) return true;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> printer_destination(const std::optional<std::string>& setting,
                                               const char* path_variable) {
  if (setting && !setting->empty()) return setting;
  if (on_path("lp", path_variable)) return std::string("|lp");
  return std::nullopt;
}

namespace {

// The program a "|command" destination runs: its first word; empty when it
// names none. `shell_judges` is set when the word is left to the shell
// (assignments, quoting and the like).
std::string command_program(const std::string& destination, bool& shell_judges) {
  shell_judges = false;
  const std::string command = destination.substr(1);
  const std::size_t from = command.find_first_not_of(" \t");
  if (from == std::string::npos) return "";
  const std::string word = command.substr(from, command.find_first_of(" \t", from) - from);
  shell_judges = word.find_first_of("=\"'$`(") != std::string::npos;
  return word;
}

}  // namespace

bool printer_usable(const std::optional<std::string>& destination, const char* path_variable) {
  if (!destination || destination->empty()) return false;
  if ((*destination)[0] != '|') return true;
  bool shell_judges = false;
  const std::string word = command_program(*destination, shell_judges);
  if (word.empty()) return false;
  if (shell_judges) return true;
  if (word.find('/') != std::string::npos) return runnable(word);
  return on_path(word, path_variable);
}

std::string printer_unusable_reason(const std::optional<std::string>& destination,
                                    const char* path_variable) {
  if (!destination || destination->empty() || printer_usable(destination, path_variable))
    return "";
  bool shell_judges = false;
  const std::string word = command_program(*destination, shell_judges);
  if (word.empty()) return "TORV_PRINTER: no printer command after the |";
  std::string shown = printer_message_line(word);
  if (shown.size() > 40) shown = "..." + shown.substr(shown.size() - 37);
  return "TORV_PRINTER: printer command " + shown + " not found";
}

std::string printer_message_line(const std::string& bytes) {
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size() && (bytes[i] == '\n' || bytes[i] == '\r' || bytes[i] == ' ')) ++i;
  while (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\r' && out.size() < 200) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    char32_t cp = b;
    std::size_t need = 0;
    if (b >= 0xC2 && b <= 0xDF) need = 1, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) need = 2, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4) need = 3, cp = b & 0x07;
    else if (b >= 0x80) need = 0, cp = 0xFFFD;
    std::size_t j = 1;
    for (; j <= need && i + j < bytes.size(); ++j) {
      const auto c = static_cast<unsigned char>(bytes[i + j]);
      if ((c & 0xC0) != 0x80) break;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (j <= need) cp = 0xFFFD;  // cut short
    i += j;
    if (cp == '\t') cp = ' ';
    if (cp < 0x20 || cp == 0x7F) continue;
    const int shown = cp437_from_unicode(cp);
    out.push_back(shown < 0 ? '?' : static_cast<char>(shown));
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  out.erase(0, out.find_first_not_of(' ') == std::string::npos ? out.size() : out.find_first_not_of(' '));
  return out;
}

namespace {

// A file for the command's error output that nobody else can see or has to
// remove: unnamed where the file system allows, else unlinked at once.
int error_file() {
  const char* dir = std::getenv("TMPDIR");
  std::string d = dir && *dir ? dir : "/tmp";
  int fd = ::open(d.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = d + "/torvprn.XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

// What the ended command of `h` said, or how it ended; empty when it ended well.
std::string failure_of(const PrinterHandle& h) {
  const int status = h.status;
  if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  std::string said;
  if (h.error_fd >= 0) {
    char buf[4096];
    const ssize_t n = ::pread(h.error_fd, buf, sizeof buf, 0);
    if (n > 0) said = printer_message_line(std::string(buf, static_cast<std::size_t>(n)));
  }
  if (!said.empty()) return said;
  if (status == -1) return "the printer command failed";
  if (WIFSIGNALED(status)) return "the printer command was ended by signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status)) return "the printer command failed (status " + std::to_string(WEXITSTATUS(status)) + ")";
  return "the printer command failed";
}

}  // namespace

Status printer_open(const std::optional<std::string>& destination, PrinterHandle& h) {
  if (!destination || destination->empty()) return Status::Errno(ENODEV);
  const std::string& d = *destination;
  if (d[0] != '|') {
    int fd = ::open(d.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return Status::Errno(errno);
    h = PrinterHandle{};
    h.fd = fd;
    return Status::Ok();
  }
  std::string command = d.substr(1);
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return Status::Errno(errno);
  const int errors = error_file();
  pid_t pid = ::fork();
  if (pid < 0) {
    int err = errno;
    ::close(p[0]);
    ::close(p[1]);
    if (errors >= 0) ::close(errors);
    return Status::Errno(err);
  }
  if (pid == 0) {
    // The command's chatter would land on the suite's screen: its output is
    // dropped, its error output kept for the message line.
    ::dup2(p[0], 0);
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 1);
    if (errors >= 0) ::dup2(errors, 2);
    else if (null >= 0) ::dup2(null, 2);
    ::signal(SIGPIPE, SIG_DFL);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(p[0]);
  h = PrinterHandle{};
  h.fd = p[1];
  h.pid = pid;
  h.error_fd = errors;
  return Status::Ok();
}

bool printer_ended(PrinterHandle& h, double seconds) {
  if (h.pid <= 0) return false;
  if (h.ended) return true;
  for (double waited = 0;; waited += 0.005) {
    int status = 0;
    const pid_t r = ::waitpid(h.pid, &status, WNOHANG);
    if (r == h.pid || (r < 0 && errno != EINTR)) {
      h.ended = true;
      h.status = r == h.pid ? status : -1;
      return true;
    }
    if (waited >= seconds) return false;
    const timespec ts{0, 5000000};
    ::nanosleep(&ts, nullptr);
  }
}

Status printer_close(PrinterHandle& h, std::string& failure) {
  failure.clear();
  int err = 0;
  if (::close(h.fd) != 0) err = errno;
  if (h.pid > 0) {
    err = 0;  // a pipe's close says nothing the command's ending does not
    if (!h.ended) {
      int status = 0;
      while (::waitpid(h.pid, &status, 0) < 0) {
        if (errno != EINTR) {
          status = -1;
          break;
        }
      }
      h.ended = true;
      h.status = status;
    }
    failure = failure_of(h);
  }
  if (h.error_fd >= 0) ::close(h.error_fd);
  h.error_fd = -1;
  return err ? Status::Errno(err) : Status::Ok();
}

}  // namespace torv
