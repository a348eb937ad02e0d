// SPDX-License-Identifier: GPL-3.0-or-later
// HMRC's answers read from outside bytes: the obligations, a return viewed,
// a receipt, an error answer (its status from the second byte) and the
// fraud-header validator's verdict. The first byte chooses the reader.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hmrc/errors.h"
#include "hmrc/fraud_check.h"
#include "hmrc/vat_api.h"

namespace {

bool small(std::int64_t v) { return v > -(1LL << 52) && v < (1LL << 52); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torv::hmrc;
  if (size < 2) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  switch (data[0] % 5) {
    case 0:
      (void)obligations_from_json(text);
      break;
    case 1: {
      const auto r = return_from_json(text);
      // A return read writes out as a body that reads back the same (while
      // the amounts are within a double's exact range).
      if (r && small(r->vat_due_sales) && small(r->vat_due_acquisitions) && small(r->total_vat_due) &&
          small(r->vat_reclaimed_curr_period) && small(r->net_vat_due) && small(r->total_value_sales_ex_vat) &&
          small(r->total_value_purchases_ex_vat) && small(r->total_value_goods_supplied_ex_vat) &&
          small(r->total_acquisitions_ex_vat)) {
        const auto back = return_from_json(return_body_json(*r));
        if (!back || back->period_key != r->period_key || back->vat_due_sales != r->vat_due_sales ||
            back->net_vat_due != r->net_vat_due || back->total_acquisitions_ex_vat != r->total_acquisitions_ex_vat)
          std::abort();
      }
      break;
    }
    case 2:
      (void)receipt_from_json(text);
      break;
    case 4:
      (void)fraud_check_from_json(text);
      break;
    default: {
      HttpResponse a;
      a.status = 400 + data[1] % 200;
      a.body = text;
      const ApiError e = error_from_answer(a, vat_error_messages());
      // An answer that is not a success is always an error with words for the user.
      if (!e.failed() || e.message.empty()) std::abort();
      break;
    }
  }
  return 0;
}
