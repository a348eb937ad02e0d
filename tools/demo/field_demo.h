// SPDX-License-Identifier: GPL-3.0-or-later
// The "field" mode of the demo program: one text field to try the text
// editor's keys by hand and from the terminal tests.
#pragma once

#include "platform/platform.h"

namespace torv {

// Runs the field demo until Esc, then ends the program with status 0.
void field_demo(Platform& platform);

}  // namespace torv
