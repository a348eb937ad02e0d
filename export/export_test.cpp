// SPDX-License-Identifier: GPL-3.0-or-later
// The export tool on books written as records: the journal's balances
// against the trial balance the report program prints from the same books,
// the CSV rows, the period cut, and the refusals (options, company, lock,
// unfinished update, damaged files) that leave the books as they were.
#include "export/export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "export/formats.h"
#include "reports/reports_test_support.h"

namespace torv::exporting {
namespace {

using reports_testing::ReportSuite;

// Account balances of a journal in either form, in pence, from its posting
// lines; every transaction must balance on its own.
std::map<std::string, std::int64_t> balances(const std::string& journal) {
  std::map<std::string, std::int64_t> sums;
  std::istringstream in(journal);
  std::int64_t open_sum = 0;
  int postings = 0;
  std::string head;
  auto end_transaction = [&] {
    EXPECT_EQ(open_sum, 0) << "a transaction that does not balance: " << head;
    open_sum = 0;
  };
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l[0] != ' ') head = l;
    if (l.empty()) {
      end_transaction();
      continue;
    }
    if (l.rfind("  ", 0) != 0 || l.size() < 4 || l.substr(l.size() - 4) != " GBP") continue;
    if (l.rfind("    format ", 0) == 0) continue;  // the commodity's declared form
    std::istringstream fields(l);
    std::string account, amount;
    fields >> account >> amount;
    const std::size_t dot = amount.find('.');
    EXPECT_EQ(dot, amount.size() - 3) << l;
    const bool negative = amount[0] == '-';
    std::int64_t pence = std::stoll(amount.substr(negative ? 1 : 0, dot - (negative ? 1 : 0))) * 100 +
                         std::stoll(amount.substr(dot + 1));
    if (negative) pence = -pence;
    sums[account] += pence;
    open_sum += pence;
    ++postings;
  }
  end_transaction();
  EXPECT_GT(postings, 0);
  return sums;
}

// A printed money amount ("1,234.56" is never printed: plain "1234.56").
std::int64_t pence_of(std::string text) {
  // Trims the blanks that pad a printed column. The field must hold an amount with a point, as
  // std::stoll throws on empty text. "   -23.00 " becomes "23.00" with the sign remembered, so
  // -2300.
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.erase(0, 1);
  const std::size_t dot = text.find('.');
  const std::int64_t p = std::stoll(text.substr(0, dot)) * 100 + std::stoll(text.substr(dot + 1));
  return negative ? -p : p;
}

// Fixture that builds a company's files in a scratch directory, runs the export in this process
// and can run the report program on the same files for comparison. The export and its output share
// that directory, so an --output name can collide with a file of the books.
class Export : public ReportSuite {
 protected:
  // Still holds the company's lock after a successful export. A test that then lets another
  // program or session at the books must call lock_release_all() first.
  HostFiles books_files{books.path(), {}};
  HostFiles here{books.path(), {}};

  void SetUp() override {
    ReportSuite::SetUp();
    // Positions 1 to 5 are the bank accounts and 6 to 10 the cash accounts, a numbering used
    // throughout these tests.
    for (int p = 1; p <= 10; ++p) acct(p).range = 'A';
  }

  // DATAPATH.TRV and the system control file with the profile of company 1,
  // beside the company's own files.
  void write_all() {
    write_books();
    testing::write_bytes(books.file("DATAPATH.TRV"), {'C', ':', '\r', '\n'});
    SystemHeader h;
    h.record_count = 3;
    h.screen_type = 'C';
    h.version = kDataVersion;
    // Two records: the header in the first and company 1's profile in the second. Nothing is
    // written for company 2, which the refusal test relies on.
    std::vector<std::uint8_t> system(2 * ControlRecord::kSize, 0);
    const auto hb = h.pack();
    std::copy(hb.begin(), hb.end(), system.begin());
    const auto profile = control.pack();
    std::copy(profile.begin(), profile.end(), system.begin() + ControlRecord::kSize);
    testing::write_bytes(books.file("CONTROL"), system);
  }

