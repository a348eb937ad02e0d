// SPDX-License-Identifier: GPL-3.0-or-later
// The data check and bank reconciliation program TORVCHCK: the data
// integrity check of the page and transaction files with its repair
// (selector "4") and the reconciliation of bank entries (selector "7").
// Started by the main menu, hands back to it. check/main.cpp runs it on the
// terminal; tests run it on the memory platform.
#pragma once

#include "platform/platform.h"

namespace torv {

// One whole run on `p`, from the hand-over to the hand-back to TORVALEN. A
// start by hand hands over to TORVALEN at once.
void torvchck_program(Platform& p);

}  // namespace torv
