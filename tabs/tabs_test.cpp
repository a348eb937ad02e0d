// SPDX-License-Identifier: GPL-3.0-or-later
// Scenarios of the nominal maintenance program on the memory platform: a
// company made through the main menu, torvtabs run on the block the menu
// hands over with item 3, the NOMINAL file checked byte by byte afterwards.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "check/books.h"
#include "company/posted_lines.h"
#include "console/screen.h"
#include "menu/menu_test_support.h"
#include "records/records.h"
#include "services/fault_platform.h"
#include "services/kill_sweep.h"
#include "services/journal.h"
#include "tabs/chart.h"
#include "tabs/tabs.h"

namespace torv::tabs_testing {
namespace {

constexpr int kUpKey = 72, kDelKey = 83;

using Bytes = std::vector<std::uint8_t>;

class Tabs : public menu_testing::MenuSuite {
 protected:
  Bytes block;  // what the menu hands to torvtabs

  void SetUp() override {
    MenuSuite::SetUp();
    p.installed_programs.push_back("torvtabs");
    create_books();
    p.keys("x\r3\r");  // disclaimer, run date, item 3
    RunOutcome o = suite();
    ASSERT_TRUE(o.handed_over) << p.dump_text();
    ASSERT_EQ(o.program, "torvtabs");
    block = o.block;
  }

  RunOutcome tabs(const Bytes& in = {}) {
    p.incoming_block = in.empty() ? block : in;
    return p.run([&] { torvtabs_program(p); });
  }

  Bytes nominal_file() const { return testing::read_bytes(books.file("NOMINAL.001")); }
  Bytes record(int n) const {
    return testing::record(nominal_file(), NominalRecord::kSize, static_cast<std::size_t>(n));
  }
  void set_record(int n, const Bytes& bytes) {
    Bytes file = nominal_file();
    std::copy(bytes.begin(), bytes.end(),
              file.begin() + static_cast<std::ptrdiff_t>((n - 1) * NominalRecord::kSize));
    testing::write_bytes(books.file("NOMINAL.001"), file);
  }
  // Account n of the default chart with accumulators and bytes 42..63 that
  // no program of the suite writes, so that a rewrite must keep them.
  Bytes seeded(int n, std::int32_t total, std::int32_t vat) {
    Bytes r = record(n);
    for (int i = 0; i < 4; ++i) {
      r[static_cast<std::size_t>(32 + i)] = static_cast<std::uint8_t>(total >> (8 * i));
      r[static_cast<std::size_t>(36 + i)] = static_cast<std::uint8_t>(vat >> (8 * i));
    }
    for (std::size_t i = 42; i < 64; ++i) r[i] = static_cast<std::uint8_t>(0xA0 + i);
    set_record(n, r);
    return r;
  }
  void leave() { p.keys("\x1b"); }

  SharedState block_state() const {
    SharedState s;
    EXPECT_TRUE(unpack_shared_state(block, s));
    return s;
  }
  // Runs `body` with the company's books open on `on`; with `recover`,
  // after the start-up's journal replay.
  void with_books(MemoryPlatform& on, const std::function<void(Kit&, SharedState&)>& body,
                  bool recover = false) {
    testing::run_on_books(on, block_state(), body, recover);
  }
  check::CheckResult check_books(MemoryPlatform& on, bool recover = false) {
    check::CheckResult res;
    with_books(
        on,
        [&](Kit& k, SharedState& s) {
          check::Books b;
          EXPECT_EQ(check::load_books(k, s, b), 0);
          res = check::check_books(b);
        },
        recover);
    return res;
  }
  // Rent (205) on Bank 1 page 1 payments: +10.00 and -10.00, and a third
  // line deleted again; on Cash 1 page 1 an analysed payment with a slot on
  // 205 and one on wages (201).
  void post_rent_lines() {
    with_books(p, [&](Kit& k, SharedState& s) {
      testing::save_posted_line(k, s, 1, 'P', "Rent", 205, 1000, 0);          // TRAN 1
      testing::save_posted_line(k, s, 1, 'P', "Rent back", 205, -1000, 0);    // TRAN 2
      testing::save_posted_line(k, s, 1, 'P', "Rent twice", 205, 700, 0);     // TRAN 3
      PageSide side;
      load_side(k, s, 1, 'P', side);
      TranRecord gone;
      (void)read_tran(k, s, 3, gone);  // a failure shows in what the test compares
      gone.total = -gone.total;
      gone.vat = -gone.vat;
      testing::post_to_nominal(k, s, 205, gone);
      ASSERT_EQ(delete_line(k, s, side, 3), 0);
      testing::save_posted_line(k, s, 6, 'P', "Bills", 0, 9000, 0, '\0',
                                {{201, 6000}, {205, 3000}});  // TRAN 4, slots 5..10
    });
  }

