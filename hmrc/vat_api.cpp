// SPDX-License-Identifier: GPL-3.0-or-later
#include "hmrc/vat_api.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "hmrc/json_fields.h"

namespace torv::hmrc {

using nlohmann::json;

namespace {


// A JSON number of at most two decimals as pence.
bool pence_at(const json& j, const char* key, std::int64_t& out) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return false;
  if (it->is_number_integer()) {
    const auto v = it->is_number_unsigned() ? static_cast<double>(it->get<std::uint64_t>())
                                            : static_cast<double>(it->get<std::int64_t>());
    if (std::fabs(v) > 1e15) return false;
    out = static_cast<std::int64_t>(v) * 100;
    return true;
  }
  const double v = it->get<double>() * 100;
  if (!std::isfinite(v) || std::fabs(v) > 1e17) return false;
  out = static_cast<std::int64_t>(std::llround(v));
  return true;
}

bool pounds_at(const json& j, const char* key, std::int64_t& out) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return false;
  if (it->is_number_integer()) {
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(1e15)) return false;
    out = it->is_number_unsigned() ? static_cast<std::int64_t>(it->get<std::uint64_t>()) : it->get<std::int64_t>();
    return std::llabs(out) <= static_cast<std::int64_t>(1e15);
  }
  const double v = it->get<double>();
  if (!std::isfinite(v) || std::fabs(v) > 1e15 || v != std::floor(v)) return false;
  out = static_cast<std::int64_t>(v);
  return true;
}

}  // namespace

std::string amount_text(std::int64_t pence) {
  const bool neg = pence < 0;
  const std::uint64_t a = neg ? 0 - static_cast<std::uint64_t>(pence) : static_cast<std::uint64_t>(pence);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s%llu.%02llu", neg ? "-" : "", static_cast<unsigned long long>(a / 100),
                static_cast<unsigned long long>(a % 100));
  return buf;
}

std::string return_body_json(const ReturnBody& r) {
  MarkedAmounts amounts;
  json j = json::object();
  j["periodKey"] = r.period_key;
  j["vatDueSales"] = amounts.mark(r.vat_due_sales);
  j["vatDueAcquisitions"] = amounts.mark(r.vat_due_acquisitions);
  j["totalVatDue"] = amounts.mark(r.total_vat_due);
  j["vatReclaimedCurrPeriod"] = amounts.mark(r.vat_reclaimed_curr_period);
  j["netVatDue"] = amounts.mark(r.net_vat_due);
  j["totalValueSalesExVAT"] = r.total_value_sales_ex_vat;
  j["totalValuePurchasesExVAT"] = r.total_value_purchases_ex_vat;
  j["totalValueGoodsSuppliedExVAT"] = r.total_value_goods_supplied_ex_vat;
  j["totalAcquisitionsExVAT"] = r.total_acquisitions_ex_vat;
  j["finalised"] = r.finalised;
  // json::object sorts its keys; HMRC's order is kept by writing them in turn.
  static const char* order[] = {"periodKey",
                                "vatDueSales",
                                "vatDueAcquisitions",
                                "totalVatDue",
                                "vatReclaimedCurrPeriod",
                                "netVatDue",
                                "totalValueSalesExVAT",
                                "totalValuePurchasesExVAT",
                                "totalValueGoodsSuppliedExVAT",
                                "totalAcquisitionsExVAT",
                                "finalised"};
  std::string out = "{";
  for (const char* key : order) {
    if (out.size() > 1) out += ",";
    out += json(key).dump() + ":" + j[key].dump();
  }
  out += "}";
  return amounts.filled<json>(out);
}

std::optional<std::vector<Obligation>> obligations_from_json(std::string_view text) {
  const json j = json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  const auto list = j.find("obligations");
  if (list == j.end() || !list->is_array()) return std::nullopt;
  std::vector<Obligation> out;
  for (const json& o : *list) {
    if (!o.is_object()) return std::nullopt;
    Obligation ob;
    if (!text_field(o, "start", ob.start) || !text_field(o, "end", ob.end) || !text_field(o, "due", ob.due) ||
        !text_field(o, "status", ob.status) || !text_field(o, "periodKey", ob.period_key) ||
        !text_field(o, "received", ob.received, false))
      return std::nullopt;
    out.push_back(std::move(ob));
  }
  return out;
}

std::optional<ReturnBody> return_from_json(std::string_view text) {
  const json j = json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  ReturnBody r;
  if (!text_field(j, "periodKey", r.period_key) || !pence_at(j, "vatDueSales", r.vat_due_sales) ||
      !pence_at(j, "vatDueAcquisitions", r.vat_due_acquisitions) || !pence_at(j, "totalVatDue", r.total_vat_due) ||
      !pence_at(j, "vatReclaimedCurrPeriod", r.vat_reclaimed_curr_period) ||
      !pence_at(j, "netVatDue", r.net_vat_due) || !pounds_at(j, "totalValueSalesExVAT", r.total_value_sales_ex_vat) ||
      !pounds_at(j, "totalValuePurchasesExVAT", r.total_value_purchases_ex_vat) ||
      !pounds_at(j, "totalValueGoodsSuppliedExVAT", r.total_value_goods_supplied_ex_vat) ||
      !pounds_at(j, "totalAcquisitionsExVAT", r.total_acquisitions_ex_vat))
    return std::nullopt;
  const auto fin = j.find("finalised");
  r.finalised = fin != j.end() && fin->is_boolean() && fin->get<bool>();
  return r;
}

