// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace torv {
namespace {

// Everything a handler touches, prepared before it can run.
struct Armed {
  volatile sig_atomic_t armed = 0;
  int fd = -1;
  termios cooked{};
  termios raw{};
  char restore[512] = {};
  std::size_t restore_len = 0;
};
Armed g_state;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_resumed = 0;
int g_pipe[2] = {-1, -1};
bool g_installed = false;

const int kFatal[] = {SIGINT, SIGTERM, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void wake() {
  if (g_pipe[1] >= 0) {
    char b = 1;
    ssize_t r = ::write(g_pipe[1], &b, 1);
    (void)r;  // a full pipe already wakes the reader
  }
}

void put_back(bool write_bytes) {
  if (!g_state.armed) return;
  g_state.armed = 0;
  if (write_bytes) {
    std::size_t done = 0;
    while (done < g_state.restore_len) {
      ssize_t r = ::write(g_state.fd, g_state.restore + done, g_state.restore_len - done);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      done += static_cast<std::size_t>(r);
    }
  }
  ::tcsetattr(g_state.fd, TCSANOW, &g_state.cooked);
}

void reraise(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
}

void on_fatal(int sig) {
  put_back(true);
  reraise(sig);
}

// A hang-up may come from a terminal that is still there (kill -HUP, a
// closed ssh whose pty lingers) or one that is gone: the restore bytes are
// written without waiting, so a dead or full terminal cannot hold the end.
// The flag is given back after: the descriptor may share its state with the
// shell's own.
void on_hangup(int sig) {
  const int fd = g_state.fd;
  const int flags = g_state.armed ? ::fcntl(fd, F_GETFL) : -1;
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  put_back(true);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags);
  reraise(sig);
}

void install(int sig, void (*fn)(int));

void on_stop(int sig) {
  int saved = errno;
  bool was_armed = g_state.armed != 0;
  put_back(true);
  reraise(sig);  // stops here until SIGCONT
  install(SIGTSTP, on_stop);
  if (was_armed) {
    ::tcsetattr(g_state.fd, TCSANOW, &g_state.raw);
    g_state.armed = 1;
  }
  g_resumed = 1;
  wake();
  errno = saved;
}

void on_continue(int) {
  int saved = errno;
  // The shell may have changed the modes while we were stopped.
  if (g_state.armed) ::tcsetattr(g_state.fd, TCSANOW, &g_state.raw);
  g_resumed = 1;
  wake();
  errno = saved;
}

void on_resize(int) {
  int saved = errno;
  g_resized = 1;
  wake();
  errno = saved;
}

void install(int sig, void (*fn)(int)) {
  struct sigaction sa {};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: the key wait must see the interruption
  ::sigaction(sig, &sa, nullptr);
}

}  // namespace

void signals_install() {
  if (g_installed) return;
  g_installed = true;
  if (::pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) g_pipe[0] = g_pipe[1] = -1;
  for (int sig : kFatal) install(sig, on_fatal);
  install(SIGHUP, on_hangup);
  install(SIGTSTP, on_stop);
  install(SIGCONT, on_continue);
  install(SIGWINCH, on_resize);
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  ::sigaction(SIGPIPE, &ign, nullptr);
  // Past a file-size limit the write fails with EFBIG and the I/O error
  // dialog says so, instead of the process dying half-way through an update.
  ::sigaction(SIGXFSZ, &ign, nullptr);
}

void signals_arm(int fd, const termios& cooked, const termios& raw, const std::string& restore) {
  g_state.armed = 0;
  g_state.fd = fd;
  g_state.cooked = cooked;
  g_state.raw = raw;
  g_state.restore_len = std::min(restore.size(), sizeof g_state.restore);
  std::memcpy(g_state.restore, restore.data(), g_state.restore_len);
  g_state.armed = 1;
}

void signals_disarm() { g_state.armed = 0; }

void signals_restore_now() { put_back(true); }

int signals_wake_fd() { return g_pipe[0]; }

SignalEvents signals_take() {
  SignalEvents e;
  if (g_pipe[0] >= 0) {
    char buf[64];
    while (::read(g_pipe[0], buf, sizeof buf) > 0) {
    }
  }
  if (g_resized) {
    g_resized = 0;
    e.resized = true;
  }
  if (g_resumed) {
    g_resumed = 0;
    e.resumed = true;
  }
  return e;
}

}  // namespace torv
