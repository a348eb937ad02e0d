// Screen output with attribute letters and mark-up codes, the message line
// and the small screen primitives (clear, scroll, cursor, beep). Every
// program's drawing goes through these routines.
#pragma once

#include "console/kit.h"

namespace torv {

// Library start-up: display detection, default letters, save buffer tables,
// and the kit's keyboard, editor and file state reset to a fresh run.
void SCR00(Kit& k);
// Display detection from the equipment byte: colour flag and video segment.
void SCR90(Kit& k);
// Loads the default attribute table (the argument is not used).
void SCR65(Kit& k, const Text& unused = "");
// Redefines a letter's colour and mono pairs; draws nothing.
void SCR85(Kit& k, const Text& letter, int cfg, int cbg, int mfg, int mbg);
// Selects an attribute: "" the remembered letter, "x" select and remember,
// "-x" select only, "?" writes the remembered letter back into `spec`.
void SCR95(Kit& k, Text& spec);
void SCR95(Kit& k, const char* spec);
// The remembered letter.
Text SCR160(Kit& k);
// Temporary redefinition of a letter ("-x" puts the saved definition back).
void SCR165(Kit& k, const Text& spec, int cfg, int cbg, int mfg, int mbg);
// Prints text with mark-up at row/column (0 or less keeps the cursor's).
void SCR30(Kit& k, int row, int col, const Text& text);
// Prints text centred between two columns of a row after an optional fill.
void SCR120(Kit& k, int row, int first, int last, const Text& text, const Text& fill);
// Message line (row 25, columns 1 to 74).
void SCR50(Kit& k, const Text& message);
// Clears a window; attribute < 0 takes the one at its top-left cell.
void SCR05(Kit& k, int top, int left, int bottom, int right, int attribute);
// Scrolls a window up, new lines in attribute 0; 0 lines clears it.
void SCR80(Kit& k, int top, int left, int bottom, int right, int lines);
void SCR15(Kit& k);  // hide the cursor
void SCR20(Kit& k);  // show the cursor
// Cursor shape by scan lines (doubled on monochrome).
void SCR25(Kit& k, int start, int stop);
// The kit's beep: 880 Hz then 700 Hz, one clock tick each.
void VAR05(Kit& k);

// Sets the current colours directly (fg may carry blink as 16..31).
void set_colour(Kit& k, int fg, int bg);
// Visible length of a text: characters outside mark-up codes.
int visible_length(const Text& text);

}  // namespace torv
