// SPDX-License-Identifier: GPL-3.0-or-later
// The income-tax calls: the cumulative update's body, HMRC's answers read,
// and the whole round against the emulator's income-tax routes (business
// list, obligations, the PUT with HMRC's rules and each refusal's message).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "company/itsa_category.h"
#include "hmrc/connection.h"
#include "hmrc/itsa_api.h"
#include "hmrc/test_support.h"

namespace torv::hmrc {
namespace {

using nlohmann::json;
using testing::EmulatorProcess;
using testing::Sandbox;

CumulativeBody sample_body() {
  CumulativeBody b;
  b.period_start = "2026-04-06";
  b.period_end = "2026-10-05";
  b.turnover = 1234567;  // 12345.67
  b.other = 5;
  b.expenses[0] = 100000;
  b.expenses[7] = 2000;
  b.disallowable[7] = 2000;
  b.expenses[14] = -150;  // refunds beyond the costs
  return b;
}

TEST(HmrcItsaBody, EveryPropertyInOrderWithTwoDecimalsAndNothingElse) {
  const std::string text = cumulative_body_json(sample_body());
  const std::string opening =
      R"({"periodDates":{"periodStartDate":"2026-04-06","periodEndDate":"2026-10-05"},)"
      R"("periodIncome":{"turnover":12345.67,"other":0.05,"taxTakenOffTradingIncome":0.00},)";
  EXPECT_EQ(text.substr(0, opening.size()), opening);
  EXPECT_NE(text.find(R"("periodExpenses":{"costOfGoods":1000.00,"paymentsToSubcontractors":0.00,)"),
            std::string::npos) << text;
  EXPECT_NE(text.find(R"("otherExpenses":-1.50})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("businessEntertainmentCostsDisallowable":20.00,)"), std::string::npos) << text;
  const json j = json::parse(text);
  ASSERT_EQ(j.size(), 4u);
  EXPECT_EQ(j["periodDates"].size(), 2u);
  EXPECT_EQ(j["periodIncome"].size(), 3u);
  ASSERT_EQ(j["periodExpenses"].size(), 15u);
  ASSERT_EQ(j["periodDisallowableExpenses"].size(), 15u);
  for (int i = 0; i < kItsaExpenses; ++i) {
    const std::string name = kItsaExpenseNames[static_cast<std::size_t>(i)];
    // The suite's categories and HMRC's names are the one list.
    EXPECT_EQ(name, itsa::kExpenseNames[static_cast<std::size_t>(i)]);
    EXPECT_TRUE(j["periodExpenses"].contains(name)) << name;
    EXPECT_TRUE(j["periodDisallowableExpenses"].contains(name + "Disallowable")) << name;
  }
}

TEST(HmrcItsaAnswers, ReadersTakeHmrcsAnswersAndRefuseOthers) {
  const auto list = businesses_from_json(
      R"({"listOfBusinesses":[{"typeOfBusiness":"self-employment","businessId":"XAIS12345678901",)"
      R"("tradingName":"Bakery","links":[]},{"typeOfBusiness":"uk-property","businessId":"XPIS12345678902"}]})");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].trading_name, "Bakery");
  EXPECT_EQ((*list)[1].trading_name, "");
  EXPECT_FALSE(businesses_from_json(R"({"listOfBusinesses":[{"businessId":7}]})"));
  EXPECT_FALSE(businesses_from_json("[]"));
  const auto obs = itsa_obligations_from_json(
      R"({"obligations":[{"typeOfBusiness":"self-employment","businessId":"XAIS12345678901","obligationDetails":[)"
      R"({"periodStartDate":"2026-04-06","periodEndDate":"2026-07-05","dueDate":"2026-08-07","status":"fulfilled",)"
      R"("receivedDate":"2026-08-01"},{"periodStartDate":"2026-07-06","periodEndDate":"2026-10-05",)"
      R"("dueDate":"2026-11-07","status":"open"}]}]})");
  ASSERT_TRUE(obs);
  ASSERT_EQ(obs->size(), 2u);
  EXPECT_EQ((*obs)[0].received, "2026-08-01");
  EXPECT_EQ((*obs)[1].business_id, "XAIS12345678901");
  EXPECT_EQ((*obs)[1].status, "open");
  EXPECT_FALSE(itsa_obligations_from_json(R"({"obligations":[{"businessId":"X","obligationDetails":[{}]}]})"));
}

class HmrcItsaEmulated : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing::python_missing()) GTEST_SKIP() << "python3 is not installed: the HMRC emulator needs it";
    emu_ = std::make_unique<EmulatorProcess>(TORV_SOURCE, std::vector<std::string>{});
    ASSERT_TRUE(emu_->ok()) << emu_->why();
    box_ = std::make_unique<Sandbox>(*emu_);
    options_.sleep = [](int) {};
    auto c = connect();
    ASSERT_EQ(testing::sign_in_through_emulator(*c, std::string("read:vat write:vat ") + kItsaScopes), "");
  }
  std::unique_ptr<Connection> connect(const std::string& scenario = "") {
    ConnectionOptions o = options_;
    o.test_scenario = scenario;
    return std::make_unique<Connection>(box_->settings, box_->places, o);
  }
  std::unique_ptr<EmulatorProcess> emu_;
  std::unique_ptr<Sandbox> box_;
  ConnectionOptions options_;
};

