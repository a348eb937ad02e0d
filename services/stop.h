// SPDX-License-Identifier: GPL-3.0-or-later
// The stop for the suite's internal consistency error (250): used wherever
// a record number is outside its file's valid range, in every program.
#pragma once

#include "console/kit.h"

namespace torv {

// Clears the screen in 7 on 0, shows the error number and the program's
// name, and ends the program with a non-zero status (the error number).
[[noreturn]] void stop_error(Kit& k, int number);
// The same stop for a record number that the books themselves gave and that
// lies outside file `file`: the file and record are named on row 2 and the
// data check is asked for on row 3.
[[noreturn]] void stop_error(Kit& k, int number, const Text& file, int record);

}  // namespace torv