  // The status, standard output and error text come back in the ExportRun, so nothing has to be
  // captured from a child process.
  ExportRun exported(const std::vector<std::string>& args) { return run_export(args, books_files, here); }

  // Lines of several kinds on two accounts, an analysed payment, a second
  // page and an unpresented cheque.
  void typical_books() {
    // Bank 1 opens at 1000.00 and cash 1 at 25.00. The opening figures expected in the period test
    // are worked out from these.
    page(1).opening_balance = page(1).closing_balance = 100000;
    page(6).opening_balance = page(6).closing_balance = 2500;
    // The comma and the quotes in the details are there for the writers to escape. The amounts are
    // gross 115.00 with 15.00 VAT, so 100.00 net.
    add_line(1, 'R', line("00001", 260105, "Sales, \"north\"", 1, 11500, 1500, 1, "INV1"));
    // A negative receipt, so signs are tested apart from the side a line stands on: it lowers the
    // bank and the sales.
    add_line(1, 'R', line("00002", 260106, "Refund", 1, -2300, -300, 1));
    // add_line gives a record number counted from 1, hence the -1 to reach the entry in `trans`.
    // Status 'Y' should come out as '*' in the ledger form, and 'M' below as '!'.
    trans.at(static_cast<std::size_t>(add_line(1, 'R', line("00003", 260107, "Ledger", 144, 5000, 0, 10)) - 1))
        .status = 'Y';
    trans.at(static_cast<std::size_t>(add_line(1, 'P', line("00004", 260108, "Stock", 151, 2300, 300)) - 1))
        .status = 'M';
    // The parts add up to the line: 2300 + 1150 = 3450 gross and 300 + 150 = 450 VAT. No
    // difference posting is therefore expected.
    add_analysed(1, 'P', line("00005", 260109, "Split bill", 0, 3450, 450),
                 {line("", 0, "Phone", 209, 2300, 300, 5), line("", 0, "Repairs", 211, 1150, 150, 5)});
    // The second page of bank 1 is page record 11, after the first pages of the ten accounts. The
    // refusal test damages it by that number.
    const int second = add_page(1);
    add_line(second, 'P', line("00006", 260201, "Wages", 201, 40000, 0, 10));
    // Undated on purpose. It must borrow a date from a neighbour, and which neighbour depends on
    // the order in which a page is read.
    add_line(second, 'R', line("00007", 0, "No date", 143, 1000, 0, 5));
    add_line(6, 'P', line("00008", 260110, "Drawings", 454, 500, 0, 10));
    add_line(6, 'R', line("00009", 260111, "Cash sale", 2, 700, 0, 2));
    // Older than every other line here, so a journal that let it in would also start on the wrong
    // date.
    add_line(-1, 'P', line("00010", 251230, "Unpresented", 499, 9999, 0, 10));
    write_all();
  }

