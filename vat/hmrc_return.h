// SPDX-License-Identifier: GPL-3.0-or-later
// A VAT return sent to HMRC from the books: the body of a period's boxes,
// the checks before it goes, a look at HMRC before anything is sent (so a
// return whose answer was lost is found there, not sent twice), the sending,
// and the filing with HMRC's receipt in one update. Used by torv03's HMRC
// screen, `torvmtd submit` and torvexport's mtd-vat form.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "company/mtd_vat.h"
#include "company/vat_filed.h"
#include "company/vat_return_core.h"
#include "console/kit.h"
#include "hmrc/vat_api.h"
#include "records/shared_state.h"

namespace torv::vat {

// HMRC's declaration, shown before the user types Y to send.
inline constexpr const char* kHmrcDeclaration =
    "When you submit this VAT information you are making a legal declaration that the "
    "information is true and complete. A false declaration can result in prosecution.";

// The eleven fields sent for `boxes` under HMRC's `period_key` (finalised:
// the user has made the declaration). The one builder of the body: the
// submission and torvexport --format mtd-vat both send it through
// hmrc::return_body_json.
inline hmrc::ReturnBody return_body(const std::string& period_key, const Boxes& boxes) {
  const SubmissionBoxes b = submission_boxes(boxes);
  hmrc::ReturnBody r;
  r.period_key = period_key;
  r.vat_due_sales = b.vat_due_sales_pence;
  r.vat_due_acquisitions = b.vat_due_acquisitions_pence;
  r.total_vat_due = b.total_vat_due_pence;
  r.vat_reclaimed_curr_period = b.vat_reclaimed_curr_period_pence;
  r.net_vat_due = b.net_vat_due_pence;
  r.total_value_sales_ex_vat = b.total_value_sales_ex_vat_pounds;
  r.total_value_purchases_ex_vat = b.total_value_purchases_ex_vat_pounds;
  r.total_value_goods_supplied_ex_vat = b.total_value_goods_supplied_ex_vat_pounds;
  r.total_acquisitions_ex_vat = b.total_acquisitions_ex_vat_pounds;
  r.finalised = true;
  return r;
}

// "2027-03-31" as stored (270331); 0 when it is not a date of 1950..2049.
std::int32_t stored_date(const std::string& iso);

// A period's return as it would be sent.
struct HmrcReturn {
  std::string period_key;
  WorkedReturn worked;  // its number, period and boxes
  FiledBooks books;     // the returns filed when it was built
  bool complete = true;
  std::string refusal;  // why it may not be sent; "" when it may
};

// Builds the return for from..to (HMRC's obligation `period_key`) from the
// books of the company in s (PAGE and TRAN open, `nominals` read, index
// 1..500) on run date `today`. Refused (HmrcReturn::refusal) when VATFILED,
// VATADJ or VATRCPT is damaged, when submission_refusal refuses the period,
// or when a read of the books was ignored.
HmrcReturn prepare_hmrc_return(Kit& k, SharedState& s, std::span<const NominalRecord> nominals,
                               const std::string& period_key, std::int32_t from, std::int32_t to,
                               std::int32_t today);

enum class SendEnd {
  filed,       // HMRC took it (201): filed with its receipt
  found,       // HMRC held it already with these figures (an answer lost
               // before): filed, the receipt made from the view
  refused,     // HMRC or the network refused it: nothing filed
  differs,     // HMRC holds a return for the key with other figures: nothing filed
  lost,        // no answer, and HMRC does not hold it: nothing filed, it may be sent again
  unknown,     // no answer, and HMRC could not be asked: nothing filed; ask again later
  not_stored,  // HMRC took it, the books could not be written: nothing filed
};

struct SendOutcome {
  SendEnd end = SendEnd::refused;
  hmrc::ApiError error;  // HMRC's or the network's, when there was one
  Receipt receipt;       // filed, found and not_stored
  std::string message;   // for the user: what happened and what to do (ASCII)
};

// Sends `r` (refusal empty) for `vrn` and files it on run date `today`.
// First the period key is looked up at HMRC: a return held there with the
// same figures is filed from the view (its answer had been lost), one with
// other figures stops everything; only when HMRC holds none is the return
// sent. An answer that does not come is settled by looking the key up
// again. `progress` is told before each call to HMRC.
SendOutcome send_hmrc_return(Kit& k, SharedState& s, hmrc::VatClient& client,
                             const std::string& vrn, const HmrcReturn& r, std::int32_t today,
                             const std::function<void(const std::string&)>& progress = {});

// The message of an HMRC error as one line (the field errors after it).
std::string error_text(const hmrc::ApiError& e);

}  // namespace torv::vat
