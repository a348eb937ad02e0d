// SPDX-License-Identifier: GPL-3.0-or-later
// The VAT program on the memory platform: a company made through the main
// menu, torv03 run on the block the menu hands over, the VATRATE file
// checked byte by byte, and the VAT report checked as printed bytes over
// lines written through the page store.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "company/book_walk.h"
#include "company/book_walk_test_support.h"
#include "company/company.h"
#include "company/pages.h"
#include "company/session.h"
#include "records/records.h"
#include "company/vat_filed.h"
#include "company/vat_return_core.h"
#include "console/screen.h"
#include "export/export.h"
#include "menu/menu_test_support.h"
#include "services/files.h"
#include "services/csv.h"
#include "services/printed_test_support.h"
#include "services/fault_platform.h"
#include "services/kill_sweep.h"
#include "services/journal.h"
#include "vat/rates.h"
#include "vat/report.h"
#include "vat/vat.h"
#include "vat/vat_return.h"
#include "vat/hmrc_return.h"
#include "company/mtd_vat.h"
#include "hmrc/test_support.h"
#include <nlohmann/json.hpp>
#include "mtd/commands.h"
#include "company/vat_history.h"
#include "company/defaults.h"
#include "company/itsa_category.h"
#include "company/itsa_settings.h"
#include "hmrc/itsa_api.h"

namespace torv::vat_testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Base of the tests that run torv03 as a whole. SetUp goes through the real main menu once and
// keeps the block it hands over; vat() then starts the program from a copy of that block, as often
// as a test likes, on the same books. Keys are queued before the run. A run ends either with a
// hand-over to another program or with script_exhausted, when the program still waits for input
// after the last key.
class VatSuite : public menu_testing::MenuSuite {
 protected:
  SharedState from_menu;  // the block the menu hands over with item 2

  void SetUp() override {
    MenuSuite::SetUp();
    // The menu has to find torv03 installed, or item 2 would not end in the hand-over asserted
    // below.
    p.installed_programs.push_back("torv03");
    create_books();
    p.keys("x\r2\r");  // disclaimer, run date, item 2
    RunOutcome o = suite();
    ASSERT_TRUE(o.handed_over) << p.dump_text();
    ASSERT_EQ(o.program, "torv03");
    from_menu = state_of(o);
    ASSERT_EQ(from_menu.selector, "2");
    // Printouts to the printer, without asking the port.
    from_menu.printout_dest = -1;
    from_menu.auto_printer_test = "N";
  }

  // Works on a copy, so the selector set here does not stay in from_menu. Selector "2" opens VAT
  // maintenance and "5" the VAT report menu.
  RunOutcome vat(const std::string& selector) {
    SharedState s = from_menu;
    s.selector = selector;
    p.incoming_block = pack_shared_state(s);
    return p.run([&] { torv03_program(p); });
  }

  Bytes vatrate_file() const { return testing::read_bytes(books.file("VATRATE.001")); }
  Bytes record(int n) const {
    // Records count from 1: record 3 is bytes 64 to 95 of the file.
    return testing::record(vatrate_file(), VatRateRecord::kSize, static_cast<std::size_t>(n));
  }
  // Gives every rate bytes 15..31 that only this program's own area may
  // hold, so that a rewrite must carry them.
  void mark_unused_bytes() {
    // Bytes 0 to 14 hold the code (3), the rate (2) and the description (10). The filler runs from
    // 0x8F in the first record to 0xA8 in the last and differs from byte to byte, so bytes that
    // are lost, shifted or taken from another record show up.
    Bytes f = vatrate_file();
    for (std::size_t r = 0; r < 10; ++r)
      for (std::size_t i = 15; i < 32; ++i) f[r * 32 + i] = static_cast<std::uint8_t>(0x80 + r + i);
    testing::write_bytes(books.file("VATRATE.001"), f);
  }
};

Bytes text_bytes(const std::string& t) { return Bytes(t.begin(), t.end()); }

// An empty incoming block carries no started flag. The program must pass control to the menu
// without the "Returning" message and without touching the rates.
TEST_F(VatSuite, StartedByHandHandsOverToTheMenuAtOnce) {
  const Bytes before = vatrate_file();
  p.incoming_block.clear();
  const RunOutcome o = p.run([&] { torv03_program(p); });
  ASSERT_TRUE(o.handed_over);
  EXPECT_EQ(o.program, "torvalen");
  EXPECT_EQ(p.row_text(25).find("Returning"), std::string::npos);
  EXPECT_EQ(vatrate_file(), before);
}

// Rates 1 to 10 stand on rows 8 to 17. They are stored in hundredths of a percent, so 1500 reads
// 15.00. No key is queued, so the run ends with the list on the screen.
TEST_F(VatSuite, ListShowsTheTenRatesAsPercentages) {
  ASSERT_TRUE(vat("2").script_exhausted);
  EXPECT_TRUE(row_has(4, "VAT MAINTENANCE")) << picture();
  EXPECT_TRUE(row_has(8, "1   STD   15.00 %  Standard 1")) << picture();
  EXPECT_TRUE(row_has(9, "2   ZER    0.00 %  Zero     2"));
  EXPECT_TRUE(row_has(17, "10   O/S    0.00 %  O/Scope")) << picture();
}

TEST_F(VatSuite, AmendingARateWritesTheRecordAndKeepsItsOtherBytes) {
  // Marked before `before` is read, so the comparison includes the filler bytes.
  mark_unused_bytes();
  const Bytes before = vatrate_file();
  p.keys("3\r");              // rate 3, amend
  p.keys("red\r");            // code label, upper-cased
  p.keys("5.25\r");           // rate
  p.keys("Reduced\r");        // description
  p.keys("Y");                // the warning: change it
  p.keys("\r");               // for every line: no history
  p.keys("\x1b");             // leave
  const RunOutcome o = vat("2");
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_EQ(o.program, "torvalen");
  EXPECT_TRUE(row_has(25, "Returning To Main Menu - Please Wait"));

  // The expected record is built by hand and not with pack(), so an error in the record's own
  // layout code cannot hide itself.
  Bytes want = text_bytes("RED");
  // 525 is 0x020D, stored low byte first.
  want.insert(want.end(), {0x0D, 0x02});  // 525
  // Padded with blanks to the ten bytes of the field.
  const Bytes d = text_bytes("Reduced   ");
  want.insert(want.end(), d.begin(), d.end());
  const Bytes old = testing::record(before, 32, 3);
  // From byte 15 on the old record must come through unchanged.
  want.insert(want.end(), old.begin() + 15, old.end());
  EXPECT_EQ(record(3), want);
  EXPECT_FALSE(books.has("VATHIST.001"));  // a rate for every line keeps no history
  // No other rate moved.
  Bytes after = vatrate_file();
  ASSERT_EQ(after.size(), 320u);
  // Puts the old rate 3 back into the new file. If the two files are then equal, no byte outside
  // that record has changed.
  std::copy(before.begin() + 64, before.begin() + 96, after.begin() + 64);
  EXPECT_EQ(after, before);
}

// Each case chooses rate 3, types its keys and leaves the run waiting. The file is read before and
// after every case, so a write that should not happen is pinned to the case that caused it.
TEST_F(VatSuite, RefusalsAndAnsweringNoWriteNothing) {
  struct Case {
    const char* what;
    std::string keys;       // after choosing rate 3 and Enter
    std::string message;    // on the message line afterwards ("" none)
  };
  // In the last two cases Enter keeps the code, 7.5 is the new rate and Enter keeps the
  // description; that brings up the warning, which is answered with N or with escape.
  const Case cases[] = {
      {"a code another rate has", "STD\r", "THAT CODE IS ALREADY USED BY VAT RATE 1"},
      {"a blank code", std::string("\x7f") + "\r", "A VAT CODE MUST BE GIVEN"},
      {"no to the warning", "\r7.5\r\rN", "Enter the rate as a percentage"},
      {"escape abandons", "\r7.5\r\x1b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes before = vatrate_file();
    p.keys("3\r").keys(c.keys);
    ASSERT_TRUE(vat("2").script_exhausted) << picture();
    // An empty message means that row 25 is not looked at, not that it has to be blank.
    if (!c.message.empty()) {
      EXPECT_TRUE(row_has(25, c.message)) << picture();
    }
    EXPECT_EQ(vatrate_file(), before);
  }
}

TEST_F(VatSuite, ARateKeepsACodeItSharesButChangesNoRateWithoutTheWarning) {
  // Rates 1 and 5 of a new company are both STD; 5 may keep it.
  p.keys("5\r\r\rStd Goods\r");  // code and rate as they are: written at once
  // No Y is queued. If a warning did come up, this escape would abandon the change, and the new
  // description would be missing from the record.
  p.keys("\x1b");
  ASSERT_TRUE(vat("2").handed_over) << picture();
  const VatRateRecord r = VatRateRecord::unpack(record(5).data());
  EXPECT_EQ(r.code, "STD");
  EXPECT_EQ(r.rate, 1500);
  // The tenth character is the padding of the field.
  EXPECT_EQ(r.description, "Std Goods ");
}

// ---- rules ----

TEST(VatRules, RateTextsAreReadAsHundredthsOfAPercentWithinRange) {
  // A rate is an integer in hundredths of a percent, from 0 to 9999. A leading blank or zero and a
  // missing fraction are accepted; a sign, a third decimal, a stray letter and an empty text are
  // refused.
  struct Case {
    const char* typed;
    bool ok;
    std::int16_t rate;
  };
  const Case cases[] = {{"15.00", true, 1500}, {"0.", true, 0},     {"99.99", true, 9999},
                        {"7.5", true, 750},    {" 05.25", true, 525}, {"-1.00", false, 0},
                        {"100.00", false, 0},  {"1.234", false, 0}, {"", false, 0},
                        {"1x", false, 0}};
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a reader that returns true without setting the rate is
    // caught. After a refusal the value is not checked.
    std::int16_t rate = -7;
    EXPECT_EQ(vat::rate_from_text(c.typed, rate), c.ok) << c.typed;
    if (c.ok) {
      EXPECT_EQ(rate, c.rate) << c.typed;
    }
  }
  EXPECT_EQ(vat::rate_text(1500), "15.00");
  // The fraction keeps its leading zero: 5 is 0.05 and not 0.5.
  EXPECT_EQ(vat::rate_text(5), "0.05");
}

// Dates are YYMMDD integers with two-digit years, so plain number order fails across the century:
// 991201 lies before 101, which is 1 January 2000. A limit of 0 leaves that end open, and both
// limits belong to the range.
TEST(VatRules, DateRangesFollowTheCalendarAcrossTheCentury) {
  const vat::DateRange all;
  EXPECT_TRUE(all.contains(0));
  EXPECT_TRUE(all.contains(991231));
  const vat::DateRange crossing{991201, 100131};  // 1 Dec 1999 to 31 Jan 2010
  EXPECT_TRUE(crossing.contains(991201));
  EXPECT_TRUE(crossing.contains(101));     // 1 Jan 2000
  EXPECT_TRUE(crossing.contains(100131));
  EXPECT_FALSE(crossing.contains(991130));
  EXPECT_FALSE(crossing.contains(100201));
  EXPECT_FALSE(crossing.contains(0));      // no date is outside any limit
  // Open at the end: 491231 counts as 2049 and is inside, while 991231 counts as 1999 and lies
  // before the start.
  const vat::DateRange from_only{260401, 0};
  EXPECT_TRUE(from_only.contains(491231));
  EXPECT_FALSE(from_only.contains(991231));
}

// ---- the VAT report ----

// Books written through the page store, and the printout as lines.
class VatBooks : public VatSuite {
 protected:
  // Runs `write` with the company's control, PAGE and TRAN files open, then
  // carries the counters it advanced into the block torv03 is given.
  void seed(const std::function<void(Kit&, SharedState&)>& write) {
    // A reference, not a copy: what `write` changes in the block is what later vat() calls start
    // from.
    SharedState& s = from_menu;
    p.run([&] {
      Kit k(p);
      SCR00(k);
      s.control_file = static_cast<std::int16_t>(
          FIL25(k, s.control_drive + kControlStem + s.extension_text, ControlRecord::kSize));
      // An ASSERT in this lambda leaves the lambda only; the code after p.run still runs.
      ASSERT_EQ(open_page_files(k, s), 0);
      write(k, s);
      close_all_files(k);
    });
    // The page store advances the counters in the block's own fields, while the block also carries
    // a packed control record. Both must agree, or the next run would start from old counters and
    // could hand out pages and transactions already in use.
    ControlRecord c = ControlRecord::unpack(s.control_record.data());
    c.next_free_page = s.next_free_page;
    c.next_free_tran = s.next_free_tran;
    s.control_record = c.pack();
    // These file numbers belong to the Kit of the run that has just ended and mean nothing to the
    // next one.
    s.control_file = s.tran_file = s.page_file = 0;
  }

  // Amounts are in pence and the total includes the VAT. The line is posted to nominal account 1,
  // and transaction number and reference stay blank unless the test sets them.
  static TranRecord line(std::int32_t date, const char* details, std::int32_t total,
                         std::int32_t vat, int code) {
    TranRecord t;
    t.date = date;
    t.details = details;
    t.total = total;
    t.vat = vat;
    t.vat_code = static_cast<std::int16_t>(code);
    t.nominal = 1;
    return t;
  }

  // Appends one line to a side of a page. The side is loaded afresh on every call, so ps.count
  // takes in the lines added before and the new one goes to the next position. `parts` gives the
  // analysis records of a split line and stays null for a plain one.
  void add(Kit& k, SharedState& s, int page_rec, char side, TranRecord t,
           const AnalysisBlock* parts = nullptr) {
    PageSide ps;
    ASSERT_EQ(load_side(k, s, page_rec, side, ps), 0);
    ASSERT_EQ(save_line(k, s, ps, ps.count + 1, false, TranRecord{}, t, parts), 0);
  }

  // The printed lines of every sheet (line and page ends checked, then removed).
  std::vector<std::string> printed_lines() const { return testing::printed_lines(p.printed); }
  // Compares whole lines, so a wrong column or an extra character counts as not found.
  bool printed_has(const std::string& line) const {
    for (const std::string& l : printed_lines())
      if (l == line) return true;
    return false;
  }
};

