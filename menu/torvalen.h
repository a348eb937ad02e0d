// SPDX-License-Identifier: GPL-3.0-or-later
// The main menu program TORVALEN: the program the user starts. It opens the
// current company, asks for the run date and hands the chosen function to
// the other programs of the suite, which hand back to it when they end.
// menu/main.cpp runs it on the terminal; tests run it on the memory platform.
#pragma once

#include "platform/platform.h"

namespace torv {

// One whole run of the program on `p`, from the start-up to the end of the
// program or the hand-over to another program (both through the platform).
void torvalen_program(Platform& p);

}  // namespace torv
