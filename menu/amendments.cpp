// SPDX-License-Identifier: GPL-3.0-or-later
// Account and system amendments: the names and opening balances of the ten
// accounts and the system settings (screen type, auto number lock, auto
// printer test, printer). Settings take effect as soon as they are chosen;
// the files are written only when the user leaves after amending.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "company/company.h"
#include "company/control.h"
#include "company/session.h"
#include "console/boxes.h"
#include "console/editors.h"
#include "console/keyboard.h"
#include "console/keyhelp.h"
#include "console/savebuf.h"
#include "console/screen.h"
#include "menu/menu_program.h"
#include "menu/page_chain.h"
#include "records/money_date.h"
#include "records/records.h"
#include "services/files.h"
#include "services/journal.h"
#include "services/printer_driver.h"

namespace torv::menu {
namespace {

constexpr int kScreenSlot = 6;
constexpr int kPrinterSlot = 7;
constexpr int kMaxListedPrinters = 36;
constexpr int kNameWidth = 20;
constexpr int kMoneyWidth = 10;

constexpr char kDH = static_cast<char>(205);  // ═
const Text kAmendPrompt = "Press [A] to amend any values/account names or [ESC] to end";

Text repeat(char c, int n) { return Text(static_cast<std::size_t>(n), c); }

Text cp(std::uint8_t c) { return Text(1, static_cast<char>(c)); }

// The account slot shown at row n + 8 of one of the two tables.
AccountSlot& slot(SharedState& s, bool cash, int n) {
  return cash ? s.cash[static_cast<std::size_t>(n - 1)] : s.bank[static_cast<std::size_t>(n - 1)];
}

int name_col(bool cash) { return cash ? 47 : 5; }
int money_col(bool cash) { return cash ? 68 : 26; }

Text fixed_name(const Text& name) {
  Text out = name.substr(0, kNameWidth);
  out.resize(kNameWidth, ' ');
  for (char& c : out)
    if (c == '\0') c = ' ';
  return out;
}

// The pence of INP10's result ("-12.50").
std::int32_t pence_of(const Text& value) {
  bool negative = false;
  std::int64_t units = 0, cents = 0;
  int decimals = -1;
  for (char c : value) {
    if (c == '-') {
      negative = true;
    } else if (c == '.') {
      decimals = 0;
    } else if (c >= '0' && c <= '9') {
      if (decimals < 0) {
        units = units * 10 + (c - '0');
      } else if (decimals < 2) {
        cents = cents * 10 + (c - '0');
        ++decimals;
      } else if (decimals == 2) {
        // A third decimal rounds the pence.
        if (c >= '5') ++cents;
        ++decimals;
      }
    }
  }
  if (decimals == 1) cents *= 10;
  const std::int64_t total = units * 100 + cents;
  return static_cast<std::int32_t>(negative ? -total : total);
}

// The balance as the editor's starting value: the money display, untrimmed
// of nothing but its leading blanks.
Text balance_text(std::int32_t pence) {
  Text t = format_money(pence, 14);
  const std::size_t first = t.find_first_not_of(' ');
  return first == Text::npos ? "0.00" : t.substr(first);
}

Text yes_no(const Text& flag) { return flag == "Y" ? "Yes" : "No "; }

// The printer whose key is the printer code, else the first one (whose
// codes are used then); -1 when the list is empty.
int current_printer(const std::vector<PrinterRecord>& list, const Text& code) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].key == code) return static_cast<int>(i);
  return list.empty() ? -1 : 0;
}

void show_printer_name(Kit& k, const Text& name) {
  SCR95(k, "q");
  Text shown = name.substr(0, 14);
  shown.resize(14, ' ');
  SCR30(k, 20, 64, shown);
}

void draw_account_table(Kit& k, SharedState& s, bool cash) {
  const int box_col = cash ? 43 : 1;
  const int left = box_col + 1;  // the frame's column
  shadow_box(k, 6, box_col, 7, 33, 2);
  SCR95(k, "q");
  SCR30(k, 7, left + 1,
        cash ? "No  CASH ACCOUNTS    OPENING BAL." : "No  BANK ACCOUNTS    OPENING BAL.");
  SCR30(k, 8, left,
        cp(204) + kDH + cp(209) + repeat(kDH, 20) + cp(209) + repeat(kDH, 10) + cp(185));
  SCR30(k, 14, left,
        cp(200) + kDH + cp(207) + repeat(kDH, 20) + cp(207) + repeat(kDH, 10) + cp(188));
  for (int n = 1; n <= 5; ++n) {
    const int row = n + 8;
    SCR30(k, row, left + 1, Text(1, static_cast<char>('0' + n)));
    SCR30(k, row, left + 2, cp(179));
    SCR30(k, row, left + 23, cp(179));
    SCR30(k, row, name_col(cash), fixed_name(slot(s, cash, n).name));
    SCR30(k, row, money_col(cash), format_money(slot(s, cash, n).opening, kMoneyWidth));
  }
}

