// SPDX-License-Identifier: GPL-3.0-or-later
// The company creation program (torvinit): asks for the company's name and
// data drive, creates every data file of the new company with its default
// content, records the company in the system control file and hands back
// to the main menu. Started by the main menu only.
#pragma once

#include "platform/platform.h"

namespace torv {

// Runs the whole program on `p` until it hands over or ends.
void torvinit_program(Platform& p);

// Smallest free space a data drive must offer for a new company, in bytes.
inline constexpr long kMinimumFreeBytes = 8000;

}  // namespace torv
