// SPDX-License-Identifier: GPL-3.0-or-later
// HMRC's VAT (MTD) API 1.0 as typed calls: the obligations of a VAT
// registration, a return sent, a return viewed. torvmtd and the VAT screens
// use it through one Connection; amounts are kept in pence (boxes 1-5) and
// whole pounds (boxes 6-9), as the suite's return has them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hmrc/connection.h"
#include "hmrc/errors.h"

namespace torv::hmrc {

inline constexpr const char* kVatScopes = "read:vat write:vat";
inline constexpr const char* kVatAccept = "application/vnd.hmrc.1.0+json";

struct Obligation {
  std::string start;       // yyyy-mm-dd
  std::string end;
  std::string due;
  std::string status;      // "O" open or "F" fulfilled
  std::string period_key;  // HMRC's key, sent back unchanged with the return
  std::string received;    // yyyy-mm-dd when fulfilled, else ""
};

struct ObligationQuery {
  std::string from;    // yyyy-mm-dd; at most 366 days before `to`
  std::string to;
  std::string status;  // "", "O" or "F"
};

// The eleven fields of a return.
struct ReturnBody {
  std::string period_key;
  std::int64_t vat_due_sales = 0;               // box 1, pence
  std::int64_t vat_due_acquisitions = 0;        // box 2, pence
  std::int64_t total_vat_due = 0;               // box 3 = 1 + 2, pence
  std::int64_t vat_reclaimed_curr_period = 0;   // box 4, pence
  std::int64_t net_vat_due = 0;                 // box 5 = |3 - 4|, pence
  std::int64_t total_value_sales_ex_vat = 0;    // box 6, pounds
  std::int64_t total_value_purchases_ex_vat = 0;        // box 7, pounds
  std::int64_t total_value_goods_supplied_ex_vat = 0;   // box 8, pounds
  std::int64_t total_acquisitions_ex_vat = 0;           // box 9, pounds
  bool finalised = false;  // the user's declaration
};

// HMRC's answer to a return accepted (201), with its receipt headers.
struct Receipt {
  std::string processing_date;     // ISO timestamp
  std::string form_bundle_number;
  std::string payment_indicator;   // "DD" or "BANK", may be ""
  std::string charge_ref_number;   // "" when no payment is due
  std::string receipt_id;          // Receipt-ID header
  std::string receipt_timestamp;   // Receipt-Timestamp header
  std::string correlation_id;      // X-CorrelationId header
};

// A return as HMRC holds it (finalised is not part of the view).
using ViewedReturn = ReturnBody;

// Pence as HMRC writes money: -1234.05.
std::string amount_text(std::int64_t pence);

// The JSON body sent for `r`: the eleven fields in HMRC's order, boxes 1-5
// as numbers with two decimals, 6-9 whole numbers. torvexport prints the same.
std::string return_body_json(const ReturnBody& r);

// Readers of HMRC's answers (outside bytes): nothing when the text is not
// the answer expected.
std::optional<std::vector<Obligation>> obligations_from_json(std::string_view text);
std::optional<ReturnBody> return_from_json(std::string_view text);
std::optional<Receipt> receipt_from_json(std::string_view text);

// The messages of the VAT API's own error codes.
const CodeMessages& vat_error_messages();

class VatClient {
 public:
  explicit VatClient(Connection& connection) : c_(connection) {}

  // The obligations between the dates (HMRC's NOT_FOUND is an empty list).
  Outcome<std::vector<Obligation>> obligations(const std::string& vrn, const ObligationQuery& q);
  // Sends the return; the receipt on 201.
  Outcome<Receipt> submit(const std::string& vrn, const ReturnBody& body);
  // The return HMRC holds for the period key.
  Outcome<ViewedReturn> view(const std::string& vrn, const std::string& period_key);

 private:
  Connection& c_;
};

}  // namespace torv::hmrc
