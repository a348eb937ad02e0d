// SPDX-License-Identifier: GPL-3.0-or-later
// The statement module on its own: the statement file's records against
// hand-written bytes, the dates and amounts banks write, CSV rows and the
// column mapping, OFX through the library, the fingerprints, the matching
// rules as a table, and the readers fed broken bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "statement/statement.h"

namespace torv::statement {
namespace {

TEST(StatementFile, AccountAndFingerprintRecordsSitAtTheirOffsets) {
  AccountStatement a;
  a.date = 261231;
  a.balance = -376471;
  a.reconciled_date = 261130;
  a.reconciled_balance = 1000;
  a.mapping = {1, 0, 3, 4, 2, 5, 6, 'I', ';', 2, 0xA1B2C3D4};
  a.window_days = 7;
  a.import_name = "dec.csv";
  a.pending_date = 261228;
  a.pending_amount = -250;
  a.pending_details = "CHARGES";
  const auto b = a.pack();
  std::array<std::uint8_t, kRecordLength> want{};
  const std::uint8_t head[] = {0x6F, 0xFC, 0x03, 0x00,  // 261231
                               0x69, 0x41, 0xFA, 0xFF,  // -376471
                               0x0A, 0xFC, 0x03, 0x00,  // 261130
                               0xE8, 0x03, 0x00, 0x00,  // 1000
                               1, 0, 3, 4, 2, 5, 6, 'I', ';', 2, 7, 0,
                               0xD4, 0xC3, 0xB2, 0xA1};  // the layout kept
  std::copy(std::begin(head), std::end(head), want.begin());
  const Text name = "dec.csv";
  std::fill(want.begin() + 32, want.begin() + 96, ' ');
  std::copy(name.begin(), name.end(), want.begin() + 32);
  const std::uint8_t pending[] = {0x6C, 0xFC, 0x03, 0x00,   // 261228
                                  0x06, 0xFF, 0xFF, 0xFF};  // -250
  std::copy(std::begin(pending), std::end(pending), want.begin() + 96);
  const Text details = "CHARGES             ";
  std::copy(details.begin(), details.end(), want.begin() + 104);
  EXPECT_EQ(b, want);
  EXPECT_EQ(AccountStatement::unpack(want.data()), a);

  // A zero record is an account never reconciled, with the defaults.
  const std::array<std::uint8_t, kRecordLength> zero{};
  const AccountStatement z = AccountStatement::unpack(zero.data());
  EXPECT_EQ(z, AccountStatement{});
  EXPECT_EQ(z.window(), kDefaultWindowDays);
  EXPECT_EQ(z.mapping.separator, ',');
  EXPECT_EQ(z.mapping.heading_rows, 0);  // stored 0; a new mapping proposes its own

  PrintRecord p{3, {0x0102030405060708ULL, 42}};
  const auto pb = p.pack();
  EXPECT_EQ(pb[0], 3);
  EXPECT_EQ(pb[1], 2);
  EXPECT_EQ(pb[8], 0x08);
  EXPECT_EQ(pb[15], 0x01);
  EXPECT_EQ(pb[16], 42);
  EXPECT_EQ(PrintRecord::unpack(pb.data()).prints, p.prints);
}

// 'D' reads day first and 'I' year first; 0 is the answer for no date. The table pins the edges:
// both separators must be the same, days are checked against the month and leap year, and 1949 and
// 2050 are outside the range. Text after a complete date is ignored, as in "31/12/2026x".
TEST(StatementDates, BothFormsAndWhatIsNoDate) {
  struct Case {
    const char* text;
    char format;
    std::int32_t want;
  };
  const Case cases[] = {
      {"31/12/2026", 'D', 261231}, {"1/2/2027", 'D', 270201},  {"05-03-99", 'D', 990305},
      {"29.02.2028", 'D', 280229}, {"29/02/2027", 'D', 0},     {"31/04/2026", 'D', 0},
      {"12/31/2026", 'D', 0},      {"2026-12-31", 'I', 261231}, {"20261231", 'I', 261231},
      {"2026/01/05", 'I', 260105}, {"2026-1-5", 'I', 0},        {"2050-01-01", 'I', 0},
      {"1949-12-31", 'I', 0},      {"", 'D', 0},                {"31/12/2026x", 'D', 261231},
      {"31/12-2026", 'D', 0},      {"2026-12/31", 'I', 0},      {" 01/01/2026 ", 'D', 260101},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_statement_date(c.text, c.format), c.want) << c.text;
}

TEST(StatementAmounts, AsBanksWriteThem) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t pence;
  };
  const Case cases[] = {
      {"12.34", true, 1234},     {"-12.34", true, -1234},    {"1,234.5", true, 123450},
      {"(45.00)", true, -4500},  {"45.00 DR", true, -4500},  {"45.00CR", true, 4500},
      {"\xC2\xA3" "7.10", true, 710}, {"+3", true, 300},     {"-\xC2\xA3" "2.00", true, -200},
      {"\xA3" "1,234.56", true, 123456}, {"\x9C" "3.00", true, 300},  {"\xC2\xA3-2.50", true, -250},
      {"GBP 12.34", true, 1234}, {"12.34 GBP", true, 1234}, {"-gbp12.00", true, -1200},
      {"(GBP 3.00)", true, -300}, {"GBP", false, 0},       {"12 GBPX", false, 0},
      {"", false, 0},            {"12.345", false, 0},       {"1.2.3", false, 0},
      {"abc", false, 0},         {"--5", false, 0},          {"999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    std::int64_t p = 0;
    EXPECT_EQ(parse_amount(c.text, p), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(p, c.pence) << c.text;
    }
  }
}

TEST(StatementCsv, QuotedFieldsLineEndsAndTheMapping) {
  // Covers a separator inside quotes, doubled quotes that stand for one, an empty line that gives
  // no row, an empty middle field, and a line end inside quotes in a last row that has no line end
  // of its own.
  const auto rows = csv_rows("a,\"b,c\",\"say \"\"hi\"\"\"\r\n\r\n1,,3\n\"x\ny\"", ',');
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<Text>{"a", "b,c", "say \"hi\""}));
  EXPECT_EQ(rows[1], (std::vector<Text>{"1", "", "3"}));
  EXPECT_EQ(rows[2], (std::vector<Text>{"x\ny"}));
  EXPECT_EQ(guess_separator("Date;Amount;Text\n1;2;3"), ';');
  EXPECT_EQ(guess_separator("Date,Amount\n"), ',');

  // Paid in and out in two columns, newest first, a balance column.
  const std::string file =
      "Date,Details,Ref,Paid in,Paid out,Balance\n"
      "03/12/2026,CHARGES,,,2.50,97.50\n"
      "03/12/2026,CHEQUE,000123,,100.00,100.00\n"
      "01/12/2026,DEPOSIT,,200.00,,200.00\n"
      "bad,row,,1.00,,\n"
      "02/12/2026,NOTHING,,,,\n";
  // Columns count from 1 and 0 means the file has no such column; `amount` is left unset because
  // this file splits it into paid in and paid out.
  CsvMapping m;
  m.date = 1;
  m.description = 2;
  m.reference = 3;
  m.paid_in = 4;
  m.paid_out = 5;
  m.balance = 6;
  m.heading_rows = 1;
  const Statement st = read_csv(file, m);
  // Five rows follow the heading. The one with a bad date and the one with no amount become
  // problems, which leaves three lines.
  ASSERT_EQ(st.lines.size(), 3u);
  // Paid out turns negative: 2.50 becomes -250, while 200.00 paid in becomes 20000.
  EXPECT_EQ(st.lines[0].amount, -250);
  EXPECT_EQ(st.lines[1].reference, "000123");
  // Rows are counted with the heading as row 1, so the cheque is row 3. The problem texts below
  // count the same way.
  EXPECT_EQ(st.lines[1].source_row, 3);
  EXPECT_EQ(st.lines[2].amount, 20000);
  EXPECT_EQ(st.lines[2].date, 261201);
  // The latest date's first row, since the file runs newest first.
  EXPECT_TRUE(st.has_closing);
  // Two rows carry the latest date, 3 December, with balances 97.50 and 100.00. The first of them
  // is the newer here, so 97.50 closes.
  EXPECT_EQ(st.closing, 9750);
  EXPECT_EQ(st.closing_date, 261203);
  ASSERT_EQ(st.problems.size(), 2u);
  EXPECT_EQ(st.problems[0], "row 5: no date in \"bad\"");
  EXPECT_EQ(st.problems[1], "row 6: no amount");

  // Oldest first: the last row of the latest date closes.
  const Statement up = read_csv(
      "d,a,b\n2026-12-01,5,5\n2026-12-02,1,6\n2026-12-02,-2,4\n", {1, 2, 0, 0, 0, 0, 3, 'I', ',', 1});
  // Both rows of 2 December have a balance, 6 and then 4; in a rising file the later row is the
  // newer one, hence 4.00 or 400 pence.
  EXPECT_EQ(up.closing, 400);
}