  // The trial balance torv01 prints: nominal number (or "***" with the VAT
  // line's label) to its amount, debit positive; bank and cash accounts by
  // position to their closing balance.
  struct TrialBalance {
    std::map<int, std::int64_t> nominal;
    std::int64_t vat_outputs = 0, vat_inputs = 0;
    std::map<int, std::int64_t> closing;
  };
  TrialBalance trial_balance() {
    p.keys("P");
    later("\x1b");
    EXPECT_TRUE(run("N3").handed_over) << p.dump_text();
    TrialBalance tb;
    // The print has two parts. Until the "BANK ACCOUNTS" heading, lines are read as nominal or VAT
    // rows; after it, only as account balances.
    bool accounts = false;
    int position = 0;
    for (const std::string& l : printed_lines()) {
      if (l == "BANK ACCOUNTS") accounts = true, position = 0;
      // The cash accounts are numbered from 1 again in print, so counting on from 5 makes the
      // first of them position 6.
      if (l == "CASH ACCOUNTS") position = 5;
      if (accounts) {
        // An account line starts with a digit from 1 to 5 and a point. The position is counted
        // rather than read from the digit, so it relies on every account being printed in order.
        if (l.size() > 3 && l[1] == '.' && l[0] >= '1' && l[0] <= '5')
          tb.closing[++position] = pence_of(l.substr(50, 12));
        continue;
      }
      if (l.size() < 60) continue;
      const std::string number = l.substr(0, 3);
      const bool vat = number == "***";
      // The first three columns must be digits and blanks with at least one digit, which leaves
      // out headings and rules.
      const bool listed = number.find_first_not_of(' ') != std::string::npos &&
                          number.find_first_not_of(" 0123456789") == std::string::npos;
      if (!vat && !listed) continue;
      // Debits stand in columns 50 to 61 and credits from 63, so a line longer than 63 characters
      // is a credit. A printed credit of 100.00 is stored as -10000.
      const bool credit = l.size() > 63;
      const std::int64_t amount = pence_of(credit ? l.substr(63) : l.substr(50, 12));
      const std::int64_t debit = credit ? -amount : amount;
      if (vat)
        (l.find("OUTPUTS") != std::string::npos ? tb.vat_outputs : tb.vat_inputs) = debit;
      else
        tb.nominal[std::stoi(number)] = debit;
    }
    return tb;
  }
};

TEST_F(Export, JournalBalancesAreTheTrialBalanceInBothForms) {
  typical_books();
  Books b;
  ASSERT_FALSE(read_books(books_files, 1, b).failed);
  const ExportRun journals[] = {exported({"--format", "ledger"}), exported({"--format", "beancount"})};
  books_files.lock_release_all();
  // The report program keeps the company's lock after handing back.
  const TrialBalance tb = trial_balance();
  ASSERT_GE(tb.nominal.size(), 9u) << printed_text();
  for (const ExportRun& r : journals) {
    SCOPED_TRACE(r.out.substr(0, 40));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto sums = balances(r.out);

    std::map<std::string, std::int64_t> expected;
    for (const auto& [n, debit] : tb.nominal) expected[nominal_account(b, n, 'R')] = debit;
    if (tb.vat_outputs != 0) expected["Liabilities:VAT:Outputs"] = tb.vat_outputs;
    if (tb.vat_inputs != 0) expected["Liabilities:VAT:Inputs"] = tb.vat_inputs;
    std::int64_t opening = 0;
    for (const auto& [position, closing] : tb.closing) {
      if (closing != 0) expected[asset_account(b, position)] = closing;
      opening += b.accounts[static_cast<std::size_t>(position - 1)].opening;
    }
    expected["Equity:Opening-Balances"] = -opening;
    std::map<std::string, std::int64_t> nonzero;
    for (const auto& [account, pence] : sums)
      if (pence != 0) nonzero[account] = pence;
    EXPECT_EQ(nonzero, expected) << r.out << printed_text();
    EXPECT_EQ(r.out.find("Unpresented"), std::string::npos) << "unpresented items stay out";
  }
  // The tools themselves, where installed, read the journals and agree.
  const std::string ledger = books.file("books.ledger"), bean = books.file("books.beancount");
  testing::write_bytes(ledger, {journals[0].out.begin(), journals[0].out.end()});
  testing::write_bytes(bean, {journals[1].out.begin(), journals[1].out.end()});
  const std::string report = books.file("ledger.txt");
  ASSERT_EQ(std::system(("! command -v ledger >/dev/null || ledger -f '" + ledger +
                         "' --flat --no-total balance >'" + report + "' 2>&1").c_str()), 0);
  if (std::filesystem::exists(report)) {
    const auto bytes = testing::read_bytes(report);
    std::string flipped;  // "  amount GBP  Account" as journal posting lines
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    for (std::string amount, gbp, account; in >> amount >> gbp >> account;)
      flipped += "  " + account + "  " + amount + " " + gbp + "\n";
    auto own = balances(journals[0].out);
    std::erase_if(own, [](const auto& e) { return e.second == 0; });
    EXPECT_EQ(balances(flipped), own) << std::string(bytes.begin(), bytes.end());
  }
  EXPECT_EQ(std::system(("! command -v bean-check >/dev/null || bean-check '" + bean + "'").c_str()), 0);
  // The strict readings want every account and the commodity declared.
  const std::string strict = books.file("strict.txt");
  EXPECT_EQ(std::system(("! command -v hledger >/dev/null || hledger -f '" + ledger +
                         "' check --strict >'" + strict + "' 2>&1").c_str()), 0)
      << testing::read_bytes(strict).size();
  EXPECT_EQ(std::system(("! command -v ledger >/dev/null || ledger -f '" + ledger +
                         "' --pedantic balance >'" + strict + "' 2>&1").c_str()), 0);
  const auto said = testing::read_bytes(strict);
  EXPECT_EQ(std::string(said.begin(), said.end()).find("rror"), std::string::npos)
      << std::string(said.begin(), said.end());
  EXPECT_NE(journals[0].out.find("commodity GBP\n    format 1000.00 GBP\n"), std::string::npos);
  EXPECT_NE(journals[0].out.find("account Equity:Opening-Balances\n"), std::string::npos);
}

