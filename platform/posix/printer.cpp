// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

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

bool runnable(const std::string& file) {
  struct stat st;
  return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

// True when `program` is on the search path.
bool on_path(const std::string& program, const char* path_variable) {
  std::string path = path_variable ? path_variable : "";
  std::size_t start = 0;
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

bool printer_usable(const std::optional<std::string>& destination, const char* path_variable) {
  if (!destination || destination->empty()) return false;
  if ((*destination)[0] != '|') return true;
  const std::string command = destination->substr(1);
  const std::size_t from = command.find_first_not_of(" \t");
  if (from == std::string::npos) return false;
  const std::string word = command.substr(from, command.find_first_of(" \t", from) - from);
  // Assignments, quoting and the like are left to the shell to judge.
  if (word.find_first_of("=\"'$`(") != std::string::npos) return true;
  if (word.find('/') != std::string::npos) return runnable(word);
  return on_path(word, path_variable);
}

Status printer_open(const std::optional<std::string>& destination, PrinterHandle& h) {
  if (!destination || destination->empty()) return Status::Errno(ENODEV);
  const std::string& d = *destination;
  if (d[0] != '|') {
    int fd = ::open(d.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return Status::Errno(errno);
    h = PrinterHandle{fd, 0};
    return Status::Ok();
  }
  std::string command = d.substr(1);
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return Status::Errno(errno);
  pid_t pid = ::fork();
  if (pid < 0) {
    int err = errno;
    ::close(p[0]);
    ::close(p[1]);
    return Status::Errno(err);
  }
  if (pid == 0) {
    // The command's chatter would land on the suite's screen.
    ::dup2(p[0], 0);
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::signal(SIGPIPE, SIG_DFL);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(p[0]);
  h = PrinterHandle{p[1], pid};
  return Status::Ok();
}

Status printer_close(const PrinterHandle& h) {
  int err = 0;
  if (::close(h.fd) != 0) err = errno;
  if (h.pid > 0) {
    int status = 0;
    while (::waitpid(h.pid, &status, 0) < 0) {
      if (errno != EINTR) {
        status = -1;
        break;
      }
    }
    if (err == 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) err = EIO;
  }
  return err ? Status::Errno(err) : Status::Ok();
}

}  // namespace torv