  static constexpr const char* kFiles[] = {"CONTROL.001", "PAGE.001", "UP.001", "TRAN.001",
                                           "NOMINAL.001"};
  using Snapshot = std::map<std::string, Bytes>;
  Snapshot snapshot() const {
    Snapshot out;
    for (const char* f : kFiles) out[f] = testing::read_bytes(books.file(f));
    return out;
  }
  void restore(const Snapshot& snap) const {
    for (const auto& [name, bytes] : snap) testing::write_bytes(books.file(name), bytes);
  }
  NominalRecord account(int n) const { return NominalRecord::unpack(record(n).data()); }
  TranRecord line(int rec) const {
    Bytes b = testing::record(testing::read_bytes(books.file("TRAN.001")), TranRecord::kSize,
                              static_cast<std::size_t>(rec));
    b.resize(TranRecord::kSize, 0);
    return TranRecord::unpack(b.data());
  }
  ControlRecord control() const {
    Bytes b = testing::record(testing::read_bytes(books.file("CONTROL.001")), ControlRecord::kSize, 1);
    return ControlRecord::unpack(b.data());
  }
};

std::string texts(const check::CheckResult& r) {
  std::string out;
  for (const auto& f : r.findings) out += f.text + "\n";
  return out;
}

Bytes text_bytes(const std::string& t) { return Bytes(t.begin(), t.end()); }

TEST_F(Tabs, CreatingAnAccountOnAnEmptyNumberWritesItsRecord) {
  const Bytes before = nominal_file();
  p.keys("3\r");  // go to number 3
  p.keys("\r");   // the form for it
  p.keys("msc\rEX\rSundry costs\r5\rN\rY\r\rY");
  leave();
  RunOutcome o = tabs();
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_EQ(o.program, "torvalen");

  Bytes want = text_bytes("MSCEX" + tabs::padded("Sundry costs", 25));
  want.insert(want.end(), {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'N', 'Y'});
  want.resize(NominalRecord::kSize, 0);
  EXPECT_EQ(record(3), want);
  // Nothing else in the file moved.
  Bytes after = nominal_file();
  ASSERT_EQ(after.size(), 32000u);
  std::copy(before.begin() + 128, before.begin() + 192, after.begin() + 128);
  EXPECT_EQ(after, before);
}

TEST_F(Tabs, TheNewAccountIsListedAndThereNextTime) {
  p.keys("3\r\rMSC\rEX\rSundry costs\r5\r\r\r\rY");
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(row_has(25, "NOMINAL ACCOUNT 3 CREATED")) << picture();
  const std::string line = "  3  MSC  EX  Sundry costs" + std::string(16, ' ') + "5" +
                           std::string(17, ' ') + "0.00" + std::string(9, ' ') + "0.00";
  EXPECT_TRUE(screen_has(line)) << picture();

  p.keys("3\r");
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(screen_has(line)) << picture();
  EXPECT_TRUE(row_has(23, "EX Expenses   VAT rate 5 STD Standard 5 15.00%")) << picture();
}

TEST_F(Tabs, AmendingTheDescriptionChangesOnlyTheDescription) {
  Bytes want = seeded(205, 123456, 7890);
  p.keys("205\r\r");
  p.keys("\r\r");               // code and group as they are
  p.keys("RENT, RATES & WATER\r");
  p.keys("\r\r\r\r");           // VAT rate, both flags and the VAT return as they are
  p.keys("Y");
  leave();
  ASSERT_TRUE(tabs().handed_over) << picture();
  const std::string d = "RENT, RATES & WATER      ";
  std::copy(d.begin(), d.end(), want.begin() + 5);
  EXPECT_EQ(record(205), want);
}

// The VAT return setting lives in byte 42, which old books hold as zero.
TEST_F(Tabs, TheVatReturnSettingIsByte42AndShownWithTheAccount) {
  Bytes want = seeded(205, 123456, 7890);
  p.keys("205\r\r\r\r\r\r\r\r");
  p.keys("X\r");  // refused
  // (byte 42 of the seeded record is 0xCA, which counts by VAT code)
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(row_has(25, "THE VAT RETURN SETTING MUST BE BLANK, O OR E")) << picture();
  p.keys("205\r\r\r\r\r\r\r\r");
  p.keys("e\rY");
  ASSERT_TRUE(tabs().script_exhausted);
  want[42] = 'E';
  EXPECT_EQ(record(205), want);
  EXPECT_TRUE(row_has(23, "VAT return: EU goods")) << picture();
  p.keys("205\r\r\r\r\r\r\r\r");
  p.keys("\x7f\rY");  // cleared: by VAT code again
  ASSERT_TRUE(tabs().script_exhausted);
  want[42] = 0;
  EXPECT_EQ(record(205), want);
}

// F2 on an account opens the list of income-tax categories; the choice is
// byte 43 of its record, written alone (the accumulators and other spare
// bytes as they were), and the account's line names it. Books that never
// set one show the line as before.
TEST_F(Tabs, F2SetsTheIncomeTaxCategoryInByte43) {
  constexpr int kF2 = 60, kDown = 80;
  Bytes want = seeded(205, 123456, 7890);
  want[43] = 0;
  set_record(205, want);
  p.keys("205\r");
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_FALSE(row_has(23, "Income tax")) << picture();

  p.keys("205\r").ext(kF2);
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(row_has(6, "INCOME TAX CATEGORY OF 205 REN")) << picture();
  EXPECT_TRUE(row_has(7, "now: not set")) << picture();
  EXPECT_TRUE(row_has(8, "not for income tax")) << picture();
  EXPECT_EQ(record(205), want);

  // Down to the eighth choice, premisesRunningCosts, then disallowable.
  p.keys("205\r").ext(kF2);
  for (int i = 0; i < 7; ++i) p.ext(kDown);
  p.keys("\rY");
  ASSERT_TRUE(tabs().script_exhausted);
  want[43] = 16 + 4 + 0x80;
  EXPECT_EQ(record(205), want);
  EXPECT_TRUE(row_has(23, "Income tax: premisesRunningCosts, disallowable")) << picture();

  // Esc in the list, and Esc at the question, leave it as it is.
  p.keys("205\r").ext(kF2).keys("\x1b");
  p.ext(kF2).ext(kDown).keys("\r\x1b");
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_EQ(record(205), want);

  // The list starts on the account's own category: two up is wages, N
  // makes it allowable; an income choice asks nothing.
  p.keys("205\r").ext(kF2).ext(72).ext(72).keys("\rN");
  ASSERT_TRUE(tabs().script_exhausted);
  want[43] = 16 + 2;
  EXPECT_EQ(record(205), want);
  p.keys("205\r").ext(kF2).ext(71).ext(kDown).keys("\r");  // Home, Down
  ASSERT_TRUE(tabs().script_exhausted);
  want[43] = 2;
  EXPECT_EQ(record(205), want);
  EXPECT_TRUE(row_has(23, "Income tax: turnover")) << picture();
}

TEST_F(Tabs, TheFormShowsTheAccumulatorsAndUpGoesBackAField) {
  seeded(205, 123456, 7890);
  p.keys("205\r\r");
  p.keys("\r").ext(kUpKey);  // past the code, then back to it
  p.keys("RNT\r\r\rY");      // a new code; Y is refused in the VAT rate field
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(row_has(8, "AMEND NOMINAL ACCOUNT 205")) << picture();
  EXPECT_TRUE(row_has(10, "RNT"));
  EXPECT_TRUE(row_has(17, "1234.56"));
  EXPECT_TRUE(row_has(18, "78.90"));
  EXPECT_TRUE(row_has(25, "Enter the default VAT rate number, 1 to 10")) << picture();
  // Nothing is written before the account is saved.
  EXPECT_EQ(NominalRecord::unpack(record(205).data()).code, "REN");
}

TEST_F(Tabs, RefusedEntriesKeepTheFieldOpenAndWriteNothing) {
  struct Case {
    std::string keys;
    std::string message;
  };
  const Case cases[] = {
      {"SRS\r", "THAT CODE IS ALREADY USED BY NOMINAL ACCOUNT 1"},
      {"gr\r", "THAT CODE IS ALREADY USED BY NOMINAL ACCOUNT 142"},
      {"1AB\r", "A NOMINAL CODE MUST START WITH A LETTER"},
      {"\r", "A NOMINAL CODE MUST BE GIVEN"},
      {"NEW\rXX\r", "THE GROUP MUST BE TI, TP, OI, EX, OR OR OP"},
      {"NEW\rEX\r\r", "A DESCRIPTION MUST BE GIVEN"},
      {"NEW\rEX\rNew account\r0\r", "THE DEFAULT VAT RATE MUST BE 1 TO 10"},
      {"NEW\rEX\rNew account\r11\r", "THE DEFAULT VAT RATE MUST BE 1 TO 10"},
  };
  const Bytes before = nominal_file();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const int beeps = p.beep_count();
    p.keys("3\r\r" + c.keys);
    ASSERT_TRUE(tabs().script_exhausted);
    EXPECT_TRUE(row_has(25, c.message)) << picture();
    EXPECT_GT(p.beep_count(), beeps);
    EXPECT_EQ(nominal_file(), before);
  }
}

TEST_F(Tabs, ARefusedCodeCanBeCorrected) {
  p.keys("3\r\rSRS\r");
  p.keys("SRX\rTI\rSpecial sales\r1\r\r\r\rY");
  leave();
  ASSERT_TRUE(tabs().handed_over) << picture();
  const NominalRecord r = NominalRecord::unpack(record(3).data());
  EXPECT_EQ(r.code, "SRX");
  EXPECT_EQ(r.group, "TI");
  EXPECT_EQ(r.vat_rate, 1);
}

TEST_F(Tabs, AbandoningTheFormOrAnsweringNoWritesNothing) {
  const Bytes before = nominal_file();
  p.keys("3\r\rNEW\rEX\rNew account\r5\x1b");       // Esc in a field
  p.keys("\rNEW\rEX\rNew account\r5\r\r\r\r\x1b");  // Esc at the save question
  p.keys("\rNEW\rEX\rNew account\r5\r\r\r\rN");     // No: back to the first field
  p.keys("\x1b");
  leave();
  ASSERT_TRUE(tabs().handed_over) << picture();
  EXPECT_EQ(nominal_file(), before);
}

TEST_F(Tabs, DeletionIsRefusedForFixedAccountsAndAccountsWithTotals) {
  seeded(2, 100, 0);
  seeded(143, 0, -15);
  struct Case {
    std::string number;
    std::string message;
  };
  const Case cases[] = {
      {"144", "A FIXED (F) ACCOUNT MAY NOT BE DELETED"},
      {"2", "AN ACCOUNT WITH A TOTAL OR VAT MAY NOT BE DELETED"},
      {"143", "AN ACCOUNT WITH A TOTAL OR VAT MAY NOT BE DELETED"},
      {"3", "THAT NOMINAL ACCOUNT HAS NOT YET BEEN CREATED"},
  };
  const Bytes before = nominal_file();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    p.keys(c.number + "\r").ext(kDelKey);
    ASSERT_TRUE(tabs().script_exhausted);
    EXPECT_TRUE(row_has(25, c.message)) << picture();
    EXPECT_EQ(nominal_file(), before);
  }
}