// A company with lines on both sides of several accounts: plain and
// analysed, on a second page, on an unpresented-items page, and one dated
// after the period asked for.
class VatReport : public VatBooks {
 protected:
  void SetUp() override {
    VatBooks::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function. Without this check the
    // seeding would go on with a block that was never filled.
    if (HasFatalFailure()) return;
    seed([&](Kit& k, SharedState& s) {
      // 115.00 with 15.00 VAT, so 100.00 net. This and the next line fall in April to June; the
      // one after them is dated 1 July and lies just outside.
      add(k, s, 1, 'R', line(260415, "Sales", 11500, 1500, 1));
      add(k, s, 6, 'R', line(260520, "Zero rated sales", 5000, 0, 2));
      add(k, s, 1, 'R', line(260701, "Sales in July", 23000, 3000, 1));
      // Gives account 1 a second page, so the report has to follow the chain of pages to find the
      // stationery line.
      int rec = 0, page_no = 0, new_rec = 0;
      ASSERT_EQ(find_last_page(k, s, 1, rec, page_no), 0);
      ASSERT_EQ(new_page_block(k, s, rec, new_rec), 0);
      add(k, s, new_rec, 'P', line(260610, "Stationery", 2300, 300, 5));
      // The three parts add up to the line: 1150 + 2000 + 500 = 3650, with 150 VAT. They have no
      // date of their own and are reported under the date of the line, 30 April.
      AnalysisBlock parts{};
      parts[0] = line(0, "Paper", 1150, 150, 1);
      parts[1] = line(0, "Books", 2000, 0, 2);
      parts[2] = line(0, "Stamps", 500, 0, 9);
      TranRecord analysed = line(260430, "Mixed supplier", 3650, 150, -1);
      // With the -1 passed as VAT code above, this marks the line as analysed: the real accounts
      // and codes are in its parts.
      analysed.nominal = -1;
      add(k, s, 2, 'P', analysed, &parts);
      // Page record -1 is the unpresented-items page. Its 46.00 must not turn up in any total of
      // the report.
      add(k, s, -1, 'P', line(260515, "Old cheque", 4600, 600, 1));
    });
  }
};

