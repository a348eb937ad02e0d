// SPDX-License-Identifier: GPL-3.0-or-later
// torvchck's start from the hand-over, the choice of function by selector,
// the screen pieces both functions use, and the way back to the main menu.
#include <algorithm>

#include "check/check.h"
#include "check/reconcile_import_rules.h"
#include "check/run.h"
#include "company/company.h"
#include "company/session.h"
#include "company/start.h"
#include "console/boxes.h"
#include "console/screen.h"
#include "services/chain.h"
#include "services/files.h"
#include "services/program.h"

namespace torv {
namespace check {

void frame(Run& r, const Text& title) {
  SCR35(r.k, title, r.s.company_name, r.s.heading1, r.s.heading2, r.s.run_date);
  SCR05(r.k, 5, 1, 23, kCols, 0);
}

void draw_lines(Run& r, const std::vector<Text>& lines, int first, int top, int bottom) {
  SCR95(r.k, "o");
  for (int row = top; row <= bottom; ++row) {
    const int i = first + (row - top);
    Text t = i >= 0 && i < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(i)] : "";
    t.resize(kCols, ' ');
    // Straight into the cells: a finding may hold "~", which SCR30 would take for a code.
    for (int c = 1; c <= kCols; ++c) {
      r.k.scr().ch(row, c) = static_cast<std::uint8_t>(t[static_cast<std::size_t>(c - 1)]);
      r.k.scr().attr(row, c) = r.k.attr_byte();
    }
  }
}

bool scroll(const Text& key, int size, int rows, int& first) {
  const int last_first = std::max(0, size - rows);
  int f = first;
  if (key == kKeyUp) --f;
  else if (key == kKeyDown) ++f;
  else if (key == kKeyPgUp) f -= rows;
  else if (key == kKeyPgDn) f += rows;
  else if (key == kKeyHome) f = 0;
  else if (key == kKeyEnd) f = last_first;
  else return false;
  first = std::clamp(f, 0, last_first);
  return true;
}

namespace {

void open_control(Run& r) {
  const int n = FIL25(r.k, r.s.control_drive + kControlStem + r.s.extension_text,
                      kControlRecordLength);
  r.s.control_file = static_cast<std::int16_t>(n > 0 ? n : 0);
}

// The reconciliation and the bank rules write the books.
bool reconciles(const SharedState& s) { return s.selector == "7" || s.selector == kRulesSelector; }

[[noreturn]] void hand_back(Run& r) { return_to_menu(r.k, r.s); }

}  // namespace
}  // namespace check

void torvchck_program(Platform& p) {
  using namespace check;
  Run r(p);
  Kit& k = r.k;
  // The reconciliation marks lines; the data check asks before it repairs.
  start_company_program(
      k, r.s, {.name = kProgramName, .changes_books = reconciles, .setup = report_setup(false)});
  SCR15(k);
  open_control(r);
  if (r.s.selector == "7")
    run_reconciliation(r);
  else if (r.s.selector == "4")
    run_integrity_check(r);
  else if (r.s.selector == kRulesSelector)
    run_rules(r);
  hand_back(r);
}

}  // namespace torv
