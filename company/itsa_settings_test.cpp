// SPDX-License-Identifier: GPL-3.0-or-later
// The income-tax settings record, the checks of its identifiers, and the
// tax year's quarters.
#include "company/itsa_settings.h"

#include <gtest/gtest.h>

#include <vector>

namespace torv::itsa {
namespace {

TEST(ItsaSettings, NationalInsuranceNumbersAreCheckedAsHmrcFormsThem) {
  struct Case {
    const char* nino;
    bool valid;
  } cases[] = {
      {"AA123456A", true},  {"TC663795B", true},  {"NE101010D", true},  {"AB123456E", false},
      {"AA12345A", false},  {"AA1234567A", false}, {"aa123456a", false}, {"DA123456A", false},
      {"FA123456A", false}, {"QA123456A", false}, {"AD123456A", false}, {"AO123456A", false},
      {"AV123456A", false}, {"GB123456A", false}, {"BG123456A", false}, {"NK123456A", false},
      {"KN123456A", false}, {"TN123456A", false}, {"NT123456A", false}, {"ZZ123456A", false},
      {"OA123456A", true},  {"A1123456A", false}, {"AA12345XA", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(nino_valid(c.nino), c.valid) << c.nino;
  for (const char* id : {"XAIS12345678901", "X1IS00000000000"}) EXPECT_TRUE(business_id_valid(id)) << id;
  for (const char* id : {"XAIS1234567890", "YAIS12345678901", "XAXS12345678901", "XAIS1234567890A",
                         "xaIS12345678901", "X-IS12345678901"})
    EXPECT_FALSE(business_id_valid(id)) << id;
}

TEST(ItsaSettings, TheRecordHoldsItsFieldsAtTheirOffsets) {
  std::vector<std::uint8_t> want(kRecordSize, 0);
  const std::string fixed = "ITS1TC663795BXAIS12345678901C";
  std::copy(fixed.begin(), fixed.end(), want.begin());
  want[29] = 'Y';
  const Settings st{"TC663795B", "XAIS12345678901", Basis::kCalendar, 'Y'};
  const auto packed = st.pack();
  EXPECT_EQ(std::vector<std::uint8_t>(packed.begin(), packed.end()), want);
  Settings back;
  ASSERT_TRUE(Settings::unpack(want.data(), back));
  EXPECT_EQ(back, st);

  // Not set yet: blanks, the standard basis, VAT not said.
  const auto blank = Settings{}.pack();
  EXPECT_EQ(std::string(blank.begin(), blank.begin() + 28), "ITS1" + std::string(24, ' '));
  ASSERT_TRUE(Settings::unpack(blank.data(), back));
  EXPECT_EQ(back, Settings{});
}

TEST(ItsaSettings, TheReaderRefusesWhatItCannotTrust) {
  Settings out;
  EXPECT_EQ(parse_settings({}, out), "");  // no file: nothing set
  const auto good = Settings{"AA123456A", "", Basis::kStandard, 'N'}.pack();
  std::vector<std::uint8_t> bytes(good.begin(), good.end());
  EXPECT_EQ(parse_settings(bytes, out), "");
  EXPECT_EQ(out.nino, "AA123456A");
  bytes.resize(kRecordSize * 3);  // receipts after it
  EXPECT_EQ(parse_settings(bytes, out), "");

  struct Case {
    const char* what;
    std::size_t at;
    std::uint8_t value;
  } cases[] = {{"magic", 0, 'X'}, {"NINO", 6, 'Z'}, {"basis", 28, 'Q'}, {"VAT", 29, 'y'},
               {"business ID", 13, 'X'}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bad(good.begin(), good.end());
    bad[c.at] = c.value;
    EXPECT_NE(parse_settings(bad, out), "") << c.what;
    EXPECT_EQ(out, Settings{}) << c.what;
  }
  std::vector<std::uint8_t> torn(good.begin(), good.end());
  torn.resize(kRecordSize + 10);
  EXPECT_NE(parse_settings(torn, out), "");
  EXPECT_NE(parse_settings(std::vector<std::uint8_t>(kRecordSize * (kMaxRecords + 1)), out), "");
}

TEST(ItsaSettings, QuartersEndOnTheFifthOrOnTheMonthsEnd) {
  EXPECT_EQ(tax_year_start(2026, Basis::kStandard), 20260406);
  EXPECT_EQ(tax_year_start(2026, Basis::kCalendar), 20260401);
  const std::int32_t standard[] = {20260705, 20261005, 20270105, 20270405};
  const std::int32_t calendar[] = {20260630, 20260930, 20261231, 20270331};
  for (int q = 1; q <= 4; ++q) {
    EXPECT_EQ(quarter_end(2026, q, Basis::kStandard), standard[q - 1]) << q;
    EXPECT_EQ(quarter_end(2026, q, Basis::kCalendar), calendar[q - 1]) << q;
    EXPECT_EQ(quarter_ending(2026, standard[q - 1], Basis::kStandard), q);
    EXPECT_EQ(quarter_ending(2026, calendar[q - 1], Basis::kCalendar), q);
  }
  EXPECT_EQ(quarter_ending(2026, 20260630, Basis::kStandard), 0);
  EXPECT_EQ(quarter_ending(2026, 20270405, Basis::kCalendar), 0);
  EXPECT_EQ(tax_year_text(2026), "2026-27");
  EXPECT_EQ(tax_year_text(2099), "2099-00");
  EXPECT_EQ(tax_year_from_text("2026-27"), 2026);
  EXPECT_EQ(tax_year_from_text("2099-00"), 2099);
  for (const char* bad : {"2026-28", "2026/27", "26-27", "2026-2", "abcd-ef"})
    EXPECT_EQ(tax_year_from_text(bad), 0) << bad;
}

}  // namespace
}  // namespace torv::itsa