TEST_F(Export, BeancountNamesAndDirectives) {
  // Brackets, a point and a byte outside ASCII: each run of such characters must shrink to a
  // single '-', giving Bank-No-2-acct.
  acct(1).name = "Bank (No.2) \x9c acct";
  nom(1).description = "SALES: UK & EU";
  // The text ends in a backslash. Left unescaped, it would swallow the closing quote of the
  // beancount string.
  add_line(1, 'R', line("00001", 260105, "Say \"hi\" \\", 1, 1150, 150, 1));
  write_all();
  const ExportRun r = exported({"--format=beancount"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("option \"operating_currency\" \"GBP\"\n"), std::string::npos) << r.out;
  // With no --from, accounts are opened on the date of the earliest line, here 05.01.26.
  EXPECT_NE(r.out.find("2026-01-05 open Assets:Bank:1-Bank-No-2-acct GBP\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2026-01-05 open Income:Trading:1-SRS-SALES-UK-EU GBP\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2026-01-05 * \"Say \\\"hi\\\" \\\\\"\n  tran-no: \"00001\"\n"), std::string::npos) << r.out;
  // Every account used is opened, and its name is made of what beancount allows.
  std::istringstream in(r.out);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("  ", 0) != 0 || l.find(" GBP") == std::string::npos) continue;
    std::istringstream f(l);
    std::string account;
    f >> account;
    // The blank before the name and the " GBP" after it force a match on the whole name, so an
    // account that merely begins the same does not count.
    EXPECT_NE(r.out.find(" open " + account + " GBP"), std::string::npos) << account;
    for (char c : account.substr(account.find(':')))
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '-') << account;
  }
}

