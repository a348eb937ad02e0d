// SPDX-License-Identifier: GPL-3.0-or-later
// The main menu: its screen with the background image, the item highlight,
// the printout toggle, the exit confirmation and the dispatch to the other
// programs and the sub-menus.
#include <algorithm>
#include <cctype>

#include "company/session.h"
#include "console/boxes.h"
#include "console/editors.h"
#include "console/keyboard.h"
#include "console/keyhelp.h"
#include "console/savebuf.h"
#include "console/screen.h"
#include "menu/menu_program.h"
#include "services/chain.h"
#include "services/files.h"
#include "services/image.h"

namespace torv::menu {
namespace {

// Slot 0 is blank so that an item's number is also its index. The texts are padded with dots to 29
// characters each, so the highlight bar has the same width on every row.
const std::array<Text, kMenuSlots + 1> kMainItems = {
    "",
    "[1] .. POST RECEIPTS/PAYMENTS",
    "[2] ......... VAT MAINTENANCE",
    "[3] ..... NOMINAL MAINTENANCE",
    "[4] .. PRINT TORVALEN REPORTS",
    "[5] ........ PRINT VAT REPORT",
    "[6] ... PRINT NOMINAL REPORTS",
    "[7] ..... YEAR END PROCESSING",
    "[8] ........ UTILITY PROGRAMS",
    "[9] ..... BANK RECONCILIATION",
};

// Holds for 0 to 9 only; 10 would give the character after '9'.
Text digit(int n) { return Text(1, static_cast<char>('0' + n)); }

// "P": printouts go to the printer (-1) or the screen (0) from now on. The
// message stays until a key or about five seconds.
void toggle_printout(MenuProgram& m) {
  // Anything other than -1 turns into -1, so the value is one of the two after the first toggle.
  m.s.printout_dest = m.s.printout_dest == -1 ? 0 : -1;
  SCR50(m.k, m.s.printout_dest == -1 ? "PRINTOUTS TO PRINTER - Press any key"
                                     : "PRINTOUTS TO SCREEN - Press any key");
  VAR25(m.k, -5);
  SCR50(m.k, kMenuPrompt);
}

// True when the user answers Y to "Are you sure"; N or Esc keep the menu.
bool confirm_exit(MenuProgram& m) {
  Kit& k = m.k;
  SCR95(k, "h");
  SCR50(k, "Are you sure [Y/N]?  ");
  k.scr().row = 25;
  k.scr().col = 47;
  SCR20(k);
  for (;;) {
    // Esc is tested before the length check, then keys that don't arrive as exactly one character
    // are ignored and the wait goes on.
    Text key = KEY70(k);
    if (key == kKeyEsc) break;
    if (key.size() != 1) continue;
    // The cast keeps character codes above 127 from reaching toupper as negative numbers, which is
    // undefined.
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    if (c == 'Y') {
      SCR30(k, 0, 0, "Yes");
      return true;
    }
    if (c == 'N') break;
  }
  SCR15(k);
  SCR50(k, kMenuPrompt);
  return false;
}

}  // namespace

void set_menu_colours(Kit& k) {
  SCR85(k, "j", 15, 0, 10, 0);
  SCR85(k, "k", 0, 3, 0, 7);
  SCR85(k, "y", 0, 3, 0, 7);
  SCR85(k, "z", 15, 0, 10, 0);
}

// Numbers outside 1 to 9 draw nothing, and the menu loop relies on this when previous is 0. Item 4
// lands on row 10.
void draw_item(MenuProgram& m, int n, bool highlighted) {
  if (n < 1 || n > kMenuSlots) return;
  SCR95(m.k, highlighted ? "z" : "y");
  SCR30(m.k, n + kItemRowOffset, kItemCol, m.items[n]);
}

void draw_main_menu_screen(MenuProgram& m) {
  Kit& k = m.k;
  SharedState& s = m.s;
  SCR15(k);
  SCR35(k, session_read_only(s) ? "TORVALEN MAIN MENU - READ-ONLY" : "TORVALEN MAIN MENU",
        s.company_name, s.heading1, s.heading2, s.run_date);
  k.current_prompt = kMenuPrompt;
  SCR50(k, kMenuPrompt);
  // Slots lie one after another in the save buffer, each kScreenBytes long, so slot 3 starts after
  // three whole screens.
  std::uint8_t* slot = k.save_buffer.data() + kBackgroundSlot * kScreenBytes;
  if (!m.background_loaded) {
    // Set before the load, so the image is read at most once in a run, however often the menu is
    // redrawn.
    m.background_loaded = true;
    load_shipped_image(k, k.colour ? "MENU.SCC" : "MENU.SCM", slot);
  }
  // Puts back 19 rows from row 5, that is 5 to 23. The items sit on rows 7 to 15, so they must be
  // drawn after this.
  SCR150(k, kBackgroundSlot, 5, 5, 19);
  // The sub-menus share this array, so the main texts are put back before drawing.
  m.items = kMainItems;
  set_menu_colours(k);
  for (int n = 1; n <= kMenuSlots; ++n) draw_item(m, n, false);
}

bool refused_in_menu(MenuProgram& m) {
  if (!refused_read_only(m.k, m.s)) return false;
  SCR50(m.k, kMenuPrompt);
  return true;
}

// The selector must be in the shared state before TORVCHAN passes that state on, and the files are
// closed first because control doesn't come back.
[[noreturn]] void hand_over(MenuProgram& m, const Text& program, const Text& selector) {
  m.s.selector = selector;
  close_all_files(m.k);
  TORVCHAN(m.k, program, m.s);
}

void main_menu_loop(MenuProgram& m) {
  Kit& k = m.k;
  const KeyHelpScope key_help(k, kMainMenuKeys);
  // The three Y's enable entries 1 to 3: Esc, Up and Down.
  INP20(k, "YYYNNNNNNNNN");
  set_menu_colours(k);
  m.current = m.previous = 1;
  draw_item(m, 1, true);
  m.field = "1";
  for (;;) {
    k.case_mode = 1;
    INP05(k, kFieldRow, kFieldCol, 1, m.field, "{0}EP");
    k.case_mode = 0;
    const int hot = k.exit_hot_key;
    if (hot == kHotUp) {
      m.current = std::max(1, m.current - 1);
    } else if (hot == kHotDown) {
      m.current = std::min(kMenuSlots, m.current + 1);
    } else if (hot == kHotEsc || m.field.find('E') != Text::npos) {
      if (confirm_exit(m)) return;
      m.field = digit(m.current);
    } else if (m.field == "P") {
      toggle_printout(m);
      m.field = digit(m.current);
    } else if (m.field.size() == 1 && m.field[0] >= '1' && m.field[0] <= '9') {
      const int d = m.field[0] - '0';
      m.current = d;
      // With item 1 lit, typing 2 redraws both rows and sets previous to 2, so the highlight has
      // moved before any refusal or hand-over. Items 8 and 9 go to their sub-menus without this
      // step.
      if (d != m.previous && d < 8) {
        draw_item(m, m.previous, false);
        draw_item(m, d, true);
        m.previous = d;
      }
      // Posting, the two maintenances and the year end change the books.
      if ((d == 1 || d == 2 || d == 3 || d == 7) && refused_in_menu(m)) {
        m.field = digit(d);
        continue;
      }
      // Needed for items 6, 8 and 9, which don't go through hand_over here.
      m.s.selector = m.field;
      close_all_files(k);
      // The cases that call hand_over need no break, since it never returns.
      switch (d) {
        case 1:
          hand_over(m, "TORVPOST", "1");
        case 2:
          hand_over(m, "TORV03", "2");
        case 3:
          hand_over(m, "TORVTABS", "3");
        case 4:
          hand_over(m, "TORV01", "4");
        case 5:
          hand_over(m, "TORV03", "5");
        case 7:
          hand_over(m, "TORV04", "7");
        case 6:
          nominal_report_menu(m);
          break;
        case 8:
          utility_menu(m);
          break;
        case 9:
          bank_reconciliation_menu(m);
          break;
      }
      // Back from a sub-menu, which has drawn the main menu again.
      INP20(k, "YYYNNNNNNNNN");
      set_menu_colours(k);
      m.current = 1;
      // No item is lit on the redrawn menu. As 0 differs from current, the block at the end of the
      // loop lights item 1.
      m.previous = 0;
      m.field = "1";
    } else {
      // "0" or an emptied field names no item: nothing to do.
      m.field = digit(m.current);
    }
    // Down from item 1 makes current 2: row 1 goes normal, row 2 lights up and the field becomes
    // "2", so Enter then runs item 2. At either end of the list current stays put and nothing is
    // redrawn.
    if (m.current != m.previous) {
      draw_item(m, m.previous, false);
      draw_item(m, m.current, true);
      m.previous = m.current;
      m.field = digit(m.current);
    }
  }
}

}  // namespace torv::menu
