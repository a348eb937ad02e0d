// Scenarios of the nominal maintenance program on the memory platform: a
// company made through the main menu, torvtabs run on the block the menu
// hands over with item 3, the NOMINAL file checked byte by byte afterwards.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "company/records.h"
#include "menu/menu_test_support.h"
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
};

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