TEST_F(Tabs, DeletionAfterConfirmationWritesTheEmptyRecord) {
  const Bytes before = nominal_file();
  p.keys("152\r").ext(kDelKey).keys("N");  // not confirmed
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_EQ(nominal_file(), before);

  p.keys("152\r").ext(kDelKey);
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(row_has(25, "Delete nominal account 152 ZRP ZERO RATE PURCHASES [Y/N]?"))
      << picture();
  p.keys("152\r").ext(kDelKey).keys("Y");
  leave();
  ASSERT_TRUE(tabs().handed_over) << picture();
  EXPECT_EQ(record(152), Bytes(NominalRecord::kSize, 0));
  Bytes after = nominal_file();
  std::copy(before.begin() + 151 * 64, before.begin() + 152 * 64, after.begin() + 151 * 64);
  EXPECT_EQ(after, before);
  // The freed code can be given to another account.
  p.keys("3\r\rZRP\rTP\rZero rated goods\r2\r\r\r\rY");
  leave();
  ASSERT_TRUE(tabs().handed_over) << picture();
  EXPECT_EQ(NominalRecord::unpack(record(3).data()).code, "ZRP");
}

TEST_F(Tabs, AnAccountWithLinesIsNotDeletedButItsLinesCanMove) {
  post_rent_lines();
  const Snapshot before = snapshot();
  // The lines cancel out, so the totals alone would let it go.
  ASSERT_EQ(account(205).total, 3000);
  p.keys("205\r").ext(kDelKey);
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(row_has(25, "NOMINAL ACCOUNT 205 REN IS USED BY 3 LINES - MOVE THEM [Y/N]?"))
      << picture();
  p.keys("205\r").ext(kDelKey).keys("N");
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(row_has(25, "AN ACCOUNT USED BY 3 LINES MAY NOT BE DELETED")) << picture();
  EXPECT_EQ(snapshot(), before);

  struct Refusal {
    std::string to;
    std::string message;
  };
  const Refusal refusals[] = {
      {"1", "ACCOUNT 1 (TI) MAY NOT TAKE PAYMENTS"},
      {"3", "THAT NOMINAL ACCOUNT HAS NOT YET BEEN CREATED"},
      {"205", "THE LINES MUST MOVE TO ANOTHER ACCOUNT"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.to);
    p.keys("205\r").ext(kDelKey).keys("Y").keys(r.to + "\r");
    ASSERT_TRUE(tabs().script_exhausted);
    EXPECT_TRUE(row_has(25, r.message)) << picture();
    EXPECT_EQ(snapshot(), before);
  }

  p.keys("205\r").ext(kDelKey).keys("Y").keys("201\r");
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(row_has(25, "Move 3 lines and 30.00 to 201 WAG, then delete 205 REN [Y/N]?"))
      << picture();
  const std::int32_t wages = account(201).total;
  p.keys("205\r").ext(kDelKey).keys("Y").keys("201\r").keys("Y");
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(row_has(25, "3 LINES MOVED TO 201, ACCOUNT 205 DELETED")) << picture();
  EXPECT_EQ(record(205), Bytes(NominalRecord::kSize, 0));
  EXPECT_EQ(account(201).total, wages + 3000);
  EXPECT_EQ(line(1).nominal, 201);
  EXPECT_EQ(line(2).nominal, 201);
  EXPECT_EQ(line(3).nominal, 205);  // the deleted line keeps what it had
  EXPECT_EQ(line(6).nominal, 201);  // the wages slot
  EXPECT_EQ(line(5).nominal, 201);  // the rent slot, moved
  const check::CheckResult res = check_books(p);
  EXPECT_TRUE(res.clean()) << texts(res);
}

