// SPDX-License-Identifier: GPL-3.0-or-later
// torvmtd run in-process against the emulator: its exit statuses, the
// sign-in, obligations and view as a user sees them, and that no secret or
// token reaches its output or the books directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "hmrc/test_support.h"
#include "hmrc/tokens.h"
#include "hmrc/vat_api.h"
#include "mtd/commands.h"

namespace torv::mtd {
namespace {

using hmrc::testing::EmulatorProcess;
using hmrc::testing::Sandbox;

struct CliRun {
  int status;
  std::string out, err;
};

class Torvmtd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (hmrc::testing::python_missing()) GTEST_SKIP() << "python3 is not installed: the HMRC emulator needs it";
    emu_ = std::make_unique<EmulatorProcess>(TORV_SOURCE);
    ASSERT_TRUE(emu_->ok()) << emu_->why();
    box_ = std::make_unique<Sandbox>(*emu_);
  }
  CliRun run(const std::vector<std::string>& args, const std::string& scenario = "") {
    std::ostringstream out, err;
    std::istringstream in;
    MtdContext ctx{out, err, in, box_->places, {}, {}, {}};
    ctx.connection.test_scenario = scenario;
    ctx.open = [&](const std::string& url) { browser_ = hmrc::testing::follow_sign_in_page(url); };
    ctx.today = [] { return std::string(hmrc::testing::kToday); };
    ctx.sign_in_timeout_seconds = 20;
    const int status = run_torvmtd(ctx, args);
    return {status, out.str(), err.str()};
  }
  std::unique_ptr<EmulatorProcess> emu_;
  std::unique_ptr<Sandbox> box_;
  std::string browser_;
};

TEST_F(Torvmtd, BadUsageIsStatusTwoAndSaysWhy) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{}, "usage:\n  torvmtd login\n"},
      {{"send"}, "unknown command send"},
      {{"obligations", "--status", "X", "--vrn", "123456789"}, "--status is O (open) or F (fulfilled)"},
      {{"obligations", "--from", "01/01/2026", "--vrn", "123456789"}, "dates are given as YYYY-MM-DD"},
      {{"obligations", "--vrn"}, "--vrn needs a value"},
      {{"obligations", "--from", "2024-02-29", "--to", "2025-03-01", "--vrn", "123456789"}, "at most 366 days"},
      {{"obligations", "--from", "2026-02-01", "--to", "2026-01-31", "--vrn", "123456789"}, "--to is before --from"},
      {{"obligations", "--vrn", "12345"}, "a VAT registration number is 9 digits"},
      {{"obligations", "--colour"}, "unknown option --colour"},
      {{"view", "--vrn", "123456789"}, "--period-key is needed"},
      {{"login", "now"}, "unexpected now"},
  };
  for (const auto& c : cases) {
    const CliRun r = run(c.args);
    EXPECT_EQ(r.status, kExitUsage) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(run({"--help"}).status, kExitOk);
}

