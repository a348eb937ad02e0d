// SPDX-License-Identifier: GPL-3.0-or-later
// Company creation run whole on the in-memory platform, from an empty books
// directory and from a system that already has a company: the screens'
// checks, the abandon paths and every byte of the files created.
#include "create/create.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>

#include "company/itsa_category.h"
#include "company/test_support.h"
#include "company/vat_history.h"
#include "platform/memory/memory_platform.h"
#include "records/records.h"
#include "records/shared_state.h"
#include "services/fault_platform.h"
#include "services/kill_sweep.h"

namespace torv {
namespace {

using testing::read_bytes;
using testing::record;
using testing::TempDir;

using Bytes = std::vector<std::uint8_t>;

Bytes text_bytes(const std::string& t) { return Bytes(t.begin(), t.end()); }

// Bytes of a record: zeros with the given texts and values placed.
struct Rec {
  Bytes b;
  // Bytes that no later call sets stay zero, so comparing a whole record also proves that its
  // unused bytes are zero.
  explicit Rec(std::size_t n) : b(n, 0) {}
  Rec& text(std::size_t off, const std::string& t) {
    // at() throws on an offset past the record, so a wrong offset in an expectation fails the test
    // instead of writing outside the buffer.
    for (std::size_t i = 0; i < t.size(); ++i) b.at(off + i) = static_cast<std::uint8_t>(t[i]);
    return *this;
  }
  Rec& i16(std::size_t off, int v) {
    // Low byte first: 1500 is 0x05DC and is stored as DC 05.
    b.at(off) = static_cast<std::uint8_t>(v & 0xFF);
    b.at(off + 1) = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    return *this;
  }
};

// What the main menu hands over when it finds no data path file.
SharedState from_menu_without_company() {
  SharedState s;
  // heading2 is left empty on purpose: torvinit_program takes that as the sign of a first company
  // and then writes DATAPATH.TRV.
  s.started = "Y";
  s.extension = {'.', '0', '0', '1'};
  return s;
}

std::set<std::string> names_in(const std::string& dir) {
  // A set makes the comparison independent of the order in which the directory is listed.
  // Subdirectories are listed too.
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

// Runs the whole program on a platform whose drive C is the books directory and whose drive D is a
// second one. Tests queue keys first, then call run; the platform lives as long as the test, so
// files, locks and the beep count carry over from one run to the next.
class Creation : public ::testing::Test {
 protected:
  // Both directories must be declared before the platform, because its initialiser reads their
  // paths and members are built in declaration order.
  TempDir books, d_drive;
  MemoryPlatform p{books.path(), {{'D', d_drive.path()}}};

  void SetUp() override { p.share_dir = TORV_SHARE; }

  RunOutcome run(const SharedState& in) {
    // The state travels packed, as it does between programs, so each run also goes through packing
    // and unpacking. The outcome tells whether the program handed over, ended, or was still
    // waiting when the keys ran out.
    p.incoming_block = pack_shared_state(in);
    return p.run([&] { torvinit_program(p); });
  }
  SharedState handed_state(const RunOutcome& o) {
    SharedState s;
    EXPECT_TRUE(unpack_shared_state(o.block, s));
    return s;
  }
  bool message_shows(const std::string& text) {
    // SCR50 messages are looked for on row 25, and only the latest one can be found there.
    return p.row_text(25).find(text) != std::string::npos;
  }
  // The first company "My Company" on drive C.
  SharedState create_first() {
    // The second Return accepts the drive that ask_drive proposes, here the current drive C.
    p.keys("My Company\r").keys("\r");
    RunOutcome o = run(from_menu_without_company());
    EXPECT_TRUE(o.handed_over);
    return handed_state(o);
  }
};

TEST_F(Creation, NameScreenLayout) {
  RunOutcome o = run(from_menu_without_company());
  ASSERT_TRUE(o.script_exhausted);
  const std::string box_top = std::string(16, ' ') + "\xC9" + std::string(47, '\xCD') + "\xBB";
  EXPECT_EQ(p.row_text(10).substr(0, 65), box_top);
  EXPECT_EQ(p.row_text(11).substr(16, 17), "\xBA COMPANY NAME : ");
  EXPECT_EQ(p.row_text(11)[64], '\xBA');
  EXPECT_EQ(p.row_text(16).substr(16, 1), "\xC8");
  EXPECT_NE(p.row_text(4).find("Create Data Profiles"), std::string::npos);
  EXPECT_NE(p.row_text(2).find("<NO COMPANY PROFILES DEFINED>"), std::string::npos);
  EXPECT_NE(p.row_text(2).find("Torvalen Software"), std::string::npos);
  EXPECT_NE(p.row_text(2).find("v4.50"), std::string::npos);
  EXPECT_NE(p.row_text(2).find("20.12.26"), std::string::npos);
  EXPECT_TRUE(message_shows("Enter a company name (Max. 30 characters)"));
  // Under the box, the VAT rates the company will start with.
  EXPECT_EQ(p.row_text(18).substr(16, 34), "VAT rates set for the new company:");
  EXPECT_EQ(p.row_text(19).substr(16, 46), " Codes 1 and 5 standard: 20.00% from 04.01.11,");
  EXPECT_EQ(p.row_text(20).substr(16, 47), "    17.50% from 01.01.10, 15.00% from 01.12.08,");
  EXPECT_EQ(p.row_text(21).substr(16, 39), "    17.50% from 01.04.91, 15.00% before");
  EXPECT_EQ(p.row_text(22).substr(16, 42), " Code 3 reduced (RED): 5.00% from 01.09.97");
  // Inside the box: yellow on blue.
  EXPECT_EQ(p.attr_at(11, 20), 0x1E);
  EXPECT_EQ(p.screen().row, 11);
  EXPECT_EQ(p.screen().col, 34);
}

TEST_F(Creation, FirstCompanyCreatesEveryFileInOrder) {
  const SharedState s = create_first();
  EXPECT_EQ(s.started, "N");
  EXPECT_EQ(std::string(s.extension.begin(), s.extension.end()), ".001");
  EXPECT_EQ(s.extension_text, ".001");
  EXPECT_EQ(s.data_path, "C:");
  EXPECT_EQ(s.data_drive, "C:");
  EXPECT_EQ(s.control_drive, "C:");
  EXPECT_EQ(s.company_name, "My Company");
  EXPECT_EQ(s.control_rec_count, 3);
  EXPECT_EQ(s.screen_type, "C");
  EXPECT_TRUE(message_shows("Returning to Main Menu"));

  EXPECT_EQ(names_in(books.path()),
            (std::set<std::string>{"DATAPATH.TRV", "CONTROL", "CONTROL.001", "NOMINAL.001",
                                   "PAGE.001", "UP.001", "TRAN.001", "VATCONT.001",
                                   "LOCK.001", "LOCK.SYS",
                                   "VATRATE.001", "VATHIST.001"}));
  EXPECT_EQ(read_bytes(books.file("DATAPATH.TRV")), text_bytes("C:\r\n"));

  // System control file: the header in record 1, the profile in record 2.
  const Bytes control = read_bytes(books.file("CONTROL"));
  ASSERT_EQ(control.size(), 2u * 512);  // records 1 and 2; the count is the next free one
  Rec header(512);
  header.i16(0, 3).text(4, "C1YY").i16(8, 45);
  EXPECT_EQ(record(control, 512, 1), header.b);

  Rec profile(512);
  profile.text(0, "My Company                    ");
  for (int n = 1; n <= 10; ++n) {
    const std::size_t at = 32 + 30 * (n - 1);
    const std::string name = (n <= 5 ? "Bank Account " : "Cash Account ") +
                             std::to_string(n <= 5 ? n : n - 5) + ".     ";
    profile.text(at, name).text(at + 24, "YC").i16(at + 26, n).i16(at + 28, n);
  }
  profile.i16(332, 1).i16(334, 151).text(336, "XXC").i16(339, 11).i16(341, 1).i16(343, 1);
  EXPECT_EQ(record(control, 512, 2), profile.b);
  EXPECT_EQ(read_bytes(books.file("CONTROL.001")), profile.b);
  // ... and the hand-over carries it with its slots unpacked.
  EXPECT_EQ(Bytes(s.control_record.begin(), s.control_record.end()), profile.b);
  EXPECT_EQ(s.cash[4].name, "Cash Account 5.     ");
  EXPECT_EQ(s.cash[4].first_page, 10);

  // The chart: 500 records, listed numbers filled, the rest zero.
  const Bytes nominal = read_bytes(books.file("NOMINAL.001"));
  ASSERT_EQ(nominal.size(), 32000u);
  // Byte 43 the income-tax category: 2 turnover, 3 other, 16 + n the nth
  // expense (costOfGoods 16, premisesRunningCosts 20).
  EXPECT_EQ(record(nominal, 64, 1),
            Rec(64).text(0, "SRSTISTANDARD RATE SALES      ").i16(30, 1).text(40, "NN").i16(42, 2 << 8).b);
  EXPECT_EQ(record(nominal, 64, 142),
            Rec(64).text(0, "GR ORGRANT INCOME             ").i16(30, 10).text(40, "NN").i16(42, 3 << 8).b);
  EXPECT_EQ(record(nominal, 64, 208),
            Rec(64).text(0, "H&LEXHEAT & LIGHT             ").i16(30, 9).text(40, "NN").i16(42, 20 << 8).b);
  EXPECT_EQ(record(nominal, 64, 500),
            Rec(64).text(0, "PL OPPURCHASE LEDGER PAYMENTS ").i16(30, 10).text(40, "YN").i16(42, 16 << 8).b);
  int listed = 0;
  for (int n = 1; n <= 500; ++n) {
    const Bytes r = record(nominal, 64, n);
    const bool empty = r == Bytes(64, 0);
    if (n >= 3 && n <= 141) {
      EXPECT_TRUE(empty) << n;
    }
    if (!empty) ++listed;
  }
  EXPECT_EQ(listed, 39);

  // Page 1 of each account, the five unpresented pages, an empty TRAN.
  const Bytes page = read_bytes(books.file("PAGE.001"));
  ASSERT_EQ(page.size(), 640u);
  EXPECT_EQ(record(page, 64, 1), Rec(64).i16(0, 1).text(2, "B1").b);
  EXPECT_EQ(record(page, 64, 5), Rec(64).i16(0, 1).text(2, "B5").b);
  EXPECT_EQ(record(page, 64, 6), Rec(64).i16(0, 1).text(2, "C1").b);
  EXPECT_EQ(record(page, 64, 10), Rec(64).i16(0, 1).text(2, "C5").b);
  const Bytes up = read_bytes(books.file("UP.001"));
  ASSERT_EQ(up.size(), 320u);
  for (int n = 1; n <= 5; ++n)
    EXPECT_EQ(record(up, 64, n), Rec(64).text(2, "B" + std::to_string(n)).b) << n;
  EXPECT_TRUE(read_bytes(books.file("TRAN.001")).empty());

  const Bytes vatcont = read_bytes(books.file("VATCONT.001"));
  ASSERT_EQ(vatcont.size(), 208u);
  for (int n = 1; n <= 13; ++n) EXPECT_EQ(record(vatcont, 16, n), Rec(16).i16(0, 1).i16(2, 1).b);

  const Bytes vatrate = read_bytes(books.file("VATRATE.001"));
  ASSERT_EQ(vatrate.size(), 320u);
  EXPECT_EQ(record(vatrate, 32, 1), Rec(32).text(0, "STD").i16(3, 2000).text(5, "Standard 1").b);
  EXPECT_EQ(record(vatrate, 32, 2), Rec(32).text(0, "ZER").text(5, "Zero     2").b);
  EXPECT_EQ(record(vatrate, 32, 3), Rec(32).text(0, "RED").i16(3, 500).text(5, "Reduced  3").b);
  EXPECT_EQ(record(vatrate, 32, 4), Rec(32).text(0, "SP4").text(5, "Spare    4").b);
  EXPECT_EQ(record(vatrate, 32, 5), Rec(32).text(0, "STD").i16(3, 2000).text(5, "Standard 5").b);
  EXPECT_EQ(record(vatrate, 32, 8), Rec(32).text(0, "SP8").text(5, "Spare    8").b);
  EXPECT_EQ(record(vatrate, 32, 9), Rec(32).text(0, "EXM").text(5, "Exempt    ").b);
  EXPECT_EQ(record(vatrate, 32, 10), Rec(32).text(0, "O/S").text(5, "O/Scope   ").b);

  // The rates' history: count, then (from YYMMDD int32, rate int16) pairs.
  const Bytes hist = read_bytes(books.file("VATHIST.001"));
  ASSERT_EQ(hist.size(), 640u);
  Rec standard(64);
  standard.i16(0, 5).i16(6, 1500);
  standard.i16(8, 910401 & 0xFFFF).i16(10, 910401 >> 16).i16(12, 1750);
  standard.i16(14, 81201 & 0xFFFF).i16(16, 81201 >> 16).i16(18, 1500);
  standard.i16(20, 100101 & 0xFFFF).i16(22, 100101 >> 16).i16(24, 1750);
  standard.i16(26, 110104 & 0xFFFF).i16(28, 110104 >> 16).i16(30, 2000);
  EXPECT_EQ(record(hist, 64, 1), standard.b);
  EXPECT_EQ(record(hist, 64, 5), standard.b);
  Rec reduced(64);
  reduced.i16(0, 2).i16(8, 970901 & 0xFFFF).i16(10, 970901 >> 16).i16(12, 500);
  EXPECT_EQ(record(hist, 64, 3), reduced.b);
  for (int n : {2, 4, 6, 7, 8, 9, 10}) EXPECT_EQ(record(hist, 64, n), Bytes(64, 0)) << n;
}

// The chart's income-tax mapping: every account but OTHER PAYMENTS (left
// for the user) has a category, each where its name says it belongs.
TEST_F(Creation, ANewCompanysChartMapsItsAccountsToIncomeTaxCategories) {
  create_first();
  const Bytes nominal = read_bytes(books.file("NOMINAL.001"));
  std::map<std::string, std::string> got;
  for (int n = 1; n <= 500; ++n) {
    const NominalRecord r = NominalRecord::unpack(record(nominal, 64, n).data());
    if (r.empty()) continue;
    got[std::string(r.code.begin(), r.code.end())] = itsa::category_name(r.itsa_category());
  }
  const std::map<std::string, std::string> want = {
      {"SRS", "turnover"}, {"ZRS", "turnover"}, {"SLR", "turnover"}, {"GR ", "other"},
      {"OI ", "other"}, {"SRP", "costOfGoods"}, {"ZRP", "costOfGoods"}, {"PL ", "costOfGoods"},
      {"WAG", "wagesAndStaffCosts"}, {"PAY", "wagesAndStaffCosts"},
      {"REN", "premisesRunningCosts"}, {"H&L", "premisesRunningCosts"},
      {"INS", "premisesRunningCosts"}, {"REP", "maintenanceCosts"}, {"TEL", "adminCosts"},
      {"POS", "adminCosts"}, {"ST ", "adminCosts"}, {"MOT", "carVanTravelExpenses"},
      {"GEN", "otherExpenses"}, {"BI ", "interestOnBankOtherLoans"},
      {"LI ", "interestOnBankOtherLoans"}, {"BC ", "financeCharges"}, {"OP ", "not set"},
  };
  for (const auto& [code, name] : got) {
    const auto w = want.find(code);
    EXPECT_EQ(name, w == want.end() ? "not for income tax" : w->second) << code;
  }
  EXPECT_EQ(got.size(), 39u);
}

// A line gets the rate of its date: the history creation writes, read back
// through the reader posting and the VAT report use, on each side of every
// change.
TEST_F(Creation, ANewCompanysCodesGiveTheRateOfTheLinesDate) {
  create_first();
  vat::RateHistories h;
  ASSERT_EQ(vat::parse_histories(read_bytes(books.file("VATHIST.001")), h), "");
  const Bytes vatrate = read_bytes(books.file("VATRATE.001"));
  auto current = [&](int code) {
    return static_cast<std::int16_t>(vatrate.at(32 * (code - 1) + 3) |
                                     (vatrate.at(32 * (code - 1) + 4) << 8));
  };
  struct Case {
    int code;
    std::int32_t date;  // YYMMDD
    std::int16_t rate;
  } cases[] = {
      {1, 910331, 1500}, {1, 910401, 1750}, {1, 81130, 1750},  {1, 81201, 1500},
      {1, 91231, 1500},  {1, 100101, 1750}, {1, 110103, 1750}, {1, 110104, 2000},
      {1, 270104, 2000}, {5, 500101, 1500}, {5, 81201, 1500},  {5, 270401, 2000},
      {3, 970831, 0},    {3, 970901, 500},  {3, 270104, 500},  {2, 270104, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vat::rate_on(h[static_cast<std::size_t>(c.code)], current(c.code), c.date), c.rate)
        << "code " << c.code << " on " << c.date;
}

TEST_F(Creation, SecondCompanyGoesOnItsOwnDrive) {
  SharedState s = create_first();
  // What the main menu hands over after opening the first company.
  s.started = "Y";
  s.heading1 = "Cash Book";
  s.heading2 = "v4.50";
  s.selector = "2";
  const Bytes datapath = read_bytes(books.file("DATAPATH.TRV"));

  p.keys("Second Co\r").keys("D\r");
  RunOutcome o = run(s);
  ASSERT_TRUE(o.handed_over);
  EXPECT_EQ(o.program, "torvalen");
  const SharedState t = handed_state(o);
  EXPECT_EQ(t.started, "N");
  EXPECT_EQ(t.extension_text, ".002");
  EXPECT_EQ(std::string(t.extension.begin(), t.extension.end()), ".002");
  EXPECT_EQ(t.data_drive, "D:");
  EXPECT_EQ(t.data_path, "C:");
  EXPECT_EQ(t.control_rec_count, 4);

  EXPECT_EQ(read_bytes(books.file("DATAPATH.TRV")), datapath);
  const Bytes control = read_bytes(books.file("CONTROL"));
  ASSERT_EQ(control.size(), 3u * 512);
  EXPECT_EQ(control[0], 4);
  EXPECT_EQ(control[1], 0);
  const Bytes second = record(control, 512, 3);
  EXPECT_EQ(std::string(second.begin(), second.begin() + 30), "Second Co" + std::string(21, ' '));
  EXPECT_EQ(second[338], 'D');
  EXPECT_EQ(names_in(d_drive.path()),
            (std::set<std::string>{"CONTROL.002", "NOMINAL.002", "PAGE.002", "UP.002",
                                   "TRAN.002", "VATCONT.002", "VATRATE.002", "VATHIST.002", "LOCK.002"}));
  // The session moved to the new company with the hand-over; the company
  // list is free again.
  EXPECT_TRUE(p.lock_held("D:LOCK.002"));
  EXPECT_FALSE(p.lock_held("C:LOCK.001"));
  EXPECT_FALSE(p.lock_held("LOCK.SYS"));
  EXPECT_EQ(read_bytes(d_drive.file("CONTROL.002")), second);
  EXPECT_EQ(read_bytes(d_drive.file("NOMINAL.002")).size(), 32000u);
  EXPECT_FALSE(books.has("NOMINAL.002"));
}

TEST_F(Creation, EscapeOnTheFirstCompanyLeavesNoFile) {
  // Esc is tried at the name, at the drive, and at the name again after a refusal. No file is made
  // until both questions are answered, so the directory must still be empty.
  for (const char* keys : {"\x1b", "Acme\r\x1b", "AB\r\x1b"}) {
    p.keys(keys);
    RunOutcome o = run(from_menu_without_company());
    EXPECT_TRUE(o.ended) << keys;
    EXPECT_EQ(o.status, 0) << keys;
    EXPECT_FALSE(o.handed_over) << keys;
    EXPECT_TRUE(books.empty()) << keys;
    // The program puts the cursor here itself before it ends.
    EXPECT_EQ(p.screen().row, 24);
    EXPECT_EQ(p.screen().col, 1);
  }
}

TEST_F(Creation, EscapeOnALaterCompanyHandsBackTheStateUnchanged) {
  SharedState s = create_first();
  s.started = "Y";
  s.heading2 = "v4.50";
  // A date unlike the platform's own shows that the handed-back state is the one that came in and
  // was not rebuilt.
  s.run_date = "01.04.91";
  const Bytes control = read_bytes(books.file("CONTROL"));
  // The second script is the harder one: "Another" is already stored in the working state when Esc
  // comes at the drive question.
  for (const char* keys : {"\x1b", "Another\r\x1b"}) {
    p.keys(keys);
    RunOutcome o = run(s);
    ASSERT_TRUE(o.handed_over) << keys;
    EXPECT_EQ(o.program, "torvalen");
    // The program copies the state before it changes any of it and hands that copy back, so the
    // whole block must be equal.
    EXPECT_EQ(o.block, pack_shared_state(s)) << keys;
    EXPECT_TRUE(message_shows("Returning to Main Menu"));
    EXPECT_EQ(read_bytes(books.file("CONTROL")), control);
    EXPECT_FALSE(books.has("CONTROL.002"));
  }
}

TEST_F(Creation, NameNeedsThreeCharacters) {
  // Trailing blanks do not count, so "AB" with four blanks is still two characters; "A~B" loses
  // its "~" and is two as well.
  struct Case {
    const char* typed;
    bool accepted;
  } cases[] = {{"AB\r", false}, {"AB    \r", false}, {"\r", false},
               {"A~B\r", false},  // "~" (mark-up in the heading) is not taken
               {"ABC\r", true}};
  for (const auto& c : cases) {
    p.keys(c.typed);
    // The beep count runs on over the cases, so only a rise during this run proves that the
    // refusal was heard.
    const int beeps = p.beep_count();
    RunOutcome o = run(from_menu_without_company());
    // True for both results: after a refusal the program waits for the name again, and after a
    // good name it waits for the drive.
    ASSERT_TRUE(o.script_exhausted) << c.typed;
    if (c.accepted) {
      EXPECT_TRUE(message_shows("Enter drive to store data on")) << c.typed;
      EXPECT_EQ(p.screen().row, 13);
    } else {
      EXPECT_TRUE(message_shows("At least three characters are required")) << p.row_text(25);
      EXPECT_GT(p.beep_count(), beeps) << c.typed;
      EXPECT_EQ(p.screen().row, 11);
    }
  }
  // The "~" is dropped and the field goes on taking characters, which leaves "ABC", just long
  // enough.
  p.keys("A~BC\r\r");
  RunOutcome o = run(from_menu_without_company());
  ASSERT_TRUE(o.handed_over);
  EXPECT_EQ(handed_state(o).company_name, "ABC");
}

TEST_F(Creation, DriveMustExistAndHaveRoom) {
  // The limit is tested from both sides: 7999 bytes are refused and 8000 accepted.
  struct Case {
    const char* typed;
    std::int64_t free;  // the platform's answer; -2 asks the real drive
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"Q\r", -2, "Invalid drive : Usually 'A' for floppy or 'C' for hard"},
      {"\r", -1, "Invalid drive : Usually 'A' for floppy or 'C' for hard"},
      {"\r", 7999, "Not enough room on that drive"},
      {"\r", 8000, nullptr},
      {"\r", -5, nullptr},  // more than 32 bits can tell
      {"d\r", -2, nullptr},  // folded to upper case
  };
  for (const auto& c : cases) {
    // Each case gets its own directories and platform, because an accepted drive fills them with
    // files that would make the next case a different one.
    TempDir fresh, fresh_d;
    MemoryPlatform q{fresh.path(), {{'D', fresh_d.path()}}};
    q.share_dir = TORV_SHARE;
    q.free_override = c.free;
    q.keys("Books Ltd\r").keys(c.typed);
    q.incoming_block = pack_shared_state(from_menu_without_company());
    RunOutcome o = q.run([&] { torvinit_program(q); });
    if (c.message) {
      // A refused drive is asked for again, so the run stops for want of keys with the message
      // still on the screen.
      EXPECT_TRUE(o.script_exhausted) << c.typed << c.free;
      EXPECT_NE(q.row_text(25).find(c.message), std::string::npos) << q.row_text(25);
      EXPECT_TRUE(fresh.empty());
    } else {
      EXPECT_TRUE(o.handed_over) << c.typed << c.free;
    }
  }
}

// Not a fault: the program started from drive A.
class DriveAPlatform : public MemoryPlatform {
 public:
  using MemoryPlatform::MemoryPlatform;
  char current_drive() override { return 'A'; }
};

TEST(CreationOnFloppy, CurrentDriveAProposesB) {
  TempDir a, b;
  DriveAPlatform p{a.path(), {{'A', a.path()}, {'B', b.path()}}};
  p.share_dir = TORV_SHARE;
  p.keys("Floppy Co\r");
  p.incoming_block = pack_shared_state(from_menu_without_company());
  RunOutcome o = p.run([&] { torvinit_program(p); });
  ASSERT_TRUE(o.script_exhausted);
  // The label takes 15 characters from column 19, so the sixteenth character taken here is the
  // proposed letter in column 34.
  EXPECT_EQ(p.row_text(13).substr(18, 16), "DATA DRIVE   : B");
  // The first run stopped at the drive question without making a file, so the second is a first
  // creation again and types the name anew.
  p.keys("Floppy Co\r\r");
  p.incoming_block = pack_shared_state(from_menu_without_company());
  o = p.run([&] { torvinit_program(p); });
  ASSERT_TRUE(o.handed_over);
  EXPECT_TRUE(std::filesystem::exists(b.file("NOMINAL.001")));
  // DATAPATH.TRV is created without a drive letter, so it lands in the current directory on A
  // while its content names B.
  EXPECT_EQ(read_bytes(a.file("DATAPATH.TRV")), text_bytes("B:\r\n"));
}

TEST_F(Creation, StartedByHandGoesToTheMenu) {
  // No incoming block is set and no key is queued, so the hand-over must come before any question
  // is asked.
  RunOutcome o = p.run([&] { torvinit_program(p); });
  ASSERT_TRUE(o.handed_over);
  EXPECT_EQ(o.program, "torvalen");
  EXPECT_TRUE(books.empty());
}

std::map<std::string, Bytes> files_of(const std::string& dir) {
  // Names and contents are compared together, so an extra or missing file fails the test just as a
  // changed byte does.
  std::map<std::string, Bytes> all;
  for (const auto& name : names_in(dir)) all[name] = read_bytes(dir + "/" + name);
  return all;
}

// Each file step that fails once shows the dialog; Retry then gives exactly
// the files of a run without a fault.
TEST(CreationFaults, RetryAfterAFailedStepGivesTheSameFiles) {
  TempDir clean;
  int clean_opens = 0, clean_writes = 0;
  {
    testing::FaultPlatform p{clean.path()};
    p.share_dir = TORV_SHARE;
    p.keys("Fault Co\r\r");
    p.incoming_block = pack_shared_state(from_menu_without_company());
    ASSERT_TRUE(p.run([&] { torvinit_program(p); }).handed_over);
    clean_opens = p.made(testing::kOpen);
    clean_writes = p.made(testing::kWrite);
  }
  const auto expected = files_of(clean.path());
  for (const bool on_open : {true, false}) {
    for (int n = 1;; ++n) {
      TempDir dir;
      // The Nth open or the Nth write fails once, as a drive that is not
      // ready or a full disk would.
      testing::FaultPlatform p{dir.path()};
      p.share_dir = TORV_SHARE;
      testing::FaultPlan plan;
      plan.at = n;
      plan.calls = on_open ? testing::kOpen : testing::kWrite;
      plan.fault = on_open ? EIO : ENOSPC;
      p.arm(plan);
      p.keys("Fault Co\r\r").keys("R");
      p.incoming_block = pack_shared_state(from_menu_without_company());
      RunOutcome o = p.run([&] { torvinit_program(p); });
      ASSERT_TRUE(o.handed_over) << (on_open ? "open " : "write ") << n;
      EXPECT_EQ(files_of(dir.path()), expected) << (on_open ? "open " : "write ") << n;
      if (!p.script_empty()) {
        // The Nth step did not exist: every step before it failed once and
        // was answered.
        EXPECT_EQ(n - 1, on_open ? clean_opens : clean_writes);
        break;
      }
    }
  }
}

// Files under the new company's names, left by a company .001 of earlier
// books: none may be taken for the new company's own (a filed VAT return,
// statement lines, a journal or a replacement list finished over the new
// files, records past the new file's end).
class Leftovers : public Creation {
 protected:
  std::map<std::string, Bytes> left = {
      {"VATFILED.001", Bytes(96, 1)}, {"VATADJ.001", Bytes(64, 2)}, {"VATHIST.001", Bytes(64, 3)},
      {"STMT.001", Bytes(640, 4)},    {"PAGE.001", Bytes(64 * 30, 5)},
      {"TRAN.001", Bytes(128 * 4, 6)},
      {"JOURNAL.001", text_bytes("old journal")},
      {"SWAP.001", text_bytes("TORVSWP1\nC:PAGE.001\n")},
      {"PAGE.001.NEW", Bytes(64, 7)},
  };
  void SetUp() override {
    Creation::SetUp();
    for (const auto& [name, bytes] : left) testing::write_bytes(books.file(name), bytes);
  }
  // Each leftover, byte for byte, in exactly one of the OLD directories.
  void every_leftover_kept() {
    for (const auto& [name, bytes] : left) {
      int found = 0;
      for (const auto& e : std::filesystem::directory_iterator(books.path()))
        if (e.is_directory() && e.path().filename().string().rfind("OLD", 0) == 0 &&
            std::filesystem::exists(e.path() / name)) {
          ++found;
          EXPECT_EQ(read_bytes((e.path() / name).string()), bytes) << name;
        }
      EXPECT_EQ(found, 1) << name;
    }
  }
  // The new company's files as a creation in an empty directory makes them.
  void books_are_new() {
    for (const char* name : {"VATFILED.001", "VATADJ.001", "STMT.001", "JOURNAL.001",
                             "SWAP.001", "PAGE.001.NEW"})
      EXPECT_FALSE(books.has(name)) << name;
    const Bytes hist = read_bytes(books.file("VATHIST.001"));  // the new company's own
    EXPECT_EQ(hist.size(), 640u);
    EXPECT_EQ(record(hist, 64, 1).at(0), 5);
    EXPECT_EQ(read_bytes(books.file("PAGE.001")).size(), 640u);
    EXPECT_EQ(read_bytes(books.file("TRAN.001")).size(), 0u);
    EXPECT_EQ(read_bytes(books.file("NOMINAL.001")).size(), 32000u);
  }
};

TEST_F(Leftovers, AreMovedAsideIntoANamedDirectoryAndTheUserIsTold) {
  // No key is queued for the message about the moved files, so the run stops there and the text
  // can still be read on row 25. The company is complete by then.
  p.keys("My Company\r").keys("\r");
  const RunOutcome o = run(from_menu_without_company());
  ASSERT_TRUE(o.script_exhausted) << p.dump_text();
  EXPECT_TRUE(
      message_shows("Files left by an earlier company .001 moved to C:OLD261220 - Press any key"))
      << p.row_text(25);
  std::set<std::string> names;
  for (const auto& [name, bytes] : left) names.insert(name);
  // The directory is named after the platform's date, 20.12.26, written as year, month, day. It
  // must hold the old files and nothing else.
  EXPECT_EQ(names_in(books.file("OLD261220")), names);
  every_leftover_kept();
  books_are_new();
}

// A kill at any move leaves each file either where it was or in the
// directory; the next creation moves the rest into one of its own.
TEST_F(Leftovers, AKilledMoveLosesNothingAndTheNextCreationFinishesIt) {
  for (const bool lose_unsynced : {false, true}) {
    for (int crash = 1;; ++crash) {
      SCOPED_TRACE(std::string(lose_unsynced ? "unsynced lost" : "unsynced kept") +
                   ", killed at move " + std::to_string(crash));
      for (const auto& e : std::filesystem::directory_iterator(books.path()))
        std::filesystem::remove_all(e.path());
      for (const auto& [name, bytes] : left) testing::write_bytes(books.file(name), bytes);
      bool killed = false;
      {
        testing::FaultPlatform cut{books.path(), {{'D', d_drive.path()}}};
        cut.share_dir = TORV_SHARE;
        testing::FaultPlan plan = testing::crash_at(crash, testing::kRename);
        plan.lose_unsynced = lose_unsynced;
        cut.arm(plan);
        cut.incoming_block = pack_shared_state(from_menu_without_company());
        cut.keys("My Company\r").keys("\r").keys("x");
        const RunOutcome o = cut.run([&] { torvinit_program(cut); });
        killed = testing::crashed(cut, o);
        if (!killed) {
          ASSERT_TRUE(o.handed_over) << cut.dump_text();
        }
      }
      if (killed) {
        MemoryPlatform again{books.path(), {{'D', d_drive.path()}}};
        again.share_dir = TORV_SHARE;
        again.incoming_block = pack_shared_state(from_menu_without_company());
        again.keys("My Company\r").keys("\r").keys("x");
        const RunOutcome o = again.run([&] { torvinit_program(again); });
        ASSERT_TRUE(o.handed_over) << again.dump_text();
      }
      every_leftover_kept();
      books_are_new();
      if (!killed) break;  // every move was a crash point once
    }
  }
}

TEST_F(Creation, FileThatCannotBeOpenedEndsTheProgram) {
  // A directory under this name cannot be opened as a data file, and it is no normal file that
  // move_leftovers would take away.
  std::filesystem::create_directory(books.file("NOMINAL.001"));
  p.keys("Blocked Ltd\r").keys("\r").keys("I");
  RunOutcome o = run(from_menu_without_company());
  EXPECT_TRUE(o.ended);
  EXPECT_NE(o.status, 0);
  // What was made before stays; nothing after it is made.
  EXPECT_TRUE(books.has("CONTROL.001"));
  EXPECT_FALSE(books.has("PAGE.001"));
}

}  // namespace
}  // namespace torv