std::optional<Receipt> receipt_from_json(std::string_view text) {
  const json j = json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  Receipt r;
  if (!text_field(j, "processingDate", r.processing_date) || !text_field(j, "formBundleNumber", r.form_bundle_number) ||
      !text_field(j, "paymentIndicator", r.payment_indicator, false) ||
      !text_field(j, "chargeRefNumber", r.charge_ref_number, false))
    return std::nullopt;
  return r;
}

const CodeMessages& vat_error_messages() {
  static const CodeMessages m = {
      {"VRN_INVALID", "HMRC says the VAT registration number is not valid: check the company's VRN (torvmtd vrn)."},
      {"PERIOD_KEY_INVALID",
       "HMRC says the period key is not valid: take the period key from the obligations HMRC lists "
       "(torvmtd obligations)."},
      {"DUPLICATE_SUBMISSION",
       "HMRC already has a return for this period: it cannot be sent again (see it with torvmtd view)."},
      {"TAX_PERIOD_NOT_ENDED", "The VAT period has not ended yet: send the return after the period's last day."},
      {"NOT_FINALISED",
       "HMRC needs the declaration: the return must be confirmed as true and complete before it is sent."},
      {"DATE_RANGE_TOO_LARGE", "HMRC lists at most 366 days of obligations at a time: give a shorter range."},
      {"INVALID_DATE_FROM", "HMRC refused the from date: give it as yyyy-mm-dd."},
      {"INVALID_DATE_TO", "HMRC refused the to date: give it as yyyy-mm-dd."},
      {"INVALID_DATE_RANGE", "HMRC refused the dates: the to date must be on or after the from date."},
      {"INVALID_STATUS", "HMRC refused the status: give O (open) or F (fulfilled)."},
      {"CLIENT_OR_AGENT_NOT_AUTHORISED",
       "The HMRC sign-in is not authorised for this VAT registration: sign in again (torvmtd login) as the "
       "business whose VRN this is, or as its agent."},
      {"NOT_FOUND", "HMRC has nothing for this VAT registration and period: check the VRN and the period key."},
  };
  return m;
}

Outcome<std::vector<Obligation>> VatClient::obligations(const std::string& vrn, const ObligationQuery& q) {
  Outcome<std::vector<Obligation>> out;
  ApiCall call;
  call.path = "/organisations/vat/" + percent_encode(vrn) + "/obligations";
  call.query = {{"from", q.from}, {"to", q.to}};
  if (!q.status.empty()) call.query.emplace_back("status", q.status);
  call.accept = kVatAccept;
  call.scope = "read:vat";
  call.codes = &vat_error_messages();
  Outcome<HttpResponse> a = c_.call(call);
  if (!a.ok()) {
    if (a.error.code == "NOT_FOUND") out.value.emplace();
    else out.error = a.error;
    return out;
  }
  out.value = obligations_from_json(a.value->body);
  if (!out.value) {
    out.error.kind = Failure::bad_answer;
    out.error.http_status = a.value->status;
    out.error.correlation_id = a.value->header("x-correlationid");
    out.error.message = "HMRC's list of obligations could not be read: try again later.";
  }
  return out;
}

Outcome<Receipt> VatClient::submit(const std::string& vrn, const ReturnBody& body) {
  Outcome<Receipt> out;
  ApiCall call;
  call.method = "POST";
  call.path = "/organisations/vat/" + percent_encode(vrn) + "/returns";
  call.body = return_body_json(body);
  call.accept = kVatAccept;
  call.scope = "write:vat";
  call.codes = &vat_error_messages();
  Outcome<HttpResponse> a = c_.call(call);
  if (!a.ok()) {
    out.error = a.error;
    return out;
  }
  std::optional<Receipt> r = receipt_from_json(a.value->body);
  if (!r) {
    // Accepted, but the receipt is unreadable: the caller must treat the
    // return as sent and settle it by viewing the period.
    out.error.kind = Failure::bad_answer;
    out.error.http_status = a.value->status;
    out.error.correlation_id = a.value->header("x-correlationid");
    out.error.message = "HMRC accepted the return but its receipt could not be read: view the period "
                        "(torvmtd view) before anything is sent again.";
    return out;
  }
  r->receipt_id = a.value->header("receipt-id");
  r->receipt_timestamp = a.value->header("receipt-timestamp");
  r->correlation_id = a.value->header("x-correlationid");
  out.value = std::move(r);
  return out;
}

Outcome<ViewedReturn> VatClient::view(const std::string& vrn, const std::string& period_key) {
  Outcome<ViewedReturn> out;
  ApiCall call;
  call.path = "/organisations/vat/" + percent_encode(vrn) + "/returns/" + percent_encode(period_key);
  call.accept = kVatAccept;
  call.scope = "read:vat";
  call.codes = &vat_error_messages();
  Outcome<HttpResponse> a = c_.call(call);
  if (!a.ok()) {
    out.error = a.error;
    return out;
  }
  out.value = return_from_json(a.value->body);
  if (!out.value) {
    out.error.kind = Failure::bad_answer;
    out.error.http_status = a.value->status;
    out.error.correlation_id = a.value->header("x-correlationid");
    out.error.message = "HMRC's copy of the return could not be read: try again later.";
  }
  return out;
}

}  // namespace torv::hmrc
