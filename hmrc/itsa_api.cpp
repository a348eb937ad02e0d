// SPDX-License-Identifier: GPL-3.0-or-later
#include "hmrc/itsa_api.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "hmrc/json_fields.h"

namespace torv::hmrc {

using json = nlohmann::ordered_json;

const std::array<const char*, kItsaExpenses> kItsaExpenseNames = {
    "costOfGoods",          "paymentsToSubcontractors",   "wagesAndStaffCosts",
    "carVanTravelExpenses", "premisesRunningCosts",       "maintenanceCosts",
    "adminCosts",           "businessEntertainmentCosts", "advertisingCosts",
    "interestOnBankOtherLoans", "financeCharges",         "irrecoverableDebts",
    "professionalFees",     "depreciation",               "otherExpenses",
};

namespace {

ApiError unreadable(const HttpResponse& a, const std::string& what) {
  ApiError e;
  e.kind = Failure::bad_answer;
  e.http_status = a.status;
  e.correlation_id = a.header("x-correlationid");
  e.message = what;
  return e;
}

}  // namespace

std::string cumulative_body_json(const CumulativeBody& b) {
  MarkedAmounts amounts;
  auto amount = [&](std::int64_t pence) { return amounts.mark(pence); };
  json j;
  j["periodDates"] = {{"periodStartDate", b.period_start}, {"periodEndDate", b.period_end}};
  j["periodIncome"] = {{"turnover", amount(b.turnover)},
                       {"other", amount(b.other)},
                       {"taxTakenOffTradingIncome", amount(b.tax_taken_off)}};
  json expenses = json::object(), disallowable = json::object();
  for (int i = 0; i < kItsaExpenses; ++i)
    expenses[kItsaExpenseNames[static_cast<std::size_t>(i)]] = amount(b.expenses[static_cast<std::size_t>(i)]);
  for (int i = 0; i < kItsaExpenses; ++i)
    disallowable[std::string(kItsaExpenseNames[static_cast<std::size_t>(i)]) + "Disallowable"] =
        amount(b.disallowable[static_cast<std::size_t>(i)]);
  j["periodExpenses"] = expenses;
  j["periodDisallowableExpenses"] = disallowable;
  return amounts.filled<json>(j.dump());
}

std::optional<std::vector<Business>> businesses_from_json(std::string_view text) {
  const json j = json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  const auto list = j.find("listOfBusinesses");
  if (list == j.end() || !list->is_array()) return std::nullopt;
  std::vector<Business> out;
  for (const json& b : *list) {
    if (!b.is_object()) return std::nullopt;
    Business one;
    if (!text_field(b, "businessId", one.business_id) || !text_field(b, "typeOfBusiness", one.type_of_business) ||
        !text_field(b, "tradingName", one.trading_name, false))
      return std::nullopt;
    out.push_back(std::move(one));
  }
  return out;
}

std::optional<std::vector<ItsaObligation>> itsa_obligations_from_json(std::string_view text) {
  const json j = json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  const auto list = j.find("obligations");
  if (list == j.end() || !list->is_array()) return std::nullopt;
  std::vector<ItsaObligation> out;
  for (const json& o : *list) {
    if (!o.is_object()) return std::nullopt;
    std::string business;
    if (!text_field(o, "businessId", business)) return std::nullopt;
    const auto details = o.find("obligationDetails");
    if (details == o.end() || !details->is_array()) return std::nullopt;
    for (const json& d : *details) {
      if (!d.is_object()) return std::nullopt;
      ItsaObligation one;
      one.business_id = business;
      if (!text_field(d, "periodStartDate", one.start) || !text_field(d, "periodEndDate", one.end) ||
          !text_field(d, "dueDate", one.due) || !text_field(d, "status", one.status) ||
          !text_field(d, "receivedDate", one.received, false))
        return std::nullopt;
      out.push_back(std::move(one));
    }
  }
  return out;
}

const CodeMessages& itsa_error_messages() {
  static const CodeMessages m = {
      {"FORMAT_NINO", "HMRC says the National Insurance number is not valid: check it (torvmtd itsa setup)."},
      {"FORMAT_BUSINESS_ID",
       "HMRC says the business ID is not valid: take it from the businesses HMRC lists (torvmtd itsa setup)."},
      {"FORMAT_TAX_YEAR", "HMRC refused the tax year: give it as 2026-27."},
      {"RULE_TAX_YEAR_NOT_SUPPORTED", "HMRC does not take updates for that tax year through this service."},
      {"RULE_TAX_YEAR_RANGE_INVALID", "HMRC refused the tax year: it must be one year, such as 2026-27."},
      {"RULE_TAX_YEAR_NOT_ENDED", "That tax year has not ended yet for this request."},
      {"FORMAT_FROM_DATE", "HMRC refused the from date: give it as yyyy-mm-dd."},
      {"FORMAT_TO_DATE", "HMRC refused the to date: give it as yyyy-mm-dd."},
      {"RULE_DATE_RANGE_INVALID", "HMRC refused the dates: the to date must be after the from date, within 366 days."},
      {"FORMAT_STATUS", "HMRC refused the status: it is open or fulfilled."},
      {"FORMAT_START_DATE", "HMRC refused the period's first day: it must be a date in the tax year."},
      {"FORMAT_END_DATE", "HMRC refused the period's last day: it must be a date in the tax year."},
      {"RULE_END_BEFORE_START_DATE", "The period's last day is before its first: check --to."},
      {"RULE_START_DATE_NOT_ALIGNED_WITH_REPORTING_TYPE",
       "The period's first day does not suit the business's quarters: check the tax year basis "
       "(6 April, or 1 April for calendar quarters: torvmtd itsa setup --calendar-quarters yes|no)."},
      {"RULE_END_DATE_NOT_ALIGNED_WITH_REPORTING_TYPE",
       "The period's last day is not a quarter's end for this business: give the obligation's end "
       "(torvmtd itsa obligations)."},
      {"FORMAT_VALUE",
       "HMRC refused an amount: each must be a number with at most two decimals within HMRC's range "
       "(income may not be negative)."},
      {"RULE_INCORRECT_OR_EMPTY_BODY_SUBMITTED", "HMRC found the update's body incomplete or wrong."},
      {"RULE_BOTH_EXPENSES_SUPPLIED", "HMRC takes itemised or consolidated expenses, not both."},
      {"RULE_BUSINESS_INCOME_PERIOD_RESTRICTION", "HMRC refused the period for this business."},
      {"RULE_OUTSIDE_AMENDMENT_WINDOW", "The time to change this tax year's updates has passed."},
      {"CLIENT_OR_AGENT_NOT_AUTHORISED",
       "The HMRC sign-in is not authorised for this National Insurance number: sign in again "
       "(torvmtd itsa login) as the trader, or as the trader's agent."},
      {"MATCHING_RESOURCE_NOT_FOUND", "HMRC has no such self-employment business for this National Insurance number."},
      {"NOT_FOUND", "HMRC has nothing for this National Insurance number and business."},
  };
  return m;
}

Outcome<std::vector<Business>> ItsaClient::businesses(const std::string& nino) {
  Outcome<std::vector<Business>> out;
  ApiCall call;
  call.path = "/individuals/business/details/" + percent_encode(nino) + "/list";
  call.accept = kBusinessDetailsAccept;
  call.scope = "read:self-assessment";
  call.codes = &itsa_error_messages();
  Outcome<HttpResponse> a = c_.call(call);
  if (!a.ok()) {
    if (a.error.code == "NOT_FOUND" || a.error.code == "MATCHING_RESOURCE_NOT_FOUND") out.value.emplace();
    else out.error = a.error;
    return out;
  }
  out.value = businesses_from_json(a.value->body);
  if (!out.value) out.error = unreadable(*a.value, "HMRC's list of businesses could not be read: try again later.");
  return out;
}

Outcome<std::vector<ItsaObligation>> ItsaClient::obligations(const std::string& nino,
                                                             const std::string& business_id,
                                                             const std::string& from, const std::string& to,
                                                             const std::string& status) {
  Outcome<std::vector<ItsaObligation>> out;
  ApiCall call;
  call.path = "/obligations/details/" + percent_encode(nino) + "/income-and-expenditure";
  call.query = {{"typeOfBusiness", "self-employment"}, {"businessId", business_id}};
  if (!from.empty()) call.query.emplace_back("fromDate", from);
  if (!to.empty()) call.query.emplace_back("toDate", to);
  if (!status.empty()) call.query.emplace_back("status", status);
  call.accept = kObligationsAccept;
  call.scope = "read:self-assessment";
  call.codes = &itsa_error_messages();
  Outcome<HttpResponse> a = c_.call(call);
  if (!a.ok()) {
    if (a.error.code == "NOT_FOUND") out.value.emplace();
    else out.error = a.error;
    return out;
  }
  out.value = itsa_obligations_from_json(a.value->body);
  if (!out.value) out.error = unreadable(*a.value, "HMRC's list of obligations could not be read: try again later.");
  return out;
}

Outcome<ItsaReceipt> ItsaClient::submit(const std::string& nino, const std::string& business_id,
                                        const std::string& tax_year, const CumulativeBody& body) {
  Outcome<ItsaReceipt> out;
  ApiCall call;
  call.method = "PUT";
  call.path = "/individuals/business/self-employment/" + percent_encode(nino) + "/" +
              percent_encode(business_id) + "/cumulative/" + percent_encode(tax_year);
  call.body = cumulative_body_json(body);
  call.accept = kSelfEmploymentAccept;
  call.scope = "write:self-assessment";
  call.codes = &itsa_error_messages();
  Outcome<HttpResponse> a = c_.call(call);
  if (!a.ok()) {
    out.error = a.error;
    return out;
  }
  out.value = ItsaReceipt{a.value->header("x-correlationid")};
  return out;
}

}  // namespace torv::hmrc
