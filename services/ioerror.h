// SPDX-License-Identifier: GPL-3.0-or-later
// The I/O error dialog: the open-files listing, the error line, Abort /
// Retry / Ignore / Dos Shell and the help page from IOERROR.HLP in slot 7.
// Called from the guarded steps of the file access layer (services/files.h).
#pragma once

#include "console/kit.h"

namespace torv {

// Draws the open-files listing on a cleared screen (green on black).
void FIL50(Kit& k);

// The dialog for error `number` (the current operation text, program name
// and file table are shown). Sets the error flag "Y" and the error number.
// Returns 'R' (retry) or 'I' (ignore) with the screen and cursor as they
// were; Abort ends the program. D runs the user's shell and asks again.
char FIL65(Kit& k, int number);

}  // namespace torv
