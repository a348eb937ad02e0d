// Field editors: text fields, decimal and whole-number fields and the
// single-key answer, with the shared hot-key table and INS/OVR indicator.
#pragma once

#include "console/kit.h"

namespace torv {

// Edits a text field in place; sets k.exit_hot_key (0 Enter, i hot key i).
void INP05(Kit& k, int row, int col, int width, Text& value, const Text& tmpl);
// Enables hot-key entries: character i "Y" enables entry i (1..12).
void INP20(Kit& k, const Text& enable);
// Shows the insert/overwrite indicator and sets the cursor shape.
void INP15(Kit& k);
// Edits a signed decimal number: integer width, point, k.decimals places.
void INP10(Kit& k, int row, int col, int width, Text& value);
// Edits a whole number right-aligned in the width.
void INP25(Kit& k, int row, int col, int width, Text& value, bool is_signed);
// Waits for one of the allowed keys; returns it (char 27 for Esc).
Text INP30(Kit& k, const Text& allowed);

}  // namespace torv
