// SPDX-License-Identifier: GPL-3.0-or-later
// Signals of the terminal platform: every way out puts the terminal back
// (INT, TERM, QUIT, HUP, ABRT and the faults; HUP without waiting on it), TSTP suspends cleanly, CONT
// and WINCH wake the key wait through a self-pipe for a full repaint.
// Handlers use only async-signal-safe calls on state prepared in advance.
#pragma once

#include <termios.h>

#include <string>

namespace torv {

// Installs the handlers (once per process) and ignores SIGPIPE and SIGXFSZ.
void signals_install();
// The terminal is in drawing mode: on the way out put `cooked` modes and the
// `restore` bytes back; on resume put `raw` modes back at once.
void signals_arm(int fd, const termios& cooked, const termios& raw, const std::string& restore);
// The terminal is in its normal state (shell, end): handlers leave it alone.
void signals_disarm();
// Puts the terminal back now if armed (the handlers' routine), then disarms.
void signals_restore_now();
// Read end of the self-pipe; readable after WINCH or CONT.
int signals_wake_fd();

struct SignalEvents {
  bool resized = false;
  bool resumed = false;
};
// Takes and clears what happened since the last call (drains the pipe).
SignalEvents signals_take();

}  // namespace torv
