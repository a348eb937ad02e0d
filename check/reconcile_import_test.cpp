// SPDX-License-Identifier: GPL-3.0-or-later
// The statement import across layouts and formats, through torvchck's
// screens on a company created through the main menu: the same statement
// as CSV and then as OFX, a CSV whose heading is not the one the columns
// were chosen for, and the statement file made only by its first record.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>

#include "check/check.h"
#include "company/pages.h"
#include "company/posted_lines.h"
#include "menu/menu_test_support.h"
#include "statement/rules.h"
#include "statement/statement.h"

namespace torv {
namespace {

using testing::read_bytes;
using testing::write_bytes;

constexpr int kDown = 80;
constexpr int kUp = 72;

class ImportSuite : public menu_testing::MenuSuite {
 protected:
  std::vector<std::uint8_t> block;  // the hand-over to the reconciliation

  void SetUp() override {
    MenuSuite::SetUp();
    p.installed_programs.push_back("torvchck");
    create_books();
    p.keys("x\r").keys("8\r4\r");  // disclaimer, run date, utility menu, data check
    const RunOutcome o = suite();
    ASSERT_TRUE(o.handed_over) << picture();
    SharedState s;
    ASSERT_TRUE(unpack_shared_state(o.block, s));
    s.selector = "7";
    block = pack_shared_state(s);
  }

  struct BookLine {
    char side;
    const char* details;
    std::int32_t total;
    std::int32_t date;
    const char* ref;
    int tran = 0;  // its TRAN record
  };

  // Saves the lines on bank 1's page 1 as posting saves them.
  void post(std::vector<BookLine>& lines) {
    SharedState s;
    ASSERT_TRUE(unpack_shared_state(block, s));
    testing::run_on_books(p, s, [&](Kit& k, SharedState& st) {
      for (BookLine& b : lines) {
        PageSide ps;
        load_side(k, st, 1, b.side, ps);
        TranRecord line;
        line.details = b.details;
        line.date = b.date;
        line.tran_no = "00001";
        line.total = b.total;
        line.reference = b.ref;
        line.nominal = static_cast<std::int16_t>(b.side == 'R' ? 1 : 205);
        line.vat_code = 1;
        save_line(k, st, ps, ps.count + 1, false, TranRecord{}, line, nullptr,
                  [&] { testing::post_to_nominal(k, st, line.nominal, line); });
        PageSide after;
        load_side(k, st, 1, b.side, after);
        b.tran = after.last;
      }
    });
  }