// Texts placed at 1-based columns; a pair with a negative column is placed
// to end at that column. Trailing blanks go, as the printer receives it.
std::string at(std::initializer_list<std::pair<int, std::string>> parts) {
  std::string line;
  for (const auto& [col, text] : parts) {
    // A negative column is where the text ends: {-49, "115.00"} has six characters and so starts
    // at column 44.
    const int start = col > 0 ? col : -col - static_cast<int>(text.size()) + 1;
    const std::size_t c = static_cast<std::size_t>(start - 1);
    // The line grows with blanks as needed, so the pairs may come in any order.
    if (line.size() < c + text.size()) line.resize(c + text.size(), ' ');
    line.replace(c, text.size(), text);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// A summary row: the left part, then gross, VAT and net ending in columns
// 49, 64 and 79.
std::string row(const std::string& left, const char* gross, const char* vat, const char* net) {
  return at({{1, left}, {-49, gross}, {-64, vat}, {-79, net}});
}

TEST_F(VatReport, TotalsPerRateForAPeriodAndTheNetVatPayable) {
  p.keys("1010426\r300626\r\r");  // the report, from, to, no list of lines
  ASSERT_TRUE(vat("5").script_exhausted) << picture();
  // Another period is offered, in fields cleared of the last one.
  EXPECT_TRUE(row_has(8, "Lines dated from           (DDMMYY) :")) << picture();
  // The eight columns from 56 on are the date field.
  EXPECT_EQ(p.row_text(8).substr(55, 8), "        ") << picture();
  EXPECT_TRUE(row_has(25, "Enter the date as DDMMYY")) << picture();

  const std::vector<std::string> lines = printed_lines();
  ASSERT_GE(lines.size(), 8u) << p.printed;
  // Centred on 80 columns: twelve characters leave 34 blanks in front.
  EXPECT_EQ(lines[0], std::string(34, ' ') + "Acme Trading");
  EXPECT_EQ(lines[1], "20.12.26" + std::string(64, ' ') + "Page 001");
  EXPECT_EQ(lines[2], std::string(35, ' ') + "VAT REPORT");
  EXPECT_EQ(lines[3], std::string(24, ' ') + "LINES DATED 01.04.26 TO 30.06.26");

  // Rates without any line are printed too, with zero amounts, as rate 3 shows here.
  const std::vector<std::string> want = {
      "OUTPUTS (RECEIPTS)",
      "",
      row("  1  STD  15.00%   Standard 1", "115.00", "15.00", "100.00"),
      row("  2  ZER   0.00%   Zero     2", "50.00", "0.00", "50.00"),
      row("  3  SP3   0.00%   Spare    3", "0.00", "0.00", "0.00"),
  };
  const std::vector<std::string> inputs = {
      "INPUTS (PAYMENTS)",
      "",
      // The analysed line counts by each analysis record's own code.
      row("  1  STD  15.00%   Standard 1", "11.50", "1.50", "10.00"),
      row("  2  ZER   0.00%   Zero     2", "20.00", "0.00", "20.00"),
      row("  3  SP3   0.00%   Spare    3", "0.00", "0.00", "0.00"),
      row("  4  SP4   0.00%   Spare    4", "0.00", "0.00", "0.00"),
      row("  5  STD  15.00%   Standard 5", "23.00", "3.00", "20.00"),
      row("  6  ZER   0.00%   Zero     6", "0.00", "0.00", "0.00"),
      row("  7  SP7   0.00%   Spare    7", "0.00", "0.00", "0.00"),
      row("  8  SP8   0.00%   Spare    8", "0.00", "0.00", "0.00"),
      row("  9  EXM   0.00%   Exempt", "5.00", "0.00", "5.00"),
      row(" 10  O/S   0.00%   O/Scope", "0.00", "0.00", "0.00"),
      at({{36, std::string(44, '-')}}),
      row("TOTAL INPUTS", "59.50", "4.50", "55.00"),
  };
  // Looks for the block as an unbroken run of lines, so an extra or missing line inside it fails.
  // The bound on i also covers a printout shorter than the block.
  auto follows = [&](const std::vector<std::string>& block) {
    for (std::size_t i = 0; i + block.size() <= lines.size(); ++i)
      if (std::equal(block.begin(), block.end(), lines.begin() + static_cast<std::ptrdiff_t>(i)))
        return true;
    return false;
  };
  EXPECT_TRUE(follows(want)) << p.printed;
  EXPECT_TRUE(follows(inputs)) << p.printed;
  EXPECT_TRUE(printed_has(row("TOTAL OUTPUTS", "165.00", "15.00", "150.00"))) << p.printed;
  const std::vector<std::string> end = {
      std::string(80, '='),
      at({{1, "VAT ON OUTPUTS (RECEIPTS)"}, {-79, "15.00"}}),
      at({{1, "VAT ON INPUTS (PAYMENTS)"}, {-79, "4.50"}}),
      at({{1, "NET VAT PAYABLE"}, {-79, "10.50"}}),
      std::string(80, '='),
  };
  EXPECT_TRUE(follows(end)) << p.printed;
  EXPECT_TRUE(follows({std::string(80, '='), "", "VAT RETURNS FILED", "  NONE"})) << p.printed;
  // The list of filed returns closes the printout, and nothing may follow it.
  EXPECT_EQ(lines.back(), "  NONE") << p.printed;
}

TEST_F(VatReport, AllDatesWithTheListOfLinesTaken) {
  p.keys("1\r\rY");
  ASSERT_TRUE(vat("5").script_exhausted) << picture();
  const std::vector<std::string> lines = printed_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[3], std::string(36, ' ') + "ALL DATES");
  // Builds the expected text of one detail line. The details column holds 13 characters, which is
  // why "Zero rated sales" is expected as "Zero rated sa".
  auto item = [](const char* date, char side, const char* acc, const char* page,
                 const char* details, const char* gross, const char* vat, const char* code) {
    return at({{1, date}, {10, std::string(1, side)}, {12, acc}, {-18, page}, {36, "SRS"},
               {40, details}, {-64, gross}, {-75, vat}, {77, code}});
  };
  // Transaction numbers and references are blank in these seeded lines
  // (see DetailListsTransactionReferenceAndNominal).
  const std::vector<std::string> listed = {
      item("15.04.26", 'R', "B1", "1", "Sales", "115.00", "15.00", "STD"),
      item("01.07.26", 'R', "B1", "1", "Sales in July", "230.00", "30.00", "STD"),
      item("10.06.26", 'P', "B1", "2", "Stationery", "23.00", "3.00", "STD"),
      item("30.04.26", 'P', "B2", "1", "Paper", "11.50", "1.50", "STD"),
      item("30.04.26", 'P', "B2", "1", "Books", "20.00", "0.00", "ZER"),
      item("30.04.26", 'P', "B2", "1", "Stamps", "5.00", "0.00", "EXM"),
      item("20.05.26", 'R', "C1", "1", "Zero rated sa", "50.00", "0.00", "ZER"),
  };
  std::vector<std::string> found;
  // Picks the detail lines by their shape: a date, a blank, then the side in column 10. The page
  // heading also begins with a date, but has a blank in column 10.
  for (const std::string& l : lines)
    if (l.size() > 10 && l[2] == '.' && l[5] == '.' && l[8] == ' ' && l[9] != ' ') found.push_back(l);
  // The unpresented item is not part of the report.
  EXPECT_EQ(found, listed) << p.printed;
  EXPECT_TRUE(printed_has(row("TOTAL OUTPUTS", "395.00", "45.00", "350.00"))) << p.printed;
  EXPECT_TRUE(printed_has(at({{1, "NET VAT PAYABLE"}, {-79, "40.50"}}))) << p.printed;
}

// Code 0 belongs to no rate, so the line gets a row of its own. Compared with the plain report,
// 10.00 gross and 1.00 VAT are added: outputs 175.00, VAT 16.00, and 16.00 - 4.50 = 11.50 payable.
TEST_F(VatReport, ALineWithoutAValidCodeStillCountsInTheTotals) {
  seed([&](Kit& k, SharedState& s) { add(k, s, 7, 'R', line(260501, "Damaged", 1000, 100, 0)); });
  p.keys("1010426\r300626\r\r");
  ASSERT_TRUE(vat("5").script_exhausted) << picture();
  EXPECT_TRUE(printed_has(row("    ---  NO VALID VAT CODE", "10.00", "1.00", "9.00"))) << p.printed;
  EXPECT_TRUE(printed_has(row("TOTAL OUTPUTS", "175.00", "16.00", "159.00"))) << p.printed;
  EXPECT_TRUE(printed_has(at({{1, "NET VAT PAYABLE"}, {-79, "11.50"}}))) << p.printed;
}

// The first run stops at an impossible day, the second at a to date that lies a month before the
// from date. Neither gets as far as printing.
TEST_F(VatReport, RefusedDatesAreAskedAgain) {
  p.keys("1310426\r");  // April has 30 days
  ASSERT_TRUE(vat("5").script_exhausted);
  EXPECT_TRUE(row_has(25, "PLEASE ENTER A VALID DATE AS DDMMYY")) << picture();
  p.keys("1010626\r010526\r");
  ASSERT_TRUE(vat("5").script_exhausted);
  EXPECT_TRUE(row_has(25, "THE TO DATE IS BEFORE THE FROM DATE")) << picture();
  // The to date is asked again in a field cleared of the date shown before.
  EXPECT_EQ(p.row_text(10).substr(55, 8), "010526  ") << picture();
  EXPECT_TRUE(p.printed.empty());
}

TEST_F(VatReport, DetailListsTransactionReferenceAndNominal) {
  seed([&](Kit& k, SharedState& s) {
    TranRecord t = line(260502, "Window cleaning", 4800, 800, 5);
    t.tran_no = "00042";
    t.reference = "INV-77";
    t.nominal = 143;  // OI
    add(k, s, 3, 'P', t);
  });
  // From and to are the same day, which works because both ends belong to the period; of all the
  // seeded lines only this one is dated then.
  p.keys("1020526\r020526\rY");
  ASSERT_TRUE(vat("5").script_exhausted) << picture();
  EXPECT_TRUE(printed_has(at({{1, "02.05.26"}, {10, "P"}, {12, "B3"}, {-18, "1"}, {20, "00042"},
                              {26, "INV-77"}, {36, "OI"}, {40, "Window cleani"}, {-64, "48.00"},
                              {-75, "8.00"}, {77, "STD"}})))
      << p.printed;
}

TEST_F(VatReport, AsACsvFileTheLinesRatesAndTotalsAreRowsOfTheirFields) {
  seed([&](Kit& k, SharedState& s) {
    TranRecord t = line(260502, "Window, cleaning", 4800, 800, 5);
    t.tran_no = "00042";
    t.reference = "INV-77";
    t.nominal = 143;
    add(k, s, 3, 'P', t);
  });
  from_menu.printer_code = "S";
  p.keys("1020526\r020526\rY");
  p.advance(0.01).keys(" ");  // the message naming the file
  ASSERT_TRUE(vat("5").script_exhausted) << picture();
  std::string name;
  for (const auto& f : std::filesystem::directory_iterator(books.path()))
    if (f.path().extension() == ".csv") name = f.path().string();
  ASSERT_EQ(std::filesystem::path(name).filename().string().rfind("vat-report-acme-trading-", 0), 0u)
      << name;
  const auto bytes = testing::read_bytes(name);
  const auto rows = testing::parse_csv(std::string(bytes.begin(), bytes.end()));
  ASSERT_GE(rows.size(), 2u);
  for (const auto& r : rows) EXPECT_EQ(r.size(), 16u) << r[0];
  auto find = [&](std::size_t col, const std::string& value) {
    for (const auto& r : rows)
      if (r[col] == value) return r;
    return std::vector<std::string>{};
  };
  EXPECT_EQ(find(0, "DETAIL"),
            (std::vector<std::string>{"DETAIL", "2026-05-02", "P", "B3", "1", "00042", "INV-77", "OI",
                                      "Window, cleaning", "5", "STD", "", "", "48.00", "8.00",
                                      "40.00"}));
  EXPECT_EQ(find(12, "TOTAL INPUTS"),
            (std::vector<std::string>{"INPUTS", "", "", "", "", "", "", "", "", "", "", "",
                                      "TOTAL INPUTS", "48.00", "8.00", "40.00"}));
  EXPECT_EQ(find(12, "NET VAT REPAYABLE").back(), "8.00");
}

// ---- the VAT return ----

TEST(VatReturnRules, EachLineFeedsTheBoxesByItsScopeCodeAndSide) {
  // C leaves the decision to the VAT code. O keeps the item out whatever its code, and E marks
  // goods traded with the EU.
  constexpr char O = NominalRecord::kScopeOutside, E = NominalRecord::kScopeEuGoods, C = '\0';
  struct Case {
    const char* what;
    char side, scope;
    std::int16_t code;
    std::int64_t total, vat;
    bool counted;
    vat::BoxSums want;  // output_vat, input_vat, acquisition_vat, output_net, input_net, eu supplies, eu acquisitions
  };
  // Net is total less VAT: 12000 with 2000 VAT puts 10000 in the net sum. Code 10 is left out
  // unless the account is an EU goods account. VAT on EU goods bought goes to both the acquisition
  // and the input sum, so it cancels out in box 5. Refunds come as negative amounts and lower the
  // same sums.
  const Case cases[] = {
      {"standard sale", 'R', C, 1, 12000, 2000, true, {2000, 0, 0, 10000, 0, 0, 0}},
      {"zero-rated sale counts in box 6", 'R', C, 2, 5000, 0, true, {0, 0, 0, 5000, 0, 0, 0}},
      {"exempt purchase counts in box 7", 'P', C, 9, 700, 0, true, {0, 0, 0, 0, 700, 0, 0}},
      {"code 10 receipt is left out", 'R', C, 10, 90000, 0, false, {}},
      {"code 10 payment is left out", 'P', C, 10, 90000, 0, false, {}},
      {"standard purchase", 'P', C, 1, 2400, 400, true, {0, 400, 0, 0, 2000, 0, 0}},
      {"refund on a sale", 'R', C, 1, -1200, -200, true, {-200, 0, 0, -1000, 0, 0, 0}},
      {"account out of scope, coded", 'R', O, 1, 1200, 200, false, {}},
      {"account out of scope, payment", 'P', O, 5, 1200, 200, false, {}},
      {"EU goods sold", 'R', E, 2, 30000, 0, true, {0, 0, 0, 30000, 0, 30000, 0}},
      {"EU goods bought with VAT", 'P', E, 1, 6000, 1000, true, {0, 1000, 1000, 0, 5000, 0, 5000}},
      {"EU goods bought, code 10", 'P', E, 10, 4000, 0, true, {0, 0, 0, 0, 4000, 0, 4000}},
      {"no valid code still counts", 'P', C, 0, 100, 10, true, {0, 10, 0, 0, 90, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vat::BoxSums sums;
    EXPECT_EQ(vat::add_to_boxes(c.side, c.scope, c.code, c.total, c.vat, sums), c.counted);
    const vat::BoxSums& w = c.want;
    EXPECT_EQ(std::vector<std::int64_t>({sums.output_vat, sums.input_vat, sums.acquisition_vat,
                                         sums.output_net, sums.input_net, sums.eu_supplies_net,
                                         sums.eu_acquisitions_net}),
              std::vector<std::int64_t>({w.output_vat, w.input_vat, w.acquisition_vat,
                                         w.output_net, w.input_net, w.eu_supplies_net,
                                         w.eu_acquisitions_net}));
  }
  // Boxes 3 and 5 follow 1, 2 and 4; 6 to 9 drop the pence.
  vat::BoxSums x;
  // Box 3 is 1000 + 250 = 1250 and box 5 is 1250 - 2000 = -750. Pence are cut towards zero and not
  // rounded: 12399 gives 123, -150 gives -1 and 99 gives 0.
  x.output_vat = 1000;
  x.acquisition_vat = 250;
  x.input_vat = 2000;
  x.output_net = 12399;
  x.input_net = -150;
  x.eu_supplies_net = 99;
  x.eu_acquisitions_net = 100;
  const vat::Boxes b = vat::boxes_of(x);
  // Element 0 is unused, so that box n is b[n].
  EXPECT_EQ(std::vector<std::int64_t>(b.begin() + 1, b.end()),
            std::vector<std::int64_t>({1000, 250, 1250, 2000, -750, 123, -1, 0, 1}));
}

// The return's CSV file in the suite's CSV form: amounts in pounds, a text
// a spreadsheet would run as a formula kept as text.
// The boxes under a submission's names: box 5 as its size with repayable
// apart, the other boxes as they are.
TEST(VatReturnRules, SubmissionBoxesNameEachBoxWithItsUnit) {
  for (const std::int64_t five : {2550, -2550, 0}) {
    SCOPED_TRACE(five);
    const vat::Boxes b = {0, 1000, 200, 1200, 1200 - five, five, 56, 78, 9, 10};
    const vat::SubmissionBoxes s = vat::submission_boxes(b);
    EXPECT_EQ(s.vat_due_sales_pence, 1000);
    EXPECT_EQ(s.vat_due_acquisitions_pence, 200);
    EXPECT_EQ(s.total_vat_due_pence, 1200);
    EXPECT_EQ(s.vat_reclaimed_curr_period_pence, 1200 - five);
    EXPECT_EQ(s.net_vat_due_pence, five < 0 ? -five : five);
    EXPECT_EQ(s.repayable, five < 0);
    EXPECT_EQ(s.total_value_sales_ex_vat_pounds, 56);
    EXPECT_EQ(s.total_value_purchases_ex_vat_pounds, 78);
    EXPECT_EQ(s.total_value_goods_supplied_ex_vat_pounds, 9);
    EXPECT_EQ(s.total_acquisitions_ex_vat_pounds, 10);
  }
}

TEST(VatReturnRules, TheCsvFileGuardsTextsAndWritesPounds) {
  vat::Boxes b{};
  b[1] = b[3] = b[5] = -300;
  b[6] = -20;
  vat::ReturnItem item;
  item.date = 260415;
  item.account_type = 'B';
  item.account_no = '1';
  item.page_no = 1;
  item.details = "=cmd|' /C calc'!A0";
  item.reference = "+44";
  item.nominal = "SRS";
  item.total = -2300;
  item.vat = -300;
  item.code = "STD";
  const std::string csv = vat::return_csv(260401, 260630, b, {item});
  EXPECT_NE(csv.find("\r\n2026-04-01,2026-06-30,-3.00,0.00,-3.00,0.00,-3.00,-20.00,0.00,0.00,0.00\r\n"),
            std::string::npos)
      << csv;
  EXPECT_NE(csv.find("\r\n2026-04-15,R,B1,1,,'+44,SRS,'=cmd|' /C calc'!A0,-23.00,-3.00,STD,N\r\n"),
            std::string::npos)
      << csv;
}

// With nothing filed the run date decides: December 2026 proposes September to November, and
// February 2027 proposes November to January. Once a return is filed its end date alone decides.
// 101 and 331 are 000101 and 000331 written as integers.
TEST(VatReturnRules, ProposedPeriodIsTheQuarterAfterTheLastFiled) {
  vat::FiledBooks books;
  EXPECT_EQ(vat::proposed_period(books, 261220).from, 260901);
  EXPECT_EQ(vat::proposed_period(books, 261220).to, 261130);
  EXPECT_EQ(vat::proposed_period(books, 270215).from, 261101);  // across the year
  books.filed.push_back({});
  books.filed.back().from = 991201;
  books.filed.back().to = 991231;
  const vat::DateRange r = vat::proposed_period(books, 261220);
  EXPECT_EQ(r.from, 101);     // 1 Jan 2000
  EXPECT_EQ(r.to, 331);       // 31 Mar 2000
  // The period starts on 1 December 2023 and ends with the second month after that, February 2024.
  // The run date of 0 shows that it is not used here.
  books.filed.back().to = 231130;
  EXPECT_EQ(vat::proposed_period(books, 0).to, 240229);  // a leap February
}

// Pins the byte layout of both records, so that books already on disk stay readable. Each record
// is also unpacked again and compared whole, which covers the fields that have no byte check of
// their own.
TEST(VatReturnRules, FiledAndLateRecordsKeepTheirBytes) {
  vat::FiledReturn f;
  f.from = 260401;
  f.to = 260630;
  f.filed_on = 260715;
  // Gives -400 for box 1 up to 400 for box 9, so negative, zero and positive values all go through
  // the record.
  for (std::size_t n = 1; n <= 9; ++n) f.boxes[n] = static_cast<std::int64_t>(n) * 100 - 500;
  f.late_lines = 3;
  const auto fb = f.pack();
  // Three dates of four bytes, low byte first: 260401 is 0x03F931. The nine boxes follow from byte
  // 12 with eight bytes each, which puts the count of late lines at 12 + 72 = 84.
  EXPECT_EQ(std::vector<std::uint8_t>(fb.begin(), fb.begin() + 12),
            std::vector<std::uint8_t>({0x31, 0xF9, 0x03, 0x00, 0x16, 0xFA, 0x03, 0x00, 0x6B, 0xFA,
                                       0x03, 0x00}));
  EXPECT_EQ(fb[12], 0x70);  // box 1 = -400, int64
  // The highest byte of box 1. It is 0xFF because the value is negative and the sign fills all
  // eight bytes.
  EXPECT_EQ(fb[19], 0xFF);
  EXPECT_EQ(fb[84], 3);
  EXPECT_EQ(vat::FiledReturn::unpack(fb.data()), f);

  vat::LateLine l;
  l.for_return = 2;
  l.kind = 'R';
  l.side = 'P';
  l.account_type = 'B';
  l.account_no = '1';
  l.page_no = 3;
  l.date = 260410;
  l.tran_no = "00007";
  l.reference = "REF      ";
  l.nominal = 151;
  l.total = -1200;
  l.vat = -200;
  l.vat_code = 1;
  l.details = "Paper               ";
  const auto lb = l.pack();
  // Two bytes for the return number, one each for kind, side, account type and account, then two
  // for the page.
  EXPECT_EQ(std::vector<std::uint8_t>(lb.begin(), lb.begin() + 8),
            std::vector<std::uint8_t>({2, 0, 'R', 'P', 'B', '1', 3, 0}));
  EXPECT_EQ(lb[26], 151);
  EXPECT_EQ(lb[28], 0x50);  // -1200
  // The top byte of the four-byte total, again the sign of a negative amount.
  EXPECT_EQ(lb[31], 0xFF);
  EXPECT_EQ(lb[38], 'P');
  EXPECT_EQ(vat::LateLine::unpack(lb.data()), l);
}

// Damaged VATFILED and VATADJ files: the readers say what is wrong and keep
// nothing, whatever the bytes.
TEST(VatReturnRules, ReadersRefuseTruncatedAndGarbageFiles) {
  // a and b are two sound returns for quarters that follow each other. The records below are
  // copies with one date changed, so every refusal has a single cause.
  vat::FiledReturn a;
  a.from = 260101;
  a.to = 260331;
  a.filed_on = 260410;
  vat::FiledReturn b = a;
  b.from = 260401;
  b.to = 260630;
  auto bytes_of = [](std::initializer_list<vat::FiledReturn> rs) {
    Bytes out;
    for (const vat::FiledReturn& r : rs) {
      const auto p = r.pack();
      out.insert(out.end(), p.begin(), p.end());
    }
    return out;
  };
  // Starts on 260331, the day on which a ends: one shared day is already an overlap.
  vat::FiledReturn overlapping = b;
  overlapping.from = 260331;
  vat::FiledReturn reversed = a;
  reversed.to = 251231;
  vat::FiledReturn bad_date = a;
  bad_date.filed_on = 260230;
  // 191 bytes, one short of two records.
  Bytes cut = bytes_of({a, b});
  cut.pop_back();
  // Exactly two records long, so the length check passes and the refusal has to come from the
  // contents. The bytes follow a formula and are the same on every run.
  Bytes garbage(192);
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 37 + 11);
  struct Case {
    const char* what;
    Bytes bytes;
    std::string wrong;  // "" sound
  };
  // The case with 401 records is all zero and so has bad dates as well. Expecting the message
  // about the number shows that the size is judged before any record is read.
  const Case filed[] = {
      {"empty", {}, ""},
      {"two returns", bytes_of({a, b}), ""},
      {"cut short", cut, "its length is not a whole number of records"},
      {"one byte", {0x01}, "its length is not a whole number of records"},
      {"all zero", Bytes(96), "return 1 has a date that is not a date"},
      {"garbage", garbage, "return 1 has a date that is not a date"},
      {"overlapping", bytes_of({a, overlapping}), "return 2 overlaps the return before it"},
      {"out of order", bytes_of({b, a}), "return 2 overlaps the return before it"},
      {"ends before it starts", bytes_of({reversed}), "return 1 ends before it starts"},
      {"30 February", bytes_of({bad_date}), "return 1 has a date that is not a date"},
      {"too many", Bytes(96 * 401), "it holds more returns than it may"},
  };
  for (const Case& c : filed) {
    SCOPED_TRACE(c.what);
    // Starts with a return in it, so the check below shows that a refusal empties the list and
    // does not just leave it alone.
    std::vector<vat::FiledReturn> out{a};
    EXPECT_EQ(vat::parse_filed(c.bytes, out), c.wrong);
    if (!c.wrong.empty()) {
      EXPECT_TRUE(out.empty());
    }
  }

  vat::LateLine l;
  l.for_return = 2;
  l.kind = 'A';
  l.side = 'R';
  l.date = 260115;
  auto late_of = [](std::initializer_list<vat::LateLine> ls) {
    Bytes out;
    for (const vat::LateLine& x : ls) {
      const auto p = x.pack();
      out.insert(out.end(), p.begin(), p.end());
    }
    return out;
  };
  // The reader is told that one return is filed, so late lines may be for return 2 only. Return 3
  // cannot be next yet, and return 1 had no filed return before it to adjust.
  vat::LateLine for_none = l, no_kind = l, later = l;
  for_none.for_return = 3;
  no_kind.kind = 'X';
  later.for_return = 1;
  const Case late[] = {
      {"one line", late_of({l}), ""},
      {"cut short", Bytes(63), "its length is not a whole number of records"},
      {"garbage", Bytes(garbage.begin(), garbage.begin() + 128), "line 1 is for no return"},
      {"for a return not yet possible", late_of({for_none}), "line 1 is for no return"},
      {"for the first return", late_of({later}), "line 1 is for no return"},
      {"neither added nor removed", late_of({l, no_kind}), "line 2 is neither added nor removed"},
  };
  for (const Case& c : late) {
    SCOPED_TRACE(c.what);
    // Not empty at the start, for the same reason as above.
    std::vector<vat::LateLine> out{l};
    EXPECT_EQ(vat::parse_late(c.bytes, 1, out), c.wrong);
    if (!c.wrong.empty()) {
      EXPECT_TRUE(out.empty());
    }
  }
}

// The return through torv03: the VAT report menu's item 2, its files and
// the filing.
class VatReturnRun : public VatBooks {
 protected:
  // Patches the scope byte, at offset 42 of the 64-byte record, straight into the file. Accounts
  // count from 1. It has to be called before the run that reads the table.
  void set_scope(int nominal, char scope) {
    Bytes f = testing::read_bytes(books.file("NOMINAL.001"));
    f[static_cast<std::size_t>(nominal - 1) * 64 + 42] = static_cast<std::uint8_t>(scope);
    testing::write_bytes(books.file("NOMINAL.001"), f);
  }

  std::string file_text(const std::string& name) const {
    const Bytes b = testing::read_bytes(books.file(name));
    return std::string(b.begin(), b.end());
  }

  // Box n of the JSON file's text; fails the test when it is missing.
  static std::int64_t json_box(const std::string& json, int n) {
    // The key runs up to the blank before the number, and stoll stops at the first character that
    // is no longer part of it.
    const std::string key = "\"box" + std::to_string(n) + "\": ";
    const std::size_t at = json.find(key);
    EXPECT_NE(at, std::string::npos) << key;
    return at == std::string::npos ? 0 : std::stoll(json.substr(at + key.size()));
  }

  // The second line of the CSV file split at its commas.
  static std::vector<std::string> csv_boxes(const std::string& csv) {
    // A plain split at commas is enough here, because this line holds two dates and nine numbers
    // and no text that could be quoted.
    std::istringstream in(csv);
    std::string header, values;
    std::getline(in, header);
    std::getline(in, values);
    if (!values.empty() && values.back() == '\r') values.pop_back();
    std::vector<std::string> out;
    std::istringstream v(values);
    for (std::string item; std::getline(v, item, ',');) out.push_back(item);
    return out;
  }

  // torvexport --format vat-return on these books, for the period given.
  exporting::ExportRun export_return(const std::string& from, const std::string& to,
                                     bool recompute = false) {
    p.lock_release("C:LOCK.001");  // the menu's session has ended
    HostFiles files{books.path(), {}};
    HostFiles here{books.path(), {}};
    std::vector<std::string> args = {"--format", "vat-return", "--from", from, "--to", to};
    if (recompute) args.push_back("--recompute");
    return exporting::run_export(args, files, here);
  }

  std::vector<vat::FiledReturn> filed() const {
    std::vector<vat::FiledReturn> out;
    EXPECT_EQ(vat::parse_filed(testing::read_bytes(books.file("VATFILED.001")), out), "");
    return out;
  }
};

// Lines generated over every account and both sides, plain and analysed,
// dated through the year: the boxes equal a sum worked out here from the
// generated items, and the CSV and JSON files hold the same figures.
TEST_F(VatReturnRun, GeneratedBooksMatchAnIndependentSum) {
  set_scope(143, NominalRecord::kScopeOutside);
  set_scope(152, NominalRecord::kScopeEuGoods);
  struct Item {
    char side;
    std::int32_t date;
    int nominal, code;
    std::int64_t total, vat;
  };
  std::vector<Item> items;
  std::uint32_t seed_value = 12345;
  auto next = [&](std::uint32_t n) {
    seed_value = seed_value * 1103515245u + 12345u;
    return (seed_value >> 8) % n;
  };
  const int nominals[] = {1, 2, 143, 151, 152, 142, 144};
  seed([&](Kit& k, SharedState& s) {
    for (int i = 0; i < 160; ++i) {
      const char side = next(2) ? 'R' : 'P';
      const auto date = static_cast<std::int32_t>(260000 + (1 + next(12)) * 100 + 1 + next(28));
      const int account = 1 + static_cast<int>(next(10));
      auto one = [&](TranRecord& t) {
        t.nominal = static_cast<std::int16_t>(nominals[next(7)]);
        t.vat_code = static_cast<std::int16_t>(1 + next(10));
        t.total = static_cast<std::int32_t>(next(60000)) - 5000;
        t.vat = t.vat_code == 1 ? t.total / 6 : 0;
        items.push_back({side, date, t.nominal, t.vat_code, t.total, t.vat});
      };
      if (next(5) == 0) {
        AnalysisBlock parts{};
        TranRecord head = line(date, "Analysed", 0, 0, -1);
        head.nominal = -1;
        const int n = 2 + static_cast<int>(next(3));
        for (int j = 0; j < n; ++j) {
          parts[static_cast<std::size_t>(j)] = line(0, "part", 0, 0, 1);
          one(parts[static_cast<std::size_t>(j)]);
          head.total += parts[static_cast<std::size_t>(j)].total;
          head.vat += parts[static_cast<std::size_t>(j)].vat;
        }
        add(k, s, account, side, head, &parts);
      } else {
        TranRecord t = line(date, "Plain", 0, 0, 1);
        one(t);
        add(k, s, account, side, t);
      }
    }
  });
  // The quarter April to June, by the calculation of the return's rules.
  std::int64_t box1 = 0, box2 = 0, box4 = 0, net6 = 0, net7 = 0, net8 = 0, net9 = 0;
  int taken = 0;
  for (const Item& it : items) {
    if (it.date < 260401 || it.date > 260630 || it.nominal == 143) continue;
    const bool eu = it.nominal == 152;
    if (it.code == 10 && !eu) continue;
    ++taken;
    if (it.side == 'R') {
      box1 += it.vat;
      net6 += it.total - it.vat;
      if (eu) net8 += it.total - it.vat;
    } else {
      box4 += it.vat;
      net7 += it.total - it.vat;
      if (eu) box2 += it.vat, net9 += it.total - it.vat;
    }
  }
  ASSERT_GT(taken, 20);
  ASSERT_NE(net8, 0);
  const std::vector<std::int64_t> want = {box1, box2, box1 + box2, box4, box1 + box2 - box4,
                                          net6 / 100, net7 / 100, net8 / 100, net9 / 100};

  p.keys("2010426\r300626\r");
  ASSERT_TRUE(vat("5").script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "Written C:VR260401-260630.001.CSV and C:VR260401-260630.001.JSON"))
      << picture();
  const std::string json = file_text("VR260401-260630.001.JSON");
  const std::string csv = file_text("VR260401-260630.001.CSV");
  std::vector<std::int64_t> from_json;
  for (int n = 1; n <= 9; ++n) from_json.push_back(json_box(json, n));
  EXPECT_EQ(from_json, want) << json.substr(0, 300);
  const std::vector<std::string> row = csv_boxes(csv);
  ASSERT_EQ(row.size(), 11u) << csv.substr(0, 200);
  EXPECT_EQ(row[0], "2026-04-01");
  EXPECT_EQ(row[1], "2026-06-30");
  // The CSV file's amounts are pounds with the point (boxes 6 to 9 whole).
  for (int n = 1; n <= 9; ++n) {
    const std::int64_t v = want[static_cast<std::size_t>(n - 1)];
    EXPECT_EQ(row[static_cast<std::size_t>(n + 1)], csv_decimal(n <= 5 ? v : v * 100)) << n;
  }
  // One detail line per item taken, in both files.
  std::size_t json_lines = 0;
  for (std::size_t at = json.find("{\"date\""); at != std::string::npos; at = json.find("{\"date\"", at + 1))
    ++json_lines;
  EXPECT_EQ(json_lines, static_cast<std::size_t>(taken));
  EXPECT_EQ(static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n')),
            static_cast<std::size_t>(taken) + 3);
  // The export tool gives the same return on standard output.
  const exporting::ExportRun out = export_return("010426", "300626");
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, json);
  // The screen shows box 5 as the JSON file has it.
  const std::int64_t b5 = want[4] < 0 ? -want[4] : want[4];
  EXPECT_TRUE(row_has(12, std::to_string(b5 / 100) + "." + (b5 % 100 < 10 ? "0" : "") +
                              std::to_string(b5 % 100) + (want[4] < 0 ? " repayable" : " payable")))
      << picture();
}

