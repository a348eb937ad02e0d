// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-over between the programs of the suite (TORVCHAN): the program
// table with the disk labels, the start of the next program with the shared
// block, and the disk prompt when the program cannot be started.
#pragma once

#include "console/kit.h"
#include "records/shared_state.h"

namespace torv {

// Disk label of a program name (upper case as in the table); names outside
// the table get a general label.
Text disk_label(const Text& program);

// Ends the running program and starts `program` (upper-case suite name; the
// executable is its lower-case name in the running program's directory)
// with the shared block. When it cannot be started the disk prompt asks for
// the program disk, with the program's name and the directory searched
// under it: any key tries again, Esc clears the screen and ends the suite
// (status 1), saying the same on the error output. Never returns. The
// caller closes its files first.
[[noreturn]] void TORVCHAN(Kit& k, const Text& program, const SharedState& s);

}  // namespace torv