TEST_F(HmrcItsaEmulated, ListTheBusinessAndItsQuartersThenSendTheCumulativeUpdate) {
  auto c = connect();
  ItsaClient itsa(*c);
  const auto list = itsa.businesses("AA123456A");
  ASSERT_TRUE(list.ok()) << list.error.message;
  ASSERT_EQ(list.value->size(), 2u);
  EXPECT_EQ((*list.value)[0].business_id, "XAIS12345600001");
  EXPECT_EQ((*list.value)[0].type_of_business, "self-employment");

  const auto open = itsa.obligations("AA123456A", "XAIS12345600001", "2026-04-06", "2027-04-05", "open");
  ASSERT_TRUE(open.ok()) << open.error.message;
  ASSERT_EQ(open.value->size(), 4u);
  EXPECT_EQ((*open.value)[1].start, "2026-07-06");
  EXPECT_EQ((*open.value)[1].end, "2026-10-05");

  const auto sent = itsa.submit("AA123456A", "XAIS12345600001", "2026-27", sample_body());
  ASSERT_TRUE(sent.ok()) << sent.error.message;
  EXPECT_EQ(sent.value->correlation_id.size(), 36u);
  const json kept = json::parse(emu_->send("GET", "/_emulator/itsa").body);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["periodEndDate"], "2026-10-05");
  EXPECT_EQ(kept[0]["body"]["periodIncome"]["turnover"], 12345.67);
  const auto done = itsa.obligations("AA123456A", "XAIS12345600001", "2026-04-06", "2027-04-05", "fulfilled");
  ASSERT_TRUE(done.ok()) << done.error.message;
  ASSERT_EQ(done.value->size(), 1u);
  EXPECT_EQ((*done.value)[0].end, "2026-10-05");
  EXPECT_EQ((*done.value)[0].received, testing::kToday);
  // The same quarter again is simply the next cumulative update.
  EXPECT_TRUE(itsa.submit("AA123456A", "XAIS12345600001", "2026-27", sample_body()).ok());

  // Calendar quarters (the emulator's NINOs ending in D) run from 1 April.
  CumulativeBody cal = sample_body();
  cal.period_start = "2026-04-01";
  cal.period_end = "2026-09-30";
  EXPECT_TRUE(itsa.submit("AA123456D", "XAIS12345600001", "2026-27", cal).ok());
}

TEST_F(HmrcItsaEmulated, EachRefusalSaysWhatToDoAndTheEmulatorKeepsHmrcsRules) {
  const struct {
    const char* what;
    std::string scenario, nino, business, year;
    CumulativeBody body;
    Failure kind;
    const char* code;
    const char* says;
  } cases[] = {
      {"nino", "", "AA123456E", "XAIS12345600001", "2026-27", sample_body(), Failure::refused, "FORMAT_NINO",
       "National Insurance number is not valid"},
      {"business", "", "AA123456A", "XAIS1234", "2026-27", sample_body(), Failure::refused, "FORMAT_BUSINESS_ID",
       "business ID is not valid"},
      {"year", "", "AA123456A", "XAIS12345600001", "2026-28", sample_body(), Failure::refused,
       "RULE_TAX_YEAR_RANGE_INVALID", "one year"},
      {"old year", "", "AA123456A", "XAIS12345600001", "2023-24", sample_body(), Failure::refused,
       "RULE_TAX_YEAR_NOT_SUPPORTED", "does not take updates"},
      {"authorised", "CLIENT_OR_AGENT_NOT_AUTHORISED", "AA123456A", "XAIS12345600001", "2026-27", sample_body(),
       Failure::refused, "CLIENT_OR_AGENT_NOT_AUTHORISED", "torvmtd itsa login"},
      {"window", "OUTSIDE_AMENDMENT_WINDOW", "AA123456A", "XAIS12345600001", "2026-27", sample_body(),
       Failure::refused, "RULE_OUTSIDE_AMENDMENT_WINDOW", "has passed"},
      {"server", "SERVER_ERROR", "AA123456A", "XAIS12345600001", "2026-27", sample_body(), Failure::server,
       "INTERNAL_SERVER_ERROR", "try again later"},
      {"no answer", "NO_ANSWER", "AA123456A", "XAIS12345600001", "2026-27", sample_body(), Failure::no_answer, "",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto conn = connect(c.scenario);
    const auto r = ItsaClient(*conn).submit(c.nino, c.business, c.year, c.body);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error.kind, c.kind) << r.error.message;
    EXPECT_EQ(r.error.code, c.code) << r.error.message;
    EXPECT_NE(r.error.message.find(c.says), std::string::npos) << r.error.message;
  }
  // The dates: the tax year's first day, a quarter's end.
  const struct {
    const char* start;
    const char* end;
    const char* code;
  } dates[] = {{"2026-04-07", "2026-07-05", "RULE_START_DATE_NOT_ALIGNED_WITH_REPORTING_TYPE"},
               {"2026-04-06", "2026-07-04", "RULE_END_DATE_NOT_ALIGNED_WITH_REPORTING_TYPE"},
               {"2026-04-06", "2026-04-05", "RULE_END_BEFORE_START_DATE"},
               {"2026-04-06", "2026-13-05", "FORMAT_END_DATE"}};
  auto conn = connect();
  ItsaClient itsa(*conn);
  for (const auto& d : dates) {
    CumulativeBody b = sample_body();
    b.period_start = d.start;
    b.period_end = d.end;
    const auto r = itsa.submit("AA123456A", "XAIS12345600001", "2026-27", b);
    EXPECT_EQ(r.error.code, d.code) << d.start << " " << d.end;
  }
  // Income below zero is refused by HMRC's range.
  CumulativeBody negative = sample_body();
  negative.turnover = -1;
  const auto r = itsa.submit("AA123456A", "XAIS12345600001", "2026-27", negative);
  EXPECT_EQ(r.error.kind, Failure::invalid) << r.error.message;
  EXPECT_EQ(json::parse(emu_->send("GET", "/_emulator/itsa").body).size(), 0u);

}

}  // namespace
}  // namespace torv::hmrc