TEST(StatementCsv, OutsideTextAsThePcShowsIt) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"\xC2\xA3" "115.00", "\x9C" "115.00"},     // UTF-8 pound
      {"\xA3" "115.00", "\x9C" "115.00"},         // CP1252 and latin-1 pound
      {"caf\xC3\xA9 \xE9t\xE9", "caf\x82 \x82t\x82"},  // UTF-8, then latin-1
      {"\x93quoted\x94 \x96 x", "\"quoted\" - x"},      // CP1252 punctuation
      {"\xE2\x80\x98" "a" "\xE2\x80\x99", "'a'"},       // UTF-8 quotes
      {"\xE2\x82\xAC" "5 \x80", "?5 ?"},          // the euro: no PC character
      {"\xEF\xBB\xBF" "Date", "Date"},            // a byte-order mark
      {"a\tb\x01" "c", "a b c"},                  // control characters
      {"\xC3", "?"},                              // a cut sequence: latin-1, no PC character
  };
  for (const Case& c : cases) EXPECT_EQ(pc_text(c.in), c.want) << c.in;
}

TEST(StatementCsv, TheProposalFromAHeadingNeverTakesADateForAnAmount) {
  struct Case {
    const char* file;
    CsvMapping want;  // without its layout
  };
  const Case cases[] = {
      // A value date beside the date: the date, and the amount is the amount.
      {"Date,Value Date,Description,Amount,Balance\n01/12/2026,02/12/2026,X,1.00,1.00\n",
       {1, 4, 0, 0, 3, 0, 5, 'D', ',', 1}},
      // The value date first: the booking date is taken.
      {"Value Date,Transaction Date,Details,Value\n2026-12-02,2026-12-01,X,1.00\n",
       {2, 4, 0, 0, 3, 0, 0, 'I', ',', 1}},
      // A column headed "Value" that holds dates is no amount.
      {"Posted,Value,Amount,Memo\n01/12/2026,01/12/2026,1.00,X\n", {0, 3, 0, 0, 4, 0, 0, 'D', ',', 0}},
      // A bank's second channel: account number, sort code, debit and credit.
      {"Transaction Date,Transaction Type,Sort Code,Account Number,Transaction Description,"
       "Debit Amount,Credit Amount,Balance\n03/12/2026,DEB,'12-34-56,12345678,SHOP,9.99,,90.01\n",
       {1, 0, 7, 6, 5, 0, 8, 'D', ',', 1}},
      // The account's details above the heading, a name and a value a row.
      {"Account,12345678\nStatement date,31/12/2026\nDate;Reference;Money in;Money out\n"
       "01/12/2026;1;2.00;\n",
       {1, 0, 3, 4, 0, 2, 0, 'D', ',', 3}},
  };
  for (const Case& c : cases) {
    const std::string file = c.file;
    const char sep = file.find(';') != std::string::npos ? ';' : ',';
    CsvMapping got = propose_mapping(csv_rows(file, sep), sep);
    EXPECT_EQ(got.layout, layout_print(csv_rows(file, sep), sep, got.heading_rows)) << file;
    got.layout = 0;
    got.separator = ',';
    EXPECT_EQ(got, c.want) << file;
  }
}

