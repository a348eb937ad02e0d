// SPDX-License-Identifier: GPL-3.0-or-later
// torv02's start from the hand-over, its files and nominal table, the
// selection screen (nominal range by number or code, optional dates) and
// the way back to the main menu.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "company/book_walk.h"
#include "company/company.h"
#include "company/nominal.h"
#include "company/pages.h"
#include "company/session.h"
#include "company/start.h"
#include "console/boxes.h"
#include "console/editors.h"
#include "console/keyboard.h"
#include "console/keyhelp.h"
#include "console/screen.h"
#include "history/history.h"
#include "history/history_run.h"
#include "records/money_date.h"
#include "services/files.h"
#include "services/program.h"
#include "services/report_engine.h"

namespace torv {
namespace history {
namespace {

// Takes the user from the menu's hand-over to a printed report and back. The start-up code checks
// the session, sets up the printer, opens the files and reads the 500 nominal records into the
// table in `Run`, which the selection screen then uses to show names and look up codes. The screen
// walks through five fields, whose editors change the `Selection` directly and answer with 0 for
// accepted, a hot key's number, or -1 to be asked again. A flag passed between the editors keeps
// an error message in view. The finished selection goes to print_history as often as the user
// asks.
constexpr int kFromRow = 9, kToRow = 11, kGroupRow = 12, kDateFromRow = 14, kDateToRow = 16,
              kOutputRow = 18;
constexpr int kFieldCol = 31, kCodeCol = 41, kDescriptionCol = 46;
// These are both the places in the kit's hot key table and the values that come back in
// exit_hot_key, where 0 means Enter.
constexpr int kHotEsc = 1, kHotUp = 2;

// The order is the order of the walk: edit_selection moves by adding or taking 1, so kFrom must
// stay first and kDone last.
enum Field { kFrom, kTo, kGroup, kDateFrom, kDateTo, kDone };

Text three(int n) {
  // The size test keeps the unsigned subtraction from wrapping round when the number has more than
  // three digits; 7 becomes two blanks and "7".
  Text t = std::to_string(n);
  return Text(t.size() < 3 ? 3 - t.size() : 0, ' ') + t;
}

// Stored bytes shown as they are typed: zero bytes are blanks.
Text shown(const Text& stored) {
  Text t = stored;
  for (char& c : t)
    if (c == '\0') c = ' ';
  return t;
}

// Text straight into the cells: descriptions may hold "~".
void put_cells(Kit& k, int row, int col, const Text& text) {
  // Text that would pass the last column is cut off there. The colour is whatever is current at
  // the call, so callers choose it first.
  for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) <= kCols; ++i) {
    k.scr().ch(row, col + static_cast<int>(i)) = static_cast<std::uint8_t>(text[i]);
    k.scr().attr(row, col + static_cast<int>(i)) = k.attr_byte();
  }
}

void draw_account(Run& r, int row, int n) {
  Kit& k = r.k;
  SCR95(k, "k");
  put_cells(k, row, kFieldCol, three(n));
  SCR95(k, "q");
  const NominalRecord& rec = r.nominal[static_cast<std::size_t>(n)];
  Text code = rec.empty() ? Text(3, ' ') : shown(rec.code);
  Text description = rec.empty() ? Text("(no account)") : shown(rec.description);
  // Padding to the full width wipes what a longer code or description left in the cells.
  code.resize(3, ' ');
  description.resize(25, ' ');
  SCR95(k, "k");
  put_cells(k, row, kCodeCol, code);
  SCR95(k, "q");
  put_cells(k, row, kDescriptionCol, description);
}

void draw_date(Run& r, int row, std::int32_t date) {
  SCR95(r.k, "k");
  Text t = date_to_ddmmyy(date);
  t.resize(6, ' ');
  put_cells(r.k, row, kFieldCol, t);
  SCR95(r.k, "q");
}

void draw_group(Run& r, const Text& group) {
  SCR95(r.k, "k");
  Text t = group;
  t.resize(2, ' ');
  put_cells(r.k, kGroupRow, kFieldCol, t);
  SCR95(r.k, "q");
}

void draw_screen(Run& r, const Selection& sel) {
  Kit& k = r.k;
  SCR05(k, 5, 1, 23, kCols, 0);
  SCR35(k, "NOMINAL HISTORY REPORT", r.s.company_name, r.s.heading1, r.s.heading2, r.s.run_date);
  SCR95(k, "q");
  SCR40(k, 7, 4, 20, 77, -2, 0, 1);
  SCR30(k, kFromRow, 7, "From nominal account :");
  SCR30(k, kToRow, 7, "To nominal account   :");
  SCR30(k, kFromRow, 36, "Code");
  SCR30(k, kToRow, 36, "Code");
  SCR30(k, kGroupRow, 7, "Group of accounts    :");
  SCR30(k, kGroupRow, 36, "(blank: every group)");
  SCR30(k, kDateFromRow, 7, "From date (DDMMYY)   :");
  SCR30(k, kDateToRow, 7, "To date (DDMMYY)     :");
  SCR30(k, kDateFromRow, 39, "(blank: from the first line)");
  SCR30(k, kDateToRow, 39, "(blank: to the last line)");
  SCR30(k, kOutputRow, 7, "Printout to          :");
  SCR30(k, kOutputRow, kFieldCol, r.s.printout_dest != 0 ? "PRINTER" : "SCREEN");
  draw_account(r, kFromRow, sel.from);
  draw_account(r, kToRow, sel.to);
  draw_group(r, sel.group);
  draw_date(r, kDateFromRow, sel.date_from);
  draw_date(r, kDateToRow, sel.date_to);
}

// The prompt of a field: shown now, or (after an error message) kept for
// the editor to show at the first key typed.
void prompt(Kit& k, const Text& text, bool& error_shown) {
  // The prompt is stored even while an error is showing, so the editor has it ready. Clearing the
  // flag lets the next prompt appear at once.
  k.current_prompt = text;
  if (!error_shown) SCR50(k, text);
  error_shown = false;
}

void error(Kit& k, const Text& text, bool& error_shown) {
  SCR50(k, text + "~B~");
  error_shown = true;
}

// Nominal number of a code typed in upper case: 0 when none has it.
int number_of_code(const Run& r, const Text& code) {
  const Text wanted = trim_right(code);
  // A blank code would otherwise match a used entry whose code is blank. The search runs upwards,
  // so of two accounts with the same code the lower number is found.
  if (wanted.empty()) return 0;
  for (int n = 1; n <= kNominalCount; ++n) {
    const NominalRecord& rec = r.nominal[static_cast<std::size_t>(n)];
    if (!rec.empty() && trim_right(shown(rec.code)) == wanted) return n;
  }
  return 0;
}

// One nominal field: the number, or 0 and then the code. The hot key that
// ended it (0 Enter) is returned; `n` changes only on an accepted entry.
int edit_account(Run& r, int row, int& n, bool& error_shown) {
  Kit& k = r.k;
  prompt(k, "Type the nominal number, or 0 to give its code instead", error_shown);
  // The field opens with the present number, so Enter alone keeps it.
  Text value = std::to_string(n);
  INP25(k, row, kFieldCol, 3, value, false);
  if (k.exit_hot_key != 0) {
    draw_account(r, row, n);
    return k.exit_hot_key;
  }
  // An empty or non-numeric entry also gives 0 and leads on to the code.
  int typed = std::atoi(value.c_str());
  if (typed == 0) {
    prompt(k, "Type the nominal code (ESC - back to the number)", error_shown);
    const NominalRecord& rec = r.nominal[static_cast<std::size_t>(n)];
    Text code = rec.empty() ? Text() : trim_right(shown(rec.code));
    k.case_mode = 1;
    INP05(k, row, kCodeCol, 3, code, "");
    k.case_mode = 0;
    // Esc or Up in the code field goes back to the number of the same account. It is not passed
    // on, as edit_selection would take it for leaving the walk or the field.
    if (k.exit_hot_key != 0) {
      draw_account(r, row, n);
      return -1;  // the number again
    }
    typed = number_of_code(r, code);
    if (typed == 0) {
      draw_account(r, row, n);
      error(k, "There is no nominal account with the code " + trim_right(code), error_shown);
      return -1;
    }
  } else if (typed > kNominalCount) {
    draw_account(r, row, n);
    error(k, "Nominal numbers run from 1 to 500", error_shown);
    return -1;
  }
  n = typed;
  draw_account(r, row, n);
  return 0;
}

int edit_date(Run& r, int row, std::int32_t& date, bool& error_shown) {
  Kit& k = r.k;
  prompt(k, "Type the date as DDMMYY, or leave it blank", error_shown);
  Text value = date_to_ddmmyy(date);
  INP05(k, row, kFieldCol, 6, value, "{0}");
  if (k.exit_hot_key != 0) {
    draw_date(r, row, date);
    return k.exit_hot_key;
  }
  value = trim_right(value);
  std::int32_t typed = 0;
  // parse_date answers 0 for a date that does not exist, such as 320126, and 0 is also the stored
  // form of "no limit". Testing for blank first keeps the two apart.
  if (!value.empty()) {
    typed = parse_date(value);
    if (typed == 0) {
      draw_date(r, row, date);
      error(k, "Invalid date - type it as DDMMYY, or leave it blank", error_shown);
      return -1;
    }
  }
  date = typed;
  draw_date(r, row, date);
  return 0;
}

int edit_group(Run& r, Text& group, bool& error_shown) {
  Kit& k = r.k;
  prompt(k, "Type a group (TI TP OI EX OR OP) for its accounts only, or leave it blank",
         error_shown);
  Text value = group;
  k.case_mode = 1;
  INP05(k, kGroupRow, kFieldCol, 2, value, "");
  k.case_mode = 0;
  if (k.exit_hot_key != 0) {
    draw_group(r, group);
    return k.exit_hot_key;
  }
  value = trim_right(value);
  static const Text kGroups[] = {"TI", "TP", "OI", "EX", "OR", "OP"};
  // The entry must match a whole group name, so "T" is refused. Blank passes and means every
  // group.
  if (!value.empty() && std::find(std::begin(kGroups), std::end(kGroups), value) == std::end(kGroups)) {
    draw_group(r, group);
    error(k, "The groups are TI, TP, OI, EX, OR and OP", error_shown);
    return -1;
  }
  group = value;
  draw_group(r, group);
  return 0;
}

// Walks the fields from the first; Up goes back one, Esc ends the walk.
void edit_selection(Run& r, Selection& sel) {
  Kit& k = r.k;
  k.hot_keys[kHotEsc].key = kKeyEsc;
  k.hot_keys[kHotUp].key = kKeyUp;
  INP20(k, "YYNNNNNNNNNN");
  bool error_shown = false;
  int field = kFrom;
  while (field != kDone) {
    int hot = 0;
    switch (field) {
      case kFrom: hot = edit_account(r, kFromRow, sel.from, error_shown); break;
      case kTo: hot = edit_account(r, kToRow, sel.to, error_shown); break;
      case kGroup: hot = edit_group(r, sel.group, error_shown); break;
      case kDateFrom: hot = edit_date(r, kDateFromRow, sel.date_from, error_shown); break;
      case kDateTo: hot = edit_date(r, kDateToRow, sel.date_to, error_shown); break;
      default: break;
    }
    // Esc ends the walk but not the program: fields accepted so far keep their new values, and the
    // question about printing comes next.
    if (hot == kHotEsc) break;
    if (hot == kHotUp) field = field > kFrom ? field - 1 : kFrom;
    else if (hot == 0) ++field;
    // -1: the same field again
  }
  k.current_prompt.clear();
}

// The range read from low to high, whichever way it was typed.
void put_in_order(Run& r, Selection& sel) {
  if (sel.from > sel.to) std::swap(sel.from, sel.to);
  // A limit of 0 is an open end and must not be swapped. It orders before every date, so "from
  // 10.01.26" with no end would otherwise turn into "to 10.01.26".
  if (sel.date_from != 0 && sel.date_to != 0 &&
      date_order(sel.date_from) > date_order(sel.date_to))
    std::swap(sel.date_from, sel.date_to);
  draw_account(r, kFromRow, sel.from);
  draw_account(r, kToRow, sel.to);
  draw_date(r, kDateFromRow, sel.date_from);
  draw_date(r, kDateToRow, sel.date_to);
}

std::int16_t open_file(Kit& k, const Text& name, int length) {
  const int n = FIL25(k, name, length);
  return static_cast<std::int16_t>(n > 0 ? n : 0);
}

void open_files(Run& r) {
  open_page_files(r.k, r.s);
  r.s.nominal_file = open_file(r.k, company_file_name(r.s, "NOMINAL"), NominalRecord::kSize);
}

void load_nominal_table(Run& r) {
  SCR50(r.k, "Reading Nominal Code File ....");
  // An entry whose read was ignored stays empty.
  for (int n = 1; n <= kNominalCount; ++n)
    // After Ignore the entry stays empty.
    (void)read_nominal(r.k, r.s, n, r.nominal[static_cast<std::size_t>(n)]);
}

}  // namespace

