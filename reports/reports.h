// SPDX-License-Identifier: GPL-3.0-or-later
// The report program TORV01: the cash book, the items brought forward, the
// nominal summary with its statement, the nominal trial balance, the
// nominal code list and the audit trail. Started by the main menu with a selector; hands back.
#pragma once

#include "platform/platform.h"

namespace torv {

// The selector the utility menu hands the audit trail over with.
inline constexpr const char* kAuditTrailSelector = "U6";

// One whole run on `p`, from the hand-over to the hand-back to TORVALEN
// (both through the platform). A start by hand hands over to TORVALEN at once.
void torv01_program(Platform& p);

}  // namespace torv
