// SPDX-License-Identifier: GPL-3.0-or-later
// The posting program TORVPOST: receipts and payments posted to the pages of
// the bank and cash accounts (selector "1"), or the unpresented items of a
// bank account (selector "6"). Started by the main menu, hands back to it.
// posting/main.cpp runs it on the terminal; tests run it on the memory platform.
#pragma once

#include "platform/platform.h"

namespace torv {

// One whole run of the program on `p`, from the start-up to the hand-over
// back to TORVALEN (or the end of the program after a fatal stop).
void torvpost_program(Platform& p);

}  // namespace torv
