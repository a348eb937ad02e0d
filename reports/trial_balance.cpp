// SPDX-License-Identifier: GPL-3.0-or-later
// The nominal trial balance: each nominal code's net total in its debit or
// credit column, the VAT lines, the balancing net cash movement, then the
// opening, closing and increase of every bank and cash account.
#include <algorithm>

#include "console/screen.h"
#include "reports/report_run.h"
#include "services/report_engine.h"

namespace torv::reports {

namespace {

// Amounts are twelve characters wide, so debits fill columns 51 to 62 and credits 64 to 75. The
// rules drawn from column 51 (twelve characters, a blank, twelve characters) and the headings put
// at 58 rely on both positions and must move with them.
constexpr int kDebitColumn = 51;
constexpr int kCreditColumn = 64;

struct GroupBlock {
  const char* title;
  const char* group;
  // The side a positive total prints on; amount_line moves a negative one to the other side.
  bool credit;
};
// Table order is print order. The "OR" and "OP" entries also decide where run() places the two VAT
// lines.
constexpr GroupBlock kBlocks[] = {
    {"TRADING INCOME (TI)", "TI", true},   {"TRADING PURCHASES (TP)", "TP", false},
    {"EXPENSES (EX)", "EX", false},         {"OTHER INCOME (OI)", "OI", true},
    {"OTHER RECEIPTS (OR)", "OR", true},    {"OTHER PAYMENTS (OP)", "OP", false},
};

// Starts from a full line of blanks, so columns that no part covers stay blank.
Text line_with(std::initializer_list<std::pair<int, Text>> parts) {
  Text line(kLineWidth, ' ');
  for (const auto& [col, text] : parts) put(line, col, text);
  return line;
}

class TrialBalancePrint {
 public:
  explicit TrialBalancePrint(ReportRun& r) : r_(r), e_(PRN05(r.k)) {}

  void run() {
    Kit& k = r_.k;
    SCR50(k, "Printing Report - Please Wait");
    open_output(r_, "Trial Balance");
    StartPrintRun(k);
    // Must come before the headings are built, because heading 4 shows the page range found here.
    accumulate(r_, t_);
    e_.heading_count = 6;
    e_.heading[1] = "~C~" + upper(company_heading(r_));
    e_.heading[2] = r_.s.run_date + Text(72, ' ');
    e_.heading[3] = "~C~NOMINAL TRIAL BALANCE";
    e_.heading[4] = "~C~PAGES" + with_blank(t_.first_page) + " TO" + with_blank(t_.last_page);
    e_.heading[5] = Text(kLineWidth, '-');
    e_.heading[6] = "";

    // Nine columns serve both halves of the report: nominal rows leave the last three empty,
    // account rows leave debit and credit empty.
    CsvRow(k, {"section", "account", "code", "description", "debit", "credit", "opening",
               "closing", "increase"});
    print(r_, line_with({{58, "DEBIT       CREDIT"}}));
    print(r_, line_with({{58, "-----       ------"}}));
    print(r_, "");
    bool first = true;
    for (const GroupBlock& b : kBlocks) {
      if (stopped()) break;
      if (!first) print(r_, "");
      first = false;
      print(r_, b.title);
      print(r_, Text(Text(b.title).size(), '-'));
      listing(b);
      // Wrapped in Text so that the characters are compared, not the pointers. The VAT line
      // follows the group's own codes and, unlike them, prints even when zero.
      if (Text(b.group) == "OR")
        amount_line(b.group, "***", "***", "VAT ON OUTPUTS", t_.vat_outputs, true);
      if (Text(b.group) == "OP")
        amount_line(b.group, "***", "***", "VAT ON INPUTS", t_.vat_inputs, false);
    }
    if (!stopped()) totals();
    if (!stopped()) balances();
    // Also reached after a cancel, which only skips the remaining sections.
    EndPrintRun(k);
  }

 private:
  ReportRun& r_;
  ReportEngine& e_;
  NominalTotals t_;
  std::int64_t debit_ = 0, credit_ = 0;

  bool stopped() const { return e_.cancelled; }

  // One amount on its side; a negative one as its absolute value opposite.
  void amount_line(const Text& section, const Text& number, const Text& code, const Text& label,
                   std::int64_t amount, bool credit) {
    // For example, -2500 in a credit group is printed and added as 2500 on the debit side, so both
    // running sums only ever grow by positive amounts.
    if (amount < 0) {
      amount = -amount;
      credit = !credit;
    }
    (credit ? credit_ : debit_) += amount;
    CsvRow(r_.k, {section, number, code, label, credit ? "" : csv_amount(amount),
                  credit ? csv_amount(amount) : "", "", "", ""});
    print(r_, line_with({{1, number}, {6, label},
                         {credit ? kCreditColumn : kDebitColumn, money(amount, 12)}}));
  }

