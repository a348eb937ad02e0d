// SPDX-License-Identifier: GPL-3.0-or-later
// The state of one run of the main menu program and the routines its modules
// share: start-up and run date (startup.cpp), the main menu (main_menu.cpp),
// the sub-menus (submenus.cpp), company selection (select_company.cpp) and
// the account and system amendments (amendments.cpp).
#pragma once

#include <array>

#include "console/kit.h"
#include "records/shared_state.h"
#include "services/printer_driver.h"

namespace torv::menu {

inline constexpr int kMenuSlots = 9;
// Screen save buffer slot that holds the menu background image.
inline constexpr int kBackgroundSlot = 3;
// Row and column of the one-character menu field.
inline constexpr int kFieldRow = 20;
inline constexpr int kFieldCol = 51;
// Items are drawn at row n + 6, column 26.
inline constexpr int kItemCol = 26;
inline constexpr int kItemRowOffset = 6;

// Hot-key entries the menus enable (Esc, cursor up, cursor down).
inline constexpr int kHotEsc = 1;
inline constexpr int kHotUp = 2;
inline constexpr int kHotDown = 3;

inline const Text kMenuPrompt = "Type number or use cursor keys to select program";

struct MenuProgram {
  explicit MenuProgram(Platform& p) : k(p) {}
  Kit k;
  SharedState s;
  // Item texts of the nine slots (index 0 unused), shared by the sub-menus.
  std::array<Text, kMenuSlots + 1> items{};
  int current = 1;
  int previous = 1;  // 0: none
  Text field = "1";
  bool background_loaded = false;
  // The selected printer's codes, loaded when the company is opened and
  // again when another printer is chosen.
  PrinterCodes printer;
};

// ---- startup.cpp ----
// Fills the exit-key table: Esc, Up, Down, PgUp, PgDn, Home, End, "V" and
// Ctrl+Enter in entries 1 to 8 and 12.
void build_exit_keys(Kit& k);
// The disclaimer screen; waits for one key.
void show_disclaimer(MenuProgram& m);
// Run date entry; false when abandoned with Esc. On Enter with a valid date
// s.run_date holds it as DD.MM.YY.
bool run_date_entry(MenuProgram& m);

// ---- main_menu.cpp ----
// Heading, message, background rows 5 to 23 and the nine main menu items.
void draw_main_menu_screen(MenuProgram& m);
// The main menu loop; returns when the user confirmed leaving the suite.
void main_menu_loop(MenuProgram& m);
// Draws item slot n (1..9) at its row in letter "y" (normal) or "z".
void draw_item(MenuProgram& m, int n, bool highlighted);
// Sets the menu colour letters j, k, y and z.
void set_menu_colours(Kit& k);
// In a read-only session: the read-only message until a key, then the menu
// prompt again; true (the item is refused). False otherwise.
bool refused_in_menu(MenuProgram& m);
// Closes all files and hands over to `program` with `selector`.
[[noreturn]] void hand_over(MenuProgram& m, const Text& program, const Text& selector);

// ---- submenus.cpp ----
void nominal_report_menu(MenuProgram& m);
void utility_menu(MenuProgram& m);
void bank_reconciliation_menu(MenuProgram& m);

// ---- select_company.cpp ----
// Utility item 1: the company pick list with delete and change of drive.
// Hands over to TORVALEN on the chosen company, or returns with the current
// company open again.
void select_company(MenuProgram& m);

// ---- amendments.cpp ----
// Utility item 3: account names, opening balances and system settings.
// Returns with the screen as it was.
void amendments(MenuProgram& m);

}  // namespace torv::menu