// A crash at any write of a deletion's update leaves, after the replay, the
// books as they were or the whole change: the lines moved with the totals,
// or the account gone with the first offer moved off it.
TEST_F(Tabs, EveryCrashDuringADeletionLeavesBooksBeforeOrAfter) {
  struct Case {
    const char* name;
    std::string keys;
  };
  const Case cases[] = {
      {"lines of 205 moved to 201", "205\r"},
      {"151, offered first for payments", "151\r"},
  };
  post_rent_lines();
  const Snapshot before = snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restore(before);
    auto run_delete = [&](testing::FaultPlatform& on) {
      on.share_dir = p.share_dir;
      on.installed_programs = p.installed_programs;
      on.keys(c.keys).ext(kDelKey).keys("Y");
      if (c.keys == "205\r") on.keys("201\r").keys("Y");
      on.keys("\x1b");
      on.incoming_block = block;
      return on.run([&] { torvtabs_program(on); });
    };
    testing::FaultPlatform whole(books.path());
    ASSERT_TRUE(run_delete(whole).handed_over) << whole.dump_text();
    whole.lock_release("C:LOCK.001");  // each crash below runs as a session of its own
    const Snapshot after = snapshot();
    ASSERT_NE(after.at("NOMINAL.001"), before.at("NOMINAL.001"));
    ASSERT_NE(after.at(c.keys == "205\r" ? "TRAN.001" : "CONTROL.001"),
              before.at(c.keys == "205\r" ? "TRAN.001" : "CONTROL.001"));
    ASSERT_GE(whole.made(testing::kWrite), 3);  // the journal, then each record

    testing::kill_sweep(
        [&] { restore(before); },
        [&](const testing::FaultPlan& plan) {
          testing::FaultPlatform cut(books.path());
          cut.arm(plan);
          return testing::crashed(cut, run_delete(cut));
        },
        [&](const testing::CrashPoint&) {
          const check::CheckResult res = check_books(p, true);
          for (const check::Finding& f : res.findings) ADD_FAILURE() << f.text;
          const Snapshot now = snapshot();
          EXPECT_TRUE(now == before || now == after);
          EXPECT_FALSE(books.has("JOURNAL.001"));
          return now == after;
        });
  }
}

