// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/program.h"

#include "console/keyboard.h"
#include "console/screen.h"
#include "services/chain.h"
#include "services/report_engine.h"

namespace torv {

void program_start(Kit& k, SharedState& s, const Text& name) {
  // A kit used for an earlier run in the same process may still hold files.
  for (int n = 1; n <= kMaxFiles; ++n) {
    // Must happen before the table is blanked below, which would lose the open descriptors.
    if (k.files[n].mode != ' ' && k.files[n].fd >= 0) k.p->file_close(k.files[n].fd);
  }
  SCR00(k);
  apply_keyboard_settings(k);
  for (auto& e : k.files) e = FileEntry{};
  k.op_text.clear();
  k.error_flag = 'N';
  k.error_number = 0;
  k.program_name = name;
  k.trace_file = 0;
  if (auto path = k.p->setting(kTraceSetting); path && !path->empty()) open_trace(k, *path);

  s = SharedState{};
  // Cleared again on failure, so that no partly unpacked field survives.
  if (!unpack_shared_state(k.p->take_handover(), s)) s = SharedState{};
  k.read_only = session_read_only(s);
  if (!s.screen_type.empty()) k.colour = (s.screen_type == "C") ? -1 : 0;
  k.numlock_control = (s.auto_number_lock == "Y");
}

ProgramSetup report_setup(bool driver) {
  return {.printer_test = true,
          .printer_driver = driver,
          .colours = {{"q", 0, 3, 0, 7}, {"r", 14, 0, 10, 0}}};
}

void program_setup(Kit& k, SharedState& s, const ProgramSetup& setup) {
  if (setup.printer_driver) {
    use_printer(k, s);
  } else if (setup.printer_test) {
    k.auto_printer_test = s.auto_printer_test == "Y";
  }
  define_letters(k, setup.colours);
  if (!setup.hot_keys.empty()) set_hot_keys(k, setup.hot_keys);
}

void use_printer(Kit& k, const SharedState& s) {
  k.auto_printer_test = s.auto_printer_test == "Y";
  PRN05(k).printer.key = s.printer_code;
  LoadPrinterDriver(k);
}

void define_letters(Kit& k, const std::vector<LetterColours>& colours) {
  for (const LetterColours& c : colours)
    SCR85(k, c.letter, c.colour_fg, c.colour_bg, c.mono_fg, c.mono_bg);
}

void set_hot_keys(Kit& k, const std::vector<Text>& keys) {
  for (auto& h : k.hot_keys) h = HotKey{};
  for (std::size_t i = 0; i < keys.size() && i + 1 < k.hot_keys.size(); ++i)
    k.hot_keys[i + 1] = {keys[i], false};
}

void require_menu_start(Kit& k, const SharedState& s) {
  if (s.started != "Y") TORVCHAN(k, "TORVALEN", s);
}

void return_to_menu(Kit& k, SharedState& s) {
  SCR50(k, "Returning To Main Menu - Please Wait");
  close_all_files(k);
  // The next program must not receive numbers of files already closed.
  s.control_file = s.tran_file = s.page_file = s.nominal_file = s.vatrate_file = 0;
  TORVCHAN(k, "TORVALEN", s);
}

}  // namespace torv
