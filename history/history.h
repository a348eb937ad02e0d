// SPDX-License-Identifier: GPL-3.0-or-later
// The nominal history report program TORV02 (selector "4" from the nominal
// report menu): every line posted to a range of nominal accounts, account by
// account, checked against the accumulators of the NOMINAL file. Started by
// the main menu, hands back to it. history/main.cpp runs it on the terminal.
#pragma once

#include "platform/platform.h"

namespace torv {

// One whole run on `p`, from the hand-over to the hand-back to TORVALEN. A
// start by hand hands over to TORVALEN at once.
void torv02_program(Platform& p);

}  // namespace torv
