// SPDX-License-Identifier: GPL-3.0-or-later
// The report program's reports written as CSV files for a spreadsheet: the
// file named after the report, and its rows read back with their fields.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "company/itsa_category.h"
#include "reports/reports_test_support.h"

namespace torv::reports_testing {
namespace {

using testing::parse_csv;

class ReportFiles : public ReportSuite {
 protected:
  void SetUp() override {
    ReportSuite::SetUp();
    printer_code = "S";
    for (int p = 2; p <= 10; ++p) acct(p).include = 'N';
    add_line(1, 'R', line("00001", 261201, "Bread, \x9c" "5 \"fresh\"", 1, 11500, 1500));
    add_analysed(1, 'R', line("00002", 261202, "Split", -1, 2800, 300),
                 {line("", 0, "Sales part", 1, 2300, 300), line("", 0, "Ledger part", 144, 500, 0, 10)});
    add_line(1, 'P', line("00003", 261203, "Flour", 151, 5750, 750));
  }
  // Runs the report of `selector` with `keys` before the key that ends the
  // file's message; returns the rows of the one CSV file written.
  std::vector<std::vector<std::string>> csv_of(const std::string& selector, const std::string& keys,
                                               const std::string& name) {
    // The code list ends by itself; the others go back to their selection.
    p.keys(keys);
    later(" ");
    if (selector != "N2") later("\x1b");
    EXPECT_TRUE(run(selector).handed_over) << p.dump_text();
    const std::string path = books.file(name);
    EXPECT_TRUE(std::filesystem::exists(path)) << name << "\n" << p.dump_text();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return parse_csv(s.str());
  }
};

// The row whose column `col` is `value`; empty when none.
std::vector<std::string> row_with(const std::vector<std::vector<std::string>>& rows, std::size_t col,
                                  const std::string& value) {
  for (const auto& r : rows)
    if (r.size() > col && r[col] == value) return r;
  return {};
}

TEST_F(ReportFiles, EachReportsRowsHoldTheirFieldsInColumns) {
  struct Case {
    const char* selector;
    const char* keys;
    const char* name;
    std::vector<std::string> header;
    std::size_t key_column;
    const char* key;
    std::vector<std::string> row;  // the row found by its key column
  };
  const Case cases[] = {
      {"N3", "P", "trial-balance-acme-trading-2026-12-20.csv",
       {"section", "account", "code", "description", "debit", "credit", "opening", "closing",
        "increase"},
       3, "STANDARD RATE SALES",
       {"TI", "1", "SRS", "STANDARD RATE SALES", "", "120.00", "", "", ""}},
      {"N1", "P", "nominal-summary-acme-trading-2026-12-20.csv",
       {"group", "account", "code", "description", "amount"},
       3, "VAT ON INPUTS", {"", "", "***", "VAT ON INPUTS", "7.50"}},
      {"N2", "", "code-list-acme-trading-2026-12-20.csv",
       {"account", "description", "code", "group", "vat code", "vat description", "vat rate",
        "fixed", "automatic"},
       0, "1", {"1", "STANDARD RATE SALES", "SRS", "TI", "1", "Standard 1", "15.00", "", ""}},
      {"4", "P\r", "cash-book-acme-trading-2026-12-20.csv",
       {"account", "page", "side", "transaction", "date", "details", "slot", "nominal", "code",
        "gross", "vat", "vat code", "comment", "reference", "status"},
       5, "Bread, £5 \"fresh\"",
       {"B1", "1", "R", "00001", "2026-12-01", "Bread, £5 \"fresh\"", "0", "1", "SRS", "115.00",
        "15.00", "STD", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    const auto rows = csv_of(c.selector, c.keys, c.name);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], c.header);
    for (const auto& r : rows) EXPECT_EQ(r.size(), c.header.size()) << r[0];
    EXPECT_EQ(row_with(rows, c.key_column, c.key), c.row);
  }
}

TEST_F(ReportFiles, TheCodeListGetsAnIncomeTaxColumnOnceACategoryIsSet) {
  nom(1).set_itsa_category(itsa::kTurnover);
  nom(201).set_itsa_category(itsa::expense(2, true));
  const auto rows = csv_of("N2", "", "code-list-acme-trading-2026-12-20.csv");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].back(), "income tax");
  for (const auto& r : rows) EXPECT_EQ(r.size(), 10u) << r[0];
  EXPECT_EQ(row_with(rows, 0, "1").back(), "turnover");
  EXPECT_EQ(row_with(rows, 0, "201").back(), "wagesAndStaffCosts, disallowable");
  EXPECT_EQ(row_with(rows, 0, "151").back(), "not set");
}