  RunOutcome torvchck() {
    p.incoming_block = block;
    return p.run([&] { torvchck_program(p); });
  }
  void put(const char* name, const std::string& text) {
    write_bytes(books.file(name), std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  TranRecord tran(int rec) const {
    auto b = testing::record(read_bytes(books.file("TRAN.001")), TranRecord::kSize,
                             static_cast<std::size_t>(rec));
    b.resize(TranRecord::kSize, 0);
    return TranRecord::unpack(b.data());
  }
  statement::AccountStatement stored(int account) const {
    auto b = testing::record(read_bytes(books.file("STMT.001")), 128, static_cast<std::size_t>(account));
    b.resize(128, 0);
    return statement::AccountStatement::unpack(b.data());
  }
  std::string statuses(const std::vector<BookLine>& lines) const {
    std::string out;
    for (const BookLine& b : lines) out += tran(b.tran).status == 'Y' ? 'Y' : '.';
    return out;
  }
  // Bank 1, the open lines, I and the file.
  void import(const std::string& file) { p.keys("1").keys("\r").keys("I").keys(file + "\r"); }
};

// ---- the same statement as CSV, then as OFX ----

// Three cheques, two receipts and a rent the bank took by direct debit:
// the CSV's reference column holds the bank's own transaction codes, the
// OFX's CHECKNUM its serial numbers and NAME other words than the CSV.
const char* kCsv =
    "Date,Description,Reference,Amount,Balance\r\n"
    "03/12/2026,CHEQUE,TC1,-100.00,900.00\r\n"
    "04/12/2026,CHEQUE,TC2,-45.10,854.90\r\n"
    "05/12/2026,PAYING IN,TC3,250.00,1104.90\r\n"
    "08/12/2026,CHEQUE,TC4,-19.99,1084.91\r\n"
    "09/12/2026,PAYING IN,TC5,80.00,1164.91\r\n"
    "10/12/2026,RENT DD,TC6,-400.00,764.91\r\n"
    "11/12/2026,CHARGES,TC7,-2.50,762.41\r\n";

std::string ofx_of(const std::vector<std::string>& transactions) {
  std::string out =
      "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
      "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n"
      "<OFX><BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS>"
      "<STMTRS><CURDEF>GBP<BANKACCTFROM><BANKID>1<ACCTID>2<ACCTTYPE>CHECKING</BANKACCTFROM>"
      "<BANKTRANLIST><DTSTART>20261201<DTEND>20261231";
  for (const std::string& t : transactions) out += "<STMTTRN>" + t + "</STMTTRN>";
  return out +
         "</BANKTRANLIST><LEDGERBAL><BALAMT>762.41<DTASOF>20261211120000</LEDGERBAL>"
         "</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
}

TEST_F(ImportSuite, TheSameStatementAsOfxAfterCsvTicksNothingTwice) {
  std::vector<BookLine> lines = {
      {'P', "Stationer", 10000, 261201, "100101"}, {'P', "Printer ink", 4510, 261202, "100102"},
      {'R', "Takings", 25000, 261205, ""},         {'P', "Window cleaner", 1999, 261206, "100103"},
      {'R', "Takings", 8000, 261209, ""},          {'P', "Rent", 40000, 261210, ""},
  };
  post(lines);
  put("DEC.CSV", kCsv);
  // The rent was ticked by hand before any import: the CSV shows it done.
  p.keys("1").keys("\r");
  for (int i = 0; i < 5; ++i) p.ext(kDown);
  p.keys(" ").keys("\x1b").keys(" ");
  torvchck();
  ASSERT_EQ(statuses(lines), ".....Y") << picture();

  // The CSV, its proposed columns taken: five matches, the rent done, the
  // charge not in the cash book.
  import("DEC.CSV");
  p.keys("\r\r\r\r\r\r\r\r\r").advance(0.01);
  RunOutcome o = torvchck();
  ASSERT_TRUE(o.script_exhausted) << picture();
  EXPECT_TRUE(row_has(20, "5 to tick, 0 to choose, 1 not in the cash book, 1 done")) << picture();
  EXPECT_TRUE(row_has(12, "-400.00 RENT DD            DONE   1 10.12.26 Rent")) << picture();
  import("DEC.CSV");
  p.keys("\r\r\r\r\r\r\r\r\r").keys("T").keys("\x1b").keys(" ");
  o = torvchck();
  ASSERT_EQ(statuses(lines), "YYYYYY") << picture();

  if (!statement::ofx_available()) GTEST_SKIP() << "built without OFX";
  // The same statement as OFX: every line the cash book has ticked is done,
  // whatever its reference (one of them a day off, as a posting date may
  // be); only the charge is still to be posted.
  const auto trn = [](const char* type, const char* date, const char* amount, const char* id,
                      const char* extra) {
    return std::string("<TRNTYPE>") + type + "<DTPOSTED>" + date + "120000<TRNAMT>" + amount +
           "<FITID>" + id + extra;
  };
  put("DEC.OFX", ofx_of({trn("CHECK", "20261203", "-100.00", "F1", "<CHECKNUM>5001<NAME>CHQ 5001"),
                         trn("CHECK", "20261205", "-45.10", "F2", "<CHECKNUM>5002<NAME>CHQ 5002"),
                         trn("CREDIT", "20261205", "250.00", "F3", "<NAME>COUNTER CREDIT"),
                         trn("CHECK", "20261208", "-19.99", "F4", "<CHECKNUM>5003<NAME>CHQ 5003"),
                         trn("CREDIT", "20261209", "80.00", "F5", "<NAME>COUNTER CREDIT"),
                         trn("DEBIT", "20261210", "-400.00", "F6", "<NAME>LANDLORD LTD"),
                         trn("DEBIT", "20261211", "-2.50", "F7", "<NAME>SERVICE CHARGE")}));
  const auto before = read_bytes(books.file("TRAN.001"));
  import("DEC.OFX");
  p.advance(0.01);
  o = torvchck();
  ASSERT_TRUE(o.script_exhausted) << picture();
  EXPECT_TRUE(row_has(20, "0 to tick, 0 to choose, 1 not in the cash book, 6 done")) << picture();
  EXPECT_TRUE(row_has(7, "-100.00 CHQ 5001           DONE   1 01.12.26 Stationer    100101"))
      << picture();
  EXPECT_TRUE(row_has(13, "-2.50 SERVICE CHARGE     BANK   not in the cash book")) << picture();
  // T takes the closing balance and ticks nothing.
  import("DEC.OFX");
  p.keys("T").keys("\x1b").keys(" ");
  o = torvchck();
  EXPECT_EQ(read_bytes(books.file("TRAN.001")), before);
  EXPECT_EQ(stored(1).balance, 76241);
  EXPECT_EQ(stored(1).date, 261211);
}

// ---- a CSV in another layout ----

TEST_F(ImportSuite, AnotherHeadingProposesItsOwnColumnsBeforeAnythingIsRead) {
  std::vector<BookLine> lines = {{'R', "Takings", 11500, 261203, ""},
                                 {'P', "Stationer", 4510, 261204, "100101"}};
  post(lines);
  // The first channel: its columns chosen as proposed.
  put("ONE.CSV",
      "Date,Description,Amount,Balance\r\n03/12/2026,TAKINGS,115.00,115.00\r\n");
  import("ONE.CSV");
  p.keys("\r\r\r\r\r\r\r\r\r").keys("T").keys("\x1b").keys(" ");
  torvchck();
  const statement::CsvMapping first = stored(1).mapping;
  ASSERT_EQ(first.amount, 3) << picture();
  ASSERT_NE(first.layout, 0u);

  // The second channel writes the account number where the first wrote
  // the amount, a value date and pound signs (UTF-8): its own heading
  // proposes the columns, shown before anything is read.
  const std::string two =
      "Date,Value Date,Account Number,Sort Code,Details,Amount\r\n"
      "04/12/2026,05/12/2026,99999999,12-34-56,CHQ 100101,-\xC2\xA3" "45.10\r\n"
      "05/12/2026,05/12/2026,99999999,12-34-56,FEE,\xC2\xA3" "-2.50\r\n";
  put("TWO.CSV", two);
  import("TWO.CSV");
  p.advance(0.01);
  RunOutcome o = torvchck();
  ASSERT_TRUE(o.script_exhausted) << picture();
  EXPECT_TRUE(row_has(4, "STATEMENT COLUMNS")) << picture();
  EXPECT_TRUE(row_has(23, "This file's heading differs from the one the columns were chosen for"))
      << picture();
  EXPECT_TRUE(row_has(11, " 6   Amount          -\x9C" "45.10         \x9C-2.50")) << picture();
  const auto field = [&](int row) { return p.row_text(row).substr(76, 3); };
  EXPECT_EQ(field(6), "  1") << picture();   // date: not the value date
  EXPECT_EQ(field(7), "  6") << picture();   // amount: not the value date either
  EXPECT_EQ(field(10), "  5") << picture();  // description
  // Confirmed as proposed: the amounts, not the account number.
  import("TWO.CSV");
  p.keys("\r\r\r\r\r\r\r\r\r").advance(0.01);
  o = torvchck();
  EXPECT_TRUE(row_has(7, "04.12.26      -45.10 CHQ 100101         MATCH")) << picture();
  EXPECT_TRUE(row_has(8, "05.12.26       -2.50 FEE                BANK")) << picture();
  EXPECT_FALSE(screen_has("9999999")) << picture();
  import("TWO.CSV");
  p.keys("\r\r\r\r\r\r\r\r\r").keys("T").keys("\x1b").keys(" ");
  o = torvchck();
  EXPECT_EQ(tran(lines[1].tran).status, 'Y');
  const statement::CsvMapping second = stored(1).mapping;
  EXPECT_EQ(second.amount, 6);
  EXPECT_NE(second.layout, first.layout);

  // The same layout again (other lines) goes straight to the preview; the
  // first layout asks once more.
  put("THREE.CSV", "Date,Value Date,Account Number,Sort Code,Details,Amount\r\n"
                   "06/12/2026,06/12/2026,99999999,12-34-56,INTEREST,0.37\r\n");
  import("THREE.CSV");
  p.advance(0.01);
  o = torvchck();
  EXPECT_TRUE(row_has(4, "IMPORT BANK STATEMENT")) << picture();
  EXPECT_TRUE(row_has(7, "0.37 INTEREST")) << picture();
  import("ONE.CSV");
  p.advance(0.01);
  o = torvchck();
  EXPECT_TRUE(row_has(4, "STATEMENT COLUMNS")) << picture();
  EXPECT_EQ(field(7), "  3") << picture();
}

TEST_F(ImportSuite, AMappingKeptWithoutItsHeadingAsksOnlyWhenTheHeadingDisagrees) {
  std::vector<BookLine> lines = {{'R', "Takings", 11500, 261203, ""}};
  post(lines);
  // A statement file written before the layout was kept: the columns of
  // "Date,Description,Amount,Balance", bytes 28..31 zero.
  statement::AccountStatement a;
  a.mapping = {1, 3, 0, 0, 2, 0, 4, 'D', ',', 1};
  std::vector<std::uint8_t> file(5 * 128, 0);
  const auto rec = a.pack();
  std::copy(rec.begin(), rec.end(), file.begin());
  write_bytes(books.file("STMT.001"), file);

  put("SAME.CSV", "Date,Description,Amount,Balance\r\n03/12/2026,TAKINGS,115.00,115.00\r\n");
  import("SAME.CSV");
  p.advance(0.01);
  torvchck();
  EXPECT_TRUE(row_has(7, "115.00 TAKINGS            MATCH")) << picture();
  put("OTHER.CSV", "Date,Account Number,Description,Amount\r\n03/12/2026,99999999,TAKINGS,115.00\r\n");
  import("OTHER.CSV");
  p.advance(0.01);
  torvchck();
  EXPECT_TRUE(row_has(4, "STATEMENT COLUMNS")) << picture();
  EXPECT_EQ(p.row_text(7).substr(76, 3), "  4") << picture();
}

TEST_F(ImportSuite, ALineHandedToPostingComesInThePcsCharacters) {
  p.installed_programs.push_back("torvpost");
  std::vector<BookLine> lines = {{'R', "Takings", 11500, 261203, ""}};
  post(lines);
  put("CAFE.CSV", "Date,Description,Amount\r\n04/12/2026,CAF\xC3\x89 \xC2\xA3 FEE,-2.50\r\n");
  import("CAFE.CSV");
  p.keys("\r\r\r\r\r\r\r\r\r").keys("P");
  const RunOutcome o = torvchck();
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_EQ(o.program, "torvpost");
  EXPECT_EQ(stored(1).pending_details, "CAF\x90 \x9C FEE");
  EXPECT_EQ(stored(1).pending_amount, -250);
}

// ---- the statement file ----

TEST_F(ImportSuite, TheStatementFileComesWithItsFirstRecordAndTheBoxShowsTheWholeName) {
  std::vector<BookLine> lines = {{'R', "Takings", 11500, 261203, ""}};
  post(lines);
  // Choosing an account and leaving it writes nothing.
  p.keys("1").advance(0.01);
  torvchck();
  EXPECT_TRUE(row_has(10, "Which bank account (1 to 5) ? 1  Bank Account 1.")) << picture();
  EXPECT_EQ(p.screen().ch(10, 65), 179) << picture();  // │ the box's border
  p.keys("1").keys("\r").keys("\x1b");
  torvchck();
  EXPECT_FALSE(books.has("STMT.001"));

  // The first record written makes it, with all five account records.
  p.keys("3").keys("\r").keys("S").keys("12.34\r").keys("\x1b").keys(" ");
  torvchck();
  ASSERT_TRUE(books.has("STMT.001"));
  EXPECT_EQ(read_bytes(books.file("STMT.001")).size(), 5u * 128);
  EXPECT_EQ(stored(3).balance, 1234);
  EXPECT_EQ(stored(1), statement::AccountStatement{});

  // An empty file (left by an update cut short) is made whole the same way,
  // the fingerprints after the five account records.
  write_bytes(books.file("STMT.001"), {});
  put("ONE.CSV", "Date,Description,Amount\r\n03/12/2026,TAKINGS,115.00\r\n");
  import("ONE.CSV");
  p.keys("\r\r\r\r\r\r\r\r\r").keys("T").keys("\x1b").keys(" ");
  torvchck();
  const auto bytes = read_bytes(books.file("STMT.001"));
  ASSERT_EQ(bytes.size(), 6u * 128) << picture();
  EXPECT_EQ(bytes[5 * 128], 1);  // record 6: bank account 1's fingerprints
  EXPECT_EQ(bytes[5 * 128 + 1], 1);
  EXPECT_EQ(tran(lines[0].tran).status, 'Y');
}

// ---- suggestions and the batch ----

// Two takings in the books (nominal 1, VAT code 1) and a rule for the
// phone bill; the statement has them, new takings and the phone bill (the
// cash book lacks both) and a charge nothing knows.
class SuggestSuite : public ImportSuite {
 protected:
  std::vector<BookLine> lines = {{'R', "BREAD SALES", 11500, 261203, ""},
                                 {'R', "BREAD SALES", 8000, 261204, ""}};
  const char* csv =
      "Date,Description,Reference,Amount,Balance\r\n"
      "03/12/2026,BREAD SALES,,115.00,115.00\r\n"
      "04/12/2026,BREAD SALES,,80.00,195.00\r\n"
      "05/12/2026,BREAD SALES 0412,,57.50,252.50\r\n"
      "06/12/2026,BT GROUP PLC DD 123456,,-34.50,218.00\r\n"
      "07/12/2026,CHARGES,,-2.50,215.50\r\n";

  void SetUp() override {
    ImportSuite::SetUp();
    post(lines);
    statement::Rule phone;
    phone.contains = "bt group";
    phone.nominal = 209;
    phone.vat_code = 5;
    const auto b = phone.pack();
    write_bytes(books.file("BANKRULE.001"), std::vector<std::uint8_t>(b.begin(), b.end()));
    put("DEC.CSV", csv);
  }
  template <typename R>
  R disk(const char* name, int rec) const {
    auto b = testing::record(read_bytes(books.file(name)), R::kSize, static_cast<std::size_t>(rec));
    b.resize(R::kSize, 0);
    return R::unpack(b.data());
  }
  std::map<std::string, std::vector<std::uint8_t>> book_files() const {
    std::map<std::string, std::vector<std::uint8_t>> out;
    for (const char* n : {"CONTROL.001", "PAGE.001", "TRAN.001", "NOMINAL.001", "STMT.001",
                          "BANKRULE.001", "VATADJ.001"})
      out[n] = read_bytes(books.file(n));
    return out;
  }
};

// The preview says where each BANK line's account comes from; A posts the
// two suggested lines and ticks them with the matches, and the books hold
// what a hand calculation gives. The same file again finds everything done
// and writes nothing.
TEST_F(SuggestSuite, ABatchPostsTheSuggestedLinesAndASecondImportChangesNothing) {
  import("DEC.CSV");
  p.keys("\r\r\r\r\r\r\r\r\r").advance(0.01);
  RunOutcome o = torvchck();
  ASSERT_TRUE(o.script_exhausted) << picture();
  EXPECT_TRUE(row_has(9, "05.12.26       57.50 BREAD SALES 0412   BANK   SRS STD history 2/2")) << picture();
  EXPECT_TRUE(row_has(10, "-34.50 BT GROUP PLC DD 12 BANK   TEL STD rule 1")) << picture();
  EXPECT_TRUE(row_has(11, "-2.50 CHARGES            BANK   not in the cash book")) << picture();
  EXPECT_TRUE(row_has(20, "2 to tick, 0 to choose, 3 not in the cash book, 0 done, 2 suggested"))
      << picture();

  import("DEC.CSV");
  p.keys("\r\r\r\r\r\r\r\r\r").keys("A").keys(" ").advance(0.01);
  o = torvchck();
  ASSERT_TRUE(o.script_exhausted) << picture();
  EXPECT_TRUE(row_has(4, "RECONCILE BANK ENTRIES")) << picture();
  // Statement 215.50 against 115.00 + 80.00 + 57.50 - 34.50 ticked.
  EXPECT_TRUE(row_has(21, "Statement 07.12.26      215.50  Reconciled      218.00  Difference       -2.50"))
      << picture();

  const PageRecord page = disk<PageRecord>("PAGE.001", 1);
  EXPECT_EQ(page.receipts_count, 3);
  EXPECT_EQ(page.payments_count, 1);
  EXPECT_EQ(page.receipts_total, 11500 + 8000 + 5750);
  EXPECT_EQ(page.receipts_vat, 750);  // 57.50 * 15 / 115
  EXPECT_EQ(page.payments_total, 3450);
  EXPECT_EQ(page.payments_vat, 450);  // 34.50 * 15 / 115
  EXPECT_EQ(page.closing_balance, page.opening_balance + 11500 + 8000 + 5750 - 3450);
  EXPECT_EQ(disk<NominalRecord>("NOMINAL.001", 1).total, 11500 + 8000 + 5750);
  EXPECT_EQ(disk<NominalRecord>("NOMINAL.001", 1).vat, 750);
  EXPECT_EQ(disk<NominalRecord>("NOMINAL.001", 209).total, 3450);
  EXPECT_EQ(disk<NominalRecord>("NOMINAL.001", 209).vat, 450);
  const TranRecord takings = tran(page.receipts_last), phone = tran(page.payments_last);
  EXPECT_EQ(trim_right(takings.details), "BREAD SALES 0412");
  EXPECT_EQ(takings.date, 261205);
  EXPECT_EQ(takings.vat_code, 1);
  EXPECT_EQ(takings.status, 'Y');
  EXPECT_EQ(takings.tran_no, "00002");  // after the line above's 00001
  EXPECT_EQ(trim_right(phone.details), "BT GROUP PLC DD 1234");
  EXPECT_EQ(phone.vat_code, 5);
  EXPECT_EQ(phone.status, 'Y');
  EXPECT_EQ(statuses(lines), "YY");
  EXPECT_EQ(stored(1).balance, 21550);

  const auto before = book_files();
  import("DEC.CSV");
  p.advance(0.01);
  o = torvchck();
  EXPECT_TRUE(row_has(20, "0 to tick, 0 to choose, 1 not in the cash book, 4 done, 0 suggested"))
      << picture();
  import("DEC.CSV");
  p.keys("A").keys(" ").keys("\x1b").keys("\x1b").keys(" ").advance(0.01);
  o = torvchck();
  EXPECT_TRUE(o.script_exhausted) << picture();
  EXPECT_EQ(book_files(), before);
}

// A balance that does not follow from the one before (a line missing from
// the export) is shown with the preview, and A posts nothing.
TEST_F(SuggestSuite, ABreakInTheBalanceColumnPostsNothing) {
  put("GAP.CSV",
      "Date,Description,Reference,Amount,Balance\r\n"
      "03/12/2026,BREAD SALES,,115.00,115.00\r\n"
      "05/12/2026,BREAD SALES 0412,,57.50,272.50\r\n"
      "06/12/2026,BT GROUP PLC DD 123456,,-34.50,238.00\r\n");
  const auto before = book_files();
  import("GAP.CSV");
  p.keys("\r\r\r\r\r\r\r\r\r").keys("A").advance(0.01);
  RunOutcome o = torvchck();
  EXPECT_TRUE(row_has(19, "Balance column breaks at row 3: lines missing or out of order")) << picture();
  EXPECT_TRUE(row_has(25, "The balance column breaks at row 3")) << picture();
  p.keys(" ").keys("\x1b").keys("\x1b").advance(0.01);
  o = torvchck();
  EXPECT_EQ(book_files(), before);
}

// R makes a rule from the line under the cursor, prefilled from it; the
// line takes the rule at once. E changes a suggestion by hand, and the
// batch posts what was typed.
TEST_F(SuggestSuite, ARuleFromALineAndASuggestionChangedByHand) {
  // Down to the charge; R; the text, side and account as offered.
  const auto to_the_charge = [&] {
    import("DEC.CSV");
    p.keys("\r\r\r\r\r\r\r\r\r");
    for (int i = 0; i < 4; ++i) p.ext(kDown);
    p.keys("R");
  };
  to_the_charge();
  p.advance(0.01);
  RunOutcome o = torvchck();
  ASSERT_TRUE(screen_has("RULE FROM THE LINE")) << picture();
  EXPECT_TRUE(row_has(8, "Description contains                CHARGES")) << picture();
  EXPECT_TRUE(row_has(9, "Receipts or payments (R, P, blank)  P")) << picture();
  EXPECT_TRUE(row_has(10, "Bank account (0 every one)          1")) << picture();
  // The bank's commission account and the exempt code.
  to_the_charge();
  p.keys("\r\r\r\r\r").keys("BC\r").keys("9\r").keys("\r\r").advance(0.01);
  o = torvchck();
  EXPECT_TRUE(row_has(11, "-2.50 CHARGES            BANK   BC  EXM rule 2")) << picture();
  int dropped = 0;
  const auto rules = statement::parse_rules(read_bytes(books.file("BANKRULE.001")), dropped);
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[1].contains, "CHARGES");
  EXPECT_EQ(rules[1].direction, 'P');
  EXPECT_EQ(rules[1].account, 1);
  EXPECT_EQ(rules[1].nominal, 446);
  EXPECT_EQ(rules[1].vat_code, 9);

  // The rule is kept: the next import suggests it. The takings: E, the
  // account kept, zero-rated, the details kept; A posts what was typed.
  import("DEC.CSV");
  p.keys("\r\r\r\r\r\r\r\r\r").ext(kDown).ext(kDown).keys("E").keys("\r").keys("2\r").keys("\r");
  p.advance(0.01);
  o = torvchck();
  EXPECT_TRUE(row_has(9, "57.50 BREAD SALES 0412   BANK   SRS ZER typed")) << picture();
  EXPECT_TRUE(row_has(11, "-2.50 CHARGES            BANK   BC  EXM rule 2")) << picture();
  EXPECT_TRUE(row_has(20, "3 not in the cash book, 0 done, 3 suggested")) << picture();
  import("DEC.CSV");
  p.keys("\r\r\r\r\r\r\r\r\r").ext(kDown).ext(kDown).keys("E").keys("\r").keys("2\r").keys("\r");
  p.keys("A").keys(" ").advance(0.01);
  o = torvchck();
  EXPECT_TRUE(row_has(21, "Difference        0.00")) << picture();
  const PageRecord page = disk<PageRecord>("PAGE.001", 1);
  EXPECT_EQ(page.receipts_vat, 0);
  EXPECT_EQ(tran(page.receipts_last).vat_code, 2);
  EXPECT_EQ(page.payments_count, 2);
  EXPECT_EQ(disk<NominalRecord>("NOMINAL.001", 446).total, 250);
}

// ---- the rules screen ----

TEST_F(ImportSuite, TheRulesScreenMakesOrdersAndDeletesRules) {
  SharedState s;
  ASSERT_TRUE(unpack_shared_state(block, s));
  s.selector = "9";
  block = pack_shared_state(s);
  p.keys("N").keys("BT GROUP\r\r\r\r\rTEL\r5\r\r\r");
  p.keys("N").keys("RENT\rP\r1\r\r400\rREN\r9\rRENT DD\r\r");
  p.keys("-").advance(0.01);
  RunOutcome o = torvchck();
  ASSERT_TRUE(o.script_exhausted) << picture();
  EXPECT_TRUE(row_has(7, "  1 RENT                     P   1   -400.00           REN EXM RENT DD")) << picture();
  EXPECT_TRUE(row_has(8, "  2 BT GROUP                 R+P all any               TEL STD (statement's)"))
      << picture();
  int dropped = 0;
  auto rules = statement::parse_rules(read_bytes(books.file("BANKRULE.001")), dropped);
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].contains, "RENT");
  EXPECT_EQ(rules[0].most, 40000);
  EXPECT_EQ(rules[0].details, "RENT DD");
  EXPECT_EQ(rules[1].contains, "BT GROUP");
  p.keys("D").keys("Y").advance(0.01);
  o = torvchck();
  const auto bytes = read_bytes(books.file("BANKRULE.001"));
  rules = statement::parse_rules(bytes, dropped);
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].contains, "BT GROUP");
  ASSERT_EQ(bytes.size(), 2u * statement::kRuleLength);
  EXPECT_TRUE(std::all_of(bytes.begin() + statement::kRuleLength, bytes.end(), [](auto b) { return b == 0; }));
}