TEST(StatementCsv, ALayoutOtherThanTheOneKeptIsToldApart) {
  const std::string one = "Date,Description,Amount,Balance\r\n03/12/2026,TAKINGS,115.00,115.00\r\n";
  const std::string one_later = "date , description,AMOUNT,Balance\n31/12/2026,FEE,-2.50,112.50\n";
  const std::string two =
      "Date,Description,Account Number,Amount\r\n03/12/2026,TAKINGS,99999999,115.00\r\n";
  const std::string semicolons = "Date;Description;Amount;Balance\n03/12/2026;X;1.00;1.00\n";
  const std::string bare = "03/12/2026,TAKINGS,115.00\n04/12/2026,FEE,-2.50\n";
  const std::string bare_wider = "03/12/2026,TAKINGS,115.00,X\n";
  const CsvMapping kept = propose_mapping(csv_rows(one, ','), ',');
  ASSERT_TRUE(kept.usable());
  CsvMapping none;  // a headerless file's columns, typed by the user
  none.date = 1;
  none.description = 2;
  none.amount = 3;
  none.layout = layout_print(csv_rows(bare, ','), ',', 0);
  CsvMapping old = kept;  // stored before the layout was kept
  old.layout = 0;
  CsvMapping old_wrong = old;
  old_wrong.amount = 4;
  struct Case {
    const char* what;
    const CsvMapping& m;
    const std::string& file;
    bool changed;
  };
  const Case cases[] = {
      {"the same heading, other lines", kept, one_later, false},
      {"another heading", kept, two, true},
      {"another separator", kept, semicolons, true},
      {"no heading, as many columns", none, bare, false},
      {"no heading, a column more", none, bare_wider, true},
      {"not kept: the heading agrees", old, one, false},
      {"not kept: the heading names another amount", old_wrong, one, true},
      {"not kept: a heading that names nothing", old, bare, false},
  };
  for (const Case& c : cases) EXPECT_EQ(layout_changed(c.m, c.file), c.changed) << c.what;
  // What the issue saw: read with the columns kept, the account number
  // becomes every amount.
  EXPECT_EQ(read_csv(two, kept).lines.at(0).amount, 9999999900);
}