TEST_F(Tabs, DeletingAnAccountOfferedFirstMovesTheOffer) {
  // 1 SRS is offered first for receipts and 151 SRP for payments.
  ASSERT_EQ(control().receipts_nominal, 1);
  ASSERT_EQ(control().payments_nominal, 151);
  const Snapshot before = snapshot();
  p.keys("1\r").ext(kDelKey).keys("Y");
  p.keys("151\r").ext(kDelKey).keys("Y");
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(row_has(25, "NOMINAL ACCOUNT 151 DELETED - FIRST OFFERS NOW 2/152")) << picture();
  // The same, then back to the menu, which takes the offers in the block.
  restore(before);
  p.keys("1\r").ext(kDelKey).keys("Y");
  p.keys("151\r").ext(kDelKey).keys("Y");
  leave();
  const RunOutcome o = tabs();
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_EQ(record(1), Bytes(NominalRecord::kSize, 0));
  EXPECT_EQ(control().receipts_nominal, 2);    // ZRS, the next receipts account
  EXPECT_EQ(control().payments_nominal, 152);  // ZRP
  SharedState back;
  ASSERT_TRUE(unpack_shared_state(o.block, back));
  EXPECT_EQ(back.receipts_nominal, 2);
  EXPECT_EQ(back.payments_nominal, 152);
}