TEST_F(Torvmtd, SignInObligationsAndViewWithNoSecretInTheOutputOrTheBooks) {
  // The books directory is the current directory of every run.
  hmrc::testing::ScratchDir books;
  const std::string was = std::filesystem::current_path();
  ASSERT_EQ(::chdir(books.path().c_str()), 0);
  std::string all;
  auto keep = [&](const CliRun& r) {
    all += r.out + r.err;
    return r;
  };
  const CliRun before = keep(run({"obligations", "--vrn", "123456789"}));
  EXPECT_EQ(before.status, kExitRefused);
  EXPECT_EQ(before.err, "torvmtd: Not signed in to HMRC (sandbox): run torvmtd login.\n");

  const CliRun login = keep(run({"login"}));
  EXPECT_EQ(browser_, "");
  ASSERT_EQ(login.status, kExitOk) << login.err;
  EXPECT_NE(login.out.find("Sign in to HMRC (sandbox) in a browser, at this address:\n\n" + emu_->base() +
                           "/oauth/authorize?response_type=code&client_id=torv-test-client&scope=read%3Avat%20write"
                           "%3Avat%20read%3Aself-assessment%20write%3Aself-assessment&redirect_uri=http%3A%2F%2F"
                           "127.0.0.1%3A"),
            std::string::npos)
      << login.out;
  EXPECT_NE(login.out.find("Signed in to HMRC (sandbox)."), std::string::npos);
  // One sign-in for every command: the VAT and the income-tax scopes.
  EXPECT_EQ(hmrc::tokens_from_json(hmrc::read_private_file(hmrc::token_file(box_->places, box_->settings)).text)
                ->scope,
            "read:vat write:vat read:self-assessment write:self-assessment");

  const CliRun list = keep(run({"obligations", "--vrn", "123456789", "--status", "O"}));
  ASSERT_EQ(list.status, kExitOk) << list.err;
  EXPECT_EQ(list.out,
            "Period key  Start       End         Due         Status     Received\n"
            "26A2        2026-04-01  2026-06-30  2026-08-07  open\n"
            "26A3        2026-07-01  2026-09-30  2026-11-07  open\n"
            "26A4        2026-10-01  2026-12-31  2027-02-07  open\n"
            "27A1        2027-01-01  2027-03-31  2027-05-08  open\n"
            "27A2        2027-04-01  2027-06-30  2027-08-07  open\n"
            "#001        2026-01-01  2026-12-31  2027-02-07  open\n");
  const CliRun json = keep(run({"obligations", "--vrn", "123456789", "--from", "2026-10-01", "--to", "2026-12-31",
                             "--json"}));
  ASSERT_EQ(json.status, kExitOk) << json.err;
  const auto j = nlohmann::json::parse(json.out);
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0]["periodKey"], "26A4");
  EXPECT_EQ(j[1]["periodKey"], "#001");
  EXPECT_EQ(j[0]["due"], "2027-02-07");

  // HMRC's validator (the emulator's) finds no error in this machine's headers.
  const CliRun check = keep(run({"check-headers"}));
  EXPECT_EQ(check.status, kExitOk) << check.out << check.err;
  EXPECT_EQ(check.out.rfind("HMRC's check of the fraud-prevention headers: ", 0), 0u) << check.out;
  EXPECT_EQ(check.out.find(": INVALID_HEADERS"), std::string::npos) << check.out;
  EXPECT_EQ(check.out.find("error:"), std::string::npos) << check.out;

  const CliRun missing = keep(run({"view", "--vrn", "123456789", "--period-key", "#001"}));
  EXPECT_EQ(missing.status, kExitRefused);
  EXPECT_NE(missing.err.find("HMRC has nothing for this VAT registration and period"), std::string::npos);
  EXPECT_NE(missing.err.find("(HMRC's reference for this answer: "), std::string::npos);

  // A return HMRC holds (sent here through the client), as torvmtd shows it.
  hmrc::Connection conn(box_->settings, box_->places);
  hmrc::ReturnBody sent;
  sent.period_key = "#001";
  sent.vat_due_sales = 123456;
  sent.total_vat_due = 123456;
  sent.vat_reclaimed_curr_period = 200005;
  sent.net_vat_due = 76549;
  sent.total_value_sales_ex_vat = 6172;
  sent.total_value_purchases_ex_vat = -10;
  sent.finalised = true;
  ASSERT_TRUE(hmrc::VatClient(conn).submit("123456789", sent).ok());
  const CliRun view = keep(run({"view", "--vrn", "123456789", "--period-key", "#001"}));
  ASSERT_EQ(view.status, kExitOk) << view.err;
  EXPECT_EQ(view.out,
            "VAT return held by HMRC for period key #001 (VRN 123456789)\n"
            "Box 1  VAT due on sales and other outputs                     1234.56\n"
            "Box 2  VAT due on acquisitions from the EU                       0.00\n"
            "Box 3  Total VAT due                                          1234.56\n"
            "Box 4  VAT reclaimed on purchases and inputs                  2000.05\n"
            "Box 5  Net VAT to pay or reclaim                               765.49\n"
            "Box 6  Total sales excluding VAT                                 6172\n"
            "Box 7  Total purchases excluding VAT                              -10\n"
            "Box 8  Supplies of goods to the EU excluding VAT                    0\n"
            "Box 9  Acquisitions of goods from the EU excluding VAT              0\n");
  const CliRun view_json = keep(run({"view", "--vrn", "123456789", "--period-key", "#001", "--json"}));
  EXPECT_EQ(view_json.out, hmrc::return_body_json(sent) + "\n");

  const CliRun refused = keep(run({"obligations", "--vrn", "123456789"}, "CLIENT_OR_AGENT_NOT_AUTHORISED"));
  EXPECT_EQ(refused.status, kExitRefused);
  EXPECT_NE(refused.err.find("not authorised for this VAT registration"), std::string::npos);
  const CliRun lost = keep(run({"obligations", "--vrn", "123456789"}, "NO_ANSWER"));
  EXPECT_EQ(lost.status, kExitRefused);
  EXPECT_NE(lost.err.find("No answer from HMRC"), std::string::npos) << lost.err;

  ASSERT_EQ(::chdir(was.c_str()), 0);
  const auto tokens =
      hmrc::tokens_from_json(hmrc::read_private_file(hmrc::token_file(box_->places, box_->settings)).text);
  ASSERT_TRUE(tokens);
  for (const std::string& secret : {tokens->access_token, tokens->refresh_token, std::string(hmrc::testing::kClientSecret)})
    EXPECT_EQ(all.find(secret), std::string::npos) << "a secret in the output";
  EXPECT_TRUE(std::filesystem::is_empty(books.path())) << "nothing is written to the books directory";
}

TEST_F(Torvmtd, MissingOrOpenSettingsAreStatusOneWithWhatToDo) {
  std::filesystem::remove(box_->places.config_file);
  const CliRun none = run({"login"});
  EXPECT_EQ(none.status, kExitRefused);
  EXPECT_NE(none.err.find("no HMRC settings in " + box_->places.config_file), std::string::npos) << none.err;
  std::ofstream(box_->places.config_file) << "client_id = a\nclient_secret = b\n";
  std::filesystem::permissions(box_->places.config_file, std::filesystem::perms::others_read,
                               std::filesystem::perm_options::add);
  const CliRun open = run({"obligations", "--vrn", "123456789"});
  EXPECT_EQ(open.status, kExitRefused);
  EXPECT_NE(open.err.find("chmod 600"), std::string::npos) << open.err;
}

}  // namespace
}  // namespace torv::mtd