// Three fees alike in date, amount and text could be three real charges. If they shared a print,
// importing one would make the others look already imported.
TEST(StatementFingerprints, EqualLinesOfOneStatementStayApart) {
  Statement st;
  st.lines = {{261201, -500, "FEE", "", 1, 0}, {261201, -500, "FEE", "", 2, 0},
              {261201, -500, "FEE", "", 3, 0}};
  fingerprint_lines(1, st);
  EXPECT_NE(st.lines[0].print, st.lines[1].print);
  EXPECT_NE(st.lines[1].print, st.lines[2].print);
  // The copy already carries prints, so the calls below also show that fingerprint_lines works
  // them out afresh: the same for account 1, different for account 2.
  Statement again = st;
  fingerprint_lines(1, again);
  EXPECT_EQ(again.lines[2].print, st.lines[2].print);  // a second import finds them
  fingerprint_lines(2, again);
  EXPECT_NE(again.lines[0].print, st.lines[0].print);  // another account's are its own
}

// ---- the matching rules ----

struct MatchCase {
  const char* rule;
  std::vector<Line> lines;
  std::vector<BookItem> items;
  // One outcome for each line, in the order of `lines`; `chosen` runs parallel to it and holds
  // indexes into `items`, counted from 0.
  std::vector<Outcome> outcomes;
  std::vector<std::vector<int>> chosen;  // the items each line matched or may choose
};

// The reference comes before the description here, the other way round from Line itself, because
// more cases need a reference.
Line L(std::int32_t date, std::int64_t amount, const char* ref = "", const char* desc = "") {
  return Line{date, amount, desc, ref, 0, 0};
}
BookItem B(std::int32_t date, std::int64_t amount, const char* ref = "", bool block = false) {
  return BookItem{date, amount, ref, "", {0}, block};
}

