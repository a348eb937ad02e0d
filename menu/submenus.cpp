// SPDX-License-Identifier: GPL-3.0-or-later
// The three sub-menus drawn in the main menu's frame: nominal reports,
// utility programs and bank reconciliation. They reuse the main menu's item
// slots and field; their exit item always sits in slot 9 (row 15).
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "company/company.h"
#include "company/control.h"
#include "company/undo.h"
#include "console/boxes.h"
#include "console/editors.h"
#include "console/keyhelp.h"
#include "console/screen.h"
#include "menu/menu_program.h"
#include "services/files.h"

namespace torv::menu {
namespace {

// Draws the nominal report, utility and bank reconciliation menus and runs the item chosen in
// them. Each public function packs a title, item texts, accepted keys and an action into a
// SubMenu; run_sub_menu draws it and loops over a one-character field until Esc or E brings the
// main menu back. The item slots, lit slot, field text and selector live in MenuProgram and are
// shared with the main menu. An action either hands over to another program or returns into the
// loop.
const Text kExitItem = "[E], [ESC] ........ MAIN MENU";
// As wide as an item text, so printing it wipes the whole item; the same text in a slot marks that
// slot as empty.
const Text kBlankItem(29, ' ');
// Field text for each slot: the digit, or E for the exit slot.
const Text kSlotKeys = "12345678E";

// Holds at most eight items, as slot 9 is the exit. The field template must list the digits of the
// items and E: three items go with 123E, so that 4 cannot pick a blank slot.
struct SubMenu {
  Text title;
  std::vector<Text> items;  // slots 1..k
  Text accepted;            // field template
  // Runs item d; returns when the action comes back to the menu.
  std::function<void(MenuProgram&, int)> action;
};

bool blank_slot(const MenuProgram& m, int n) { return n < 9 && m.items[n] == kBlankItem; }

// Overwrites the main menu's texts in m.items, so a sub-menu has to be left through
// draw_main_menu_screen, as run_sub_menu does.
void draw_sub_menu(MenuProgram& m, const SubMenu& menu) {
  Kit& k = m.k;
  const int count = static_cast<int>(menu.items.size());
  for (int n = 1; n <= 8; ++n) m.items[n] = n <= count ? menu.items[n - 1] : kBlankItem;
  m.items[9] = kExitItem;
  SCR15(k);
  set_menu_colours(k);
  for (int n = 1; n <= count; ++n) draw_item(m, n, false);
  SCR95(k, "y");
  // Slot n sits on row 6 + n. With three items this wipes rows 10 to 14, where the main menu's
  // items 4 to 8 stood.
  for (int row = 7 + count; row <= 14; ++row) SCR30(k, row, kItemCol, kBlankItem);
  draw_item(m, 9, false);
  SCR35(k, menu.title, m.s.company_name, m.s.heading1, m.s.heading2, m.s.run_date);
  set_menu_colours(k);
  // Equal values mean that no redraw is pending in run_sub_menu; the highlight on slot 1 is drawn
  // right here.
  m.current = m.previous = 1;
  draw_item(m, 1, true);
  m.field = "1";
  k.current_prompt = kMenuPrompt;
  SCR50(k, kMenuPrompt);
}

void run_sub_menu(MenuProgram& m, const SubMenu& menu) {
  Kit& k = m.k;
  const KeyHelpScope key_help(k, kSubMenuKeys);
  draw_sub_menu(m, menu);
  for (;;) {
    // The three Y flags match Esc, Up and Down, the first three keys in build_exit_keys and the
    // ones tested below.
    INP20(k, "YYYNNNNNNNNN");
    set_menu_colours(k);
    // Lets a typed e count as E; set back at once so that later input fields are not affected.
    k.case_mode = 1;
    INP05(k, kFieldRow, kFieldCol, 1, m.field, menu.accepted);
    k.case_mode = 0;
    const int hot = k.exit_hot_key;
    if (hot == kHotUp) {
      // Ends only because slot 1 is filled in each menu. In the bank menu, Up from slot 9 passes 8
      // to 4 and stops at 3.
      do {
        m.current = std::max(1, m.current - 1);
      } while (blank_slot(m, m.current));
    } else if (hot == kHotDown) {
      // The mirror case: Down from slot 3 of the bank menu passes the blank slots 4 to 8 and stops
      // at 9, where further presses stay.
      do {
        m.current = std::min(9, m.current + 1);
      } while (m.current != 9 && blank_slot(m, m.current));
    } else if (hot == kHotEsc || m.field.find('E') != Text::npos) {
      draw_main_menu_screen(m);
      return;
    } else if (m.field.size() == 1 && m.field[0] >= '1' && m.field[0] <= '9') {
      const int d = m.field[0] - '0';
      m.current = d;
      // Lights the typed item before the action runs, since a hand-over does not come back to the
      // redraw below.
      if (m.current != m.previous) {
        draw_item(m, m.previous, false);
        draw_item(m, m.current, true);
        m.previous = m.current;
      }
      m.field = Text(1, kSlotKeys[static_cast<std::size_t>(d - 1)]);
      m.s.selector = m.field;
      menu.action(m, d);
    }
    if (m.current != m.previous) {
      draw_item(m, m.previous, false);
      draw_item(m, m.current, true);
      m.previous = m.current;
    }
    // Keeps the field in step with the highlight, so Enter runs the lit item. Slot 9 gives E,
    // which takes the leaving branch above.
    m.field = Text(1, kSlotKeys[static_cast<std::size_t>(m.current - 1)]);
  }
}

// Utility item 2: company creation, unless 100 companies were ever made
// (deleted ones count, as their numbers are never used again).
void create_new_company(MenuProgram& m) {
  Kit& k = m.k;
  SharedState& s = m.s;
  int n = FIL25(k, system_control_name(s), kControlRecordLength);
  if (n <= 0) return;
  // Set before read_header, which is given the shared state and not the file number.
  s.control_file = static_cast<std::int16_t>(n);
  SystemHeader h;
  const int read = read_header(k, s, h);
  // Closed and zeroed before the result is looked at, so neither a failed read nor the hand-over
  // leaves the number behind.
  FIL30(k, n);
  s.control_file = 0;
  if (read < 0) return;
  // The count is one more than the records in the file: a header and 100 companies make 101
  // records and a count of 102, which is refused, while 101 still leaves room for one.
  if (h.record_count >= kMaxCompanies + 2) {
    SCR50(k, "Cannot create more than " + std::to_string(kMaxCompanies) + " company profiles~B~");
    return;
  }
  hand_over(m, "TORVINIT", "2");
}

}  // namespace

void nominal_report_menu(MenuProgram& m) {
  run_sub_menu(m, SubMenu{"NOMINAL REPORT MENU",
                          {"[1] ......... NOMINAL SUMMARY", "[2] ....... NOMINAL CODE LIST",
                           "[3] ... NOMINAL TRIAL BALANCE", "[4] .. NOMINAL HISTORY REPORT"},
                          "1234E",
                          [](MenuProgram& mp, int d) {
                            // The cases have no break and rely on hand_over not returning;
                            // otherwise item 1 would run on into the calls for items 2 to 4.
                            switch (d) {
                              case 1:
                                hand_over(mp, "TORV01", "N1");
                              case 2:
                                hand_over(mp, "TORV01", "N2");
                              case 3:
                                hand_over(mp, "TORV01", "N3");
                              case 4:
                                hand_over(mp, "TORV02", "4");
                            }
                          }});
}

void utility_menu(MenuProgram& m) {
  run_sub_menu(m, SubMenu{"UTILITY PROGRAMS MENU",
                          {"[1] .......... SELECT COMPANY", "[2] ...... CREATE NEW COMPANY",
                           "[3] .. SETUP/OPENING BALANCES", "[4] .... DATA INTEGRITY CHECK",
                           "[5] .... UNDO THE LAST CHANGE",
                           "[6] ...... AUDIT TRAIL REPORT"},
                          "123456E",
                          [](MenuProgram& mp, int d) {
                            if (mp.s.control_file > 0) {
                              int file = mp.s.control_file;
                              FIL30(mp.k, file);
                              mp.s.control_file = static_cast<std::int16_t>(file);
                            }
                            switch (d) {
                              case 1:
                                select_company(mp);
                                break;
                              case 2:
                                if (!refused_in_menu(mp)) create_new_company(mp);
                                break;
                              case 3:
                                if (!refused_in_menu(mp)) amendments(mp);
                                break;
                              case 4:
                                hand_over(mp, "TORVCHCK", "4");
                              case 5:
                                if (!refused_in_menu(mp)) run_undo_screen(mp.k, mp.s);
                                break;
                              case 6:
                                hand_over(mp, "TORV01", "U6");
                            }
                          }});
}

void bank_reconciliation_menu(MenuProgram& m) {
  run_sub_menu(m, SubMenu{"BANK RECONCILIATION MENU",
                          {"[1] . UNPRESENTED ITEMS B/FWD", "[2] ....... PRINT B/FWD ITEMS",
                           "[3] .. RECONCILE BANK ENTRIES", "[4] .............. BANK RULES"},
                          "1234E",
                          [](MenuProgram& mp, int d) {
                            switch (d) {
                              case 1:
                                if (refused_in_menu(mp)) break;
                                hand_over(mp, "TORVPOST", "6");
                              case 2:
                                hand_over(mp, "TORV01", "2");
                              case 3:
                                if (refused_in_menu(mp)) break;
                                hand_over(mp, "TORVCHCK", "7");
                              case 4:
                                if (refused_in_menu(mp)) break;
                                hand_over(mp, "TORVCHCK", "9");
                            }
                          }});
}

}  // namespace torv::menu