TEST_F(Export, CsvHasEveryFieldAndARowPerAnalysisSlot) {
  add_line(1, 'R', line("00001", 260105, "Sales, \"north\"", 1, 11500, 1500, 1, "INV1"));
  // Status, block marker and comment are set on the line alone; the analysis rows are expected to
  // repeat them.
  TranRecord split = line("00002", 991231, "Split", 0, 3450, 450);
  split.status = 'Y';
  split.block_marker = 'B';
  split.comment = "two parts";
  add_analysed(1, 'P', split, {line("", 0, "Phone", 209, 2300, 300, 5), line("", 0, "Repairs", 211, 1150, 150, 5)});
  add_line(-1, 'R', line("00003", 251230, "In transit", 498, 700, 0, 10));
  write_all();
  const ExportRun r = exported({"--format", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Slot 0 is the line itself and higher slots are its parts, so gross amounts add up correctly
  // over slot 0 alone. The unpresented item is listed here, under page 9999, although journals
  // omit it.
  const std::string expected =
      "account,account_name,page,side,line,slot,tran_no,date,details,reference,comment,nominal,"
      "nominal_code,nominal_name,gross,vat,net,vat_code,vat_label,status,block\r\n"
      "B1,Bank Account 1.,1,R,1,0,00001,2026-01-05,\"Sales, \"\"north\"\"\",INV1,,1,SRS,"
      "STANDARD RATE SALES,115.00,15.00,100.00,1,STD,,\r\n"
      "B1,Bank Account 1.,1,P,1,0,00002,1999-12-31,Split,,two parts,-1,***,,34.50,4.50,30.00,-1,***,Y,B\r\n"
      "B1,Bank Account 1.,1,P,1,1,00002,1999-12-31,Phone,,two parts,209,TEL,TELEPHONES,23.00,3.00,20.00,5,STD,Y,B\r\n"
      "B1,Bank Account 1.,1,P,1,2,00002,1999-12-31,Repairs,,two parts,211,REP,REPAIRS & RENEWALS,11.50,1.50,"
      "10.00,5,STD,Y,B\r\n"
      "B1,Bank Account 1.,9999,R,1,0,00003,2025-12-30,In transit,,,498,BIT,BANKINGS IN TRANSIT B/FWD,7.00,"
      "0.00,7.00,10,O/S,,\r\n";
  EXPECT_EQ(r.out, expected);

  // To a file instead, replacing what was there.
  testing::write_bytes(books.file("out.csv"), {'o', 'l', 'd'});
  // Options take dates as DDMMYY while records hold YYMMDD. 31.12.99 is 1999, so the line dated
  // 991231 stays and the one from 2026 goes.
  const ExportRun f = exported({"--format", "csv", "--output", "out.csv", "--to", "311299"});
  ASSERT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.out, "");
  const auto written = testing::read_bytes(books.file("out.csv"));
  const std::string text(written.begin(), written.end());
  EXPECT_NE(text.find(",Phone,"), std::string::npos) << text;
  EXPECT_EQ(text.find(",Sales"), std::string::npos) << "2026 is after the period: " << text;
}

// From a date on, the journal opens with the balances on that date and the
// earlier lines are in them; what it ends with is the same as the whole.
TEST_F(Export, APeriodOpensWithTheBalancesOnItsFirstDay) {
  typical_books();
  const ExportRun whole = exported({"--format", "ledger"});
  const ExportRun cut = exported({"--format", "ledger", "--from", "090126", "--to", "311226"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_EQ(cut.status, 0) << cut.err;
  EXPECT_NE(cut.out.find("2026-01-09 * Opening balances\n"), std::string::npos) << cut.out;
  EXPECT_EQ(cut.out.find("(00004)"), std::string::npos) << "08.01.26 is before the period";
  EXPECT_NE(whole.out.find("2026-01-07 * (00003) Ledger\n"), std::string::npos) << "reconciled: cleared";
  EXPECT_NE(whole.out.find("2026-01-08 ! (00004) Stock\n"), std::string::npos) << "marked: pending";
  EXPECT_NE(cut.out.find("(00005)"), std::string::npos);
  // The date is that of payment 00005 on page 1. Number 00006 stands on the same page as 00007,
  // but a page's receipts are read before its payments.
  EXPECT_NE(cut.out.find("2026-01-09 (00007) No date\n"), std::string::npos)
      << "an undated line takes the date of the line before it";
  Books b;
  ASSERT_FALSE(read_books(books_files, 1, b).failed);
  const auto all = balances(whole.out);
  const auto part = balances(cut.out);
  // Bank 1 ends at 694.50 either way: in the cut journal, 1119.00 - 34.50 - 400.00 + 10.00.
  for (int position : {1, 6}) {
    const std::string a = asset_account(b, position);
    EXPECT_EQ(part.at(a), all.at(a)) << a;
  }
  // Bank 1 on 09.01.26: 1000.00 + 115.00 - 23.00 + 50.00 - 23.00; cash 1: 25.00.
  EXPECT_EQ(part.at("Equity:Opening-Balances"), -(111900 + 2500)) << cut.out;
}

TEST_F(Export, RefusalsLeaveTheBooksAsTheyWere) {
  typical_books();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void()> damage;
    int status;
    const char* message;
  };
  // A damage: record `rec` of `file` changed on disk.
  auto change = [&]<typename R>(const char* file, int rec, std::function<void(R&)> edit) {
    return [=, this] {
      auto bytes = testing::read_bytes(books.file(file));
      R r = R::unpack(bytes.data() + (rec - 1) * R::kSize);
      edit(r);
      const auto packed = r.pack();
      std::copy(packed.begin(), packed.end(), bytes.begin() + (rec - 1) * R::kSize);
      testing::write_bytes(books.file(file), bytes);
    };
  };
  auto put_tran = [&](int rec, std::function<void(TranRecord&)> edit) { return change("TRAN.001", rec, edit); };
  auto put_page = [&](int rec, std::function<void(PageRecord&)> edit) { return change("PAGE.001", rec, edit); };
  const std::vector<Case> cases = {
      {"no format", {}, {}, kExitUsage, "--format is needed"},
      {"unknown format", {"--format", "xml"}, {}, kExitUsage, "unknown format 'xml'"},
      {"not a date", {"--format", "csv", "--from", "290225"}, {}, kExitUsage, "bad date '290225'"},
      {"dates reversed", {"--format", "csv", "--from", "020126", "--to", "010126"}, {}, kExitUsage, "after"},
      {"bad company", {"--format", "csv", "--company", "x1"}, {}, kExitUsage, "bad company number"},
      {"value missing", {"--format"}, {}, kExitUsage, "needs a value"},
      {"unknown option", {"--format", "csv", "-x"}, {}, kExitUsage, "unknown option '-x'"},
      {"no such company", {"--format", "csv", "--company", "2"}, {}, kExitBooks, "no such company 2"},
      {"company 0", {"--format", "csv", "--company", "0"}, {}, kExitBooks, "no such company 0"},
      {"output over the books", {"--format", "csv", "--output", "tran.001"}, {}, kExitUsage,
       "--output tran.001 is a file of the books"},
      {"output over the lock", {"--format", "csv", "--output", "LOCK.001"}, {}, kExitUsage,
       "is a file of the books"},
      {"output onto the journal not there", {"--format", "csv", "--output", "journal.001"}, {}, kExitUsage,
       "is a file of the books"},
      {"output onto a statement file not made", {"--format", "csv", "--output", "STMT.001"}, {}, kExitUsage,
       "is a file of the books"},
      {"no books here", {"--format", "csv"}, [&] { std::filesystem::remove(books.file("DATAPATH.TRV")); },
       kExitBooks, "no books here"},
      {"file missing", {"--format", "csv"}, [&] { std::filesystem::remove(books.file("NOMINAL.001")); },
       kExitBooks, "cannot read C:NOMINAL.001"},
      {"unfinished update", {"--format", "csv"},
       [&] { testing::write_bytes(books.file("JOURNAL.001"), {1, 2, 3}); }, kExitBooks,
       "start torvalen on the company first"},
      {"pages loop", {"--format", "ledger"}, put_page(11, [](PageRecord& pg) { pg.next_page_rec = 1; }),
       kExitBooks, "bank account 1: its pages loop back to record 1"},
      {"page outside the file", {"--format", "ledger"},
       put_page(7, [](PageRecord& pg) { pg.next_page_rec = 400; }), kExitBooks,
       "cash account 2, page record 400 is outside C:PAGE.001"},
      {"count too high", {"--format", "ledger"}, put_page(1, [](PageRecord& pg) { pg.receipts_count = 2; }),
       kExitBooks, "does not end at its last line"},
      {"line links loop", {"--format", "csv"},
       put_tran(2, [](TranRecord& t) { t.next_tran_rec = 4; }), kExitBooks, "belongs to another list"},
      {"line outside the file", {"--format", "csv"},
       put_page(6, [](PageRecord& pg) { pg.payments_first = 30000; }), kExitBooks,
       "is outside C:TRAN.001"},
      {"analysis outside the file", {"--format", "csv"},
       put_tran(5, [](TranRecord& t) { t.analysis_rec = 32000; }), kExitBooks, "analysis record 32000"},
  };
  const std::string books_dir = books.path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_all();
    if (c.damage) c.damage();
    std::map<std::string, std::vector<std::uint8_t>> before;
    for (const auto& e : std::filesystem::directory_iterator(books_dir))
      before[e.path().filename()] = testing::read_bytes(e.path());
    const ExportRun r = exported(c.args);
    books_files.lock_release_all();
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("torvexport: ", 0), 0u) << r.err;
    std::map<std::string, std::vector<std::uint8_t>> after;
    for (const auto& e : std::filesystem::directory_iterator(books_dir))
      if (e.path().filename() != "LOCK.001") after[e.path().filename()] = testing::read_bytes(e.path());
    before.erase("LOCK.001");
    EXPECT_EQ(after, before);
    std::filesystem::remove(books.file("JOURNAL.001"));
  }
}

