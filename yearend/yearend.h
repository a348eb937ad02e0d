// SPDX-License-Identifier: GPL-3.0-or-later
// The year end program TORV04 (selector "7", main menu item 7): archives the
// current company's files, then starts the new year at a chosen date with
// the balances, the open bank items and the later lines carried; restores
// an archived year; starts a report on one. Started by the main menu with
// the current company in the shared block; hands back, or over to the report.
#pragma once

#include "platform/platform.h"

namespace torv {

// One whole run on `p`, from the hand-over to the hand-back to TORVALEN.
// Started by hand (started flag not "Y") it hands over to TORVALEN at once.
void torv04_program(Platform& p);

}  // namespace torv