void draw_screen(MenuProgram& m, const Text& printer_name) {
  Kit& k = m.k;
  SharedState& s = m.s;
  SCR15(k);
  SCR35(k, "ACCOUNT AND SYSTEM AMENDMENTS", s.company_name, s.heading1, s.heading2, s.run_date);
  SCR05(k, 5, 1, 22, 80, 0);
  SCR85(k, "q", 0, 3, 0, 7);
  SCR85(k, "r", 14, 0, 10, 0);
  draw_account_table(k, s, false);
  draw_account_table(k, s, true);

  for (int box_col : {1, 43}) {
    shadow_box(k, 17, box_col, 3, 33, 2);
    SCR95(k, "q");
    SCR30(k, 19, box_col + 1, cp(204) + repeat(kDH, 33) + cp(185));
  }
  SCR95(k, "q");
  SCR30(k, 18, 4, "SCREEN TYPE SELECTED:");
  SCR30(k, 18, 26, k.colour ? "COLOUR    " : "MONOCHROME");
  SCR30(k, 20, 4, "AUTO NUMBER LOCK:");
  SCR30(k, 20, 22, yes_no(s.auto_number_lock));
  SCR30(k, 18, 46, "AUTO PRINTER TEST:");
  SCR30(k, 18, 65, yes_no(s.auto_printer_test));
  SCR30(k, 20, 46, "PRINTER SELECTED:");
  show_printer_name(k, printer_name);
}

// Steps 1 to 4: a column of names or of balances; Esc ends the column.
void edit_names(MenuProgram& m, bool cash) {
  Kit& k = m.k;
  for (int n = 1; n <= 5; ++n) {
    AccountSlot& a = slot(m.s, cash, n);
    Text value = trim_right(fixed_name(a.name));
    k.case_mode = 0;
    // Account names are shown again by every program; "~" would be mark-up.
    INP05(k, n + 8, name_col(cash), kNameWidth, value, free_text_template());
    if (k.exit_hot_key == kHotEsc) return;
    a.name = fixed_name(value);
  }
}

void edit_balances(MenuProgram& m, bool cash) {
  Kit& k = m.k;
  for (int n = 1; n <= 5; ++n) {
    AccountSlot& a = slot(m.s, cash, n);
    Text value = balance_text(a.opening);
    INP10(k, n + 8, money_col(cash), 7, value);
    if (k.exit_hot_key != kHotEsc) a.opening = pence_of(value);
    SCR95(k, "q");
    SCR30(k, n + 8, money_col(cash), format_money(a.opening, kMoneyWidth));
    if (k.exit_hot_key == kHotEsc) return;
  }
}

// A one-key choice with the cursor at (row, col): one of `keys`, Enter
// (returned as '\r') or Esc ('\x1b').
char choose(Kit& k, const Text& message, int row, int col, const Text& keys) {
  SCR50(k, message);
  k.scr().row = row;
  k.scr().col = col;
  return INP30(k, keys + "\r")[0];
}

// Step 8: the printer list; may change the printer code and its driver.
void select_printer(MenuProgram& m, std::vector<PrinterRecord>& printers) {
  Kit& k = m.k;
  SharedState& s = m.s;
  SCR60(k, kPrinterSlot);
  k.slot_tag[kPrinterSlot] = 'P';
  SCR05(k, 5, 1, 23, 80, 0);
  shadow_box(k, 6, 4, 14, 70, 1);
  SCR50(k, "Type number to select printer [  ]");
  k.current_prompt = "Type number to select printer [  ]";

  printers.clear();
  read_printer_list(k, printers);
  const int listed = std::min<int>(kMaxListedPrinters, static_cast<int>(printers.size()));
  SCR95(k, "q");
  for (int i = 1; i <= listed; ++i) {
    const int col = 8 + 25 * ((i - 1) / 12);
    const int row = 8 + (i - 1) % 12;
    char number[12];
    std::snprintf(number, sizeof number, "%2d", i);
    const int room = col == 58 ? 14 : 21;
    SCR30(k, row, col,
          Text(number) + ": " +
              printers[static_cast<std::size_t>(i - 1)].name.substr(
                  0, static_cast<std::size_t>(room)));
  }

  const int now = current_printer(printers, s.printer_code);
  Text value = now >= 0 && now < listed ? std::to_string(now + 1) : "";
  for (;;) {
    INP25(k, 25, 52, 2, value, false);
    if (k.exit_hot_key == kHotEsc) break;
    const int chosen = std::atoi(value.c_str());
    if (chosen < 1 || chosen > listed) {
      VAR05(k);
      value.clear();
      continue;
    }
    const PrinterRecord& p = printers[static_cast<std::size_t>(chosen - 1)];
    s.printer_code = p.key.substr(0, 1);
    m.printer.key = s.printer_code;
    LoadPrinterDriver(k, m.printer);
    break;
  }
  SCR115(k, kPrinterSlot);
  const int shown = current_printer(printers, s.printer_code);
  show_printer_name(k, shown >= 0 ? printers[static_cast<std::size_t>(shown)].name : "");
}

