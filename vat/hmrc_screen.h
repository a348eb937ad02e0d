// SPDX-License-Identifier: GPL-3.0-or-later
// torv03's HMRC screen (VAT reports menu, item 4): the company's VAT
// registration number, the connection and its sign-in, HMRC's open
// obligations, and the return of one sent after the user's declaration
// (vat/hmrc_return.h). Called by the VAT report menu of vat/program.cpp.
#pragma once

#include <functional>

#include "console/kit.h"
#include "records/shared_state.h"
#include "vat/report.h"
#include "vat/vat_return.h"

namespace torv::vat {

struct HmrcScreen {
  Kit& k;
  SharedState& s;
  const NominalTable& nominals;
  std::int32_t today = 0;  // the run date
  // Draws a return's boxes on rows 5..20 (the menu's own return screen).
  std::function<void(const VatReturn&)> show_boxes;
  // Reads the returns filed again after one was filed.
  std::function<void()> reload_filed;
};

// Runs the screen until Esc.
void hmrc_screen(HmrcScreen& h);

}  // namespace torv::vat
