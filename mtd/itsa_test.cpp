// SPDX-License-Identifier: GPL-3.0-or-later
// torvmtd itsa run in-process on a company made through the menu, against
// the emulator: setup (the business taken from HMRC's list), obligations,
// the summary and its CSV, the refusal while a used account has no
// category, the update sent with figures that agree with the lines posted,
// the receipt kept, and what changed shown when the quarter is sent again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "company/defaults.h"
#include "company/itsa_category.h"
#include "company/itsa_settings.h"
#include "company/posted_lines.h"
#include "hmrc/test_support.h"
#include "menu/menu_test_support.h"
#include "mtd/commands.h"

namespace torv::mtd {
namespace {

struct CliRun {
  int status;
  std::string out, err;
};

class TorvmtdItsa : public menu_testing::MenuSuite {
 protected:
  void SetUp() override {
    MenuSuite::SetUp();
    if (hmrc::testing::python_missing()) GTEST_SKIP() << "python3 is not installed: the HMRC emulator needs it";
    emu_ = std::make_unique<hmrc::testing::EmulatorProcess>(TORV_SOURCE);
    ASSERT_TRUE(emu_->ok()) << emu_->why();
    box_ = std::make_unique<hmrc::testing::Sandbox>(*emu_);
    create_books();
    // Today's chart with its income-tax mapping, as a company made now has it.
    std::vector<std::uint8_t> chart;
    for (int n = 1; n <= kNominalRecords; ++n) {
      const auto b = new_company_nominal(n).pack();
      chart.insert(chart.end(), b.begin(), b.end());
    }
    testing::write_bytes(books.file("NOMINAL.001"), chart);
    was_ = std::filesystem::current_path();
    ASSERT_EQ(::chdir(books.path().c_str()), 0);
  }
  void TearDown() override {
    if (!was_.empty()) (void)::chdir(was_.c_str());
  }
  // The company as the menu hands it to a program (item 3).
  SharedState company() {
    p.installed_programs.push_back("torvtabs");
    p.keys("x\r3\r");
    const RunOutcome o = suite();
    EXPECT_TRUE(o.handed_over) << p.dump_text();
    return state_of(o);
  }
  // Lines dated 01.12.26 (in the third quarter of 2026-27).
  void post(const std::function<void(Kit&, SharedState&)>& lines) { testing::run_on_books(p, company(), lines); }
  CliRun run(const std::vector<std::string>& args, const std::string& input = "", const std::string& scenario = "") {
    std::ostringstream out, err;
    std::istringstream in(input);
    MtdContext ctx{out, err, in, box_->places, {}, {}, {}};
    ctx.connection.test_scenario = scenario;
    ctx.open = [&](const std::string& url) { browser_ = hmrc::testing::follow_sign_in_page(url); };
    ctx.today = [] { return std::string(hmrc::testing::kToday); };
    ctx.sign_in_timeout_seconds = 20;
    const int status = run_torvmtd(ctx, args);
    return {status, out.str(), err.str()};
  }
  std::vector<itsa::Receipt> receipts() {
    std::vector<itsa::Receipt> out;
    EXPECT_EQ(itsa::parse_receipts(testing::read_bytes(books.file("ITSA.001")), out), "");
    return out;
  }
  std::unique_ptr<hmrc::testing::EmulatorProcess> emu_;
  std::unique_ptr<hmrc::testing::Sandbox> box_;
  std::string browser_, was_;
};

TEST_F(TorvmtdItsa, BadUsageIsStatusTwoAndSaysWhy) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"itsa"}, "which itsa command?"},
      {{"itsa", "send"}, "unknown itsa command send"},
      {{"itsa", "setup"}, "setup needs --nino"},
      {{"itsa", "setup", "--nino", "AB12345C"}, "two letters, six digits and A to D"},
      {{"itsa", "setup", "--nino", "AB123456C", "--vat-registered", "maybe"}, "--vat-registered is yes or no"},
      {{"itsa", "setup", "--nino", "AB123456C", "--business-id", "XAIS1"}, "a business ID is X"},
      {{"itsa", "setup", "--nino", "AB123456C", "--company", "101"}, "--company is a number from 1 to 100"},
      {{"itsa", "submit", "--tax-year", "2026-27"}, "submit needs --tax-year and --to"},
      {{"itsa", "submit", "--tax-year", "2026/27", "--to", "050127"}, "--tax-year is given as 2026-27"},
      {{"itsa", "summary", "--tax-year", "2026-27", "--to", "5127"}, "--to is the quarter's last day as DDMMYY"},
  };
  for (const auto& c : cases) {
    const CliRun r = run(c.args);
    EXPECT_EQ(r.status, kExitUsage) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST_F(TorvmtdItsa, SetUpSendTheQuarterKeepItsReceiptAndShowWhatChangedNextTime) {
  // While a session has the books, nothing is written to them.
  company();
  const CliRun busy = run({"itsa", "setup", "--nino", "AA123456A", "--business-id", "XAIS12345600001"});
  EXPECT_EQ(busy.status, kExitRefused);
  EXPECT_NE(busy.err.find("the books of company 1 are open in a session"), std::string::npos) << busy.err;
  EXPECT_FALSE(books.has("ITSA.001"));
  post([](Kit& k, SharedState& s) {
    testing::save_posted_line(k, s, 1, 'R', "Bread sales", 1, 120000, 20000);   // turnover
    testing::save_posted_line(k, s, 1, 'P', "Refund", 1, 1200, 200);           // a refund of sales
    testing::save_posted_line(k, s, 1, 'P', "Flour", 151, 36000, 6000);         // costOfGoods
    testing::save_posted_line(k, s, 1, 'P', "Drawings", 454, 50000, 0);         // not for income tax
    testing::save_posted_line(k, s, 6, 'P', "Bills", 0, 9000, 0, '\0', {{201, 6000}, {205, 3000}});
  });
  ASSERT_EQ(run({"itsa", "login"}).status, kExitOk);
  EXPECT_EQ(browser_, "");

  // Before setup nothing can be worked out.
  const CliRun early = run({"itsa", "summary", "--tax-year", "2026-27", "--to", "050127"});
  EXPECT_EQ(early.status, kExitRefused);
  EXPECT_NE(early.err.find("has no income-tax settings yet: run torvmtd itsa setup"), std::string::npos);

  // Two self-employments on HMRC's list: the user must choose.
  const CliRun two = run({"itsa", "setup", "--nino", "AA123456A", "--vat-registered", "yes"}, "", "TWO_BUSINESSES");
  EXPECT_EQ(two.status, kExitRefused);
  EXPECT_NE(two.err.find("HMRC lists 2 self-employment businesses"), std::string::npos) << two.err;
  EXPECT_FALSE(books.has("ITSA.001"));
  const CliRun setup = run({"itsa", "setup", "--nino", "AA123456A", "--vat-registered", "yes"});
  ASSERT_EQ(setup.status, kExitOk) << setup.err;
  EXPECT_NE(setup.out.find("NINO AA123456A, business XAIS12345600001, quarters to the 5th from 6 April, VAT "
                           "registered (figures net of VAT)"),
            std::string::npos)
      << setup.out;

  const CliRun obligations = run({"itsa", "obligations"});
  ASSERT_EQ(obligations.status, kExitOk) << obligations.err;
  EXPECT_NE(obligations.out.find("2026-10-06 to 2027-01-05  due 2027-02-07  open"), std::string::npos)
      << obligations.out;

  // Net figures: sales 1000.00 less the refund 10.00; flour 300.00; the
  // analysed bills by slot (no VAT), wages 60.00 and rent 30.00.
  const CliRun csv = run({"itsa", "summary", "--tax-year", "2026-27", "--to", "050127", "--csv"});
  ASSERT_EQ(csv.status, kExitOk) << csv.err;
  EXPECT_NE(csv.out.find("2026-27,2026-04-06,2027-01-05,turnover,990.00,1,SRS,STANDARD RATE SALES,2,990.00\r\n"),
            std::string::npos)
      << csv.out;
  EXPECT_NE(csv.out.find(",costOfGoods,300.00,151,SRP,STD RATE PURCHASES,1,300.00\r\n"), std::string::npos);
  EXPECT_NE(csv.out.find(",wagesAndStaffCosts,60.00,201,WAG,WAGES & SALARIES,1,60.00\r\n"), std::string::npos);
  EXPECT_NE(csv.out.find(",premisesRunningCosts,30.00,205,REN,RENT & RATES,1,30.00\r\n"), std::string::npos);

  // A line on OTHER PAYMENTS (left not set in the chart) stops the update.
  post([](Kit& k, SharedState& s) { testing::save_posted_line(k, s, 2, 'P', "Sundry", 455, 500, 0); });
  const CliRun refused = run({"itsa", "submit", "--tax-year", "2026-27", "--to", "050127", "--yes"});
  EXPECT_EQ(refused.status, kExitRefused);
  EXPECT_NE(refused.err.find("455 OP OTHER PAYMENTS: 1 line"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("2026-12-01 B2 page 1 payment 00001 Sundry 5.00"), std::string::npos) << refused.err;
  EXPECT_EQ(nlohmann::json::parse(emu_->send("GET", "/_emulator/itsa").body).size(), 0u);
  NominalRecord other = new_company_nominal(455);
  other.set_itsa_category(itsa::expense(14, false));  // otherExpenses
  other.total = 500;
  auto chart = testing::read_bytes(books.file("NOMINAL.001"));
  const auto packed = other.pack();
  std::copy(packed.begin(), packed.end(), chart.begin() + 454 * 64);
  testing::write_bytes(books.file("NOMINAL.001"), chart);

  // Asked first; N sends nothing.
  const CliRun no = run({"itsa", "submit", "--tax-year", "2026-27", "--to", "050127"}, "n\n");
  EXPECT_EQ(no.status, kExitRefused);
  EXPECT_NE(no.out.find("Nothing was sent."), std::string::npos);
  const CliRun sent = run({"itsa", "submit", "--tax-year", "2026-27", "--to", "050127"}, "y\n");
  ASSERT_EQ(sent.status, kExitOk) << sent.err;
  EXPECT_NE(sent.out.find("HMRC accepted the update for 2026-27 to 2027-01-05"), std::string::npos) << sent.out;
  const auto kept = nlohmann::json::parse(emu_->send("GET", "/_emulator/itsa").body);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["body"]["periodDates"]["periodStartDate"], "2026-04-06");
  EXPECT_EQ(kept[0]["body"]["periodIncome"]["turnover"], 990.0);
  EXPECT_EQ(kept[0]["body"]["periodExpenses"]["costOfGoods"], 300.0);
  EXPECT_EQ(kept[0]["body"]["periodExpenses"]["otherExpenses"], 5.0);
  EXPECT_EQ(kept[0]["body"]["periodDisallowableExpenses"]["costOfGoodsDisallowable"], 0.0);
  const std::vector<itsa::Receipt> r = receipts();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].quarter, 3);
  EXPECT_EQ(r[0].to, 20270105);
  EXPECT_EQ(r[0].correlation_id.size(), 36u);
  EXPECT_EQ(r[0].figures[0], 99000);

  // More sales, the quarter sent again: the change is shown, the receipt replaced.
  post([](Kit& k, SharedState& s) { testing::save_posted_line(k, s, 1, 'R', "More bread", 1, 6000, 1000); });
  const CliRun again = run({"itsa", "submit", "--tax-year", "2026-27", "--to", "050127", "--yes"});
  ASSERT_EQ(again.status, kExitOk) << again.err;
  EXPECT_NE(again.out.find("turnover                                        1040.00  (was 990.00, +50.00)"),
            std::string::npos)
      << again.out;
  const std::vector<itsa::Receipt> r2 = receipts();
  ASSERT_EQ(r2.size(), 1u);
  EXPECT_EQ(r2[0].figures[0], 104000);
  EXPECT_NE(r2[0].correlation_id, r[0].correlation_id);

  // An answer that never came keeps nothing and says what to do.
  const CliRun lost = run({"itsa", "submit", "--tax-year", "2026-27", "--to", "050127", "--yes"}, "", "NO_ANSWER");
  EXPECT_EQ(lost.status, kExitRefused);
  EXPECT_NE(lost.err.find("sending it again is safe"), std::string::npos) << lost.err;
  EXPECT_EQ(receipts(), r2);
}

}  // namespace
}  // namespace torv::mtd
