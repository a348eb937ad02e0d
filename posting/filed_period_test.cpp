// SPDX-License-Identifier: GPL-3.0-or-later
// Posting into a period whose VAT return is filed: the warning, the late
// adjustments written with the line (VATADJ), the next return taking them,
// and a crash at every write of such a save.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "company/session.h"
#include "company/vat_filed.h"
#include "console/screen.h"
#include "posting/posting_test_support.h"
#include "services/fault_platform.h"
#include "services/kill_sweep.h"
#include "services/journal.h"
#include "vat/vat.h"

namespace torv::posting_testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

class FiledPeriod : public PostingSuite {
 protected:
  void SetUp() override {
    PostingSuite::SetUp();
    // Return 1 covers 1 to 20 December: the run date 20.12.26, which new
    // lines are offered, lies inside it.
    vat::FiledReturn f;
    f.from = 261201;
    f.to = 261220;
    f.filed_on = 261220;
    const auto b = f.pack();
    testing::write_bytes(books.file("VATFILED.001"), Bytes(b.begin(), b.end()));
  }

  std::vector<vat::LateLine> late() const {
    std::vector<vat::LateLine> out;
    EXPECT_EQ(vat::parse_late(file("VATADJ.001"), 1, out), "");
    return out;
  }
};

TEST_F(FiledPeriod, ALineDatedInAFiledPeriodWarnsAndIsKeptAsALateAdjustment) {
  choose('B', '1', "", 'R');
  line_keys("Late sale", "1", "115");
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_TRUE(row_has(25, "VAT for this date has already been returned - Save it [Y/N]?"))
      << picture();
  EXPECT_EQ(control().next_free_tran, 1);  // nothing written yet

  // No: the line is not saved.
  choose('B', '1', "", 'R');
  line_keys("Late sale", "1", "115");
  p.keys("N");
  leave_all();
  post();
  EXPECT_EQ(page(1).receipts_count, 0) << picture();
  EXPECT_FALSE(books.has("VATADJ.001"));

  // Yes: saved, with its late adjustment for return 2.
  choose('B', '1', "", 'R');
  line_keys("Late sale", "1", "115");
  p.keys("Y");
  ASSERT_TRUE(post().script_exhausted) << picture();
  EXPECT_EQ(page(1).receipts_count, 1);
  std::vector<vat::LateLine> l = late();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].for_return, 2);
  EXPECT_EQ(l[0].kind, 'A');
  EXPECT_EQ(l[0].side, 'R');
  EXPECT_EQ(l[0].account_type, 'B');
  EXPECT_EQ(l[0].account_no, '1');
  EXPECT_EQ(l[0].page_no, 1);
  EXPECT_EQ(l[0].date, 261220);
  EXPECT_EQ(l[0].tran_no, "00001");
  EXPECT_EQ(l[0].nominal, 1);
  EXPECT_EQ(l[0].total, 11500);
  EXPECT_EQ(l[0].vat, 1500);
  EXPECT_EQ(l[0].vat_code, 1);

  // Deleted again: the warning, then a second adjustment taking it off.
  choose('B', '1', "", 'R');
  p.ext(kUp).keys("D\rY");
  ASSERT_TRUE(post().script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "VAT for this date has already been returned - Delete it [Y/N]?"))
      << picture();
  choose('B', '1', "", 'R');
  p.ext(kUp).keys("D\rYY");
  ASSERT_TRUE(post().script_exhausted) << picture();
  EXPECT_EQ(page(1).receipts_count, 0);
  l = late();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[1].kind, 'R');
  EXPECT_EQ(l[1].total, -11500);
  EXPECT_EQ(l[1].vat, -1500);
}

TEST_F(FiledPeriod, TheNextReturnListsTheLateLine) {
  choose('B', '1', "", 'R');
  line_keys("Late sale", "1", "115");
  p.keys("Y");
  leave_all();
  ASSERT_TRUE(post().handed_over) << picture();
  SharedState s;
  ASSERT_TRUE(unpack_shared_state(block, s));
  s.selector = "5";
  s.printout_dest = -1;
  p.incoming_block = pack_shared_state(s);
  p.keys("2\r\r");  // return 2: the proposed period, 21.12.26 on
  ASSERT_TRUE(p.run([&] { torv03_program(p); }).script_exhausted) << picture();
  EXPECT_TRUE(row_has(6, "VAT return 2 for 21.12.26 to 28.02.27")) << picture();
  EXPECT_TRUE(row_has(19, "Lines: 0 of the period, 1 late adjustments")) << picture();
  const Bytes json = file("VR261221-270228.001.JSON");
  const std::string text(json.begin(), json.end());
  EXPECT_NE(text.find("\"box1\": 1500,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"tran_no\": \"00001\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"late\": true"), std::string::npos) << text;
}

// A crash at each write of a save into a filed period: after the start-up's
// replay the line and its late adjustment are both there or both not.
TEST_F(FiledPeriod, EveryCrashKeepsTheLineAndItsAdjustmentTogether) {
  auto run = [&](testing::FaultPlatform& f) {
    f.share_dir = TORV_SHARE;
    f.incoming_block = block;
    f.keys("B1\rR");
    f.keys("\r\rLate sale\r1\r115\r\r\r\r\rY");
    return f.run([&] { torvpost_program(f); });
  };
  const std::vector<std::string> names = {"CONTROL.001", "PAGE.001", "TRAN.001", "NOMINAL.001",
                                          "VATADJ.001"};
  std::map<std::string, Bytes> before;
  for (const std::string& n : names) before[n] = file(n);
  testing::FaultPlatform whole(books.path());
  p.lock_release("C:LOCK.001");  // the runs below are on platforms of their own
  ASSERT_TRUE(run(whole).script_exhausted) << whole.dump_text();
  ASSERT_EQ(late().size(), 1u);
  testing::kill_sweep(
      [&] {
        for (const auto& [n, b] : before) {
          if (b.empty()) {
            std::filesystem::remove(books.file(n));
          } else {
            testing::write_bytes(books.file(n), b);
          }
        }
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
          SharedState s;
          ASSERT_TRUE(unpack_shared_state(block, s));
          ASSERT_EQ(recover_journal(k, s), 0);
        });
        const bool saved = page(1).receipts_count == 1;
        EXPECT_EQ(late().size(), saved ? 1u : 0u);
        EXPECT_EQ(nominal(1).total, saved ? 11500 : 0);
        EXPECT_FALSE(books.has("JOURNAL.001"));
        return saved;
      });
}

}  // namespace
}  // namespace torv::posting_testing
