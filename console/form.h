// SPDX-License-Identifier: GPL-3.0-or-later
// Walking the fields of a form: the step a field editor ended with (Enter
// on, Up back, Esc out, or a refusal that asks the field again) and the
// field it leads to. Used by nominal and VAT maintenance.
#pragma once

#include "console/kit.h"

namespace torv {

enum class FieldStep { Next, Back, Abandon, Again };

// Hot key 1 (Esc) abandons the form, hot key 2 (Up) goes back a field;
// anything else goes on.
FieldStep field_step(const Kit& k);

// The field after `step`: the next one, the one before (never before the
// first) or the same one again. False, the field unchanged, on Abandon.
bool walk_field(FieldStep step, int& field);

}  // namespace torv