// A session that has the books open does not keep a reader out: the view is
// taken between its updates, as a read-only session takes it.
TEST_F(Export, ASessionHoldingTheBooksLetsAConsistentViewOut) {
  typical_books();
  const ExportRun alone = exported({"--format", "csv"});
  ASSERT_EQ(alone.status, 0) << alone.err;
  books_files.lock_release_all();
  HostFiles session(books.path(), {});
  std::string holder;
  ASSERT_TRUE(session.lock_take("C:LOCK.001", holder).ok());
  const ExportRun beside = exported({"--format", "csv"});
  EXPECT_EQ(beside.status, 0) << beside.err;
  EXPECT_EQ(beside.out, alone.out);
  const std::string who = "(" + std::to_string(::getpid());

  // While the session writes an update (its journal or a whole-file
  // replacement list is there), the reader waits for it to end.
  for (const char* f : {"JOURNAL.001", "JOURNEW.001", "SWAP.001"}) {
    SCOPED_TRACE(f);
    testing::write_bytes(books.file(f), {1});
    const ExportRun r = exported({"--format", "csv"});
    EXPECT_EQ(r.status, kExitBooks);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("an update of the books is being written in another session " + who),
              std::string::npos)
        << r.err;
    std::filesystem::remove(books.file(f));
  }

  // Books that change between the two reads of a view are read again; an
  // update that starts between them is waited for; books that never stay
  // the same are refused.
  Books b;
  const auto tran = testing::read_bytes(books.file("TRAN.001"));
  auto changed = tran;
  changed[static_cast<std::size_t>(TranRecord::kSize) + 30] ^= 1;  // a byte of line 2's details
  int reads = 0;
  ReadError e = read_books(books_files, 1, b, [&] {
    if (++reads == 1) testing::write_bytes(books.file("TRAN.001"), changed);
  });
  EXPECT_FALSE(e.failed) << e.message;
  EXPECT_EQ(reads, 3);  // the first pair differed; the next two views agreed
  testing::write_bytes(books.file("TRAN.001"), tran);
  e = read_books(books_files, 1, b, [&] { testing::write_bytes(books.file("JOURNAL.001"), {1}); });
  EXPECT_NE(e.message.find("is being written in another session"), std::string::npos) << e.message;
  std::filesystem::remove(books.file("JOURNAL.001"));
  reads = 0;
  e = read_books(books_files, 1, b, [&] {
    testing::write_bytes(books.file("TRAN.001"), ++reads % 2 ? changed : tran);
  });
  EXPECT_NE(e.message.find("the books kept changing in the other session " + who), std::string::npos)
      << e.message;
  testing::write_bytes(books.file("TRAN.001"), tran);
  session.lock_release_all();

  // While an export reads, a session cannot take the books; two exports can.
  HostFiles other(books.path(), {});
  ASSERT_EQ(exported({"--format", "csv"}).status, 0);
  EXPECT_EQ(session.lock_take("C:LOCK.001", holder).error, EWOULDBLOCK);
  EXPECT_EQ(run_export({"--format", "csv"}, other, here).status, 0);
  books_files.lock_release_all();
  other.lock_release_all();
  EXPECT_TRUE(session.lock_take("C:LOCK.001", holder).ok());
  session.lock_release_all();
}