  void listing(const GroupBlock& b) {
    // Entries count from 1, and the same n indexes both the nominal table and its net totals.
    // Codes with a zero net get no line.
    for (int n = 1; n <= kNominalCount && !stopped(); ++n) {
      const NominalRecord& a = r_.nominal[static_cast<std::size_t>(n)];
      const std::int64_t amount = t_.net[static_cast<std::size_t>(n)];
      if (a.group != b.group || amount == 0) continue;
      amount_line(b.group, right(std::to_string(n), 3), printable(a.code),
                  printable(a.description), amount, b.credit);
    }
  }

  void totals() {
    const Text rule = line_with({{kDebitColumn, "------------ ------------"}});
    print(r_, rule);
    print(r_, line_with({{kDebitColumn, money(debit_, 12)}, {kCreditColumn, money(credit_, 12)}}));
    CsvRow(r_.k, {"TOTAL", "", "", "TOTAL", csv_amount(debit_), csv_amount(credit_), "", "", ""});
    // The balancing line is a row of its own: the rows other than the
    // totals add up to the same on both sides.
    if (credit_ > debit_) {
      print(r_, line_with({{1, "NET CASH INCREASE"}, {kDebitColumn, money(credit_ - debit_, 12)}}));
      CsvRow(r_.k, {"NET CASH", "", "", "NET CASH INCREASE", csv_amount(credit_ - debit_), "", "", "", ""});
    } else {
      print(r_, line_with({{1, "NET CASH DECREASE"}, {kCreditColumn, money(debit_ - credit_, 12)}}));
      CsvRow(r_.k, {"NET CASH", "", "", "NET CASH DECREASE", "", csv_amount(debit_ - credit_), "", "", ""});
    }
    print(r_, rule);
    const std::int64_t larger = std::max(debit_, credit_);
    CsvRow(r_.k, {"TOTAL", "", "", "BALANCED TOTAL", csv_amount(larger), csv_amount(larger), "", "", ""});
    print(r_, line_with({{kDebitColumn, money(larger, 12)}, {kCreditColumn, money(larger, 12)}}));
    print(r_, line_with({{kDebitColumn, "============ ============"}}));
  }

  // The accounts of one group (positions from..from+4); adds to the totals.
  void account_group(int from, std::int64_t& opening, std::int64_t& closing) {
    for (int position = from; position < from + kBankAccounts; ++position) {
      const std::int64_t o = t_.opening[static_cast<std::size_t>(position)];
      const std::int64_t c = t_.closing[static_cast<std::size_t>(position)];
      Text name = printable(slot(r_, position).name);
      name.resize(20, ' ');
      print(r_, line_with({{1, std::to_string(position - from + 1) + "."}, {4, name},
                           {38, money(o, 12)}, {51, money(c, 12)}, {64, money(c - o, 12)}}));
      CsvRow(r_.k, {from == 1 ? "BANK" : "CASH", (from == 1 ? "B" : "C") + std::to_string(position - from + 1),
                    "", name, "", "", csv_amount(o), csv_amount(c), csv_amount(c - o)});
      opening += o;
      closing += c;
    }
    const Text rule = line_with({{38, "------------ ------------ ------------"}});
    print(r_, rule);
    print(r_, line_with({{38, money(opening, 12)}, {51, money(closing, 12)},
                         {64, money(closing - opening, 12)}}));
    CsvRow(r_.k, {"TOTAL", "", "", from == 1 ? "TOTAL BANK ACCOUNTS" : "TOTAL CASH ACCOUNTS", "", "",
                  csv_amount(opening), csv_amount(closing), csv_amount(closing - opening)});
    print(r_, rule);
  }

  void balances() {
    // A page of its own, numbered from 1 again.
    RestartPages(r_.k);
    e_.heading[3] = "~C~BANK & CASH BALANCES";
    print(r_, "");
    print(r_, line_with({{43, "OPENING      CLOSING     INCREASE"}}));
    print(r_, line_with({{43, "-------      -------     --------"}}));
    print(r_, "BANK ACCOUNTS");
    print(r_, "-------------");
    std::int64_t bank_open = 0, bank_close = 0, cash_open = 0, cash_close = 0;
    account_group(1, bank_open, bank_close);
    print(r_, "");
    print(r_, "CASH ACCOUNTS");
    print(r_, "-------------");
    account_group(6, cash_open, cash_close);
    print(r_, line_with({{1, "TOTAL INCREASE"},
                         {64, money(bank_close - bank_open - cash_open + cash_close, 12)}}));
    CsvRow(r_.k, {"TOTAL", "", "", "TOTAL INCREASE", "", "", "", "",
                  csv_amount(bank_close - bank_open - cash_open + cash_close)});
    print(r_, line_with({{64, "============"}}));
  }
};

}  // namespace

void print_trial_balance(ReportRun& r) { TrialBalancePrint(r).run(); }

}  // namespace torv::reports
