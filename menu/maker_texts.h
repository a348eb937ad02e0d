// SPDX-License-Identifier: GPL-3.0-or-later
// The maker's texts of the main menu program: the logo banner, the terms of
// use and address of the disclaimer screen, and the notice on the run date
// screen. They are kept scrambled in the program and unscrambled only at the
// moment they are drawn. Used by menu/startup.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "company/scrambled.h"
#include "console/kit.h"

namespace torv::menu {

// Five rows of the logo banner; '#' stands for a full block cell.
std::vector<Text> logo_rows();
// The subtitle shown framed under the logo.
Text logo_subtitle();
// The notice's title, shown in the top line of its frame.
Text disclaimer_title();
// The terms-of-use notice and the maker's name and address, one entry a
// row (15).
std::vector<Text> disclaimer_lines();
// The four lines of the run date screen's notice (rows 15, 17, 18, 20).
std::array<Text, 4> run_date_notice();

}  // namespace torv::menu
