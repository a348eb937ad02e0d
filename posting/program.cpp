// SPDX-License-Identifier: GPL-3.0-or-later
// The posting program's start-up, its tables, the account, page and side
// selection, and the way back to the main menu.
#include <algorithm>
#include <string>

#include "company/company.h"
#include "records/money_date.h"
#include "company/nominal.h"
#include "company/session.h"
#include "company/start.h"
#include "console/boxes.h"
#include "console/editors.h"
#include "console/keyboard.h"
#include "console/keyhelp.h"
#include "console/screen.h"
#include "console/text.h"
#include "posting/post.h"
#include "statement/statement.h"
#include "posting/posting.h"
#include "services/chain.h"
#include "services/files.h"
#include "services/journal.h"
#include "services/program.h"

namespace torv {
namespace post {
namespace {

// Takes a run from the block the menu hands over to the posting grid and back. The start is
// checked, the files are opened, the nominal and VAT tables are read into Post, and then a loop
// asks for account, page and side and enters run_grid. Each question leaves its answer in Post,
// where the later questions and the grid find it. The file numbers live in the shared state, so
// the files must be open before a table or page is read. Escape leads back to an earlier question,
// and at the first one it ends the run.
constexpr const char* kProgramName = "TORVPOST";
constexpr const char* kNominalStem = "NOMINAL";
constexpr const char* kVatRateStem = "VATRATE";

// A result of zero or below from FIL25 is stored as 0, so these three file numbers are never
// negative in the shared state.
void open_files(Post& m) {
  Kit& k = m.k;
  SharedState& s = m.s;
  const int control = FIL25(k, s.control_drive + kControlStem + s.extension_text,
                            kControlRecordLength);
  s.control_file = static_cast<std::int16_t>(control > 0 ? control : 0);
  open_page_files(k, s);
  const int nominal = FIL25(k, company_file_name(s, kNominalStem), NominalRecord::kSize);
  s.nominal_file = static_cast<std::int16_t>(nominal > 0 ? nominal : 0);
  const int vat = FIL25(k, company_file_name(s, kVatRateStem), VatRateRecord::kSize);
  s.vatrate_file = static_cast<std::int16_t>(vat > 0 ? vat : 0);
}

void load_tables(Post& m) {
  Kit& k = m.k;
  SCR50(k, "Reading Nominal Code File ....");
  for (int n = 1; n <= kNominals; ++n) {
    NominalRecord r;
    (void)read_nominal(k, m.s, n, r);  // after Ignore the entry is empty: shown by its number
    if (r.empty()) {
      r.description = "    (" + std::to_string(n) + ")";
      r.description.resize(25, ' ');
    }
    m.nominals[static_cast<std::size_t>(n)] = r;
  }
  m.nominals[0] = NominalRecord{};
  m.nominals[0].code = "***";
  SCR50(k, "Reading VAT Rate File ....");
  // After Ignore the entry stays empty.
  for (int n = 1; n <= kVatCodes; ++n)
    (void)read_vat_rate(k, m.s, n, m.vats[static_cast<std::size_t>(n)]);
  m.vats[0] = VatRateRecord{};
  m.vats[0].code = "***";
  // A damaged history leaves every code at its current rate.
  if (const Text bad = vat::read_histories(k, m.s, m.rate_history); !bad.empty()) {
    SCR50(k, bad + " - Press any key~B~");
    KEY70(k);
  }
}

const CompanyStart kStart{
    .name = kProgramName,
    .keys = &kPostSelectKeys,
    .changes_books = always_changes_books,
    .recover_journal = true,  // an update a crash interrupted is finished first
    .setup = {.colours = {{"q", 0, 7, 0, 7}, {"r", 10, 0, 10, 0}, {"j", 0, 7, 0, 7}, {"k", 0, 7, 0, 7}},
              .hot_keys = {kKeyEsc, kKeyUp, kKeyDown, kKeyPgUp, kKeyPgDn, kKeyHome, kKeyEnd, "V", kKeyF2,
                           kKeyF3, kKeyF4, kKeyCtrlEnter}}};

void clear_body(Kit& k) { SCR05(k, 5, 1, 23, 80, 0); }

void heading(Kit& k, const Text& text) {
  SCR95(k, "f");
  SCR120(k, 4, 1, 80, text, "f");
}

// Needs account_no between '1' and '5': '1' gives slot 0 and '5' slot 4. Type C picks a cash slot,
// any other type a bank slot.
Text slot_name(const Post& m) {
  const auto i = static_cast<std::size_t>(m.account_no - '1');
  const AccountSlot& slot = m.account_type == 'C' ? m.s.cash[i] : m.s.bank[i];
  return trim_right(slot.name);
}

void selection_colours(Kit& k) {
  SCR85(k, "q", 0, 3, 0, 7);
  SCR85(k, "r", 14, 0, 10, 0);
}

enum class Answer { Chosen, Back, Escape, Found };  // Found: a find chose a line (m.jump)

// A one-key question that F5 leaves for the find; asked again when the
// find is left without a line. kKeyF5 when a line was chosen.
Text ask_answer(Post& m, const Text& allowed) {
  for (;;) {
    const Text a = answer_or_find(m, allowed);
    if (a != kKeyF5 || find_line(m)) return a;
  }
}

Answer ask_account_type(Post& m) {
  Kit& k = m.k;
  SCR95(k, "q");
  SCR30(k, 19, 56, "    ");
  SCR30(k, 14, 48, Text(20, ' '));
  SCR30(k, 9, 59, "    ");
  SCR50(k, "Type [B] for a Bank Account or [C] for Cash Account");
  k.scr().row = 9;
  k.scr().col = 59;
  const Text a = ask_answer(m, "~BC");
  if (a == kKeyF5) return Answer::Found;
  if (a == "\x1b") return Answer::Escape;
  m.account_type = a[0];
  SCR95(k, "q");
  SCR30(k, 9, 59, m.account_type == 'B' ? "BANK" : "CASH");
  return Answer::Chosen;
}

Answer ask_account_no(Post& m) {
  Kit& k = m.k;
  k.scr().row = 14;
  k.scr().col = 48;
  SCR50(k, m.account_type == 'B' ? "Type The Bank Account Number [1 to 5]"
                                 : "Type The Cash Account Number [1 to 5]");
  const Text a = ask_answer(m, "~12345");
  if (a == kKeyF5) return Answer::Found;
  if (a == "\x1b") return Answer::Back;
  m.account_no = a[0];
  SCR95(k, "q");
  SCR30(k, 14, 48, right(slot_name(m), 20));
  return Answer::Chosen;
}

Answer ask_page(Post& m) {
  Kit& k = m.k;
  SharedState& s = m.s;
  const int account = (m.account_no - '0') + (m.account_type == 'C' ? 5 : 0);
  int last_rec = 0, last_no = 0;
  // A chain that loops or leaves the file has no last page to post on:
  // the question goes back to the account.
  if (find_last_page(k, s, account, last_rec, last_no) == kDamaged) {
    show_books_damaged(k);
    return Answer::Back;
  }
  m.last_page_no = static_cast<std::int16_t>(last_no);
  if (last_no == 0) VAR05(k);
  SCR95(k, "q");
  SCR30(k, 19, 47, " " + std::to_string(last_no) + ") ?~U:55~");
  INP20(k, find_keys("YNNNNNNNNNNN"));
  const Text prompt = "Enter Required Page Number or <CR> for Last Page Used";
  SCR50(k, prompt);
  for (;;) {
    // A text field of digits, so that an emptied field (the last page) is
    // told apart from a typed 0 (refused).
    Text value = std::to_string(last_no);
    {
      const FindKey f5(k);
      INP05(k, 19, 56, 4, value, "{0}");
    }
    if (k.exit_hot_key == kHotV) {
      if (find_line(m)) return Answer::Found;
      continue;
    }
    if (k.exit_hot_key == kHotEsc) return Answer::Back;
    const Text digits = trimmed(value);
    int chosen = 0;
    if (digits.empty()) {
      chosen = last_no;
      SCR95(k, "q");
      SCR30(k, 19, 55, " " + right(std::to_string(chosen), 4));
    } else {
      chosen = std::stoi(digits);
      if (chosen == last_no + 1 && last_no > 0) {
        SCR50(k, "Do you wish to start a new page [Y/N]?");
        k.scr().row = 25;
        k.scr().col = 58;
        const Text a = INP30(k, "YN");
        if (a != "Y") {
          SCR50(k, prompt);
          continue;
        }
        SCR30(k, 25, 58, "Yes");
        int new_rec = 0;
        const int r = new_page_block(k, s, last_rec, new_rec);
        if (r != 0 || new_rec == 0) {
          SCR50(k, "No more room for a new page~B~");
          VAR25(k, -3);
          SCR50(k, prompt);
          continue;
        }
        m.current_page_rec = static_cast<std::int16_t>(new_rec);
        m.page_no = static_cast<std::int16_t>(last_no + 1);
        m.last_page_no = s.last_page_no;
        return Answer::Chosen;
      }
      if (chosen < 1 || chosen > last_no) {
        SCR50(k, "That Page Number Is Outside The Current Range");
        VAR05(k);
        continue;
      }
    }
    int rec = 0;
    if (find_page(k, s, last_rec, chosen, rec) == kDamaged) {
      show_books_damaged(k);
      return Answer::Back;
    }
    if (rec == 0) {
      SCR50(k, "That Page Number Is Outside The Current Range");
      VAR05(k);
      continue;
    }
    m.current_page_rec = static_cast<std::int16_t>(rec);
    m.page_no = static_cast<std::int16_t>(chosen);
    return Answer::Chosen;
  }
}

// The account and page questions; false on Escape at the first question.
bool select_account(Post& m) {
  Kit& k = m.k;
  selection_colours(k);
  clear_body(k);
  if (m.unpresented) {
    heading(k, "POST UNPRESENTED ITEMS");
    shadow_box(k, 13, 13, 1, 54, 1);
    SCR95(k, "q");
    SCR30(k, 14, 16, "Which account number (1 to 5) ? ");
    m.account_type = 'B';
    if (ask_account_no(m) != Answer::Chosen) return false;
    m.page_no = kUnpresentedPageNo;
    m.current_page_rec = static_cast<std::int16_t>(-(m.account_no - '0'));
    return true;
  }
  heading(k, "POST CASH");
  shadow_box(k, 8, 17, 1, 45, 1);
  shadow_box(k, 13, 13, 1, 54, 1);
  shadow_box(k, 18, 21, 1, 38, 1);
  SCR95(k, "q");
  SCR30(k, 9, 20, "Which type of account (Bank or Cash) ? ");
  SCR30(k, 14, 16, "Which account number (1 to 5) ? ");
  SCR30(k, 19, 24, "Which page number (1 to 9999) ? ");
  for (;;) {
    const Answer type = ask_account_type(m);
    if (type == Answer::Escape || type == Answer::Found) return false;
    const Answer no = ask_account_no(m);
    if (no == Answer::Found) return false;
    if (no != Answer::Chosen) continue;
    const Answer page = ask_page(m);
    if (page == Answer::Found) return false;
    if (page != Answer::Chosen) continue;
    return true;
  }
}

// The side question; false on Escape (back to the account questions).
bool select_side(Post& m) {
  Kit& k = m.k;
  clear_body(k);
  heading(k, Text(m.unpresented ? "POST UNPRESENTED ITEMS FOR " : "POST CASH FOR ") +
                 (m.account_type == 'B' ? "BANK ACCOUNT " : "CASH ACCOUNT ") + m.account_no +
                 " : " + slot_name(m));
  shadow_box(k, 11, 21, 1, 38, 1);
  SCR95(k, "q");
  SCR30(k, 12, 24, "Post Receipts or Payments ? ");
  SCR50(k, "Type [R] to post Receipts or [P] to post Payments");
  k.scr().row = 12;
  k.scr().col = 52;
  const Text a = ask_answer(m, "~RP");
  if (a == "\x1b" || a == kKeyF5) return false;
  m.side = a[0];
  SCR95(k, "q");
  SCR30(k, 12, 52, m.side == 'R' ? "RECEIPTS" : "PAYMENTS");
  m.allowed_groups = m.side == 'R' ? "TIOIOR" : "TPOPEX";
  // After Ignore the page shown stays as it was.
  (void)read_page(k, m.s, m.current_page_rec, m.page);
  return true;
}

}  // namespace

Text trimmed(const Text& t) {
  // The length 2 is needed: without it the string would end at its zero byte and only blanks would
  // be trimmed.
  const auto b = t.find_first_not_of(std::string(" \0", 2));
  if (b == Text::npos) return "";
  const auto e = t.find_last_not_of(std::string(" \0", 2));
  return t.substr(b, e - b + 1);
}

Text account_name(const Post& m) { return slot_name(m); }

// Also true for an empty text.
bool all_zero(const Text& t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return c == '\0'; });
}