void editing_sequence(MenuProgram& m, std::vector<PrinterRecord>& printers) {
  Kit& k = m.k;
  SharedState& s = m.s;
  INP20(k, "YNNNNNNNNNNN");
  const Text hint = "Type the entry and press <RETURN>; [ESC] skips the rest of the column";
  k.current_prompt = hint;
  SCR50(k, hint);
  edit_names(m, false);
  edit_balances(m, false);
  edit_names(m, true);
  edit_balances(m, true);

  SCR95(k, "q");
  const char type = choose(k, "Press [C] - Colour screen or [M] - Mono screen", 18, 26, "CM");
  if (type == 'C' || type == 'M') {
    k.colour = type == 'C' ? -1 : 0;
    s.screen_type = Text(1, type);
    SCR95(k, "q");
    SCR30(k, 18, 26, k.colour ? "COLOUR    " : "MONOCHROME");
  }
  const char lock =
      choose(k, "NUM LOCK is automatically switched on for decimal input [Y/N] ?", 20, 22, "YN");
  if (lock == 'Y' || lock == 'N') {
    s.auto_number_lock = Text(1, lock);
    k.numlock_control = lock == 'Y';
    SCR95(k, "q");
    SCR30(k, 20, 22, yes_no(s.auto_number_lock));
  }
  const char test =
      choose(k, "Automatically displays on screen if printer not on-line [Y/N] ?", 18, 65, "YN");
  if (test == 'Y' || test == 'N') {
    s.auto_printer_test = Text(1, test);
    k.auto_printer_test = test == 'Y';
    SCR95(k, "q");
    SCR30(k, 18, 65, yes_no(s.auto_printer_test));
  }
  select_printer(m, printers);
}

// Leaving after A: the settings, the control record and the page chains.
void write_amendments(MenuProgram& m) {
  Kit& k = m.k;
  SharedState& s = m.s;
  // One update: a crash leaves the settings, the control record and the
  // balances carried through the pages all as they were or all amended.
  UpdateScope unit(k, s, "settings");

  // The header also holds the company count, which company creation in
  // another session may be raising: read, change and write it under the
  // system lock, held until the update is on disk.
  std::string holder;
  const bool system_locked = k.p->lock_take(kSystemLockFile, holder).ok();
  if (!system_locked) {
    SCR50(k, "Settings not saved: the company list is being changed elsewhere - Press any key~B~");
    KEY70(k);
  }
  int sys = system_locked ? FIL25(k, system_control_name(s), kControlRecordLength) : 0;
  if (sys > 0) {
    s.control_file = static_cast<std::int16_t>(sys);
    SystemHeader h;
    if (read_header(k, s, h) == 0) {
      h.screen_type = k.colour ? 'C' : 'M';
      h.printer_code = s.printer_code.empty() ? h.printer_code : s.printer_code[0];
      h.auto_printer_test =
          s.auto_printer_test.empty() ? h.auto_printer_test : s.auto_printer_test[0];
      h.auto_number_lock = s.auto_number_lock.empty() ? h.auto_number_lock : s.auto_number_lock[0];
      (void)write_header(k, s, h);  // inside the update unit: the commit tells
    }
    FIL30(k, sys);
    s.control_file = 0;
  }

  int control = FIL25(k, s.control_drive + kControlStem + s.extension_text, kControlRecordLength);
  if (control > 0) {
    s.control_file = static_cast<std::int16_t>(control);
    (void)write_control(k, s, 1);  // inside the update unit: the commit tells
  }
  int page = FIL25(k, company_file_name(s, "PAGE"), PageRecord::kSize);
  if (page > 0) {
    s.page_file = static_cast<std::int16_t>(page);
    carry_opening_balances(k, s, page);
    FIL30(k, page);
    s.page_file = 0;
  }
  if (control > 0) {
    FIL30(k, control);
    s.control_file = 0;
  }
  unit.commit();
  if (system_locked) release_system_lock(k);
}

}  // namespace

void amendments(MenuProgram& m) {
  Kit& k = m.k;
  const KeyHelpScope key_help(k, kAmendmentsKeys);
  SCR60(k, kScreenSlot);
  std::vector<PrinterRecord> printers;
  read_printer_list(k, printers);
  const int now = current_printer(printers, m.s.printer_code);
  draw_screen(m, now >= 0 ? printers[static_cast<std::size_t>(now)].name : "");

  bool changed = false;
  for (;;) {
    SCR50(k, kAmendPrompt);
    k.current_prompt = kAmendPrompt;
    k.scr().row = 25;
    k.scr().col = 75;
    const char key = INP30(k, "AE")[0];
    if (key != 'A') break;
    changed = true;
    editing_sequence(m, printers);
  }
  if (changed) write_amendments(m);
  INP20(k, "YYYNNNNNNNNN");
  SCR115(k, kScreenSlot);
}

}  // namespace torv::menu
