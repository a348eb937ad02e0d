// SPDX-License-Identifier: GPL-3.0-or-later
// The VAT program TORV03: VAT maintenance (selector "2", main menu item 2)
// and the VAT report (selector "5", main menu item 5). Started by the main
// menu with the current company in the shared block; hands back to it.
#pragma once

#include "platform/platform.h"

namespace torv {

// One whole run on `p`, from the hand-over to the hand-back to TORVALEN.
// Started by hand (started flag not "Y") it hands over to TORVALEN at once.
void torv03_program(Platform& p);

}  // namespace torv