// Each row is a separate call with the default window of 14 days. An ambiguous line lists the
// items it could take, and an unmatched one lists none. References that are numbers compare by
// value, so "000124" finds cheque "124".
TEST(StatementMatching, TheRulesAsATable) {
  using O = Outcome;
  const std::vector<MatchCase> cases = {
      {"same amount within the window", {L(261205, -1000)}, {B(261201, -1000)}, {O::kMatched}, {{0}}},
      {"the window is 14 days either way",
       {L(261215, -1000), L(261101, 500)}, {B(261201, -1000), B(261115, 500)},
       {O::kMatched, O::kMatched}, {{0}, {1}}},
      {"15 days is outside", {L(261216, -1000)}, {B(261201, -1000)}, {O::kUnmatched}, {{}}},
      {"a paid-in amount is not a paid-out one", {L(261201, 1000)}, {B(261201, -1000)},
       {O::kUnmatched}, {{}}},
      {"one penny out does not match", {L(261201, -1001)}, {B(261201, -1000)}, {O::kUnmatched}, {{}}},
      {"two that fit equally are for the user", {L(261201, -1000)},
       {B(261201, -1000), B(261203, -1000)}, {O::kAmbiguous}, {{0, 1}}},
      {"the cheque number decides between them", {L(261203, -1000, "000124")},
       {B(261201, -1000, "123"), B(261201, -1000, "124")}, {O::kMatched}, {{1}}},
      {"a cheque number in the description counts", {L(261203, -1000, "", "CHQ 124")},
       {B(261201, -1000, "123"), B(261201, -1000, "124")}, {O::kMatched}, {{1}}},
      {"two different cheque numbers are two cheques", {L(261203, -1000, "125")},
       {B(261201, -1000, "124")}, {O::kUnmatched}, {{}}},
      {"a reference that is not a number does not forbid", {L(261203, -1000, "DD VIRGIN")},
       {B(261201, -1000, "124")}, {O::kMatched}, {{0}}},
      {"a block banking matches by its total", {L(261206, 4500, "", "DEPOSIT")},
       {B(261205, 4500, "PAYIN7", true), B(261205, 1500)}, {O::kMatched}, {{0}}},
      {"one item to one line: the second equal line stays open",
       {L(261201, -700), L(261202, -700)}, {B(261201, -700)}, {O::kAmbiguous, O::kAmbiguous},
       {{0}, {0}}},
      {"a taken item leaves the other line one choice",
       {L(261201, -700, "88"), L(261202, -700)}, {B(261201, -700, "88"), B(261201, -700)},
       {O::kMatched, O::kMatched}, {{0}, {1}}},
      {"the line whose reference agrees takes the item first",
       {L(261201, -700), L(261202, -700, "88")}, {B(261201, -700, "88")},
       {O::kUnmatched, O::kMatched}, {{}, {0}}},
      {"bank charges are not in the books", {L(261201, -250, "", "CHARGES")}, {}, {O::kUnmatched},
       {{}}},
  };
  // With no fingerprints on file no line can count as imported, so the table tests the matching
  // rules alone.
  const StatementFile none;
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.rule);
    const std::vector<Match> got = match_lines(c.lines, c.items, kDefaultWindowDays, none, 1);
    // The trace above names the rule in a failure message, since the cases share these checks.
    ASSERT_EQ(got.size(), c.lines.size());
    // The size has been asserted first because the loop indexes `outcomes` and `chosen` by the
    // position in `got`.
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].outcome, c.outcomes[i]) << "line " << i;
      EXPECT_EQ(got[i].items, c.chosen[i]) << "line " << i;
    }
  }

  // A line imported before takes nothing, even with an item that fits.
  Statement st;
  st.lines = {L(261201, -1000)};
  fingerprint_lines(1, st);
  StatementFile known;
  // Puts the line's own print on file under account 1, as a finished import would.
  known.print_records.push_back({1, {st.lines[0].print}});
  const auto got = match_lines(st.lines, {B(261201, -1000)}, kDefaultWindowDays, known, 1);
  EXPECT_EQ(got[0].outcome, Outcome::kImported);
  EXPECT_TRUE(got[0].items.empty());
  // The same line and the same file, asked for account 2: fingerprints count only for the account
  // they were stored under, so the line is matched as new.
  EXPECT_EQ(match_lines(st.lines, {B(261201, -1000)}, kDefaultWindowDays, known, 2)[0].outcome,
            Outcome::kMatched);
}