TEST_F(VatReturnRun, FilingRecordsTheReturnAndTheNextOneFollowsIt) {
  seed([&](Kit& k, SharedState& s) {
    add(k, s, 1, 'R', line(260415, "Sales", 12000, 2000, 1));
    add(k, s, 1, 'P', line(260420, "Wages", 50000, 0, 10));
    add(k, s, 1, 'R', line(260710, "Sales", 6000, 1000, 1));
  });
  p.keys("2010426\r300626\rFY");
  ASSERT_TRUE(vat("5").script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "VAT RETURN 1 IS FILED")) << picture();
  std::vector<vat::FiledReturn> f = filed();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].from, 260401);
  EXPECT_EQ(f[0].to, 260630);
  EXPECT_EQ(f[0].filed_on, 261220);
  EXPECT_EQ(std::vector<std::int64_t>(f[0].boxes.begin() + 1, f[0].boxes.end()),
            std::vector<std::int64_t>({2000, 0, 2000, 0, 2000, 100, 0, 0, 0}));

  // The next return proposes the quarter after, and one that does not start
  // the day after the filed one is refused.
  p.keys("2");
  ASSERT_TRUE(vat("5").script_exhausted) << picture();
  EXPECT_TRUE(row_has(8, "010726")) << picture();
  EXPECT_TRUE(row_has(10, "30.09.26")) << picture();
  EXPECT_TRUE(row_has(16, "1  01.04.26 to 30.06.26   filed 20.12.26")) << picture();
  for (const char* from : {"300626", "020726"}) {  // into the filed one, or leaving a gap
    SCOPED_TRACE(from);
    p.keys(std::string("2") + from + "\r300926\r");
    ASSERT_TRUE(vat("5").script_exhausted) << picture();
    EXPECT_TRUE(row_has(25, "THE RETURN MUST START ON 01.07.26, THE DAY AFTER RETURN 1")) << picture();
  }
  p.keys("2\r\rF");
  ASSERT_TRUE(vat("5").script_exhausted) << picture();
  EXPECT_TRUE(row_has(6, "VAT return 2 for 01.07.26 to 30.09.26")) << picture();
  EXPECT_TRUE(row_has(25, "Mark VAT return 2 for 01.07.26 to 30.09.26 as filed [Y/N]?")) << picture();
  // The cursor waits just after the question, where the answer goes.
  EXPECT_EQ(p.screen().row, 25);
  EXPECT_EQ(p.screen().col, static_cast<int>(p.row_text(25).find("[Y/N]?")) + 8) << picture();
  EXPECT_TRUE(p.screen().cursor_visible);
  p.keys("2\r\rFN");
  ASSERT_TRUE(vat("5").script_exhausted) << picture();
  EXPECT_EQ(filed().size(), 1u);

  // The filed list reprints return 1 from its record; Enter alone takes the
  // last return filed, which is return 1 too.
  p.printed.clear();
  p.keys("3\r");
  ASSERT_TRUE(vat("5").script_exhausted) << picture();
  EXPECT_FALSE(row_has(25, "THERE IS NO FILED RETURN")) << picture();
  EXPECT_TRUE(printed_has(at({{1, "BOX 5"}, {8, "Net VAT to pay or reclaim (box 3 - box 4)"},
                              {-70, "20.00"}, {72, "PAYABLE"}})))
      << p.printed;
  p.printed.clear();
  p.keys("32\r");
  ASSERT_TRUE(vat("5").script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "THERE IS NO FILED RETURN 2")) << picture();
  EXPECT_EQ(p.printed, "");
  p.keys("31\r");
  ASSERT_TRUE(vat("5").script_exhausted) << picture();
  EXPECT_TRUE(printed_has(at({{1, "BOX 5"}, {8, "Net VAT to pay or reclaim (box 3 - box 4)"},
                              {-70, "20.00"}, {72, "PAYABLE"}})))
      << p.printed;
  EXPECT_TRUE(printed_has(at({{1, "BOX 6"}, {8, "Total sales and other outputs excluding VAT"},
                              {-70, "100"}, {72, "POUNDS"}})))
      << p.printed;
}

// torv03 and torvexport take a return's lines by the one rule: an analysis
// slot counts by its details, so a slot with amounts but no details is left
// out by both, and both files are the same text.
TEST_F(VatReturnRun, TheExportTakesTheSameLinesAsTheReturnOnItsEdges) {
  seed([&](Kit& k, SharedState& s) {
    AnalysisBlock parts{};
    parts[0] = line(0, "Paper", 1150, 150, 1);
    parts[1] = line(0, "", 2000, 300, 1);  // amounts, no details (a cleared slot's zero bytes)
    parts[1].details = std::string(20, '\0');
    parts[2] = line(0, "Note only", 0, 0, 1);
    TranRecord analysed = line(260430, "Mixed supplier", 3150, 450, -1);
    analysed.nominal = -1;
    add(k, s, 2, 'P', analysed, &parts);
    add(k, s, 1, 'R', line(260415, "Sales", 12000, 2000, 1));
  });
  p.keys("2010426\r300626\r");
  ASSERT_TRUE(vat("5").script_exhausted) << picture();
  const std::string json = file_text("VR260401-260630.001.JSON");
  EXPECT_EQ(json_box(json, 4), 150);
  EXPECT_EQ(json.find("\"total\": 2000"), std::string::npos) << json;
  const exporting::ExportRun out = export_return("010426", "300626");
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, json);
}

// A read of the books ignored at the I/O error dialog: the return built
// without the lines says so on the screen and in print, writes no files and
// cannot be filed; the VAT report says so too. Read again whole, the same
// return files as ever.
TEST_F(VatReturnRun, AReturnBuiltAfterAnIgnoredReadIsMarkedAndCannotBeFiled) {
  seed([&](Kit& k, SharedState& s) { add(k, s, 1, 'R', line(260415, "Sales", 12000, 2000, 1)); });
  auto run = [&](testing::FailingWholeRead& on, const std::string& selector) {
    SharedState s = from_menu;
    s.selector = selector;
    on.share_dir = p.share_dir;
    on.incoming_block = pack_shared_state(s);
    return on.run([&] { torv03_program(on); });
  };
  p.lock_release("C:LOCK.001");  // the menu's session has ended
  {
    testing::FailingWholeRead broken(books.path());
    broken.keys("2010426\r300626\rIF");  // Ignore at the dialog, then F
    ASSERT_TRUE(run(broken, "5").script_exhausted) << broken.dump_text();
    EXPECT_NE(broken.dump_text().find(std::string(kIncompleteNote) + ": it cannot be filed"),
              std::string::npos)
        << broken.dump_text();
    EXPECT_NE(broken.row_text(25).find("AN INCOMPLETE RETURN CANNOT BE FILED"), std::string::npos)
        << broken.dump_text();
    broken.failures = 1;
    broken.keys("2010426\r300626\rIP");
    ASSERT_TRUE(run(broken, "5").script_exhausted) << broken.dump_text();
    const std::vector<std::string> lines = testing::printed_lines(broken.printed);
    EXPECT_NE(std::find(lines.begin(), lines.end(), kIncompleteNote), lines.end()) << broken.printed;
  }
  EXPECT_FALSE(std::filesystem::exists(books.file("VATFILED.001")));
  EXPECT_FALSE(std::filesystem::exists(books.file("VR260401-260630.001.CSV")));
  {
    testing::FailingWholeRead broken(books.path());
    broken.failures = 1;
    broken.keys("1\r\rNI");  // the report: all dates, no list, Ignore
    run(broken, "5");
    const std::vector<std::string> lines = testing::printed_lines(broken.printed);
    ASSERT_FALSE(lines.empty()) << broken.dump_text();
    EXPECT_NE(std::find(lines.begin(), lines.end(), kIncompleteNote), lines.end()) << broken.printed;
    EXPECT_NE(broken.dump_text().find(kIncompleteNote), std::string::npos) << broken.dump_text();
  }
  {
    testing::FailingWholeRead whole(books.path());
    whole.failures = 0;
    whole.keys("2010426\r300626\rFY");
    ASSERT_TRUE(run(whole, "5").script_exhausted) << whole.dump_text();
    EXPECT_NE(whole.row_text(25).find("VAT RETURN 1 IS FILED"), std::string::npos) << whole.dump_text();
    EXPECT_EQ(whole.dump_text().find(kIncompleteNote), std::string::npos);
  }
  EXPECT_TRUE(std::filesystem::exists(books.file("VR260401-260630.001.CSV")));
  ASSERT_EQ(filed().size(), 1u);
  EXPECT_EQ(filed()[0].boxes[1], 2000);
}

