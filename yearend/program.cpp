// The year end program's screens: what the year end will do, the two
// confirmations, the archive, the new year, the summary of the balances
// carried and the hand-back to the main menu.
#include <string>

#include "company/control.h"
#include "company/money_date.h"
#include "company/session.h"
#include "console/boxes.h"
#include "console/editors.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/util.h"
#include "services/files.h"
#include "services/program.h"
#include "company/archive.h"
#include "yearend/new_year.h"
#include "yearend/yearend.h"

namespace torv {
namespace yearend {
namespace {

constexpr const char* kProgramName = "TORV04";
constexpr const char* kTitle = "YEAR END PROCESSING";

constexpr int kTextCol = 5;
constexpr int kQuestionRow = 20;
constexpr int kConfirmRow = 22;
constexpr int kAnswerCol = 53;

constexpr int kHotEsc = 1;

const Text kProceedPrompt = "Y Run the year end   N or Esc Return to the menu without changing anything";
const Text kConfirmPrompt = "Type YES and press Enter to run the year end   Esc Return without changes";

struct YearEnd {
  explicit YearEnd(Platform& p) : k(p) {}
  Kit k;
  SharedState s;
};

void colours(Kit& k) {
  SCR85(k, "j", 15, 1, 15, 0);  // the field being typed
  SCR85(k, "k", 1, 3, 0, 7);    // the answers
  SCR85(k, "o", 14, 0, 15, 0);  // warnings
}

void prompt(Kit& k, const Text& text) {
  k.current_prompt = text;
  SCR50(k, text);
}

Text cut(const Text& t, std::size_t width) {
  Text out = t.substr(0, std::min(t.size(), width));
  out.resize(width, ' ');
  return out;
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
  SCR30(k, 10, kTextCol, "2. The closing balance of every bank and cash account becomes its opening");
  SCR30(k, 11, kTextCol, "   balance, and every account starts again on page 1.");
  SCR30(k, 12, kTextCol, "3. The totals of the nominal accounts are set to zero; the accounts stay.");
  SCR30(k, 13, kTextCol, "4. The transactions start again: only the unpresented items (bankings in");
  SCR30(k, 14, kTextCol, "   transit and unpresented cheques) are carried into the new year.");
  SCR30(k, 15, kTextCol, "5. The VAT rates and the VAT control records are not changed.");
  SCR95(k, "o");
  SCR30(k, 17, kTextCol, "This cannot be undone here: the old year is kept only in the archive.");
}

// Y at the first question and YES at the second; false for anything else.
bool confirmed(YearEnd& m) {
  Kit& k = m.k;
  SCR95(k, "g");
  SCR30(k, kQuestionRow, kTextCol, "Run the year end now [Y/N] ?");
  prompt(k, kProceedPrompt);
  SCR95(k, "k");
  SCR30(k, kQuestionRow, kAnswerCol, "N~M:1~");
  SCR20(k);
  const Text answer = INP30(k, "NY");
  SCR15(k);
  SCR30(k, kQuestionRow, kAnswerCol, answer == "Y" ? "Y" : "N");
  if (answer != "Y") return false;

  SCR95(k, "g");
  SCR30(k, kConfirmRow, kTextCol, "Type YES to confirm that the year end may run :");
  prompt(k, kConfirmPrompt);
  for (auto& h : k.hot_keys) h = HotKey{};
  k.hot_keys[kHotEsc].key = kKeyEsc;
  INP20(k, "YNNNNNNNNNNN");
  SCR95(k, "j");
  k.case_mode = 1;
  Text word;
  INP05(k, kConfirmRow, kAnswerCol, 3, word, "{A}");
  k.case_mode = 0;
  SCR15(k);
  return k.exit_hot_key == 0 && trim_right(word) == "YES";
}

void wait_key(Kit& k, const Text& message) {
  SCR50(k, message);
  KEY70(k);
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
  SCR30(k, 21, 12, "Unpresented items carried forward: " + std::to_string(y.carried_lines));
  wait_key(k, "Year end complete - Press any key");
}

void run_program(YearEnd& m) {
  Kit& k = m.k;
  SharedState& s = m.s;
  program_start(k, s, kProgramName);
  require_menu_start(k, s);
  require_company_session(k, s);
  refuse_read_only_start(k, s);
  colours(k);
  SCR15(k);
  SCR35(k, kTitle, s.company_name, s.heading1, s.heading2, s.run_date);
  const std::int32_t date = copy_date(*k.p, s);
  draw_explanation(m, archive_base_name(kYearEndArchivePrefix, date));
  if (!confirmed(m)) {
    wait_key(k, "Year end not run - nothing has been changed - Press any key");
    return_to_menu(k, s);
  }

  // Opening a missing file for records would create it empty: look first.
  for (const CompanyFile& f : company_files(s)) {
    if (DSK60(k, f.name) != -1) {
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
  close_all_files(k);
  s.control_file = s.tran_file = s.page_file = s.nominal_file = s.vatrate_file = 0;

  SCR50(k, "Archiving The Company Files - Please Wait");
  const Archive archive = archive_company(*k.p, s, kYearEndArchivePrefix, date);
  if (!archive.ok) {
    SCR95(k, "o");
    SCR05(k, kQuestionRow, 1, 23, 80, 0);
    SCR30(k, kQuestionRow, kTextCol, cut("ARCHIVE FAILED: " + archive.failure, 74));
    SCR30(k, kQuestionRow + 1, kTextCol, "The year end was not run; the company's files are unchanged.");
    wait_key(k, "ARCHIVE FAILED - nothing has been changed - Press any key~B~");
    return_to_menu(k, s);
  }

  SCR50(k, "Starting The New Year - Please Wait");
  const NewYear year = plan_new_year(books);
  std::string failure;
  if (!replace_files(k, s, year, archive.directory, failure)) {
    SCR95(k, "o");
    SCR05(k, kQuestionRow, 1, 23, 80, 0);
    SCR30(k, kQuestionRow, kTextCol, cut("YEAR END FAILED: " + failure, 74));
    SCR30(k, kQuestionRow + 1, kTextCol, "The old year is in " + archive.directory +
                                             "; the company's files were not changed.");
    wait_key(k, "YEAR END FAILED - Press any key~B~");
    return_to_menu(k, s);
  }

  // The shared block describes the new year for the programs that follow.
  s.control_record = year.control.pack();
  unpack_account_slots(s);
  s.next_free_page = year.control.next_free_page;
  s.next_free_tran = year.control.next_free_tran;
  s.page_record = {};
  s.page_rec_no = 0;
  s.last_page_no = 0;
  show_summary(m, year, archive.directory);
  return_to_menu(k, s);
}

}  // namespace
}  // namespace yearend

void torv04_program(Platform& p) {
  yearend::YearEnd m(p);
  yearend::run_program(m);
}

}  // namespace torv
