// SPDX-License-Identifier: GPL-3.0-or-later
// Screen output with attribute letters and mark-up codes, the message line
// and the small screen primitives (clear, scroll, cursor, beep). Every
// program's drawing goes through these routines; they change only the
// platform's screen memory and cursor.
#pragma once

#include "console/kit.h"

namespace torv {

// Library start-up: the whole kit is reset to a fresh run (open playback and
// record files are closed first), then display detection, the default
// letters, the save buffer tables; current colours 7 on 0.
void SCR00(Kit& k);
// Display detection from the equipment byte: bits 4 and 5 both set means a
// monochrome adapter (colour flag 0, segment B000h), else colour (-1, B800h).
void SCR90(Kit& k);
// Loads the default attribute table (the argument is not used).
void SCR65(Kit& k, const Text& unused = "");
// Redefines a letter's colour and mono pairs; draws nothing. A letter outside
// a..z is ignored.
void SCR85(Kit& k, const Text& letter, int cfg, int cbg, int mfg, int mbg);
// Selects an attribute: "" the remembered letter, "x" select and remember,
// "-x" select only (the last character is the letter), "?" writes the
// remembered letter back into `choice` and applies nothing. A letter outside
// a..z selects nothing.
void SCR95(Kit& k, Text& choice);
void SCR95(Kit& k, const Text& choice);
void SCR95(Kit& k, const char* choice);
// The remembered letter (one lower-case character).
Text SCR160(Kit& k);
// Temporary redefinition of the last letter of `choice`: the letter is selected
// and remembered; "x" saves its definition and installs the new one, "-x"
// puts the saved definition back (one level only).
void SCR165(Kit& k, const Text& choice, int cfg, int cbg, int mfg, int mbg);
// Prints text with mark-up at row/column (0 or less keeps the cursor's).
// Codes: ~a~..~z~ letter (remembered one unchanged), ~B~ beep, ~E~ clear to
// end of line, ~L~ next line at the starting column, ~S:nn~ nn blanks,
// ~U:nn~ blanks up to column nn, ~M:n~ cursor n left. Characters past
// column 80 are dropped; nothing wraps or scrolls. The last letter applied
// stays in force.
void SCR30(Kit& k, int row, int col, const Text& text);
// Prints text centred between two columns of a row after an optional fill:
// "" none, "D" clear in the attribute found at the first column, "C" the
// current attribute, "0" black, any other text a letter.
void SCR120(Kit& k, int row, int first, int last, const Text& text, const Text& fill);
// Message line (row 25, columns 1 to 74): centred on a bar of letter h,
// except a text of exactly 74 visible characters, printed as it is. A
// trailing ~B~ beeps. Cursor position and remembered letter are kept; the
// cursor is left hidden.
void SCR50(Kit& k, const Text& message);
// Clears a window (corners inclusive) to blanks; attribute < 0 takes the one
// at its top-left cell (and leaves the cursor there), 0 clears to black,
// another value is used as the attribute byte.
void SCR05(Kit& k, int top, int left, int bottom, int right, int attribute);
// Scrolls a window up, new lines blank in attribute 0; 0 lines clears it.
void SCR80(Kit& k, int top, int left, int bottom, int right, int lines);
void SCR15(Kit& k);  // hide the cursor
void SCR20(Kit& k);  // show the cursor
// Cursor shape by scan lines (doubled on monochrome).
void SCR25(Kit& k, int start, int stop);
// The kit's beep: 880 Hz then 700 Hz, one clock tick each.
void VAR05(Kit& k);

// Sets the current colours directly (fg may carry blink as 16..31).
void set_colour(Kit& k, int fg, int bg);
// Applies a letter's colour or mono pair without touching the remembered one.
void apply_letter(Kit& k, int index);
// Visible length of a text: characters outside mark-up codes.
int visible_length(const Text& text);

}  // namespace torv
