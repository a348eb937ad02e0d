// SPDX-License-Identifier: GPL-3.0-or-later
// The state of one run of torvchck and the screen pieces its two functions
// share: the frame, the scrolling list and a key wait.
#pragma once

#include <vector>

#include "console/kit.h"
#include "records/shared_state.h"

namespace torv::check {

inline constexpr const char* kProgramName = "TORVCHCK";

struct Run {
  explicit Run(Platform& p) : k(p) {}
  Kit k;
  SharedState s;
};

// The standard frame with `title`, the body (rows 5..23) cleared.
void frame(Run& r, const Text& title);

// Shows `lines` in rows `top`..`bottom` from line `first` on (blank rows
// past the end), each cut or padded to 80 columns, in letter o.
void draw_lines(Run& r, const std::vector<Text>& lines, int first, int top, int bottom);

// The first line to show after a movement key on a list of `size` lines
// with `rows` rows; `first` unchanged for other keys. True when the key
// was a movement key.
bool scroll(const Text& key, int size, int rows, int& first);

// The data integrity check (selector "4").
void run_integrity_check(Run& r);
// The reconciliation of bank entries (selector "7").
void run_reconciliation(Run& r);

}  // namespace torv::check
