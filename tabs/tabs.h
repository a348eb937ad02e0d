// SPDX-License-Identifier: GPL-3.0-or-later
// The nominal maintenance program TORVTABS (selector "3" from the main
// menu): the scrolling list of the 500 nominal numbers, creating, amending
// and deleting nominal accounts. Started by the main menu, hands back to it.
// tabs/main.cpp runs it on the terminal; tests run it on the memory platform.
#pragma once

#include "platform/platform.h"

namespace torv {

// One whole run of the program on `p`, from the start-up to the hand-over
// back to TORVALEN (or the end of the program after a fatal stop).
void torvtabs_program(Platform& p);

}  // namespace torv
