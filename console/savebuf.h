// SPDX-License-Identifier: GPL-3.0-or-later
// The screen save buffer: eight full-screen slots and a stack of pop-up
// saves addressed by one-letter handles; raw copies of screen memory. Used
// by pop-ups, help pages, the screen saver and the report preview.
#pragma once

#include "console/kit.h"

namespace torv {

void SCR60(Kit& k, int slot);   // save the screen into slot 0..7 (others ignored)
void SCR115(Kit& k, int slot);  // restore the screen from slot 0..7 (others ignored)
// Copies `count` rows of a slot, from its source row, onto the screen from
// the target row (rows beyond 25 are not copied). Slot 8 or more is ignored.
void SCR150(Kit& k, int slot, int source_row, int target_row, int count);
// Exchanges `count` rows from `row` between the screen and slot 1..7; twice
// gives back the first state.
void SCR155(Kit& k, int slot, int row, int count);
// Saves a rectangle; corner mode != 0 converts a3/a4 (bottom, right) in place
// to height and width. Returns the handle, empty when nothing could be saved
// (33 saves live, or no room left in the 8000-byte area). The overload taking
// const references writes nothing back.
Text SCR55(Kit& k, int top, int left, int& a3, int& a4, int corner_mode);
Text SCR55(Kit& k, int top, int left, const int& a3, const int& a4, int corner_mode);
// Puts a saved rectangle back (row/col 0: the saved place, written back),
// clipped to the screen; a handle starting "-" also releases it (saves are
// released in reverse order of saving). A handle that is not live prints
// "INVALID HANDLE" and ends the program.
void SCR110(Kit& k, const Text& handle, int& row, int& col);
void SCR110(Kit& k, const Text& handle, const int& row = 0, const int& col = 0);

}  // namespace torv