// Late adjustments tagged for the next return count in it and are listed
// apart, while the filed return's record keeps its figures.
TEST_F(VatReturnRun, LateAdjustmentsCountInTheNextReturn) {
  vat::FiledReturn f;
  f.from = 260401;
  f.to = 260630;
  f.filed_on = 260705;
  f.boxes[1] = f.boxes[3] = f.boxes[5] = 2000;
  const auto fb = f.pack();
  testing::write_bytes(books.file("VATFILED.001"), Bytes(fb.begin(), fb.end()));
  vat::LateLine removed;
  removed.for_return = 2;
  removed.kind = 'R';
  removed.side = 'R';
  removed.account_type = 'B';
  removed.account_no = '1';
  removed.page_no = 1;
  removed.date = 260415;
  removed.nominal = 1;
  removed.total = -12000;
  removed.vat = -2000;
  removed.vat_code = 1;
  vat::LateLine added = removed;
  added.kind = 'A';
  added.total = 18000;
  added.vat = 3000;
  Bytes late;
  for (const vat::LateLine& l : {removed, added}) {
    const auto b = l.pack();
    late.insert(late.end(), b.begin(), b.end());
  }
  testing::write_bytes(books.file("VATADJ.001"), late);
  seed([&](Kit& k, SharedState& s) {
    add(k, s, 1, 'R', line(260415, "Sales", 18000, 3000, 1));  // as changed, in the filed quarter
    add(k, s, 1, 'R', line(260801, "Sales", 6000, 1000, 1));
  });
  p.keys("2\r\rD");
  ASSERT_TRUE(vat("5").script_exhausted) << picture();
  EXPECT_TRUE(row_has(19, "Lines: 1 of the period, 2 late adjustments")) << picture();
  const std::string json = file_text("VR260701-260930.001.JSON");
  EXPECT_EQ(json_box(json, 1), 1000 + 3000 - 2000);
  EXPECT_EQ(json_box(json, 6), (5000 + 15000 - 10000) / 100);
  EXPECT_NE(json.find("\"late\": true"), std::string::npos);
  const std::vector<std::string> lines = printed_lines();
  const auto at_line = [&](const std::string& l) {
    return std::find(lines.begin(), lines.end(), l) - lines.begin();
  };
  const auto late_heading = at_line("LATE ADJUSTMENTS FOR RETURNS ALREADY FILED");
  ASSERT_LT(late_heading, static_cast<std::ptrdiff_t>(lines.size())) << p.printed;
  EXPECT_EQ(lines[static_cast<std::size_t>(late_heading + 1)].substr(0, 8), "15.04.26") << p.printed;
  EXPECT_NE(lines[static_cast<std::size_t>(late_heading + 1)].find("-120.00"), std::string::npos);
  // The export tool takes the late lines for the next return too.
  exporting::ExportRun out = export_return("010726", "300926");
  EXPECT_EQ(out.out, json) << out.err;
  // The filed quarter is exported as filed, not as its lines add up today
  // (the changed line counts in return 2 already).
  out = export_return("010426", "300626");
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out,
            "{\"from\": \"2026-04-01\", \"to\": \"2026-06-30\", \"filed\": true, \"return\": 1, "
            "\"filed_on\": \"2026-07-05\", \"box1\": 2000, \"box2\": 0, \"box3\": 2000, \"box4\": 0, "
            "\"box5\": 2000, \"box6\": 0, \"box7\": 0, \"box8\": 0, \"box9\": 0, \"late_lines\": 0, "
            "\"lines\": []}\n");
  // A period that overlaps it without being it is refused ...
  out = export_return("010426", "300926");
  EXPECT_EQ(out.status, exporting::kExitBooks);
  EXPECT_EQ(out.out, "");
  EXPECT_NE(out.err.find("overlaps VAT return 1 (01.04.26 to 30.06.26, filed 05.07.26)"),
            std::string::npos)
      << out.err;
  // ... unless today's figures are asked for: then the lines changed since
  // the filing are listed with them.
  for (const char* to : {"300626", "300926"}) {
    SCOPED_TRACE(to);
    out = export_return("010426", to, true);
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(json_box(out.out, 1), std::string(to) == "300626" ? 3000 : 4000) << out.out;
    EXPECT_NE(out.out.find("\"recomputed\": true, \"filed\": [\n  {\"return\": 1, \"from\": \"2026-04-01\""),
              std::string::npos)
        << out.out;
    const std::size_t changed = out.out.find("\"changed_since_filed\": [");
    ASSERT_NE(changed, std::string::npos) << out.out;
    const std::string listed = out.out.substr(changed);
    EXPECT_NE(listed.find("{\"return\": 1, \"kind\": \"removed\", \"date\": \"2026-04-15\""),
              std::string::npos)
        << listed;
    EXPECT_NE(listed.find("\"gross\": -12000, \"vat\": -2000"), std::string::npos) << listed;
    EXPECT_NE(listed.find("{\"return\": 1, \"kind\": \"added\""), std::string::npos) << listed;
    EXPECT_NE(listed.find("\"gross\": 18000, \"vat\": 3000"), std::string::npos) << listed;
  }
  out = export_return("010426", "");
  EXPECT_EQ(out.status, exporting::kExitUsage);
  // The filed record is as it was.
  EXPECT_EQ(testing::read_bytes(books.file("VATFILED.001")), Bytes(fb.begin(), fb.end()));
}

// Each case damages one file, opens the return and expects the file to be named on row 25 and left
// as it was. No return is filed in the third case, so no late line could be valid.
TEST_F(VatReturnRun, DamagedFilesAreNamedAndNothingIsWritten) {
  struct Case {
    const char* file;
    Bytes bytes;
    const char* message;
  };
  const Case cases[] = {
      {"VATFILED.001", Bytes(95, 0x31), "THE FILE C:VATFILED.001 IS DAMAGED: its length"},
      {"VATFILED.001", Bytes(96, 0xFF), "THE FILE C:VATFILED.001 IS DAMAGED: return 1 has a date"},
      {"VATADJ.001", Bytes(64, 0x41), "THE FILE C:VATADJ.001 IS DAMAGED: line 1 is for no return"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    testing::write_bytes(books.file(c.file), c.bytes);
    // Opening the item is enough; no date has to be entered before the files are checked.
    p.keys("2");
    ASSERT_TRUE(vat("5").script_exhausted) << picture();
    EXPECT_TRUE(row_has(25, c.message)) << picture();
    EXPECT_EQ(testing::read_bytes(books.file(c.file)), c.bytes);
    // The name the JSON file would get for the proposed period, September to November 2026.
    EXPECT_FALSE(books.has("VR260901-261130.001.JSON"));
    // Removed so that the next case meets its own damaged file only.
    std::filesystem::remove(books.file(c.file));
  }
  // A damaged rate history keeps VAT maintenance from writing over it.
  const Bytes bad(64, 0x5A);
  testing::write_bytes(books.file("VATHIST.001"), bad);
  const Bytes rates = testing::read_bytes(books.file("VATRATE.001"));
  SharedState s = from_menu;
  s.selector = "2";
  p.incoming_block = pack_shared_state(s);
  ASSERT_TRUE(p.run([&] { torv03_program(p); }).script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "THE FILE C:VATHIST.001 IS DAMAGED: VAT code 1 has a wrong count")) << picture();
  EXPECT_EQ(testing::read_bytes(books.file("VATHIST.001")), bad);
  // The rates must stay as they are too, since a rate and its history have to match.
  EXPECT_EQ(testing::read_bytes(books.file("VATRATE.001")), rates);
  std::filesystem::remove(books.file("VATHIST.001"));
  // The export tool refuses the same books (its lock stays taken: last).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    testing::write_bytes(books.file(c.file), c.bytes);
    const exporting::ExportRun out = export_return("010926", "301126");
    EXPECT_EQ(out.status, exporting::kExitBooks);
    // The tool names the file without its company number: "VATFILED" from "VATFILED.001".
    const std::string stem = std::string(c.file).substr(0, std::string(c.file).find('.'));
    EXPECT_NE(out.err.find("the books are damaged: " + stem + ": "), std::string::npos) << out.err;
    std::filesystem::remove(books.file(c.file));
  }
}

// The return's CSV and JSON files reach their names whole: a crash at any
// write leaves each file whole or not there at all.
TEST_F(VatReturnRun, TheReturnsFilesAreWholeOrMissingAfterACrashAtEveryWrite) {
  seed([&](Kit& k, SharedState& s) { add(k, s, 1, 'R', line(260415, "Sales", 12000, 2000, 1)); });
  auto run_until = [&](testing::FaultPlatform& cp) {
    cp.share_dir = TORV_SHARE;
    SharedState s = from_menu;
    s.selector = "5";
    cp.incoming_block = pack_shared_state(s);
    cp.keys("2010426\r300626\r");
    return cp.run([&] { torv03_program(cp); });
  };
  p.lock_release("C:LOCK.001");
  testing::FaultPlatform count(books.path());
  ASSERT_TRUE(run_until(count).script_exhausted) << count.dump_text();
  const std::string csv_whole = file_text("VR260401-260630.001.CSV");
  const std::string json_whole = file_text("VR260401-260630.001.JSON");
  ASSERT_FALSE(csv_whole.empty());
  ASSERT_FALSE(json_whole.empty());
  int csv_missing = 0, json_missing = 0;
  testing::kill_sweep(
      [&] {
        for (const char* f : {"VR260401-260630.001.CSV", "VR260401-260630.001.JSON"})
          std::filesystem::remove(books.file(f));
      },
      [&](const testing::FaultPlan& plan) {
        testing::FaultPlatform cp(books.path());
        cp.arm(plan);
        return testing::crashed(cp, run_until(cp));
      },
      [&](const testing::CrashPoint&) {
        if (books.has("VR260401-260630.001.CSV"))
          EXPECT_EQ(file_text("VR260401-260630.001.CSV"), csv_whole);
        else
          ++csv_missing;
        if (books.has("VR260401-260630.001.JSON"))
          EXPECT_EQ(file_text("VR260401-260630.001.JSON"), json_whole);
        else
          ++json_missing;
        return books.has("VR260401-260630.001.JSON");
      },
      {testing::kChanges, {}, /*cut_at_end=*/true});
  EXPECT_GT(csv_missing, 0);
  EXPECT_GT(json_missing, csv_missing) << "a crash in the JSON file's write keeps the CSV file";
}

// The printed return as a report file is named like every report file.
TEST_F(VatReturnRun, APrintedReturnAsAFileIsNamedAfterTheReport) {
  seed([&](Kit& k, SharedState& s) { add(k, s, 1, 'R', line(260415, "Sales", 12000, 2000, 1)); });
  from_menu.printer_code = "T";  // the text file entry of the printer list
  p.keys("2010426\r300626\rP");
  p.advance(0.01).keys(" ");
  ASSERT_TRUE(vat("5").script_exhausted) << picture();
  std::vector<std::string> written;
  for (const auto& f : std::filesystem::directory_iterator(books.path()))
    if (f.path().extension() == ".txt") written.push_back(f.path().filename().string());
  ASSERT_EQ(written.size(), 1u) << picture();
  EXPECT_EQ(written[0].rfind("vat-return-", 0), 0u) << written[0];
  EXPECT_NE(written[0].find("-2026-12-20.txt"), std::string::npos) << written[0];
}

// Crashes at each write of marking a return filed: after the start-up's
// replay the file holds no return or the whole one, and reads sound.
TEST_F(VatReturnRun, FilingSurvivesACrashAtEveryWrite) {
  seed([&](Kit& k, SharedState& s) { add(k, s, 1, 'R', line(261001, "Sales", 12000, 2000, 1)); });
  // The files the return writes before it is filed are not part of the sweep.
  auto run_until = [&](testing::FaultPlatform& cp) {
    cp.share_dir = TORV_SHARE;
    SharedState s = from_menu;
    s.selector = "5";
    cp.incoming_block = pack_shared_state(s);
    cp.keys("2\r\rFY");
    return cp.run([&] { torv03_program(cp); });
  };
  testing::FaultPlatform count(books.path());
  ASSERT_TRUE(run_until(count).script_exhausted);
  const Bytes whole = testing::read_bytes(books.file("VATFILED.001"));
  ASSERT_EQ(whole.size(), 96u);
  std::filesystem::remove(books.file("VATFILED.001"));
  // The crash points are the filing's: the return's own files are not part of the sweep.
  const auto filing = [](const std::string& name) { return name.find("VR2") == std::string::npos; };
  testing::kill_sweep(
      [&] { std::filesystem::remove(books.file("VATFILED.001")); },
      [&](const testing::FaultPlan& plan) {
        testing::FaultPlatform cp(books.path());
        cp.arm(plan);
        return testing::crashed(cp, run_until(cp));
      },
      [&](const testing::CrashPoint&) {
        p.run([&] {
          Kit k(p);
          SCR00(k);
          SharedState s = from_menu;
          ASSERT_EQ(recover_journal(k, s), 0);
        });
        const Bytes after = testing::read_bytes(books.file("VATFILED.001"));
        EXPECT_TRUE(after.empty() || after == whole) << after.size();
        std::vector<vat::FiledReturn> out;
        EXPECT_EQ(vat::parse_filed(after, out), "");
        EXPECT_FALSE(books.has("JOURNAL.001"));
        return after == whole;
      },
      {testing::kChanges, filing});
}

// ---- rates with dates ----

