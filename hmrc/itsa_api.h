// SPDX-License-Identifier: GPL-3.0-or-later
// HMRC's income-tax (MTD ITSA) calls for a self-employment business as
// typed calls: the businesses of a National Insurance number (Business
// Details API), the quarterly obligations (Obligations API,
// income-and-expenditure) and the cumulative period summary (Self
// Employment Business API, PUT). torvmtd itsa and the income-tax screen use
// them through the one Connection; amounts are kept in pence.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hmrc/connection.h"
#include "hmrc/errors.h"

namespace torv::hmrc {

inline constexpr const char* kItsaScopes = "read:self-assessment write:self-assessment";
inline constexpr const char* kBusinessDetailsAccept = "application/vnd.hmrc.2.0+json";
inline constexpr const char* kObligationsAccept = "application/vnd.hmrc.3.0+json";
inline constexpr const char* kSelfEmploymentAccept = "application/vnd.hmrc.5.0+json";

// The expense names of periodExpenses, in HMRC's order; the disallowable
// ones are these with "Disallowable" added.
inline constexpr int kItsaExpenses = 15;
extern const std::array<const char*, kItsaExpenses> kItsaExpenseNames;

struct Business {
  std::string business_id;       // e.g. XAIS12345678901
  std::string type_of_business;  // "self-employment", "uk-property", ...
  std::string trading_name;      // may be ""
};

struct ItsaObligation {
  std::string business_id;
  std::string start, end, due;  // yyyy-mm-dd
  std::string status;           // "open" or "fulfilled"
  std::string received;         // yyyy-mm-dd when fulfilled, else ""
};

// The body of the cumulative PUT, figures in pence.
struct CumulativeBody {
  std::string period_start, period_end;  // yyyy-mm-dd
  std::int64_t turnover = 0, other = 0, tax_taken_off = 0;
  std::array<std::int64_t, kItsaExpenses> expenses{}, disallowable{};
};

// The JSON sent for `b`: periodDates (periodStartDate, periodEndDate),
// periodIncome (turnover, other, taxTakenOffTradingIncome), periodExpenses
// (the fifteen) and periodDisallowableExpenses (the fifteen), every amount
// a number with two decimals, zeros included, nothing else.
std::string cumulative_body_json(const CumulativeBody& b);

// Readers of HMRC's answers (outside bytes): nothing when the text is not
// the answer expected.
std::optional<std::vector<Business>> businesses_from_json(std::string_view text);
std::optional<std::vector<ItsaObligation>> itsa_obligations_from_json(std::string_view text);

// HMRC's answer to an update accepted.
struct ItsaReceipt {
  std::string correlation_id;  // X-CorrelationId
};

// The messages of the income-tax APIs' own codes.
const CodeMessages& itsa_error_messages();

class ItsaClient {
 public:
  explicit ItsaClient(Connection& connection) : c_(connection) {}

  // The businesses HMRC lists for the NINO (NOT_FOUND is an empty list).
  Outcome<std::vector<Business>> businesses(const std::string& nino);
  // The self-employment obligations of business_id between the dates
  // (yyyy-mm-dd); status "" (all), "open" or "fulfilled". NOT_FOUND is an
  // empty list.
  Outcome<std::vector<ItsaObligation>> obligations(const std::string& nino,
                                                   const std::string& business_id,
                                                   const std::string& from, const std::string& to,
                                                   const std::string& status = "");
  // Sends the cumulative summary for tax year "2026-27"; the receipt on 204.
  Outcome<ItsaReceipt> submit(const std::string& nino, const std::string& business_id,
                              const std::string& tax_year, const CumulativeBody& body);

 private:
  Connection& c_;
};

}  // namespace torv::hmrc
