// SPDX-License-Identifier: GPL-3.0-or-later
// The data integrity check screens: the check itself, its findings on a
// scrolling screen (and to the printer), the repair question, the verified
// copy of the books made before any repair, and the second check after it.
#include "company/books_check.h"
#include "check/run.h"
#include "company/company.h"
#include "company/session.h"
#include "company/archive.h"
#include "company/change_log.h"
#include "console/boxes.h"
#include "console/editors.h"
#include "console/keyboard.h"
#include "console/keyhelp.h"
#include "console/screen.h"
#include "services/journal.h"
#include "services/report_engine.h"

namespace torv::check {
namespace {

// The screen list takes rows 7 to 23, which makes 17 lines, and this figure is also the step of
// PgUp and PgDn.
constexpr const char* kTitle = "DATA INTEGRITY CHECK";
constexpr int kListTop = 7;
constexpr int kListBottom = 23;
constexpr int kListRows = kListBottom - kListTop + 1;
// The indent of a continued line takes 6 columns, and 6 + 74 gives 80, the width of the rule that
// print_findings puts under its heading.
constexpr std::size_t kTextWidth = 74;

// A finding as display lines: "* " before one that the repair puts right,
// long texts broken at a blank and continued indented.
std::vector<Text> finding_lines(const Finding& f) {
  std::vector<Text> out;
  Text rest = f.text;
  Text lead = f.repairable ? "  * " : "    ";
  while (!rest.empty()) {
    Text part = rest;
    if (part.size() > kTextWidth) {
      // The search starts at position 74 and goes back, so a part never exceeds 74 characters:
      // with blanks at 60 and 74 the cut is 74. With no blank, or only a leading one, the text is
      // cut hard at 74, since a cut at 0 would give an empty part.
      std::size_t cut = rest.rfind(' ', kTextWidth);
      if (cut == Text::npos || cut == 0) cut = kTextWidth;
      part = rest.substr(0, cut);
      rest = rest.substr(cut);
      // The blanks at the break are dropped so that the continuation starts right at its indent.
      // When nothing but blanks is left, the rest becomes empty and the loop ends without a blank
      // line.
      rest.erase(0, rest.find_first_not_of(' ') == Text::npos ? rest.size()
                                                               : rest.find_first_not_of(' '));
    } else {
      rest.clear();
    }
    out.push_back(lead + part);
    lead = "      ";
  }
  return out;
}

// Screen and printer both take their lines from here and so break long texts at the same places. A
// finding with an empty text gives no line, though summary still counts it.
std::vector<Text> report_lines(const CheckResult& res) {
  std::vector<Text> lines;
  for (const Finding& f : res.findings)
    for (Text& l : finding_lines(f)) lines.push_back(std::move(l));
  return lines;
}

Text summary(const CheckResult& res) {
  if (res.clean()) return "No problems were found in the page and transaction files.";
  int repairable = 0;
  for (const Finding& f : res.findings) repairable += f.repairable ? 1 : 0;
  const int n = static_cast<int>(res.findings.size());
  return std::to_string(n) + (n == 1 ? " problem" : " problems") + " found, " +
         std::to_string(repairable) + " of them (marked *) can be repaired here.";
}

void print_findings(Run& r, const Text& heading, const CheckResult& res) {
  Kit& k = r.k;
  ReportEngine& e = PRN05(k);
  // The driver is loaded only while no printer is named yet, so pressing P a second time does not
  // load it again.
  if (e.printer.name.empty()) {
    e.printer.key = r.s.printer_code;
    LoadPrinterDriver(k);
  }
  SCR50(k, "Printing Data Integrity Check - Please Wait");
  select_print_output(k, r.s.printout_dest != 0, report_file(r.s, "Data Check"));
  // Headings count from 1, and the fifth is an empty line below the rule. They have to be filled
  // before StartPrintRun.
  e.heading_count = 5;
  e.heading[1] = "~C~" + r.s.company_name;
  e.heading[2] = r.s.run_date + Text(72, ' ');
  e.heading[3] = "~C~" + heading;
  e.heading[4] = Text(80, '-');
  e.heading[5] = "";
  StartPrintRun(k);
  PrintLine(k, summary(res));
  PrintLine(k, "");
  for (const Text& line : report_lines(res)) PrintLine(k, line);
  EndPrintRun(k);
}

// The findings on a scrolling screen until Enter or Esc.
// `note`, when given, stands on row 6 under the summary.
void show_findings(Run& r, const Text& heading, const CheckResult& res, const Text& note = "") {
  Kit& k = r.k;
  // Printing puts its own messages on the screen, so the top part is drawn once at the start and
  // again after each print. The scroll position is kept.
  auto head = [&] {
    frame(r, heading);
    SCR95(k, "p");
    SCR30(k, 5, 3, summary(res));
    if (!note.empty()) SCR30(k, 6, 3, note);
  };
  head();
  const std::vector<Text> lines = report_lines(res);
  int first = 0;
  const bool can_print = r.s.printout_dest != 0;
  const Text help = lines.size() > static_cast<std::size_t>(kListRows)
                        ? (can_print ? "Cursor Keys/PgUp/PgDn Scroll - [P] Print - <CR> Continue"
                                     : "Cursor Keys/PgUp/PgDn Scroll - <CR> Continue")
                        : (can_print ? "[P] Print - <CR> Continue" : "Press <CR> to continue");
  for (;;) {
    draw_lines(r, lines, first, kListTop, kListBottom);
    SCR50(k, help);
    const Text key = KEY70(k);
    if (key == kKeyEnter || key == kKeyEsc) return;
    // With 20 lines and 17 rows, first runs from 0 to 3. A list that fits accepts the scroll keys
    // but stays at 0.
    if (scroll(key, static_cast<int>(lines.size()), kListRows, first)) continue;
    if (can_print && (key == "P" || key == "p")) {
      print_findings(r, heading, res);
      head();
    }
  }
}

// `complete` false when a read was ignored: the books in memory then hold
// zero records in its place, which must not be written back as a repair.
CheckResult run_check(Run& r, Books& books, bool& complete) {
  SCR50(r.k, "Checking The Data Files - Please Wait");
  complete = load_books(r.k, r.s, books) == 0;
  CheckResult res = check_books(books);
  add_change_log_findings(r.k, r.s, res.findings);
  return res;
}

// What the repair does first, and the question; true for Y.
bool repair_wanted(Run& r) {
  Kit& k = r.k;
  frame(r, kTitle);
  shadow_box(k, 9, 12, 5, 54, 2);
  SCR95(k, "q");
  // The prefix and copy date are the same as those passed to archive_company after a Y, so the two
  // calls have to be changed together.
  const Text dir = archive_base_name(kCheckBackupPrefix, copy_date(*k.p, r.s));
  SCR30(k, 10, 15, "The repair rewrites the records marked * in the");
  SCR30(k, 11, 15, "findings.  First every file of this company is");
  SCR30(k, 12, 15, "copied to a new directory " + dir + " beside the");
  SCR30(k, 13, 15, "data and checked byte for byte; if that fails,");
  SCR30(k, 14, 15, "nothing is repaired.  No record is deleted.");
  SCR50(k, "Repair the problems marked * now [Y/N]?");
  k.scr().row = 25;
  k.scr().col = 60;
  return INP30(k, "YN") == "Y";
}

void wait_key(Run& r, const Text& message) {
  SCR50(r.k, message);
  KEY70(r.k);
}

}  // namespace

void run_integrity_check(Run& r) {
  frame(r, kTitle);
  const KeyHelpScope key_help(r.k, kCheckKeys);
  Books before;
  bool complete = false;
  const CheckResult res = run_check(r, before, complete);
  show_findings(r, kTitle, res);
  if (res.clean()) return;
  if (!complete) {
    wait_key(r, "Not every record could be read - no repair is offered~B~");
    return;
  }
  if (!res.any_repairable()) {
    wait_key(r, "These problems cannot be repaired here - restore a backup copy~B~");
    return;
  }
  if (r.k.read_only) {
    wait_key(r, read_only_message(r.s) + " - no repair~B~");
    return;
  }
  if (!repair_wanted(r)) return;
  SCR50(r.k, "Copying The Company's Files - Please Wait");
  const Archive backup = backup_for_repair(*r.k.p, r.s);
  if (!backup.ok) {
    frame(r, kTitle);
    SCR95(r.k, "p");
    SCR30(r.k, 10, 3, "THE BACKUP COPY FAILED - NOTHING WAS REPAIRED");
    SCR95(r.k, "o");
    SCR30(r.k, 12, 3, backup.failure.substr(0, 76));
    wait_key(r, "Press any key to continue~B~");
    return;
  }
  SCR50(r.k, "Repairing The Data Files - Please Wait");
  name_update(r.k, "repair");
  if (write_repairs(r.k, r.s, before, res.repaired) < 0)
    wait_key(r, "Not every repaired record could be written - see the second check~B~");
  Books after;
  const CheckResult again = run_check(r, after, complete);
  show_findings(r, "DATA INTEGRITY CHECK AFTER REPAIR", again,
                "The books as they were are in " + backup.directory);
}

}  // namespace torv::check