TEST(VatRateHistory, ChangesKeepEarlierRatesForEarlierDates) {
  using vat::RateHistory;
  // change_rate takes the current rate, the new one and the date it starts from. The first dated
  // change also stores the current rate under date 0, meaning from the start.
  RateHistory h;
  EXPECT_EQ(vat::rate_on(h, 1750, 260101), 1750);  // no history: the current rate
  ASSERT_TRUE(vat::change_rate(h, 1750, 2000, 110104));
  EXPECT_EQ(h.entries, (std::vector<RateHistory::Entry>{{0, 1750}, {110104, 2000}}));
  struct Case {
    std::int32_t date;
    std::int16_t rate;
  };
  // Date 0 is a line without a date and gets the latest rate. 991231 and 101 are in 1999 and 2000,
  // both before the change of 4 January 2011. The day of the change already has the new rate.
  const Case cases[] = {{0, 2000},      {991231, 1750}, {110103, 1750},
                        {110104, 2000}, {260630, 2000}, {101, 1750}};
  for (const Case& c : cases) EXPECT_EQ(vat::rate_on(h, 2000, c.date), c.rate) << c.date;
  // A later change from an earlier date replaces what followed it.
  ASSERT_TRUE(vat::change_rate(h, 2000, 1500, 81201));
  // 81201 is 1 December 2008, earlier than the 2011 entry, which is therefore dropped. The entry
  // from the start stays.
  EXPECT_EQ(h.entries, (std::vector<RateHistory::Entry>{{0, 1750}, {81201, 1500}}));
  // From no date: one rate for every date again.
  ASSERT_TRUE(vat::change_rate(h, 1500, 500, 0));
  EXPECT_TRUE(h.entries.empty());
  // Ten entries at most.
  for (int i = 1; i <= 9; ++i) ASSERT_TRUE(vat::change_rate(h, 0, static_cast<std::int16_t>(i), 260100 + i));
  // Nine dated changes and the entry from the start make ten. One more is refused, and a refusal
  // must leave the history as it was.
  const RateHistory full = h;
  EXPECT_FALSE(vat::change_rate(h, 0, 99, 261231));
  EXPECT_EQ(h, full);
}

TEST(VatRateHistory, ReaderRefusesTruncatedAndGarbageFiles) {
  vat::RateHistory h;
  h.entries = {{0, 1750}, {110104, 2000}};
  const auto one = h.pack();
  // A count of two bytes, then six bytes per entry: the date in four and the rate in two, low byte
  // first. The second entry therefore has its date at byte 8 and its rate at byte 12, the places
  // the cases below change.
  EXPECT_EQ(std::vector<std::uint8_t>(one.begin(), one.begin() + 14),
            std::vector<std::uint8_t>({2, 0, 0, 0, 0, 0, 0xD6, 0x06, 0x18, 0xAE, 0x01, 0x00, 0xD0,
                                       0x07}));
  Bytes good(one.begin(), one.end());
  // Gives a copy of the sound record with a single byte replaced.
  auto with = [&](std::size_t at, std::uint8_t v) {
    Bytes b = good;
    b[at] = v;
    return b;
  };
  Bytes from_start = good;
  // Sets the date of the second entry to 0, which only the first entry may have.
  std::fill(from_start.begin() + 8, from_start.begin() + 12, 0);
  struct Case {
    const char* what;
    Bytes bytes;
    std::string wrong;
  };
  // Setting byte 1 or byte 13 to 0x80 makes the count or the rate negative. 0xFF in byte 8 turns
  // 110104 into 110335, and there is no 35 March.
  const Case cases[] = {
      {"missing or empty", {}, ""},
      {"one code", good, ""},
      {"cut short", Bytes(good.begin(), good.end() - 1), "its length is not a whole number of records"},
      {"eleven codes", Bytes(64 * 11), "it holds more than ten codes"},
      {"count too big", with(0, 11), "VAT code 1 has a wrong count"},
      {"negative count", with(1, 0x80), "VAT code 1 has a wrong count"},
      {"rate out of range", with(13, 0x80), "VAT code 1 has a rate out of range"},
      {"a date that is not a date", with(8, 0xFF), "VAT code 1 has a date that is not a date"},
      {"a later entry from the start", from_start, "VAT code 1 has its dates out of order"},
      {"garbage", Bytes(64, 0x5A), "VAT code 1 has a wrong count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled for code 1 beforehand, so that a refusal is seen to clear it.
    vat::RateHistories out{};
    out[1] = h;
    EXPECT_EQ(vat::parse_histories(c.bytes, out), c.wrong);
    if (!c.wrong.empty()) {
      EXPECT_EQ(out, vat::RateHistories{});
    }
  }
}

// Keys: rate 1, Enter to keep the code, 20 as the rate, Enter to keep the description, Y to the
// warning, and then the date it starts from. With that date left blank no history would be kept.
TEST_F(VatSuite, ARateChangedFromADateKeepsTheOldRateBeforeIt) {
  p.keys("1\r\r20\r\rY010726\r");
  ASSERT_TRUE(vat("2").script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "VAT RATE 1 AMENDED")) << picture();
  EXPECT_TRUE(row_has(19, "Rate 1: 15.00 % from the start, 20.00 % from 01.07.26")) << picture();
  // VATRATE holds the newest rate, while the earlier one lives on in VATHIST alone.
  EXPECT_EQ(VatRateRecord::unpack(record(1).data()).rate, 2000);
  vat::RateHistories h;
  ASSERT_EQ(vat::parse_histories(testing::read_bytes(books.file("VATHIST.001")), h), "");
  EXPECT_EQ(h[1].entries, (std::vector<vat::RateHistory::Entry>{{0, 1500}, {260701, 2000}}));
  EXPECT_TRUE(h[2].entries.empty());
}

// Crashes at each write of a rate changed from a date: VATRATE and VATHIST
// reach the disk together or not at all.
TEST_F(VatSuite, ARateChangeSurvivesACrashAtEveryWrite) {
  p.lock_release("C:LOCK.001");
  auto run = [&](testing::FaultPlatform& f) {
    f.share_dir = TORV_SHARE;
    SharedState s = from_menu;
    s.selector = "2";
    f.incoming_block = pack_shared_state(s);
    f.keys("1\r\r20\r\rY010726\r");
    return f.run([&] { torv03_program(f); });
  };
  const Bytes rates_before = vatrate_file();
  testing::FaultPlatform whole(books.path());
  ASSERT_TRUE(run(whole).script_exhausted) << whole.dump_text();
  const Bytes rates_after = vatrate_file(), hist_after = testing::read_bytes(books.file("VATHIST.001"));
  ASSERT_NE(rates_after, rates_before);
  testing::kill_sweep(
      [&] {
        testing::write_bytes(books.file("VATRATE.001"), rates_before);
        std::filesystem::remove(books.file("VATHIST.001"));
      },
      [&](const testing::FaultPlan& plan) {
        testing::FaultPlatform cut(books.path());
        cut.arm(plan);
        return testing::crashed(cut, run(cut));
      },
      [&](const testing::CrashPoint&) {
        p.run([&] {
          Kit k(p);
          SCR00(k);
          SharedState s = from_menu;
          ASSERT_EQ(recover_journal(k, s), 0);
        });
        const Bytes hist = testing::read_bytes(books.file("VATHIST.001"));
        EXPECT_FALSE(books.has("JOURNAL.001"));
        if (vatrate_file() == rates_before) {
          vat::RateHistories none;
          EXPECT_EQ(vat::parse_histories(hist, none), "");
          EXPECT_EQ(none, vat::RateHistories{});
          return false;
        }
        EXPECT_EQ(vatrate_file(), rates_after);
        EXPECT_EQ(hist, hist_after);
        return true;
      });
}

// Rate 1 is 20.00 % now and was 15.00 % until 1 July: the quarter before
// prints the rate it was charged at.
TEST_F(VatReport, EachPeriodPrintsTheRateInForceThen) {
  Bytes rates = vatrate_file();
  // The rate follows the three bytes of the code, low byte first: 0x07D0 is 2000.
  rates[3] = 0xD0;  // rate 1: 2000
  rates[4] = 0x07;
  testing::write_bytes(books.file("VATRATE.001"), rates);
  vat::RateHistory h;
  h.entries = {{0, 1500}, {260701, 2000}};
  const auto b = h.pack();
  testing::write_bytes(books.file("VATHIST.001"), Bytes(b.begin(), b.end()));
  struct Case {
    const char* keys;
    const char* rate;
    bool note;
  };
  // The third period runs from June to July and so crosses the change. It shows the rate in force
  // at its end and must print the note; the other two lie wholly on one side and must not.
  const Case cases[] = {{"1010426\r300626\r\r", "15.00", false},
                        {"1010726\r300926\r\r", "20.00", false},
                        {"1010626\r310726\r\r", "20.00", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // Cleared so that lines of the case before cannot satisfy this one.
    p.printed.clear();
    p.keys(c.keys);
    ASSERT_TRUE(vat("5").script_exhausted) << picture();
    bool found = false;
    // Compares the start of the row only, because the amounts differ from period to period.
    for (const std::string& l : printed_lines())
      found = found || l.rfind(std::string("  1  STD  ") + c.rate + "%", 0) == 0;
    EXPECT_TRUE(found) << p.printed;
    EXPECT_EQ(printed_has("RATE 1 WAS 15.00% UNTIL 01.07.26, 20.00% FROM THEN"), c.note) << p.printed;
    // Rate 5 has no history: its rate as today.
    bool five = false;
    for (const std::string& l : printed_lines()) five = five || l.rfind("  5  STD  15.00%", 0) == 0;
    EXPECT_TRUE(five) << p.printed;
  }
}

// ---- returns sent to HMRC ----

// Books with a quarter's lines (26A4: 01.10.26 to 31.12.26 at the emulator,
// whose today is 04.01.27) and one line of the quarter before, a user signed
// in to the emulator, and the run date 04.01.27.
class HmrcReturnRun : public VatReturnRun {
 protected:
  std::unique_ptr<hmrc::testing::EmulatorProcess> emu;
  std::unique_ptr<hmrc::testing::Sandbox> sandbox;
  std::string scenario;  // Gov-Test-Scenario for torv03's calls and torvmtd's

  void SetUp() override {
    if (hmrc::testing::python_missing()) GTEST_SKIP() << "python3 is not installed: no HMRC emulator";
    VatReturnRun::SetUp();
    if (HasFatalFailure()) return;
    emu = std::make_unique<hmrc::testing::EmulatorProcess>(TORV_SOURCE);
    ASSERT_TRUE(emu->ok()) << emu->why();
    sandbox = std::make_unique<hmrc::testing::Sandbox>(*emu);
    hmrc::Connection c(sandbox->settings, sandbox->places);
    ASSERT_EQ(hmrc::testing::sign_in_through_emulator(c), "");
    ::setenv("TORV_HMRC_CONFIG", sandbox->places.config_file.c_str(), 1);
    ::setenv("XDG_DATA_HOME", sandbox->dir.file("data").c_str(), 1);
    from_menu.run_date = "04.01.27";
    seed([&](Kit& k, SharedState& s) {
      add(k, s, 1, 'R', line(261015, "Sales", 12000, 2000, 1));
      add(k, s, 1, 'P', line(261110, "Stock", 6000, 1000, 1));
      add(k, s, 2, 'R', line(260915, "Earlier sales", 6000, 1000, 1));
    });
    p.lock_release("C:LOCK.001");  // the menu's session has ended
  }
  void TearDown() override {
    ::unsetenv("TORV_HMRC_CONFIG");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("TORV_HMRC_TEST_SCENARIO");
    VatReturnRun::TearDown();
  }

  RunOutcome screens(const std::string& keys) {
    if (scenario.empty())
      ::unsetenv("TORV_HMRC_TEST_SCENARIO");
    else
      ::setenv("TORV_HMRC_TEST_SCENARIO", scenario.c_str(), 1);
    p.keys(keys);
    RunOutcome o = vat("5");
    p.lock_release("C:LOCK.001");
    return o;
  }

  struct Torvmtd {
    int status = 0;
    std::string out, err;
  };
  Torvmtd torvmtd(std::vector<std::string> args, const std::string& typed = "") {
    std::ostringstream out, err;
    std::istringstream in(typed);
    mtd::MtdContext ctx{out, err, in, sandbox->places, {}, {}, {}};
    ctx.connection.test_scenario = scenario;
    ctx.today = [] { return std::string(hmrc::testing::kToday); };
    ctx.books = books.path();
    const int status = mtd::run_torvmtd(ctx, args);
    return {status, out.str(), err.str()};
  }

  void keep_vrn(const std::string& vrn = "123456782") {
    ASSERT_EQ(torvmtd({"vrn", vrn}).status, 0);
  }

  std::vector<vat::Receipt> receipts() const {
    std::vector<vat::Receipt> out;
    EXPECT_EQ(vat::parse_receipts(testing::read_bytes(books.file("VATRCPT.001")), out), "");
    return out;
  }
  bool nothing_filed() const { return !books.has("VATFILED.001") && !books.has("VATRCPT.001"); }

  // How many returns were sent to the emulator.
  int posts() const {
    const hmrc::HttpResponse a = emu->send("GET", "/_emulator/requests");
    int n = 0;
    for (const auto& r : nlohmann::json::parse(a.body))
      n += r["method"] == "POST" && r["path"].get<std::string>().find("/returns") != std::string::npos ? 1 : 0;
    return n;
  }

  // HMRC's copy of the return of `key` (the emulator's view).
  std::optional<hmrc::ReturnBody> held(const std::string& key) {
    hmrc::Connection c(sandbox->settings, sandbox->places);
    hmrc::VatClient client(c);
    const auto v = client.view("123456782", key);
    return v.ok() ? v.value : std::nullopt;
  }
};

// Esc while the screen waits for the browser stops the wait: the listener
// is closed, the screen is back, and the sign-in kept is untouched.
TEST_F(HmrcReturnRun, EscCancelsTheWaitForTheBrowserSignIn) {
  const std::string tokens = hmrc::token_file(sandbox->places, sandbox->settings);
  const Bytes kept = testing::read_bytes(tokens);
  ASSERT_FALSE(kept.empty());
  // A port free now for the redirect, so that the test knows where the
  // listener was.
  const auto loopback = [](int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  };
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr = loopback(0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const int port = ntohs(addr.sin_port);
  ::close(fd);
  const Bytes conf = testing::read_bytes(sandbox->places.config_file);
  std::string text(conf.begin(), conf.end());
  const std::string any = "redirect_port = 0";
  ASSERT_NE(text.find(any), std::string::npos);
  text.replace(text.find(any), any.size(), "redirect_port = " + std::to_string(port));
  testing::write_bytes(sandbox->places.config_file, Bytes(text.begin(), text.end()));

  // No browser is opened from a test.
  for (const char* desktop : {"DISPLAY", "WAYLAND_DISPLAY"}) ASSERT_EQ(::unsetenv(desktop), 0);
  ASSERT_TRUE(screens("4S\x1b").script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "Sign-in cancelled")) << picture();
  EXPECT_TRUE(row_has(7, "Connection to HMRC")) << picture();
  EXPECT_TRUE(row_has(8, "yes; the sign-in lasts until")) << picture();
  EXPECT_EQ(testing::read_bytes(tokens), kept);
  // Nothing listens on the redirect's port any more.
  fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  addr = loopback(port);
  EXPECT_NE(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
}

// The whole path from the screens: the VAT registration number typed and
// kept, the open obligations listed, the return of 26A4 built for exactly
// its dates with HMRC's declaration, sent after Y, filed with its receipt,
// the receipt shown, listed and printed; then the period is locked.
TEST_F(HmrcReturnRun, FromTheScreensAReturnIsSentFiledAndItsReceiptKept) {
  // A number failing the check is refused, with the reason; the next is kept.
  ASSERT_TRUE(screens("4V123456783\r").script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "123456783 fails the check of VAT registration numbers")) << picture();
  EXPECT_FALSE(books.has("VATREG.001"));
  ASSERT_TRUE(screens("4V123456782\r").script_exhausted) << picture();
  EXPECT_TRUE(row_has(6, "VAT registration number   123456782")) << picture();
  EXPECT_TRUE(row_has(8, "yes; the sign-in lasts until")) << picture();
  std::string vrn;
  ASSERT_EQ(vat::parse_registration(testing::read_bytes(books.file("VATREG.001")), vrn), "");
  EXPECT_EQ(vrn, "123456782");

  // The open obligations: four quarters of 2026, 27A1 and the year 2026.
  ASSERT_TRUE(screens("4O").script_exhausted) << picture();
  EXPECT_TRUE(row_has(10, "Open obligations from HMRC:")) << picture();
  EXPECT_TRUE(row_has(15, "4  01.10.26 to 31.12.26  due 07.02.27  period key 26A4")) << picture();
  // One not ended is refused before anything is sent.
  ASSERT_TRUE(screens("4O5").script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "NOT SENT: the period has not ended: it can be sent from 01.04.27")) << picture();

  // 26A4: its boxes, the declaration, and nothing sent on N.
  ASSERT_TRUE(screens("4O4").script_exhausted) << picture();
  EXPECT_TRUE(row_has(6, "VAT return 1 for 01.10.26 to 31.12.26")) << picture();
  EXPECT_TRUE(row_has(6, "Period key 26A4")) << picture();
  EXPECT_TRUE(row_has(8, "Box 1")) << picture();
  EXPECT_TRUE(row_has(8, "20.00")) << picture();
  EXPECT_TRUE(row_has(11, "10.00")) << picture();
  EXPECT_TRUE(row_has(21, "When you submit this VAT information you are making a legal declaration"))
      << picture();
  EXPECT_TRUE(row_has(22, "A false declaration can result in")) << picture();
  EXPECT_TRUE(row_has(23, "prosecution.")) << picture();
  ASSERT_TRUE(screens("4O4N").script_exhausted) << picture();
  EXPECT_EQ(posts(), 0);
  EXPECT_TRUE(nothing_filed());

  // Y sends it: filed with HMRC's receipt, in one update.
  ASSERT_TRUE(screens("4O4Y").script_exhausted) << picture();
  EXPECT_TRUE(row_has(19, "Submitted to HMRC: period key 26A4, processed 20")) << picture();
  EXPECT_TRUE(row_has(20, "Form bundle ")) << picture();
  EXPECT_TRUE(row_has(25, "VAT return 1 is filed with HMRC's receipt")) << picture();
  EXPECT_EQ(posts(), 1);
  const std::vector<vat::FiledReturn> f = filed();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].from, 261001);
  EXPECT_EQ(f[0].to, 261231);
  EXPECT_EQ(f[0].filed_on, 270104);
  EXPECT_EQ(std::vector<std::int64_t>(f[0].boxes.begin() + 1, f[0].boxes.end()),
            std::vector<std::int64_t>({2000, 0, 2000, 1000, 1000, 100, 50, 0, 0}));
  const std::vector<vat::Receipt> r = receipts();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].period_key, "26A4");
  EXPECT_EQ(r[0].form_bundle.size(), 12u);
  EXPECT_EQ(r[0].payment_indicator, "DD");
  EXPECT_EQ(r[0].receipt_id.size(), 36u);
  EXPECT_FALSE(r[0].receipt_timestamp.empty());
  EXPECT_FALSE(r[0].processing_date.empty());
  // HMRC holds what the boxes say.
  const std::optional<hmrc::ReturnBody> copy = held("26A4");
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->vat_due_sales, 2000);
  EXPECT_EQ(copy->net_vat_due, 1000);
  EXPECT_EQ(copy->total_value_purchases_ex_vat, 50);

  // The list of returns filed names the form bundle; the print has the receipt.
  p.printed.clear();
  ASSERT_TRUE(screens("31\r").script_exhausted) << picture();
  EXPECT_TRUE(row_has(7, "1  01.10.26 to 31.12.26   filed 04.01.27  HMRC " + r[0].form_bundle)) << picture();
  EXPECT_TRUE(printed_has("Form bundle " + r[0].form_bundle + ", payment DD, charge reference " + r[0].charge_ref))
      << p.printed;
  EXPECT_TRUE(printed_has("Receipt-ID " + r[0].receipt_id)) << p.printed;

  // The period is locked: 26A4 is HMRC's no longer open, and an earlier one
  // is refused before anything is sent.
  ASSERT_TRUE(screens("4O").script_exhausted) << picture();
  EXPECT_FALSE(screen_has("26A4")) << picture();
  ASSERT_TRUE(screens("4O3").script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "NOT SENT: the period comes before VAT return 1")) << picture();
  EXPECT_EQ(posts(), 1);
  EXPECT_EQ(filed().size(), 1u);
}

