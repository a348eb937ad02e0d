// SPDX-License-Identifier: GPL-3.0-or-later
// The year end program's screens: what the year end will do; the choice of
// the year end, the restore of an archive or a report on one; the year-end
// date, what will be carried, the confirmation, the archive, the new year
// and the summary of the balances carried; the list of archives; and the
// hand-back to the main menu or the hand-over to a report program.
#include <iterator>
#include <string>

#include "company/change_log.h"
#include "company/control.h"
#include "company/session.h"
#include "company/start.h"
#include "company/vat_filed.h"
#include "console/boxes.h"
#include "console/editors.h"
#include "console/keyboard.h"
#include "console/keyhelp.h"
#include "console/list.h"
#include "console/screen.h"
#include "console/text.h"
#include "console/util.h"
#include "records/money_date.h"
#include "services/chain.h"
#include "services/file_swap.h"
#include "services/files.h"
#include "services/journal.h"
#include "services/program.h"
#include "yearend/archives.h"
#include "yearend/new_year.h"
#include "yearend/yearend.h"

namespace torv {
namespace yearend {
namespace {

constexpr const char* kProgramName = "TORV04";
constexpr const char* kTitle = "YEAR END PROCESSING";

constexpr int kTextCol = 5;
constexpr int kQuestionRow = 19;
constexpr int kDateRow = 20;
constexpr int kCarryRow = 21;
constexpr int kConfirmRow = 22;
constexpr int kAnswerCol = 53;

constexpr int kHotEsc = 1;

// Archives listed on the restore screen: the latest ones.
constexpr int kListTop = 8;
constexpr int kListRows = 11;
constexpr int kChoiceRow = 20;

// Every prompt fits the 74 columns of the message line.
const Text kChoicePrompt = "Y Year end  R Restore an archived year  V Report on one  N or Esc Return";
const Text kDatePrompt = "Type the last day of the financial year as DDMMYY   Esc Return";
const Text kConfirmPrompt = "Type YES and press Enter to run the year end   Esc Return without changes";
const Text kChooseArchivePrompt = "Type the number of the archive   Esc Return without changes";
const Text kReportPrompt = "Type the number of the report   Esc Return without changes";
const Text kRestoreConfirmPrompt = "Type YES and press Enter to restore it   Esc Return without changes";

struct YearEnd {
  explicit YearEnd(Platform& p) : k(p) {}
  Kit k;
  SharedState s;
};

const CompanyStart kStart{
    .name = kProgramName,
    .keys = &kYearEndKeys,
    .changes_books = always_changes_books,
    .recover_journal = true,  // a replacement a kill interrupted is finished first
    .setup = {.colours = {{"j", 15, 1, 15, 0},    // the field being typed
                          {"k", 1, 3, 0, 7},      // the answers
                          {"o", 14, 0, 15, 0}}}};  // warnings

void prompt(Kit& k, const Text& text) {
  k.current_prompt = text;
  SCR50(k, text);
}

void wait_key(Kit& k, const Text& message) {
  SCR50(k, message);
  KEY70(k);
}

// A text field with Esc as its only hot key; false on Esc.
bool edit(Kit& k, int row, int col, int width, Text& value, const Text& tmpl, int case_mode = 0) {
  for (auto& h : k.hot_keys) h = HotKey{};
  k.hot_keys[kHotEsc].key = kKeyEsc;
  INP20(k, "YNNNNNNNNNNN");
  SCR95(k, "j");
  k.case_mode = case_mode;
  INP05(k, row, col, width, value, tmpl);
  k.case_mode = 0;
  SCR15(k);
  return k.exit_hot_key == 0;
}

// The word YES typed at `row`; false for anything else or Esc.
bool typed_yes(Kit& k, int row, const Text& question, const Text& help) {
  SCR95(k, "g");
  SCR30(k, row, kTextCol, question);
  prompt(k, help);
  Text word;
  return edit(k, row, kAnswerCol, 3, word, "{A}", 1) && trim_right(word) == "YES";
}

// Shows a failure on rows 20..21 and the message line, then hands back.
[[noreturn]] void fail(YearEnd& m, const Text& first, const Text& second, const Text& message) {
  Kit& k = m.k;
  SCR05(k, kQuestionRow, 1, 23, 80, 0);
  SCR95(k, "o");
  SCR30(k, 20, kTextCol, cut(first, 74));
  SCR30(k, 21, kTextCol, cut(second, 74));
  wait_key(k, message + " - Press any key~B~");
  return_to_menu(k, m.s);
}

// The shared block describes the books now on file for the programs that follow.
void adopt_control(SharedState& s, const ControlRecord& c) {
  s.control_record = c.pack();
  unpack_account_slots(s);
  s.next_free_page = c.next_free_page;
  s.next_free_tran = c.next_free_tran;
  s.page_record = {};
  s.page_rec_no = 0;
  s.last_page_no = 0;
}

void draw_explanation(YearEnd& m, const Text& archive) {
  Kit& k = m.k;
  const Text drive = m.s.data_drive;
  SCR05(k, 5, 1, 23, 80, 0);
  SCR95(k, "g");
  SCR30(k, 6, kTextCol, "The year end closes the current year of this company and starts the next:");
  SCR95(k, "f");
  SCR30(k, 8, kTextCol, "1. Every file of the company is copied to the new directory " + archive);
  SCR30(k, 9, kTextCol, "   on drive " + drive + " and each copy is checked against its original.");
  SCR30(k, 10, kTextCol, "2. Every bank and cash account starts again on page 1 at its balance on the");
  SCR30(k, 11, kTextCol, "   year-end date; lines dated after it are posted again from new page 1.");
  SCR30(k, 12, kTextCol, "3. Bank lines not yet reconciled are carried to the unpresented items.");
  SCR30(k, 13, kTextCol, "4. The nominal totals start again from the lines moved; the accounts stay.");
  SCR30(k, 14, kTextCol,
        "5. The VAT rates, VAT returns filed and bank statements are not changed.");
  SCR95(k, "o");
  SCR30(k, 16, kTextCol, "The old year stays in the archive: R below puts it back, V reports on it.");
}

// Y, R, V, or anything else (N, Esc) as 'N'.
char first_choice(Kit& k) {
  SCR95(k, "g");
  SCR30(k, kQuestionRow, kTextCol, "Run the year end, restore or report on an archive [Y/R/V/N] ?");
  prompt(k, kChoicePrompt);
  SCR95(k, "k");
  SCR30(k, kQuestionRow, 68, "N~M:1~");
  SCR20(k);
  const Text answer = INP30(k, "NYRV");
  SCR15(k);
  const char c = answer == "Y" || answer == "R" || answer == "V" ? answer[0] : 'N';
  SCR30(k, kQuestionRow, 68, Text(1, c));
  return c;
}

// Why the year end cannot close at `date` while VAT returns are filed up
// to `filed_to` (0 none filed): a line dated between the two would leave
// the books before any return had counted it. Empty when it can.
std::string vat_refusal(const ClosingBooks& books, std::int32_t filed_to, std::int32_t date) {
  if (filed_to == 0) return {};
  const int unreturned = vat_lines_between(books, filed_to, date);
  if (unreturned == 0) return {};
  return "VAT is returned to " + format_date(filed_to) + "; " + std::to_string(unreturned) +
         (unreturned == 1 ? " line" : " lines") + " after it not returned yet";
}

// The year-end date, offered as `offered`; the plan for it once it can be
// carried out. False on Esc.
bool ask_year_end(YearEnd& m, const ClosingBooks& books, std::int32_t filed_to,
                  std::int32_t offered, NewYear& plan) {
  Kit& k = m.k;
  SCR95(k, "g");
  SCR30(k, kDateRow, kTextCol, "Last day of the financial year (DDMMYY) :");
  Text refusal;
  Text value = date_to_ddmmyy(offered);
  for (;;) {
    prompt(k, kDatePrompt);
    if (!refusal.empty()) SCR50(k, refusal);
    if (!edit(k, kDateRow, kAnswerCol, 6, value, "{0}")) return false;
    const std::int32_t date = parse_date(trim_right(value));
    if (date == 0) {
      // The reason a date before was refused is not this one's.
      SCR05(k, kCarryRow, 1, kCarryRow, 80, 0);
      refusal = "PLEASE ENTER A VALID DATE AS DDMMYY~B~";
      continue;
    }
    SCR50(k, "Working Out What To Carry - Please Wait");
    plan = plan_new_year(books, date);
    if (plan.refusal.empty()) plan.refusal = vat_refusal(books, filed_to, date);
    SCR05(k, kCarryRow, 1, kCarryRow, 80, 0);
    if (!plan.refusal.empty()) {
      SCR95(k, "o");
      SCR30(k, kCarryRow, kTextCol, cut(plan.refusal, 74));
      refusal = "THE YEAR END CANNOT BE RUN AT THIS DATE - type another date or Esc~B~";
      continue;
    }
    SCR95(k, "k");
    SCR30(k, kDateRow, kAnswerCol, format_date(date));
    SCR95(k, "f");
    SCR30(k, kCarryRow, kTextCol,
          cut("To carry: " + std::to_string(plan.carried_items) + " open bank items, " +
                  std::to_string(plan.carried_lines) + " lines dated after " + format_date(date),
              74));
    return true;
  }
}

void show_summary(YearEnd& m, const NewYear& y, const Text& archive) {
  Kit& k = m.k;
  SCR05(k, 5, 1, 23, 80, 0);
  SCR95(k, "g");
  SCR30(k, 6, kTextCol, "The year end is complete. The old year is archived in " + archive + ".");
  SCR95(k, "f");
  SCR30(k, 8, 12, cut("Account", 20) + "   Carried to page 1");
  for (int a = 1; a <= kStoreAccounts; ++a) {
    const AccountSlot& slot = a <= 5 ? y.control.bank[static_cast<std::size_t>(a - 1)]
                                     : y.control.cash[static_cast<std::size_t>(a - 6)];
    SCR30(k, 9 + a, 12, cut(trim_right(slot.name), 20) + format_money(slot.opening, 20));
  }
  SCR30(k, 21, 12, "Unpresented items carried forward: " + std::to_string(y.carried_items));
  SCR30(k, 22, 12,
        (y.page_count > 1 ? cut("Lines moved to new pages 1-" + std::to_string(y.page_count) + ":", 35)
                          : Text("Lines moved to the new page 1:     ")) +
            std::to_string(y.carried_lines));
  wait_key(k, "Year end complete - Press any key");
}

[[noreturn]] void run_year_end(YearEnd& m, std::int32_t date) {
  Kit& k = m.k;
  SharedState& s = m.s;
  // Opening a missing file for records would create it empty: look first.
  for (const CompanyFile& f : company_files(s)) {
    if (!f.optional && DSK60(k, f.name) != -1) {
      wait_key(k, "THE FILE " + f.name + " IS MISSING - nothing has been changed - Press any key~B~");
      return_to_menu(k, s);
    }
  }
  SCR50(k, "Reading The Company Files - Please Wait");
  ClosingBooks books;
  if (read_books(k, s, books) < 0) {
    wait_key(k, "FILES COULD NOT BE READ - nothing has been changed - Press any key~B~");
    return_to_menu(k, s);
  }
  vat::FiledBooks filed;
  const std::string damaged = vat::read_filed_books(k, s, filed);
  close_all_files(k);
  s.control_file = s.tran_file = s.page_file = s.nominal_file = s.vatrate_file = 0;
  if (!damaged.empty())
    fail(m, damaged, "The year end was not run; the company's files are unchanged.",
         "VAT FILES DAMAGED - nothing has been changed");
  const std::int32_t filed_to = filed.filed.empty() ? 0 : filed.filed.back().to;

  // A year from the first line, or the run date for books without lines.
  const std::int32_t earliest = earliest_line_date(books);
  NewYear year;
  if (!ask_year_end(m, books, filed_to, earliest != 0 ? day_before_anniversary(earliest) : date,
                    year) ||
      !typed_yes(k, kConfirmRow, "Type YES to confirm that the year end may run :",
                 kConfirmPrompt)) {
    wait_key(k, "Year end not run - nothing has been changed - Press any key");
    return_to_menu(k, s);
  }

  SCR50(k, "Archiving The Company Files - Please Wait");
  const Archive archive = archive_company(*k.p, s, kYearEndArchivePrefix, date);
  if (!archive.ok)
    fail(m, "ARCHIVE FAILED: " + archive.failure,
         "The year end was not run; the company's files are unchanged.",
         "ARCHIVE FAILED - nothing has been changed");

  SCR50(k, "Starting The New Year - Please Wait");
  std::string failure;
  const SwapResult r = swap_files(k, s, new_year_contents(s, year), failure);
  if (r == SwapResult::NotStarted)
    fail(m, "YEAR END FAILED: " + failure,
         "The old year is in " + archive.directory + "; the company's files were not changed.",
         "YEAR END FAILED");
  adopt_control(s, year.control);
  if (r == SwapResult::Unfinished)
    fail(m, "YEAR END NOT FINISHED: " + failure,
         "The next start of the menu finishes it; the old year is in " + archive.directory + ".",
         "YEAR END NOT FINISHED");
  // The year's change log is archived and the new year's log goes on from
  // its last entry; the year end is the new log's first change.
  if (const std::string kept = archive_change_log(*k.p, s, k.p->today().year); !kept.empty())
    wait_key(k, cut("The change log was not archived: " + kept, 70) + " - Press any key");
  start_change_log(k, s);  // the log was put in place whole: its end is read again
  (void)log_change(k, s, "year end");  // after Ignore the books are new all the same
  show_summary(m, year, archive.directory);
  return_to_menu(k, s);
}

// ---- restore ----

void draw_archives(YearEnd& m, const std::vector<ArchiveEntry>& shown) {
  Kit& k = m.k;
  SCR05(k, 5, 1, 23, 80, 0);
  SCR95(k, "g");
  SCR30(k, 6, kTextCol, "Archived years of this company on drive " + m.s.data_drive);
  SCR95(k, "f");
  SCR30(k, 7, kTextCol, " No.  Archive       Made on");
  // Chosen by number: nothing is highlighted, and rows past the list stay blank.
  ListView view;
  view.top = kListTop;
  view.row = [&](int i, int row, bool) {
    if (i < 0) return;
    const ArchiveEntry& e = shown[static_cast<std::size_t>(i)];
    SCR30(k, row, kTextCol,
          right(std::to_string(i + 1), 4) + "  " + cut(e.name, 12) + "  " + format_date(e.made) +
              (e.complete ? Text() : Text("   incomplete: files are missing")));
  };
  draw_list(ListWindow{static_cast<int>(shown.size()), kListRows, 0, -1}, view);
}

// The archives listed and one chosen by its number, `question` asked on
// row 20; the archive chosen, or hands back on Esc (nothing changed).
ArchiveEntry choose_archive(YearEnd& m, const Text& question) {
  Kit& k = m.k;
  SharedState& s = m.s;
  std::vector<ArchiveEntry> archives = list_archives(*k.p, s);
  if (archives.empty()) {
    wait_key(k, "There are no archived years on drive " + s.data_drive + " - Press any key");
    return_to_menu(k, s);
  }
  if (archives.size() > kListRows)
    archives.erase(archives.begin(), archives.end() - kListRows);
  draw_archives(m, archives);
  SCR95(k, "g");
  SCR30(k, kChoiceRow, kTextCol, question);
  Text refusal;
  for (;;) {
    prompt(k, kChooseArchivePrompt);
    if (!refusal.empty()) SCR50(k, refusal);
    Text value;
    if (!edit(k, kChoiceRow, kAnswerCol, 2, value, "{0}")) {
      wait_key(k, "Nothing has been changed - Press any key");
      return_to_menu(k, s);
    }
    const Text digits = trim_right(value);
    const std::size_t n = digits.empty() ? 0 : static_cast<std::size_t>(std::stoi(digits));
    if (n < 1 || n > archives.size()) {
      refusal = "THERE IS NO ARCHIVE WITH THAT NUMBER~B~";
    } else if (!archives[n - 1].complete) {
      refusal = "THAT ARCHIVE IS INCOMPLETE AND CANNOT BE USED~B~";
    } else {
      SCR95(k, "k");
      SCR30(k, kChoiceRow, kAnswerCol, cut(archives[n - 1].name, 12));
      return archives[n - 1];
    }
  }
}

// Which filed returns cover dates of the restored year; empty for books
// without a dated line.
Text returns_text(const Restore& r) {
  const auto [first, last] = returns_in_year(r);
  if (first == 0)
    return r.first_line == 0 ? Text() : Text("No filed VAT return covers a date of the restored year");
  const Text span = format_date(r.returns.filed[static_cast<std::size_t>(first - 1)].from) + " to " +
                    format_date(r.returns.filed[static_cast<std::size_t>(last - 1)].to);
  if (first == last)
    return "Filed VAT return " + std::to_string(first) + " covers " + span + " of the restored year";
  return "Filed VAT returns " + std::to_string(first) + "-" + std::to_string(last) + " cover " + span +
         " of the restored year";
}

// The returns filed after the archive was made, which stay filed; empty when none.
Text kept_text(const Restore& r) {
  const int kept = r.returns.kept;
  if (kept == 0) return {};
  const int last = static_cast<int>(r.returns.filed.size());
  if (kept == 1)
    return "VAT return " + std::to_string(last) + ", filed since the archive was made, stays filed";
  return "VAT returns " + std::to_string(last - kept + 1) + "-" + std::to_string(last) +
         ", filed since the archive was made, stay filed";
}

[[noreturn]] void run_restore(YearEnd& m, std::int32_t date) {
  Kit& k = m.k;
  SharedState& s = m.s;
  const ArchiveEntry chosen = choose_archive(m, "Which archive do you want to restore (No.) :");
  SCR50(k, "Reading The Archive - Please Wait");
  Restore restore;
  std::string failure;
  if (!restore_contents(*k.p, s, chosen.directory, restore, failure))
    fail(m, "RESTORE FAILED: " + failure, "The company's files are unchanged.",
         "RESTORE FAILED - nothing has been changed");
  const std::vector<NewContent>& contents = restore.contents;
  SCR95(k, "o");
  SCR30(k, 21, kTextCol, "The current books are archived first, then " + chosen.name + " is put back.");
  SCR95(k, "f");
  SCR30(k, 23, kTextCol, cut(returns_text(restore), 74));
  if (!typed_yes(k, kConfirmRow, "Type YES to restore " + chosen.name + " :",
                 kRestoreConfirmPrompt)) {
    wait_key(k, "Nothing has been restored - Press any key");
    return_to_menu(k, s);
  }

  SCR50(k, "Archiving The Current Files - Please Wait");
  const Archive current = archive_company(*k.p, s, kYearEndArchivePrefix, date);
  if (!current.ok)
    fail(m, "ARCHIVE FAILED: " + current.failure, "Nothing was restored; the company's files are unchanged.",
         "ARCHIVE FAILED - nothing has been changed");
  SCR50(k, "Restoring The Archive - Please Wait");
  const SwapResult r = swap_files(k, s, contents, failure);
  if (r == SwapResult::NotStarted)
    fail(m, "RESTORE FAILED: " + failure, "The company's files were not changed.",
         "RESTORE FAILED");
  // CONTROL comes first in the contents; its first record is the working one.
  adopt_control(s, ControlRecord::unpack(contents.front().bytes.data()));
  if (r == SwapResult::Unfinished)
    fail(m, "RESTORE NOT FINISHED: " + failure,
         "The next start of the menu finishes it; the books before are in " + current.directory + ".",
         "RESTORE NOT FINISHED");
  (void)log_change(k, s, "restore");  // after Ignore the books are restored all the same
  SCR05(k, kQuestionRow, 1, 23, 80, 0);
  SCR95(k, "g");
  SCR30(k, 20, kTextCol, "Restored from " + chosen.directory + ".");
  SCR30(k, 21, kTextCol, "The books as they were before are archived in " + current.directory + ".");
  SCR95(k, "f");
  SCR30(k, 22, kTextCol, cut(kept_text(restore), 74));
  SCR30(k, 23, kTextCol, cut(returns_text(restore), 74));
  wait_key(k, "Restore complete - Press any key");
  return_to_menu(k, s);
}

// The reports a closed year can be looked at with: program and selector.
struct ArchiveReport {
  const char* name;
  const char* program;
  const char* selector;
};
constexpr ArchiveReport kReports[] = {
    {"Cash book", "TORV01", "4"},       {"Nominal summary", "TORV01", "N1"},
    {"Trial balance", "TORV01", "N3"},  {"Nominal history", "TORV02", "4"},
    {"VAT report", "TORV03", "5"},
};

// Hands over to a report program on a copy of the chosen archive, as the
// company's data drive; the main menu takes the drive from the company's
// profile again when the report hands back.
[[noreturn]] void run_view(YearEnd& m) {
  Kit& k = m.k;
  SharedState& s = m.s;
  const ArchiveEntry chosen = choose_archive(m, "Which archive do you want to report on (No.) :");
  // Three reports on row 21, two on row 22, the question on row 23.
  SCR95(k, "f");
  for (std::size_t i = 0; i < std::size(kReports); ++i)
    SCR30(k, 21 + static_cast<int>(i / 3), kTextCol + 24 * static_cast<int>(i % 3),
          std::to_string(i + 1) + " " + kReports[i].name);
  constexpr int kReportRow = 23;
  SCR95(k, "g");
  SCR30(k, kReportRow, kTextCol, "Which report (1 to 5) :");
  prompt(k, kReportPrompt);
  SCR95(k, "k");
  SCR30(k, kReportRow, kAnswerCol, "~M:1~");
  SCR20(k);
  const Text key = INP30(k, "12345");
  SCR15(k);
  if (key == "\x1b") {
    wait_key(k, "Nothing has been changed - Press any key");
    return_to_menu(k, s);
  }
  const ArchiveReport& report = kReports[static_cast<std::size_t>(key[0] - '1')];
  SCR50(k, "Copying The Archive - Please Wait");
  const Archive view = copy_for_viewing(*k.p, s, chosen.directory);
  if (!view.ok)
    fail(m, "COPY FAILED: " + view.failure, "The archive and the company's files are unchanged.",
         "COPY FAILED");
  // What the report reads of the company comes from the copy.
  std::vector<NewContent> contents;
  std::string failure;
  archived_contents(*k.p, s, view.directory, contents, failure);
  if (!contents.empty()) adopt_control(s, ControlRecord::unpack(contents.front().bytes.data()));
  s.data_drive = s.control_drive = view.directory + "\\";
  s.selector = report.selector;
  close_all_files(k);
  TORVCHAN(k, report.program, s);
}

void run_program(YearEnd& m) {
  Kit& k = m.k;
  SharedState& s = m.s;
  start_company_program(k, s, kStart);
  SCR15(k);
  SCR35(k, kTitle, s.company_name, s.heading1, s.heading2, s.run_date);
  const std::int32_t date = copy_date(*k.p, s);
  draw_explanation(m, archive_base_name(kYearEndArchivePrefix, date));
  // An archive or backup a kill cut short is never one to restore: its
  // copies go, and the screen says where they were.
  const std::vector<std::string> cleared = clear_unfinished_copies(*k.p, s);
  if (!cleared.empty()) {
    SCR95(k, "o");
    SCR30(k, 17, kTextCol, cut("An unfinished copy of an interrupted run was removed from " + cleared.front(), 74));
  }
  const char choice = first_choice(k);
  if (choice == 'Y') run_year_end(m, date);
  if (choice == 'R') run_restore(m, date);
  if (choice == 'V') run_view(m);
  wait_key(k, "Year end not run - nothing has been changed - Press any key");
  return_to_menu(k, s);
}

}  // namespace
}  // namespace yearend

void torv04_program(Platform& p) {
  yearend::YearEnd m(p);
  yearend::run_program(m);
}

}  // namespace torv