TEST_F(Tabs, ChangingTheGroupOfAnAccountWithPostingsAsksFirst) {
  Bytes want = seeded(2, 1246915, 0);
  p.keys("2\r\r\rEX\r\r\r\r\r\r");  // ZRS from TI to EX
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(row_has(25, "12469.15 POSTED: GROUP TI TO EX CHANGES PAST PROFIT [Y/N]?"))
      << picture();
  // No: back to the group, nothing written.
  p.keys("2\r\r\rEX\r\r\r\r\r\rN");
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(row_has(25, "Group TI TP OI EX OR OP")) << picture();
  EXPECT_EQ(record(2), want);
  // Yes, then saved.
  p.keys("2\r\r\rEX\r\r\r\r\r\rYY");
  leave();
  ASSERT_TRUE(tabs().handed_over) << picture();
  want[3] = 'E';
  want[4] = 'X';
  EXPECT_EQ(record(2), want);
  // A group kept as it is asks nothing.
  p.keys("2\r\r\r\r\r\r\r\r\r");
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(row_has(25, "Save this nominal account [Y/N]?")) << picture();
}

TEST_F(Tabs, TabListsTheCreatedAccountsOnlyAndBack) {
  p.keys("\t");
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(row_has(7, "  1  SRS  TI")) << picture();
  EXPECT_TRUE(row_has(8, "  2  ZRS  TI"));
  EXPECT_TRUE(row_has(9, "142  GR   OR"));
  EXPECT_TRUE(row_has(22, "Created accounts only")) << picture();
  p.keys("\t").ext(80).ext(80);  // Down twice: the third created account
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(row_has(23, "OR Other Receipts")) << picture();
  p.keys("\t").ext(79);  // End: the last account
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(row_has(21, "500  PL   OP")) << picture();
  p.keys("\t\t");  // and back to every number
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(row_has(9, "  3  (not created)")) << picture();
  EXPECT_FALSE(row_has(22, "Created accounts only"));
  // Going to a number that is not created lists every number again.
  p.keys("\t3\r");
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(screen_has("  3  (not created)")) << picture();
  EXPECT_TRUE(row_has(23, "Nominal number 3 has no account")) << picture();
}

