// Boxes in four line styles, the framed box with shadow and the standard
// screen frame (banner, title, bottom line, message line).
#pragma once

#include "console/kit.h"

namespace torv {

// Draws a box; writes back left (one less with a margin) and style (positive).
void SCR40(Kit& k, int top, int& left, int a3, int a4, int& style, int margin, int corner_mode);
void SCR40(Kit& k, int top, int left, int a3, int a4, int style, int margin, int corner_mode);
// The standard frame: title, company name, two heading texts, run date.
void SCR35(Kit& k, const Text& title, const Text& company, const Text& heading1,
           const Text& heading2, const Text& run_date);
// Framed box in letter q with a shadow of blocks in letter r.
void shadow_box(Kit& k, int row, int col, int rows, int width, int style);

}  // namespace torv