// A damaged record (a rule whose nominal account is out of range) is
// passed over, said on the message line, and written back as it was when
// the rules are saved, after the sound ones.
TEST_F(ImportSuite, TheRulesScreenSaysOfADamagedRuleAndASaveKeepsItsBytes) {
  SharedState s;
  ASSERT_TRUE(unpack_shared_state(block, s));
  s.selector = "9";
  block = pack_shared_state(s);
  const auto rule_bytes = [](const char* text, std::int16_t nominal) {
    statement::Rule r;
    r.contains = text;
    r.nominal = nominal;
    r.vat_code = 5;
    return r.pack();
  };
  const statement::RuleBytes damaged = rule_bytes("DAMAGED", 0);
  std::vector<std::uint8_t> file;
  for (const statement::RuleBytes& b : {rule_bytes("RENT", 205), damaged, rule_bytes("BT GROUP", 209)})
    file.insert(file.end(), b.begin(), b.end());
  write_bytes(books.file("BANKRULE.001"), file);

  RunOutcome o = torvchck();
  ASSERT_TRUE(o.script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "1 damaged rule record is passed over (kept in the file)")) << picture();
  EXPECT_TRUE(row_has(8, "  2 BT GROUP")) << picture();

  // Deleting rule 1 saves the rules: the damaged record follows the one left.
  p.keys("D").keys("Y").advance(0.01);
  o = torvchck();
  ASSERT_TRUE(o.script_exhausted) << picture();
  const auto bytes = read_bytes(books.file("BANKRULE.001"));
  ASSERT_EQ(bytes.size(), 3u * statement::kRuleLength);
  int dropped = 0;
  const auto rules = statement::parse_rules(bytes, dropped);
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].contains, "BT GROUP");
  EXPECT_EQ(dropped, 1);
  EXPECT_TRUE(std::equal(damaged.begin(), damaged.end(), bytes.begin() + statement::kRuleLength));
  EXPECT_TRUE(std::all_of(bytes.begin() + 2 * statement::kRuleLength, bytes.end(),
                          [](auto b) { return b == 0; }));
  EXPECT_TRUE(row_has(25, "1 damaged rule record is passed over (kept in the file)")) << picture();
}

}  // namespace
}  // namespace torv
