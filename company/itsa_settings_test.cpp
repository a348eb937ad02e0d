// SPDX-License-Identifier: GPL-3.0-or-later
// The income-tax settings record, the checks of its identifiers, and the
// tax year's quarters.
#include "company/itsa_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "company/session.h"
#include "company/test_support.h"
#include "console/screen.h"
#include "platform/memory/memory_platform.h"
#include "services/fault_platform.h"
#include "services/files.h"
#include "services/kill_sweep.h"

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

Receipt receipt(int quarter, std::int64_t turnover) {
  Receipt r;
  r.tax_year = 2026;
  r.quarter = quarter;
  r.from = 20260406;
  r.to = quarter_end(2026, quarter, Basis::kStandard);
  r.correlation_id = "c0ffee-" + std::to_string(quarter);
  r.accepted_at = "2026-10-20T10:15:00Z";
  r.figures[0] = turnover;
  r.figures[32] = -1;  // the last disallowable, negative
  return r;
}

std::vector<std::uint8_t> file_of(const Settings& st, const std::vector<Receipt>& rs) {
  std::vector<std::uint8_t> b;
  const auto one = st.pack();
  b.insert(b.end(), one.begin(), one.end());
  for (const Receipt& r : rs) {
    const auto rb = r.pack();
    b.insert(b.end(), rb.begin(), rb.end());
  }
  return b;
}

class Receipts : public ::testing::Test {
 protected:
  testing::TempDir books;
  SharedState s;
  void SetUp() override {
    s.data_drive = s.control_drive = s.data_path = "C:";
    s.extension_text = ".001";
    s.extension = {'.', '0', '0', '1'};
  }
  // Runs body in a started kit on `on`.
  RunOutcome run(MemoryPlatform& on, const std::function<void(Kit&)>& body) {
    return on.run([&] {
      Kit k(on);
      SCR00(k);
      k.program_name = "TORVTEST";
      body(k);
      close_all_files(k);
    });
  }
  std::vector<Receipt> kept(bool recover) {
    MemoryPlatform p(books.path());
    std::vector<Receipt> out;
    const RunOutcome o = run(p, [&](Kit& k) {
      if (recover) {
        EXPECT_EQ(recover_journal(k, s), 0);
      }
      EXPECT_EQ(read_receipts(k, s, out), "");
    });
    EXPECT_FALSE(o.ended);
    return out;
  }
};

TEST_F(Receipts, AQuarterSentAgainReplacesItsOwnReceiptAndANewOneFollows) {
  MemoryPlatform p(books.path());
  // No file yet: record 1 gets empty settings, record 2 the receipt.
  ASSERT_FALSE(run(p, [&](Kit& k) { EXPECT_EQ(store_receipt(k, s, receipt(1, 100)), 0); }).ended);
  EXPECT_EQ(kept(false), std::vector<Receipt>{receipt(1, 100)});
  ASSERT_FALSE(run(p, [&](Kit& k) {
                 EXPECT_EQ(store_receipt(k, s, receipt(2, 250)), 0);
                 EXPECT_EQ(store_receipt(k, s, receipt(1, 120)), 0);
               }).ended);
  EXPECT_EQ(kept(false), (std::vector<Receipt>{receipt(1, 120), receipt(2, 250)}));
  const auto bytes = testing::read_bytes(books.file("ITSA.001"));
  ASSERT_EQ(bytes.size(), 3 * kRecordSize);
  Settings st;
  EXPECT_EQ(parse_settings(bytes, st), "");
  // The record's fixed places: magic, year, quarter, dates, the ID, figures.
  const std::uint8_t* r2 = bytes.data() + kRecordSize;
  EXPECT_EQ(std::string(r2, r2 + 4), "ITR1");
  EXPECT_EQ(r2[4] | (r2[5] << 8), 2026);
  EXPECT_EQ(r2[6], 1);
  EXPECT_EQ(std::string(r2 + 16, r2 + 24), "c0ffee-1");
  EXPECT_EQ(r2[112], 120);
  EXPECT_EQ(r2[112 + 8 * 32], 0xFF);
  EXPECT_EQ(r2[112 + 8 * 32 + 7], 0xFF);
  // A damaged record refuses the store and leaves the file as it was.
  auto damaged = bytes;
  damaged[kRecordSize + 6] = 9;
  testing::write_bytes(books.file("ITSA.001"), damaged);
  ASSERT_FALSE(run(p, [&](Kit& k) { EXPECT_EQ(store_receipt(k, s, receipt(3, 1)), -1); }).ended);
  EXPECT_EQ(testing::read_bytes(books.file("ITSA.001")), damaged);
}

TEST_F(Receipts, StoringAReceiptSurvivesACrashAtEveryWrite) {
  const Settings st{"AA123456A", "XAIS12345678901", Basis::kStandard, 'Y'};
  const std::vector<std::uint8_t> before = file_of(st, {receipt(1, 100)});
  testing::kill_sweep(
      [&] {
        for (const auto& e : std::filesystem::directory_iterator(books.path()))
          std::filesystem::remove_all(e.path());
        testing::write_bytes(books.file("ITSA.001"), before);
      },
      [&](const testing::FaultPlan& plan) {
        testing::FaultPlatform cp(books.path());
        cp.arm(plan);
        return testing::crashed(cp, run(cp, [&](Kit& k) { (void)store_receipt(k, s, receipt(2, 250)); }));
      },
      [&](const testing::CrashPoint&) {
        const std::vector<Receipt> got = kept(true);
        const bool after = got == std::vector<Receipt>{receipt(1, 100), receipt(2, 250)};
        EXPECT_TRUE(after || got == std::vector<Receipt>{receipt(1, 100)}) << got.size();
        Settings now;
        EXPECT_EQ(parse_settings(testing::read_bytes(books.file("ITSA.001")), now), "");
        EXPECT_EQ(now, st);
        return after;
      });
}

}  // namespace
}  // namespace torv::itsa