// Zero bytes inside the text turn into blanks and leading blanks stay, whereas trimmed cuts both
// ends and leaves the inside alone.
Text shown(const Text& stored) {
  Text t;
  for (char c : stored) t.push_back(c == '\0' ? ' ' : c);
  const auto e = t.find_last_not_of(' ');
  return e == Text::npos ? Text() : t.substr(0, e + 1);
}

// The -1 of an analysed line is tested before the range, which would otherwise turn it into
// blanks.
Text nominal_code(const Post& m, int n) {
  if (n == -1) return "***";
  if (n < 1 || n > kNominals) return "   ";
  Text c = m.nominals[static_cast<std::size_t>(n)].code;
  for (char& ch : c) ch = ch == '\0' ? ' ' : ch;
  return c;
}

Text vat_code_text(const Post& m, int n) {
  if (n == -1) return "***";
  if (n < 1 || n > kVatCodes) return "   ";
  Text c = m.vats[static_cast<std::size_t>(n)].code;
  for (char& ch : c) ch = ch == '\0' ? ' ' : ch;
  return c;
}

std::int16_t vat_rate_of(const Post& m, int code) {
  if (code < 1 || code > kVatCodes) return 0;
  return m.vats[static_cast<std::size_t>(code)].rate;
}

// The current rate goes along as the fallback for a date the history does not cover.
std::int16_t vat_rate_on(const Post& m, int code, std::int32_t date) {
  if (code < 1 || code > kVatCodes) return 0;
  return vat::rate_on(m.rate_history[static_cast<std::size_t>(code)], vat_rate_of(m, code), date);
}