void run_selection(Run& r) {
  Kit& k = r.k;
  const KeyHelpScope key_help(k, kHistoryKeys);
  SCR85(k, "j", 15, 1, 0, 7);
  SCR85(k, "k", 0, 3, 0, 7);
  Selection sel;
  draw_screen(r, sel);
  edit_selection(r, sel);
  for (;;) {
    put_in_order(r, sel);
    SCR50(k, "(P)rint report, (C)hange selection, ESC - return to the main menu");
    k.scr().row = 25;
    k.scr().col = 72;
    const Text key = INP30(k, "~PC");
    if (key == "\x1b") return;
    if (key == "C") {
      edit_selection(r, sel);
    } else if (!print_history(r, sel)) {
      SCR50(k, Text(kIncompleteNote) + " - Press any key~B~");
      KEY70(k);
    }
  }
}

}  // namespace history

void torv02_program(Platform& p) {
  using namespace history;
  Run r(p);
  Kit& k = r.k;
  start_company_program(k, r.s, {.name = kProgramName, .setup = report_setup()});

  open_files(r);
  load_nominal_table(r);
  SCR95(k, "o");
  // Only the nominal history report is behind this program's selector.
  if (r.s.selector == "4") run_selection(r);
  return_to_menu(k, r.s);
}

}  // namespace torv
