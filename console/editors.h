// SPDX-License-Identifier: GPL-3.0-or-later
// Field editors: the text field (INP05), the decimal field (INP10), the
// whole-number field (INP25) and the single-key answer (INP30), with the
// shared hot-key table (INP20) and the INS/OVR indicator (INP15). Every
// program's data entry goes through these; the settings live in the Kit.
#pragma once

#include "console/kit.h"

namespace torv {

// Edits a text field of `width` cells at row/col in place. The template
// limits the characters that may be typed ("{A}" A-Z, "{a}" a-z, "{0}"
// digits, any other character itself; empty allows all). Uses the kit's
// start mode, whole-value keys, case mode, cursor-past-end, pad, mask and
// current prompt.
// Writes back the edited value on Enter, the value as passed in on a hot key;
// sets k.exit_hot_key (0 Enter, i hot-key entry i). Never draws outside the
// field (a value longer than the width is shown cut to the width) apart from
// the indicator and the prompt on row 25.
void INP05(Kit& k, int row, int col, int width, Text& value, const Text& tmpl);
// Enables hot-key entries: character i "Y" enables entry i (1..12), any other
// character or a missing one disables it.
void INP20(Kit& k, const Text& enable);
// Shows " INS " or " OVR " at row 25 column 76 in letter i and sets the
// cursor shape to match; the cursor position and the remembered letter are
// left as they were.
void INP15(Kit& k);
// Edits a signed decimal number desk-calculator style: `width` integer cells,
// the point, then k.decimals places. Writes back sign (only "-") + integer
// digits + "." + decimal digits, e.g. "-12.50"; a hot key writes back the
// value as it came in (normalised the same way). In pence mode "Y" the field
// cannot be left with an odd number of decimals. Sets k.exit_hot_key.
void INP10(Kit& k, int row, int col, int width, Text& value);
// Edits a whole number right-aligned in `width` cells; "-" is accepted only
// when `is_signed`. Writes back "-" (only when negative) + digits, "0" when
// empty. Sets k.exit_hot_key.
void INP25(Kit& k, int row, int col, int width, Text& value, bool is_signed);
// Waits for one of the allowed keys (written in upper case). A leading "~"
// makes Enter pick the first allowed key; a trailing "~" keeps the cursor
// hidden while waiting. Returns the key as one upper-case character,
// character 27 for Esc (always accepted), character 13 for Enter when the
// allowed keys contain it.
Text INP30(Kit& k, const Text& allowed);

// Shows a field's prompt on the message line and makes it the current
// prompt, which the editors bring back at the first accepted key.
void set_prompt(Kit& k, const Text& text);
// Template for free text that is shown again later: every character that
// shows except "~", which the screen routines would take for mark-up.
const Text& free_text_template();

}  // namespace torv