// A text that a spreadsheet would run is written as text; amounts stay
// plain numbers.
TEST_F(Export, CsvTextsThatLookLikeFormulasAreNotFormulas) {
  TranRecord bad = line("00001", 260105, "=cmd|' /C calc'!A0", 1, -2300, -300, 1, "-2+3");
  bad.comment = "@SUM(A1)";
  add_line(1, 'R', bad);
  write_all();
  const ExportRun r = exported({"--format", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(",2026-01-05,'=cmd|' /C calc'!A0,'-2+3,'@SUM(A1),1,SRS,STANDARD RATE SALES,"
                       "-23.00,-3.00,-20.00,"),
            std::string::npos)
      << r.out;
}

TEST_F(Export, UsageErrorsAreOneLineAndShortOptionsWork) {
  typical_books();
  const ExportRun bad = exported({"--format", "csv", "-x"});
  EXPECT_EQ(bad.status, kExitUsage);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "torvexport: unknown option '-x'\nTry 'torvexport --help' for more information.\n");
  EXPECT_EQ(exported({"-f"}).err, "torvexport: option '-f' needs a value\nTry 'torvexport --help' for more information.\n");
  EXPECT_EQ(exported({"-f", "csv", "--recompute"}).status, kExitUsage);
  const std::string whole = exported({"--format", "csv"}).out;
  ASSERT_FALSE(whole.empty());
  EXPECT_EQ(exported({"-f", "csv"}).out, whole);
  EXPECT_EQ(exported({"-fcsv", "-c", "1"}).out, whole);
  EXPECT_EQ(exported({"-h"}).status, 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-f", "csv", "-o", "a.csv"}, {"-fcsv", "-oa.csv"}}) {
    std::filesystem::remove(books.file("a.csv"));
    const ExportRun r = exported(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto written = testing::read_bytes(books.file("a.csv"));
    EXPECT_EQ(std::string(written.begin(), written.end()), whole);
  }
}

TEST_F(Export, HelpAndVersion) {
  for (const char* a : {"-h", "--help"}) {
    const ExportRun r = exported({a});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: torvexport [--company NNN]", 0), 0u) << r.out;
  }
  for (const char* a : {"-V", "--version"}) EXPECT_EQ(exported({a}).out, std::string("torvexport ") + TORV_VERSION + "\n");
  // No lock file means that help and version are answered before the books are touched.
  EXPECT_FALSE(std::filesystem::exists(books.file("LOCK.001")));
}

TEST(ExportForms, DatesAndAmounts) {
  // 500101 is the first date counted as 19YY. The empty results cover 29 February outside a leap
  // year, month 13, day 0, no date and a number of more than six digits.
  const std::vector<std::pair<std::int32_t, std::string>> dates = {
      {261220, "2026-12-20"}, {991231, "1999-12-31"}, {500101, "1950-01-01"}, {240229, "2024-02-29"},
      {230229, ""}, {261301, ""}, {0, ""}, {261200, ""}, {1000000, ""}};
  for (const auto& [d, iso] : dates) EXPECT_EQ(iso_date(d), iso) << d;
  // -5 checks that the sign survives when the pounds are zero, and 2^40 that amounts beyond 32
  // bits are written whole.
  const std::vector<std::pair<std::int64_t, std::string>> amounts = {
      {0, "0.00"}, {5, "0.05"}, {-5, "-0.05"}, {123456, "1234.56"}, {-100, "-1.00"},
      {std::int64_t{1} << 40, "10995116277.76"}};
  for (const auto& [p, text] : amounts) EXPECT_EQ(decimal(p), text) << p;
}

}  // namespace
}  // namespace torv::exporting
