// SPDX-License-Identifier: GPL-3.0-or-later
// The start of every program of the suite: builds the terminal platform,
// runs the program on it and ends cleanly when the program returns.
#pragma once

#include "platform/platform.h"

namespace torv {

// Answers -h/--help and -V/--version (status 1 when the text could not be
// written) and refuses unknown options (status 2), a suite program started
// by hand instead of from the main menu (status 2) and a terminal that cannot
// place the cursor (TERM unset or dumb, status 1), all without touching a
// file. Otherwise takes over the terminal (a message and status 1 when there
// is none), calls `run`, then ends with status 0. A failure that escapes `run` puts the
// terminal back before the message is printed (status 70).
int program_main(int argc, char** argv, void (*run)(Platform&));

}  // namespace torv
