// SPDX-License-Identifier: GPL-3.0-or-later
// The common start of every program of the suite: library start-up, the
// keyboard settings, the file table, the program's name, the optional trace
// log and the shared block handed over by the previous program.
#pragma once

#include <vector>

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

// One attribute letter as a program defines it (SCR85): colour pair, then
// monochrome pair.
struct LetterColours {
  const char* letter;
  int colour_fg, colour_bg, mono_fg, mono_bg;
};

// What a program's start sets up once the session may go on.
struct ProgramSetup {
  // The settings' automatic printer test; with `printer_driver` also the
  // printer of the shared block and its codes (use_printer).
  bool printer_test = false;
  bool printer_driver = false;
  std::vector<LetterColours> colours = {};  // defined in this order
  // Hot keys 1, 2, ... in key notation, all disabled, the rest cleared;
  // empty leaves the table as program_start left it.
  std::vector<Text> hot_keys = {};
};

// The report programs' setup: the printer, with its driver when
// `driver`, and the letters of the preview's boxes (q) and their shadows (r).
ProgramSetup report_setup(bool driver = true);

// In this order: the printer, the colours and the hot keys that `setup`
// names.
void program_setup(Kit& k, SharedState& s, const ProgramSetup& setup);
// The printer the shared block names: the automatic printer test flag, the
// printer's key and its codes from the printer driver file.
void use_printer(Kit& k, const SharedState& s);
// Defines the letters in order (SCR85).
void define_letters(Kit& k, const std::vector<LetterColours>& colours);
// The hot key table: keys[0] as hot key 1 and so on, all disabled; the
// others cleared.
void set_hot_keys(Kit& k, const std::vector<Text>& keys);

// For every program but TORVALEN, right after program_start: when the
// started flag is not "Y" (started by hand) hands over to TORVALEN at once
// and does not return.
void require_menu_start(Kit& k, const SharedState& s);

// How every program but TORVALEN ends: "Returning To Main Menu - Please
// Wait" on the message line, all files closed and their numbers in `s`
// cleared, then the hand-over to TORVALEN with `s`.
[[noreturn]] void return_to_menu(Kit& k, SharedState& s);

}  // namespace torv