// torvmtd: the number kept and shown, the return sent with --yes and its
// receipt printed, a second sending refused; without --yes only Y sends.
TEST_F(HmrcReturnRun, TorvmtdKeepsTheNumberAndSubmitsOnce) {
  Torvmtd t = torvmtd({"vrn"});
  EXPECT_EQ(t.status, 1);
  EXPECT_NE(t.err.find("company 1 keeps no VAT registration number"), std::string::npos) << t.err;
  t = torvmtd({"vrn", "12345678"});
  EXPECT_EQ(t.status, 2);
  EXPECT_NE(t.err.find("A VAT registration number is 9 digits"), std::string::npos) << t.err;
  t = torvmtd({"submit", "--period-key", "26A4", "--yes"});
  EXPECT_EQ(t.status, 1);
  EXPECT_NE(t.err.find("keeps no VAT registration number"), std::string::npos) << t.err;
  t = torvmtd({"obligations", "--status", "O"});  // neither --vrn nor a number kept
  EXPECT_EQ(t.status, 2) << t.err;
  EXPECT_NE(t.err.find("company 1 keeps no VAT registration number"), std::string::npos) << t.err;
  t = torvmtd({"vrn", "GB 123 4567 82"});
  EXPECT_EQ(t.status, 0) << t.err;
  // The other commands take the company's number when no --vrn is given.
  t = torvmtd({"obligations", "--company", "1", "--status", "O"});
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_NE(t.out.find("26A4"), std::string::npos) << t.out;
  t = torvmtd({"vrn", "--company", "1"});
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.out, "123456782\n");
  EXPECT_EQ(torvmtd({"vrn", "--company", "7"}).status, 1);
  EXPECT_EQ(torvmtd({"submit", "--yes"}).status, 2);

  // Without --yes: the boxes and the declaration, and nothing sent but on Y.
  t = torvmtd({"submit", "--period-key", "26A4"}, "n\n");
  EXPECT_EQ(t.status, 1);
  EXPECT_NE(t.out.find("Box 5  Net VAT to pay or reclaim (box 3 - box 4): 10.00 payable"), std::string::npos)
      << t.out;
  EXPECT_NE(t.out.find(vat::kHmrcDeclaration), std::string::npos) << t.out;
  EXPECT_EQ(posts(), 0);
  EXPECT_TRUE(nothing_filed());
  t = torvmtd({"submit", "--period-key", "26A4"}, "Y\n");
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_NE(t.out.find("VAT return 1 is filed with HMRC's receipt"), std::string::npos) << t.out;
  ASSERT_EQ(receipts().size(), 1u);
  EXPECT_NE(t.out.find("Receipt-ID " + receipts()[0].receipt_id), std::string::npos) << t.out;
  EXPECT_EQ(filed().size(), 1u);

  // Again: the period is filed already; nothing is sent.
  t = torvmtd({"submit", "--period-key", "26A4", "--yes"});
  EXPECT_EQ(t.status, 1);
  EXPECT_NE(t.err.find("not sent: the period is filed already as VAT return 1"), std::string::npos) << t.err;
  EXPECT_EQ(posts(), 1);
  EXPECT_EQ(filed().size(), 1u);
  // A key HMRC does not list.
  t = torvmtd({"submit", "--period-key", "27B9", "--yes"});
  EXPECT_EQ(t.status, 1);
  EXPECT_NE(t.err.find("HMRC lists no obligation with period key 27B9"), std::string::npos) << t.err;

  // While torvalen has the company, torvmtd leaves the books alone.
  std::string holder;
  ASSERT_TRUE(p.lock_take("C:LOCK.001", holder).ok());
  t = torvmtd({"vrn", "987654353"});
  EXPECT_EQ(t.status, 1);
  EXPECT_NE(t.err.find("are open in another session"), std::string::npos) << t.err;
  p.lock_release("C:LOCK.001");
  EXPECT_EQ(torvmtd({"vrn"}).out, "123456782\n");
}

// Every refusal of HMRC or the network: its message, and nothing filed.
TEST_F(HmrcReturnRun, EachRefusalSaysWhyAndFilesNothing) {
  keep_vrn();
  struct Case {
    const char* scenario;
    const char* says;  // part of the message on stderr
  } cases[] = {
      {"INVALID_VRN", "the VAT registration number is not valid"},
      {"INVALID_PERIODKEY", "the period key is not valid"},
      {"INVALID_PAYLOAD", "/vatDueSales"},
      {"DUPLICATE_SUBMISSION", "HMRC already has a return for this period"},
      {"TAX_PERIOD_NOT_ENDED", "The VAT period has not ended yet"},
      {"NOT_FINALISED", "HMRC needs the declaration"},
      {"CLIENT_OR_AGENT_NOT_AUTHORISED", "is not authorised for this VAT registration"},
      {"INVALID_CREDENTIALS", "sign in again"},
      {"NOT_FOUND", "HMRC lists no obligation with period key 26A4"},
      {"TOO_MANY_REQUESTS", "HMRC is busy"},
      {"SERVER_ERROR", "not available now (HTTP 500)"},
      {"SERVICE_UNAVAILABLE", "not available now (HTTP 503)"},
      {"NO_ANSWER", "No answer from HMRC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    scenario = c.scenario;
    const int posted = posts();
    const Torvmtd t = torvmtd({"submit", "--period-key", "26A4", "--yes"});
    EXPECT_EQ(t.status, 1) << t.out;
    EXPECT_NE(t.err.find(c.says), std::string::npos) << t.err;
    EXPECT_TRUE(nothing_filed());
    // The refusals of the submission itself come back from the POST.
    const std::string s = c.scenario;
    if (s == "INVALID_PAYLOAD" || s == "DUPLICATE_SUBMISSION" || s == "TAX_PERIOD_NOT_ENDED" ||
        s == "NOT_FINALISED") {
      EXPECT_EQ(posts(), posted + 1);
    }
  }
  // From the screens: HMRC's message on the screen, and nothing filed.
  scenario = "INVALID_PAYLOAD";
  ASSERT_TRUE(screens("4O4Y").script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "NOTHING IS MARKED FILED")) << picture();
  EXPECT_TRUE(screen_has("/vatDueSales")) << picture();
  EXPECT_TRUE(nothing_filed());
  // With the scenarios off the same return goes through.
  scenario.clear();
  EXPECT_EQ(torvmtd({"submit", "--period-key", "26A4", "--yes"}).status, 0);
  EXPECT_EQ(filed().size(), 1u);
}

// Books read incompletely (a read ignored at the I/O error dialog) are
// never sent: the obligation's return is refused before HMRC is asked.
TEST_F(HmrcReturnRun, BooksReadIncompletelyAreNotSent) {
  keep_vrn();
  testing::FailingWholeRead broken(books.path());
  SharedState s = from_menu;
  s.selector = "5";
  broken.share_dir = p.share_dir;
  broken.incoming_block = pack_shared_state(s);
  broken.keys("4O4I");  // the obligation of 26A4, Ignore at the dialog
  ASSERT_TRUE(broken.run([&] { torv03_program(broken); }).script_exhausted) << broken.dump_text();
  EXPECT_NE(broken.row_text(25).find("NOT SENT: the books were not read whole"), std::string::npos)
      << broken.dump_text();
  EXPECT_EQ(posts(), 0);
  EXPECT_TRUE(nothing_filed());
}

// An answer lost: HMRC took the return but the connection closed. The view
// of the period key settles it: filed from HMRC's copy, not sent again.
// A return HMRC got from an earlier run whose filing never reached the
// books is found the same way before anything is sent; one with other
// figures stops everything.
TEST_F(HmrcReturnRun, ALostAnswerIsSettledByViewingThePeriodKey) {
  keep_vrn();
  scenario = "SUBMIT_ANSWER_LOST";
  Torvmtd t = torvmtd({"submit", "--period-key", "26A4", "--yes"});
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_NE(t.err.find("Contacting HMRC ... the answer was lost; looking up period key 26A4"), std::string::npos)
      << t.err;
  EXPECT_NE(t.out.find("Receipt not known: HMRC's answer was lost"), std::string::npos) << t.out;
  EXPECT_EQ(posts(), 1);
  ASSERT_EQ(filed().size(), 1u);
  ASSERT_EQ(receipts().size(), 1u);
  EXPECT_EQ(receipts()[0].period_key, "26A4");
  EXPECT_EQ(receipts()[0].form_bundle, "");

  // 26A3 sent by an earlier run whose filing was lost (here: straight to
  // HMRC), with the books' figures: filed without a second sending. The
  // books first lose their filing of 26A4 so that 26A3 is the next return.
  scenario.clear();
  std::filesystem::remove(books.file("VATFILED.001"));
  std::filesystem::remove(books.file("VATRCPT.001"));
  hmrc::Connection c(sandbox->settings, sandbox->places);
  hmrc::VatClient client(c);
  vat::Boxes q3{};
  q3[1] = q3[3] = q3[5] = 1000;
  q3[6] = 50;
  ASSERT_TRUE(client.submit("123456782", vat::return_body("26A3", q3)).ok());
  t = torvmtd({"submit", "--period-key", "26A3", "--yes"});
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(posts(), 2);  // the one straight to HMRC only
  ASSERT_EQ(filed().size(), 1u);
  EXPECT_EQ(filed()[0].from, 260701);

  // 26A4 is held with the books' figures of before; with a line more the
  // books disagree, and nothing is filed.
  seed([&](Kit& k, SharedState& s) { add(k, s, 1, 'R', line(261020, "Late sale", 1200, 200, 1)); });
  t = torvmtd({"submit", "--period-key", "26A4", "--yes"});
  EXPECT_EQ(t.status, 1);
  EXPECT_NE(t.err.find("HMRC holds a return for period key 26A4 with other figures"), std::string::npos) << t.err;
  EXPECT_EQ(filed().size(), 1u);
  EXPECT_EQ(posts(), 2);
}

