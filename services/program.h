// SPDX-License-Identifier: GPL-3.0-or-later
// The common start of every program of the suite: library start-up, the
// keyboard settings, the file table, the program's name, the optional trace
// log and the shared block handed over by the previous program.
#pragma once

#include "console/kit.h"
#include "records/shared_state.h"
#include "services/files.h"

namespace torv {

// Setting that names a trace log file (appended to) for the file layer.
inline constexpr const char* kTraceSetting = "TORV_TRACE";

// Runs first in every program: SCR00, keyboard settings, a blank file
// table, the program name (as the dialog shows it, e.g. "TORVPOST"), the
// trace file when TORV_TRACE is set, the shared block from the hand-over
// into `s` (a start by hand, or a block that is not one, gives the empty
// state) with its read-only session flag for the file layer, then the colour flag from s.screen_type ("C" colour, anything else
// monochrome; an empty type keeps the detected display) and the editors'
// NUM LOCK control from s.auto_number_lock ("Y").
void program_start(Kit& k, SharedState& s, const Text& name);

// For every program but TORVALEN, right after program_start: when the
// started flag is not "Y" (started by hand) hands over to TORVALEN at once
// and does not return.
void require_menu_start(Kit& k, const SharedState& s);

// How every program but TORVALEN ends: "Returning To Main Menu - Please
// Wait" on the message line, all files closed and their numbers in `s`
// cleared, then the hand-over to TORVALEN with `s`.
[[noreturn]] void return_to_menu(Kit& k, SharedState& s);

}  // namespace torv
