// The stop for the suite's internal consistency error (250): used wherever
// a record number is outside its file's valid range, in every program.
#pragma once

#include "console/kit.h"

namespace torv {

// Clears the screen in 7 on 0, shows the error number and the program's
// name, and ends the program with a non-zero status (the error number).
[[noreturn]] void stop_error(Kit& k, int number);

}  // namespace torv