TEST_F(ReportFiles, AnAnalysedLineIsARowAndOneForEachPart) {
  const auto rows = csv_of("4", "P\r", "cash-book-acme-trading-2026-12-20.csv");
  std::vector<std::vector<std::string>> split;
  for (const auto& r : rows)
    if (r.size() > 3 && r[3] == "00002") split.push_back({r[5], r[6], r[7], r[9], r[10]});
  const std::vector<std::vector<std::string>> expected = {
      {"Split", "0", "", "28.00", "3.00"},
      {"Sales part", "1", "1", "23.00", "3.00"},
      {"Ledger part", "2", "144", "5.00", "0.00"},
  };
  EXPECT_EQ(split, expected);
}

// Pence of a CSV amount cell ("" is none).
std::int64_t pence_in(const std::string& cell) {
  return cell.empty() ? 0 : std::llround(std::stod(cell) * 100);
}

// The totals and balances are rows too: the trial balance's rows other than
// its totals balance on their own, with the net cash movement as a row, and
// the cash book's page totals and balances follow its lines.
TEST_F(ReportFiles, TotalsAndBalancesAreRowsAndTheTrialBalanceBalances) {
  const auto tb = csv_of("N3", "P", "trial-balance-acme-trading-2026-12-20.csv");
  std::int64_t debit = 0, credit = 0;
  for (std::size_t i = 1; i < tb.size(); ++i) {
    if (tb[i][0] == "TOTAL") continue;
    debit += pence_in(tb[i][4]);
    credit += pence_in(tb[i][5]);
  }
  EXPECT_GT(debit, 0);
  EXPECT_EQ(debit, credit);
  // Receipts 115.00 + 28.00, payments 57.50: the cash went up by 85.50.
  EXPECT_EQ(row_with(tb, 3, "NET CASH INCREASE"),
            (std::vector<std::string>{"NET CASH", "", "", "NET CASH INCREASE", "85.50", "", "", "", ""}));
  EXPECT_EQ(row_with(tb, 3, "BALANCED TOTAL")[4], row_with(tb, 3, "BALANCED TOTAL")[5]);
  EXPECT_EQ(row_with(tb, 3, "TOTAL INCREASE")[8], "85.50");

  const auto cb = csv_of("4", "P\r", "cash-book-acme-trading-2026-12-20.csv");
  EXPECT_EQ(row_with(cb, 5, "TOTAL RECEIPTS"),
            (std::vector<std::string>{"B1", "1", "R", "", "", "TOTAL RECEIPTS", "", "", "", "143.00",
                                      "18.00", "", "", "", ""}));
  EXPECT_EQ(row_with(cb, 5, "TOTAL PAYMENTS")[9], "57.50");
  const auto opening = row_with(cb, 5, "OPENING BALANCE"), closing = row_with(cb, 5, "CLOSING BALANCE");
  ASSERT_FALSE(opening.empty());
  ASSERT_FALSE(closing.empty());
  EXPECT_EQ(pence_in(closing[9]) - pence_in(opening[9]), 14300 - 5750);
}

// Text that a spreadsheet would run as a formula reaches it as text, in
// every column a line's texts go to; amounts stay plain numbers.
TEST_F(ReportFiles, TextsThatLookLikeFormulasAreNotFormulas) {
  TranRecord bad = line("00004", 261204, "=cmd|' /C calc'!A0", 1, -2300, -300);
  bad.reference = "+44123   ";
  bad.comment = "@SUM(A1:A9)";
  add_line(1, 'R', bad);
  const auto rows = csv_of("4", "P\r", "cash-book-acme-trading-2026-12-20.csv");
  const auto r = row_with(rows, 3, "00004");
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[5], "'=cmd|' /C calc'!A0");
  EXPECT_EQ(r[12], "'@SUM(A1:A9)");
  EXPECT_EQ(r[13], "'+44123");
  EXPECT_EQ(r[9], "-23.00");
  EXPECT_EQ(r[10], "-3.00");
}

}  // namespace
}  // namespace torv::reports_testing