// Returns a VAT code, not a percentage, although the field is called vat_rate. The 0 for a number
// outside the table is no valid code, and vat_rate_of gives rate 0 for it.
std::int16_t default_vat_of(const Post& m, int nominal) {
  if (nominal < 1 || nominal > kNominals) return 0;
  return m.nominals[static_cast<std::size_t>(nominal)].vat_rate;
}

void run_program(Post& m) {
  Kit& k = m.k;
  SharedState& s = m.s;
  start_company_program(k, s, kStart);
  m.unpresented = s.selector == "6";
  SCR15(k);
  SCR35(k, "POST CASH", s.company_name, s.heading1, s.heading2, s.run_date);
  open_files(m);
  offer_chain_repair(k, s);
  load_tables(m);
  m.block_display = false;
  if (s.selector == statement::kPostStatementLine) post_statement_line(m);
  if (!s.selector.empty() && s.selector[0] == kOpenFoundSelector) open_found_line(m);
  for (;;) {
    // F5 at a question leaves it with m.jump: the line's page, then the
    // questions again.
    const bool account = select_account(m);
    if (!account && !m.jump) break;
    if (account && select_side(m))
      run_grids(m);
    else if (m.jump)
      run_found(m);
    else
      continue;
    SCR35(k, "POST CASH", s.company_name, s.heading1, s.heading2, s.run_date);
  }
  return_to_menu(k, s);
}

}  // namespace post

void torvpost_program(Platform& p) {
  post::Post m(p);
  post::run_program(m);
}

}  // namespace torv