// Lines met by a line the cash book has ticked already are done, whatever
// their reference; one ticked line stands for one statement line.
TEST(StatementMatching, WhatIsTickedAlreadyIsDone) {
  using O = Outcome;
  struct Case {
    const char* rule;
    std::vector<Line> lines;
    std::vector<BookItem> open, ticked;
    std::vector<O> outcomes;
    std::vector<int> ticked_of;  // the ticked item each line stands for
  };
  const std::vector<Case> cases = {
      {"same amount within the window", {L(261203, -1000)}, {}, {B(261201, -1000)}, {O::kImported}, {0}},
      {"a reference that disagrees does not matter", {L(261203, -1000, "5001", "CHQ 5001")}, {},
       {B(261201, -1000, "100101")}, {O::kImported}, {0}},
      {"outside the window it is the bank's", {L(261220, -1000)}, {}, {B(261201, -1000)},
       {O::kUnmatched}, {-1}},
      {"another amount is not it", {L(261201, -1001)}, {}, {B(261201, -1000)}, {O::kUnmatched}, {-1}},
      {"one ticked line for one statement line",
       {L(261201, -700), L(261202, -700)}, {B(261202, -700)}, {B(261201, -700)},
       {O::kImported, O::kMatched}, {0, -1}},
      {"an open line closer in date is the match", {L(261208, -500)}, {B(261208, -500)},
       {B(261201, -500)}, {O::kMatched}, {-1}},
      {"equally close: the ticked line", {L(261203, -500)}, {B(261201, -500)}, {B(261205, -500)},
       {O::kImported}, {0}},
      {"the closest dates pair first, not the first line",
       {L(261205, 300), L(261202, 300)}, {}, {B(261203, 300), B(261210, 300)},
       {O::kImported, O::kImported}, {1, 0}},
  };
  const StatementFile none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const auto got = match_lines(c.lines, c.open, kDefaultWindowDays, none, 1, c.ticked);
    ASSERT_EQ(got.size(), c.lines.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].outcome, c.outcomes[i]) << "line " << i;
      EXPECT_EQ(got[i].ticked, c.ticked_of[i]) << "line " << i;
      if (got[i].outcome == O::kImported) {
        EXPECT_TRUE(got[i].items.empty());
      }
    }
  }

  // A line known by its fingerprint ticked the ticked line: the equal line
  // before it in the file is left the open one.
  Statement st;
  st.lines = {L(261201, -700, "", "NEW"), L(261201, -700, "", "OLD")};
  fingerprint_lines(1, st);
  StatementFile known;
  known.print_records.push_back({1, {st.lines[1].print}});
  const auto got = match_lines(st.lines, {B(261201, -700)}, kDefaultWindowDays, known, 1,
                               {B(261201, -700)});
  EXPECT_EQ(got[0].outcome, Outcome::kMatched);
  EXPECT_EQ(got[1].outcome, Outcome::kImported);
  EXPECT_EQ(got[1].ticked, 0);
}

// Plain subtraction of yymmdd numbers would fail here: 270101 - 261231 is 8870, but the days are
// one apart. The result is negative when the second date is the earlier.
TEST(StatementDays, CountAcrossMonthsYearsAndTheCentury) {
  EXPECT_EQ(days_between(261231, 270101), 1);
  EXPECT_EQ(days_between(280228, 280301), 2);  // 2028 is a leap year
  // 1 January 2000 is 000101, which as a number is just 101, so the smaller number has to count as
  // the later date.
  EXPECT_EQ(days_between(991231, 101), 1);     // 31.12.1999 to 01.01.2000
  EXPECT_EQ(days_between(270101, 261231), -1);
}

// ---- OFX ----

