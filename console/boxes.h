// SPDX-License-Identifier: GPL-3.0-or-later
// Boxes in four line styles, the framed box with shadow and the standard
// screen frame (banner, title, bottom line, message line). Used by every
// pop-up and full screen of the suite.
#pragma once

#include "console/kit.h"

namespace torv {

// Draws a box in the current colours. Corner mode 0: a3/a4 are the inside
// height and width; otherwise the bottom row and right column. Style 1
// single, 2 double, 3 double top and bottom, 4 double sides, other blanks;
// negative also clears the inside. A margin (left > 1 only) draws one more
// blank column outside each side. Writes back left (one less with a margin)
// and style (made positive); the const overload writes nothing back.
void SCR40(Kit& k, int top, int& left, int a3, int a4, int& style, int margin, int corner_mode);
void SCR40(Kit& k, int top, const int& left, int a3, int a4, const int& style, int margin,
           int corner_mode);
// The standard frame: banner with company name, two heading texts and run
// date in rows 1 to 3, the title on row 4, a double line on row 24 and an
// empty message line with " OVR " on row 25. Letter i stays selected.
void SCR35(Kit& k, const Text& title, const Text& company, const Text& heading1,
           const Text& heading2, const Text& run_date);
// Framed box at row/col around `rows` x `width` cleared cells, in letter q,
// with a shadow of blocks in letter r to the right and below. Style 1 and 4
// single, 2 and 3 double, other blanks. The remembered letter is selected
// again afterwards.
void shadow_box(Kit& k, int row, int col, int rows, int width, int style);

}  // namespace torv
