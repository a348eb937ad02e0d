// SPDX-License-Identifier: GPL-3.0-or-later
// The transaction number a new line of a page side is given from the line
// above it: the one rule behind posting's offer and the statement batch.
#pragma once

#include "console/kit.h"

namespace torv {

// "00042" after "00041"; "00001" after a number that is not all digits
// (or none), "00000" after 99999. Zero bytes and trailing blanks of the
// stored text are passed over.
Text next_tran_no(const Text& above);

}  // namespace torv