std::string temp_file(const std::string& name, const std::string& bytes) {
  const std::string path = ::testing::TempDir() + name;
  // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
  // before the path is returned. Binary mode keeps the line ends as given.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// OFX in its SGML form: a plain header, an empty line, then tags of which the simple ones are not
// closed. It holds a cheque of 100.00 paid out, a deposit of 45.50 and a ledger balance of
// 1234.56.
const char* kOfx =
    "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
    "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n"
    "<OFX><BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS>"
    "<STMTRS><CURDEF>GBP<BANKACCTFROM><BANKID>1<ACCTID>2<ACCTTYPE>CHECKING</BANKACCTFROM>"
    "<BANKTRANLIST><DTSTART>20261201<DTEND>20261231"
    "<STMTTRN><TRNTYPE>CHECK<DTPOSTED>20261203120000<TRNAMT>-100.00<FITID>A1"
    "<CHECKNUM>000123<NAME>CHEQUE</STMTTRN>"
    "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20261205120000<TRNAMT>45.50<FITID>A2"
    "<NAME>DEPOSIT</STMTTRN>"
    "</BANKTRANLIST><LEDGERBAL><BALAMT>1234.56<DTASOF>20261231120000</LEDGERBAL>"
    "</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";

TEST(StatementOfx, LinesAndTheLedgerBalance) {
  // Without the library read_ofx must still refuse cleanly and name the package to install. The
  // test then reports itself skipped, so a run does not look as if OFX had been read.
  if (!ofx_available()) {
    Statement st;
    Text why;
    EXPECT_FALSE(read_ofx(temp_file("s.ofx", kOfx), st, why));
    EXPECT_NE(why.find("libofx-dev"), Text::npos);
    GTEST_SKIP() << "built without OFX";
  }
  Statement st;
  Text why;
  ASSERT_TRUE(read_ofx(temp_file("s.ofx", kOfx), st, why)) << why;
  ASSERT_EQ(st.lines.size(), 2u);
  // The time of day in 20261203120000 is dropped. The cheque number becomes the reference with its
  // leading zeros kept.
  EXPECT_EQ(st.lines[0].date, 261203);
  EXPECT_EQ(st.lines[0].amount, -10000);
  EXPECT_EQ(st.lines[0].reference, "000123");
  EXPECT_EQ(st.lines[1].amount, 4550);
  EXPECT_EQ(st.lines[1].description, "DEPOSIT");
  EXPECT_TRUE(st.has_closing);
  EXPECT_EQ(st.closing, 123456);
  EXPECT_EQ(st.closing_date, 261231);
}

// The same statement as CSV and as OFX: what the CSV ticked, the OFX finds
// done, though its descriptions and references differ.
TEST(StatementMatching, ACsvThenAnOfxOfTheSameStatement) {
  if (!ofx_available()) GTEST_SKIP() << "built without OFX";
  const std::string csv =
      "Date,Description,Reference,Amount\n03/12/2026,CHEQUE,TC1,-100.00\n"
      "05/12/2026,DEPOSIT,TC2,45.50\n06/12/2026,CHARGES,TC3,-2.50\n";
  const std::vector<BookItem> books = {B(261201, -10000, "000123"), B(261205, 4550)};
  Statement first = read_csv(csv, propose_mapping(csv_rows(csv, ','), ','));
  fingerprint_lines(1, first);
  StatementFile file;
  const auto m1 = match_lines(first.lines, books, kDefaultWindowDays, file, 1);
  ASSERT_EQ(m1.size(), 3u);
  EXPECT_EQ(m1[0].outcome, Outcome::kMatched);
  EXPECT_EQ(m1[1].outcome, Outcome::kMatched);
  EXPECT_EQ(m1[2].outcome, Outcome::kUnmatched);
  file.print_records.push_back({1, {first.lines[0].print, first.lines[1].print}});

  // kOfx holds the cheque as CHECKNUM 000123 on 03.12 and the deposit on
  // 05.12; a second cheque number and the charge make it the same statement
  // in another format.
  std::string ofx = kOfx;
  ofx.replace(ofx.find("<CHECKNUM>000123"), 16, "<CHECKNUM>5001");
  ofx.replace(ofx.find("</BANKTRANLIST>"), 0,
              "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20261206120000<TRNAMT>-2.50<FITID>A3"
              "<NAME>SERVICE CHARGE</STMTTRN>");
  Statement second;
  Text why;
  ASSERT_TRUE(read_ofx(temp_file("again.ofx", ofx), second, why)) << why;
  fingerprint_lines(1, second);
  ASSERT_EQ(second.lines.size(), 3u);
  EXPECT_FALSE(file.known(1, second.lines[0].print));  // the fingerprints do not meet
  const auto m2 = match_lines(second.lines, {}, kDefaultWindowDays, file, 1, books);
  EXPECT_EQ(m2[0].outcome, Outcome::kImported);
  EXPECT_EQ(m2[0].ticked, 0);
  EXPECT_EQ(m2[1].outcome, Outcome::kImported);
  EXPECT_EQ(m2[1].ticked, 1);
  EXPECT_EQ(m2[2].outcome, Outcome::kUnmatched);  // still to be posted
}

// ---- broken bytes ----

TEST(StatementReaders, BrokenBytesGiveProblemsNotFaults) {
  // A fixed seed gives the same random inputs on each run, so a failure can be repeated.
  std::mt19937 rng(14);
  std::vector<std::string> inputs = {
      "", "\"", "\"unterminated,1,2\n", ",,,,,,,,,,,,,,,,,,,,\n", std::string(5000, ','),
      std::string("\0\0\0\n\0", 5), "31/12/2026,\xFF\xFE,\n", "\r\r\r\n\n",
      std::string(200000, 'x'),
  };
  for (int i = 0; i < 200; ++i) {
    // Lengths run from 0 to 299, and the characters are ones that mean something to the date,
    // amount and CSV readers, which gets further into them than random bytes would.
    std::string s(static_cast<std::size_t>(rng() % 300), '\0');
    for (char& c : s) c = "0123456789/.,-;\"\r\n\tDRC()x\xA3"[rng() % 25];
    inputs.push_back(s);
  }
  // An ordinary mapping, one with split amounts and no heading, and one whose columns lie far
  // beyond most rows, with 250 heading rows to skip.
  const CsvMapping maps[] = {{1, 2, 0, 0, 3, 4, 5, 'D', ',', 1},
                             {2, 0, 3, 4, 1, 0, 0, 'I', ';', 0},
                             {99, 98, 0, 0, 97, 96, 95, 'D', '\t', 250}};
  for (const std::string& in : inputs) {
    for (const CsvMapping& m : maps) {
      const Statement st = read_csv(in, m);
      for (const Line& l : st.lines) {
        // 0 is the value for no date, so a row without one must end up as a problem and not as a
        // line.
        EXPECT_NE(l.date, 0);
        EXPECT_GE(l.source_row, 1);
      }
    }
    // The statement file's records take any bytes.
    std::array<std::uint8_t, kRecordLength> rec{};
    // Bytes beyond the input's end are filled at random, so short inputs also make a full record.
    for (std::size_t j = 0; j < rec.size(); ++j)
      rec[j] = static_cast<std::uint8_t>(j < in.size() ? in[j] : rng());
    const PrintRecord p = PrintRecord::unpack(rec.data());
    EXPECT_LE(p.prints.size(), static_cast<std::size_t>(kPrintsPerRecord));
    EXPECT_LE(p.account, kBankAccounts);
    const AccountStatement a = AccountStatement::unpack(rec.data());
    // Compares the unpacked values, not the bytes: unpack turns an unknown separator into a comma,
    // so the first record need not come back byte for byte, but a second pass must change nothing.
    EXPECT_EQ(AccountStatement::unpack(a.pack().data()), a);
  }
  // OFX files that are not, or are cut short.
  const std::string ofx = kOfx;
  const std::string broken[] = {"", "OFXHEADER:100\n", "<OFX>", ofx.substr(0, ofx.size() / 2),
                                ofx.substr(0, 300), std::string(4000, '<'), "garbage\x01\x02"};
  int n = 0;
  for (const std::string& b : broken) {
    Statement st;
    Text why;
    // Whether a damaged file is accepted is left open, since a cut one may still give some lines.
    // What is required is a reason with a refusal and a date on each line returned.
    const bool ok = read_ofx(temp_file("broken" + std::to_string(n++) + ".ofx", b), st, why);
    if (!ok) {
      EXPECT_FALSE(why.empty());
    }
    for (const Line& l : st.lines) EXPECT_NE(l.date, 0);
  }
}

}  // namespace
}  // namespace torv::statement