// torvexport's mtd-vat form: the body the submission sends, by the one
// builder, for the next return and for one filed.
TEST_F(HmrcReturnRun, TheExportPrintsTheBodyThatIsSent) {
  const std::string body =
      "{\"periodKey\":\"26A4\",\"vatDueSales\":20.00,\"vatDueAcquisitions\":0.00,\"totalVatDue\":20.00,"
      "\"vatReclaimedCurrPeriod\":10.00,\"netVatDue\":10.00,\"totalValueSalesExVAT\":100,"
      "\"totalValuePurchasesExVAT\":50,\"totalValueGoodsSuppliedExVAT\":0,\"totalAcquisitionsExVAT\":0,"
      "\"finalised\":true}\n";
  HostFiles files{books.path(), {}}, here{books.path(), {}};
  const auto run = [&](std::vector<std::string> args) { return exporting::run_export(args, files, here); };
  exporting::ExportRun e = run({"--format", "mtd-vat", "--period-key", "26A4", "--from", "011026", "--to", "311226"});
  EXPECT_EQ(e.status, 0) << e.err;
  EXPECT_EQ(e.out, body);
  files.lock_release("C:LOCK.001");  // the export keeps its shared lock until told
  keep_vrn();
  ASSERT_EQ(torvmtd({"submit", "--period-key", "26A4", "--yes"}).status, 0);
  // HMRC's copy is the body as printed (a view has no declaration of its own).
  std::optional<hmrc::ReturnBody> copy = held("26A4");
  ASSERT_TRUE(copy.has_value());
  copy->finalised = true;
  EXPECT_EQ(hmrc::return_body_json(*copy) + "\n", body);
  // Filed, with a line posted into the period since: the filed return's boxes.
  seed([&](Kit& k, SharedState& s) { add(k, s, 1, 'R', line(261020, "Late sale", 1200, 200, 1)); });
  e = run({"--format", "mtd-vat", "--period-key", "26A4", "--from", "011026", "--to", "311226"});
  EXPECT_EQ(e.out, body);
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"--format", "mtd-vat", "--from", "011026", "--to", "311226"}, 2, "needs --period-key, --from and --to"},
      {{"--format", "mtd-vat", "--period-key", "26A", "--from", "011026", "--to", "311226"}, 2, "bad period key"},
      {{"--format", "csv", "--period-key", "26A4"}, 2, "--period-key is for --format mtd-vat"},
      {{"--format", "mtd-vat", "--period-key", "26A4", "--from", "011226", "--to", "310127"}, 1,
       "the period overlaps VAT return 1"},
      {{"--format", "mtd-vat", "--period-key", "26A3", "--from", "010726", "--to", "300926"}, 1,
       "the period comes before VAT return 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    e = run(c.args);
    EXPECT_EQ(e.status, c.status);
    EXPECT_NE(e.err.find(c.says), std::string::npos) << e.err;
    EXPECT_EQ(e.out, "");
  }
}

// Crashes at each write of filing a submitted return: after the start-up's
// recovery the books hold neither its VATFILED record nor its receipt, or
// both whole; never one without the other.
TEST_F(VatReturnRun, FilingWithAReceiptSurvivesACrashAtEveryWrite) {
  vat::WorkedReturn r;
  r.from = 261001;
  r.to = 261231;
  r.boxes = {0, 2000, 0, 2000, 1000, 1000, 100, 50, 0, 0};
  vat::Receipt receipt;
  receipt.period_key = "26A4";
  receipt.form_bundle = "123456789012";
  receipt.receipt_id = "f0e1d2c3-b4a5-4697-8879-6a5b4c3d2e1f";
  // One return filed by hand before: the receipt is record 2, after a zero one.
  vat::FiledReturn hand;
  hand.from = 260701, hand.to = 260930, hand.filed_on = 261015;
  const auto hand_bytes = hand.pack();
  const Bytes filed_before(hand_bytes.begin(), hand_bytes.end());
  auto reset = [&] {
    testing::write_bytes(books.file("VATFILED.001"), filed_before);
    std::filesystem::remove(books.file("VATRCPT.001"));
  };
  auto file = [&](testing::FaultPlatform& cp) {
    return cp.run([&] {
      Kit k(cp);
      SCR00(k);
      SharedState s = from_menu;
      vat::FiledBooks books_now;
      ASSERT_EQ(vat::read_filed_books(k, s, books_now), "");
      ASSERT_EQ(vat::file_submitted(k, s, books_now, r, 270104, receipt), 0);
    });
  };
  p.lock_release("C:LOCK.001");
  reset();
  {
    testing::FaultPlatform whole(books.path());
    file(whole);
  }
  const Bytes filed_after = testing::read_bytes(books.file("VATFILED.001"));
  const Bytes receipts_after = testing::read_bytes(books.file("VATRCPT.001"));
  ASSERT_EQ(filed_after.size(), 192u);
  ASSERT_EQ(receipts_after.size(), 512u);
  std::vector<vat::Receipt> got;
  ASSERT_EQ(vat::parse_receipts(receipts_after, got), "");
  EXPECT_TRUE(got[0].empty());
  EXPECT_EQ(got[1].form_bundle, "123456789012");
  EXPECT_EQ(got[1].from, 261001);
  testing::kill_sweep(
      reset,
      [&](const testing::FaultPlan& plan) {
        testing::FaultPlatform cp(books.path());
        cp.arm(plan);
        return testing::crashed(cp, file(cp));
      },
      [&](const testing::CrashPoint&) {
        p.run([&] {
          Kit k(p);
          SCR00(k);
          SharedState s = from_menu;
          ASSERT_EQ(recover_journal(k, s), 0);
        });
        const Bytes f = testing::read_bytes(books.file("VATFILED.001"));
        const Bytes rc = books.has("VATRCPT.001") ? testing::read_bytes(books.file("VATRCPT.001")) : Bytes{};
        const bool before = f == filed_before && rc.empty();
        const bool after = f == filed_after && rc == receipts_after;
        EXPECT_TRUE(before || after) << f.size() << " " << rc.size();
        EXPECT_FALSE(books.has("JOURNAL.001"));
        return after;
      });
}


// ---- income-tax quarterly updates from torv03 ----

// HmrcReturnRun's books (sales 120.00 with 20.00 VAT on 15.10.26, a
// refund 60.00 with 10.00 on 10.11.26 and sales 60.00 with 10.00 on
// 15.09.26, all on nominal 1) under today's chart with its income-tax
// mapping, VAT-registered settings for AA123456A, and a sign-in that holds
// the income-tax scopes too.
class ItsaScreenRun : public HmrcReturnRun {
 protected:
  void SetUp() override {
    HmrcReturnRun::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    hmrc::Connection c(sandbox->settings, sandbox->places);
    ASSERT_EQ(hmrc::testing::sign_in_through_emulator(c, std::string("read:vat write:vat ") + hmrc::kItsaScopes), "");
    set_category(1, itsa::kTurnover);
    itsa::Settings st;
    st.nino = "AA123456A";
    st.business_id = "XAIS12345600001";
    st.vat_registered = 'Y';
    const auto rec = st.pack();
    testing::write_bytes(books.file("ITSA.001"), Bytes(rec.begin(), rec.end()));
  }
  // Today's chart, nominal n given `category`.
  void set_category(int n, std::uint8_t category) {
    Bytes chart;
    for (int i = 1; i <= kNominalRecords; ++i) {
      NominalRecord r = new_company_nominal(i);
      if (i == n) r.set_itsa_category(category);
      const auto b = r.pack();
      chart.insert(chart.end(), b.begin(), b.end());
    }
    testing::write_bytes(books.file("NOMINAL.001"), chart);
  }
  std::vector<itsa::Receipt> itsa_receipts() const {
    std::vector<itsa::Receipt> out;
    EXPECT_EQ(itsa::parse_receipts(testing::read_bytes(books.file("ITSA.001")), out), "");
    return out;
  }
  nlohmann::json updates_held() const { return nlohmann::json::parse(emu->send("GET", "/_emulator/itsa").body); }
  bool screen_has(const std::string& text) {
    for (int r = 1; r <= 25; ++r)
      if (row_has(r, text)) return true;
    return false;
  }
};

TEST_F(ItsaScreenRun, TheQuarterIsShownRefusedWhileAnAccountHasNoCategoryThenSentAndItsReceiptKept) {
  // The settings and HMRC's obligations of the tax year of the run date.
  ASSERT_TRUE(screens("5O").script_exhausted) << picture();
  EXPECT_TRUE(row_has(6, "AA123456A")) << picture();
  EXPECT_TRUE(row_has(7, "XAIS12345600001")) << picture();
  EXPECT_TRUE(row_has(9, "yes: the figures are net of VAT")) << picture();
  EXPECT_TRUE(row_has(12, "Quarterly obligations from HMRC, tax year 2026-27:")) << picture();
  EXPECT_TRUE(row_has(16, "3  06.10.26 to 05.01.27  due 07.02.27  open")) << picture();

  // Nominal 1 without a category: the account and its lines listed, Y
  // sends nothing.
  set_category(1, 0);
  ASSERT_TRUE(screens("5O3Y").script_exhausted) << picture();
  EXPECT_TRUE(screen_has("NOT SENT: these accounts have lines in the period but no income-tax category")) << picture();
  EXPECT_TRUE(screen_has("1 SRS STANDARD RATE SALES: 3 lines")) << picture();
  EXPECT_TRUE(screen_has("2026-10-15 B1 page 1 receipt  Sales 100.00")) << picture();
  EXPECT_EQ(updates_held().size(), 0u);
  EXPECT_TRUE(itsa_receipts().empty());

  // Mapped to turnover: net sales 100.00 + 50.00 less the refund 50.00,
  // cumulative from 6 April, sent on Y with its receipt kept and shown.
  set_category(1, itsa::kTurnover);
  const std::int64_t turnover = (12000 - 2000) + (6000 - 1000) - (6000 - 1000);
  ASSERT_TRUE(screens("5O3").script_exhausted) << picture();
  EXPECT_TRUE(row_has(5, "INCOME TAX UPDATE 2026-27 QUARTER 3")) << picture();
  EXPECT_TRUE(screen_has("Cumulative from 06.04.26 to 05.01.27, net of VAT")) << picture();
  EXPECT_TRUE(screen_has("Lines that carry no category: none")) << picture();
  EXPECT_TRUE(screen_has("turnover" + std::string(41, ' ') + csv_decimal(turnover))) << picture();
  EXPECT_TRUE(screen_has("1 SRS STANDARD RATE SALES: 3 lines " + csv_decimal(turnover))) << picture();
  EXPECT_EQ(updates_held().size(), 0u);
  // P prints what the screen shows, headed by the quarter.
  ASSERT_TRUE(screens("5O3P").script_exhausted) << picture();
  const std::vector<std::string> printed = printed_lines();
  const auto printed_with = [&](const std::string& t) {
    return std::any_of(printed.begin(), printed.end(), [&](const std::string& l) { return l.find(t) != std::string::npos; });
  };
  EXPECT_TRUE(printed_with("INCOME TAX UPDATE 2026-27 QUARTER 3"));
  EXPECT_TRUE(printed_with("NINO AA123456A  BUSINESS XAIS12345600001"));
  EXPECT_TRUE(printed_with("turnover" + std::string(41, ' ') + csv_decimal(turnover)));
  EXPECT_TRUE(printed_with("1 SRS STANDARD RATE SALES: 3 lines " + csv_decimal(turnover)));
  EXPECT_EQ(updates_held().size(), 0u);
  ASSERT_TRUE(screens("5O3Y").script_exhausted) << picture();
  EXPECT_TRUE(row_has(19, "HMRC accepted the update for 2026-27 to 05.01.27")) << picture();
  EXPECT_TRUE(row_has(22, "The receipt is kept with the company's books")) << picture();
  const nlohmann::json held = updates_held();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0]["body"]["periodDates"]["periodStartDate"], "2026-04-06");
  EXPECT_EQ(held[0]["body"]["periodDates"]["periodEndDate"], "2027-01-05");
  EXPECT_EQ(held[0]["body"]["periodIncome"]["turnover"], turnover / 100.0);
  const std::vector<itsa::Receipt> kept = itsa_receipts();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].quarter, 3);
  EXPECT_EQ(kept[0].figures[0], turnover);
  EXPECT_TRUE(row_has(20, "HMRC's reference " + kept[0].correlation_id)) << picture();

  // More sales, then an answer that never came: nothing is kept, and the
  // screen says so.
  seed([&](Kit& k, SharedState& s) { add(k, s, 1, 'R', line(261201, "More sales", 6000, 1000, 1)); });
  p.lock_release("C:LOCK.001");
  scenario = "SUBMIT_ANSWER_LOST";
  ASSERT_TRUE(screens("5O3Y").script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "NOT SENT: NOTHING IS KEPT")) << picture();
  EXPECT_TRUE(row_has(23, "HMRC may have it: sending again is safe")) << picture();
  EXPECT_EQ(itsa_receipts(), kept);

  // Sent again: what changed since the update sent is shown, the receipt replaced.
  scenario.clear();
  ASSERT_TRUE(screens("5O3").script_exhausted) << picture();
  EXPECT_TRUE(screen_has("Changes against the update sent for the quarter to 05.01.27")) << picture();
  EXPECT_TRUE(screen_has("(was " + csv_decimal(turnover) + ", +50.00)")) << picture();
  ASSERT_TRUE(screens("5O3Y").script_exhausted) << picture();
  const std::vector<itsa::Receipt> again = itsa_receipts();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].figures[0], turnover + 5000);
  EXPECT_NE(again[0].correlation_id, kept[0].correlation_id);
}

}  // namespace
}  // namespace torv::vat_testing