TEST_F(Tabs, EscapeHandsBackToTheMenuWithTheStateUnchanged) {
  const Bytes files = nominal_file();
  leave();
  RunOutcome o = tabs();
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_EQ(o.program, "torvalen");
  EXPECT_EQ(o.block, block);
  EXPECT_TRUE(row_has(25, "Returning To Main Menu - Please Wait"));
  EXPECT_EQ(nominal_file(), files);

  // The menu comes back to its main menu with the company as it was.
  p.keys("\x1bY");
  RunOutcome back = suite(o.block);
  EXPECT_TRUE(back.ended) << picture();
}

TEST_F(Tabs, AStartByHandGoesStraightToTheMenu) {
  SharedState s;
  ASSERT_TRUE(unpack_shared_state(block, s));
  s.started = "";
  RunOutcome o = tabs(pack_shared_state(s));
  ASSERT_TRUE(o.handed_over);
  EXPECT_EQ(o.program, "torvalen");
  EXPECT_FALSE(row_has(4, "NOMINAL MAINTENANCE"));
}

TEST_F(Tabs, TheListScrollsAndFindsAccountsByNumberOrCode) {
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(row_has(4, "NOMINAL MAINTENANCE"));
  EXPECT_TRUE(row_has(2, "Acme Trading"));
  EXPECT_EQ(p.row_text(7).substr(1, 40), "  1  SRS  TI  " + tabs::padded("STANDARD RATE SALES", 26));
  EXPECT_TRUE(row_has(9, "  3  (not created)"));

  p.keys("wag\r");  // typed in lower case, found as WAG
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(screen_has("201  WAG  EX  WAGES & SALARIES           10"));
  EXPECT_TRUE(row_has(23, "EX Expenses   VAT rate 10 O/S O/Scope    0.00%")) << picture();

  p.ext(79);  // End: the last page of the list
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(row_has(21, "500  PL   OP  PURCHASE LEDGER PAYMENTS")) << picture();
  EXPECT_TRUE(row_has(7, "486  (not created)"));

  p.keys("501\r");
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(row_has(25, "VALID NOMINAL ACCOUNT NUMBERS ARE 1 TO 500"));
  p.keys("zzz\r");
  ASSERT_TRUE(tabs().script_exhausted);
  EXPECT_TRUE(row_has(25, "NO NOMINAL ACCOUNT HAS THE CODE ZZZ"));
}

TEST_F(Tabs, AMissingNominalFileIsReportedAndNothingIsCreated) {
  std::filesystem::remove(books.file("NOMINAL.001"));
  p.keys(" ");
  RunOutcome o = tabs();
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_EQ(o.program, "torvalen");
  EXPECT_FALSE(books.has("NOMINAL.001"));
}

}  // namespace
}  // namespace torv::tabs_testing
