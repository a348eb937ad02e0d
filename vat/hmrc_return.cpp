// SPDX-License-Identifier: GPL-3.0-or-later
#include "vat/hmrc_return.h"

#include <cctype>

#include "records/money_date.h"

namespace torv::vat {

namespace {

bool same_figures(const hmrc::ReturnBody& a, const hmrc::ReturnBody& b) {
  return a.period_key == b.period_key && a.vat_due_sales == b.vat_due_sales &&
         a.vat_due_acquisitions == b.vat_due_acquisitions && a.total_vat_due == b.total_vat_due &&
         a.vat_reclaimed_curr_period == b.vat_reclaimed_curr_period &&
         a.net_vat_due == b.net_vat_due && a.total_value_sales_ex_vat == b.total_value_sales_ex_vat &&
         a.total_value_purchases_ex_vat == b.total_value_purchases_ex_vat &&
         a.total_value_goods_supplied_ex_vat == b.total_value_goods_supplied_ex_vat &&
         a.total_acquisitions_ex_vat == b.total_acquisitions_ex_vat;
}

bool not_held(const hmrc::ApiError& e) { return e.http_status == 404 || e.code == "NOT_FOUND"; }

// The answer may not have reached us although HMRC took the return.
bool answer_lost(const hmrc::ApiError& e) {
  return e.kind == hmrc::Failure::no_answer || e.kind == hmrc::Failure::bad_answer;
}

Receipt receipt_from(const hmrc::Receipt& h, const std::string& period_key) {
  Receipt r;
  r.period_key = period_key;
  r.processing_date = h.processing_date;
  r.form_bundle = h.form_bundle_number;
  r.payment_indicator = h.payment_indicator;
  r.charge_ref = h.charge_ref_number;
  r.receipt_id = h.receipt_id;
  r.receipt_timestamp = h.receipt_timestamp;
  r.correlation_id = h.correlation_id;
  return r;
}

}  // namespace

std::int32_t stored_date(const std::string& iso) {
  if (iso.size() != 10 || iso[4] != '-' || iso[7] != '-') return 0;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (!std::isdigit(static_cast<unsigned char>(iso[i]))) return 0;
  const int year = std::stoi(iso.substr(0, 4));
  if (year < 1950 || year > 2049) return 0;
  const std::int32_t d = (year % 100) * 10000 + std::stoi(iso.substr(5, 2)) * 100 + std::stoi(iso.substr(8, 2));
  return real_date(d) ? d : 0;
}

std::string error_text(const hmrc::ApiError& e) {
  std::string t = e.message.empty() ? "HMRC refused the request" : e.message;
  for (const std::string& f : e.field_errors) t += " " + f + ";";
  if (!e.field_errors.empty()) t.pop_back();
  return t;
}

HmrcReturn prepare_hmrc_return(Kit& k, SharedState& s, std::span<const NominalRecord> nominals,
                               const std::string& period_key, std::int32_t from, std::int32_t to,
                               std::int32_t today) {
  HmrcReturn r;
  r.period_key = period_key;
  r.worked.from = from;
  r.worked.to = to;
  if (const std::string bad = read_filed_books(k, s, r.books); !bad.empty()) {
    r.refusal = bad;
    return r;
  }
  std::vector<Receipt> receipts;
  if (const std::string bad = read_receipts(k, s, receipts); !bad.empty()) {
    r.refusal = bad;
    return r;
  }
  if (const std::string no = submission_refusal(r.books, from, to, today); !no.empty()) {
    r.refusal = no;
    return r;
  }
  const std::vector<ReturnSource> items = period_items(k, s, from, to, r.complete);
  r.worked = work_out_return(r.books, from, to, r.books.next_number(), items, nominals);
  if (!r.complete) r.refusal = "the books were not read whole (a read failed and was ignored)";
  return r;
}

SendOutcome send_hmrc_return(Kit& k, SharedState& s, hmrc::VatClient& client,
                             const std::string& vrn, const HmrcReturn& r, std::int32_t today,
                             const std::function<void(const std::string&)>& progress) {
  SendOutcome out;
  const hmrc::ReturnBody body = return_body(r.period_key, r.worked.boxes);
  const auto tell = [&](const std::string& what) {
    if (progress) progress(what);
  };
  const auto file = [&](SendEnd end, Receipt receipt) {
    out.receipt = receipt;
    if (file_submitted(k, s, r.books, r.worked, today, receipt) != 0) {
      out.end = SendEnd::not_stored;
      out.message = "HMRC has the return (form bundle " +
                    (receipt.form_bundle.empty() ? std::string("not known") : receipt.form_bundle) +
                    ") but the books could not be written: it is not marked filed; send it again "
                    "once the books can be written, and it will be filed from HMRC's copy";
      return;
    }
    out.end = end;
    out.message = "VAT return " + std::to_string(r.worked.number) + " is filed with HMRC's receipt";
  };
  // Held by HMRC already (a send whose answer was lost): filed from the view
  // when the figures are these, else nothing is done.
  const auto settle = [&](const hmrc::ReturnBody& held) {
    if (!same_figures(held, body)) {
      out.end = SendEnd::differs;
      out.message = "HMRC holds a return for period key " + r.period_key +
                    " with other figures: nothing is marked filed (see it with torvmtd view)";
      return;
    }
    Receipt receipt;
    receipt.period_key = r.period_key;
    file(SendEnd::found, receipt);
  };

  tell("Contacting HMRC ... looking up period key " + r.period_key);
  hmrc::Outcome<hmrc::ViewedReturn> seen = client.view(vrn, r.period_key);
  if (seen.ok()) {
    settle(*seen.value);
    return out;
  }
  if (!not_held(seen.error)) {
    out.end = answer_lost(seen.error) ? SendEnd::unknown : SendEnd::refused;
    out.error = seen.error;
    out.message = error_text(seen.error) + " Nothing was sent and nothing is marked filed.";
    return out;
  }

  tell("Contacting HMRC ... sending the return for period key " + r.period_key);
  hmrc::Outcome<hmrc::Receipt> sent = client.submit(vrn, body);
  if (sent.ok()) {
    file(SendEnd::filed, receipt_from(*sent.value, r.period_key));
    return out;
  }
  out.error = sent.error;
  if (!answer_lost(sent.error)) {
    out.end = SendEnd::refused;
    out.message = error_text(sent.error) + " Nothing is marked filed.";
    return out;
  }
  // No answer: whether HMRC has it is settled by looking again.
  tell("Contacting HMRC ... the answer was lost; looking up period key " + r.period_key);
  seen = client.view(vrn, r.period_key);
  if (seen.ok()) {
    settle(*seen.value);
    return out;
  }
  if (not_held(seen.error)) {
    out.end = SendEnd::lost;
    out.message = "HMRC's answer was lost and HMRC does not hold the return: nothing is marked "
                  "filed; it may be sent again";
    return out;
  }
  out.end = SendEnd::unknown;
  out.message = "HMRC's answer was lost and HMRC could not be asked whether it has the return: "
                "nothing is marked filed; try again later (the period is looked up before anything "
                "is sent again)";
  return out;
}

}  // namespace torv::vat
