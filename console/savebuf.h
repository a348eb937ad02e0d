// The screen save buffer: eight full-screen slots and a stack of pop-up
// saves addressed by one-letter handles; raw copies of screen memory.
#pragma once

#include "console/kit.h"

namespace torv {

void SCR60(Kit& k, int slot);   // save the screen into a slot
void SCR115(Kit& k, int slot);  // restore the screen from a slot
// Copies rows of a slot onto the screen.
void SCR150(Kit& k, int slot, int source_row, int target_row, int count);
// Exchanges rows between the screen and a slot (1..7).
void SCR155(Kit& k, int slot, int row, int count);
// Saves a rectangle; corner mode != 0 converts a3/a4 in place to height and
// width. Returns the handle, empty when nothing could be saved.
Text SCR55(Kit& k, int top, int left, int& a3, int& a4, int corner_mode);
Text SCR55(Kit& k, int top, int left, int a3, int a4, int corner_mode);
// Puts a saved rectangle back (row/col 0: the saved place, written back);
// a handle starting "-" also releases it. An unknown handle ends the program.
void SCR110(Kit& k, const Text& handle, int& row, int& col);
void SCR110(Kit& k, const Text& handle, int row = 0, int col = 0);

}  // namespace torv
