// SPDX-License-Identifier: GPL-3.0-or-later
// torv03's income-tax screen (VAT reports menu, item 5): the company's
// income-tax settings, the connection, HMRC's quarterly obligations, and
// for a chosen quarter the cumulative figures per category with the
// accounts behind them, what changed since the update last sent, the
// refusal while a used account has no category, and the update sent after
// Y with its receipt kept (vat/itsa_update.h, shared with torvmtd itsa).
#pragma once

#include "console/kit.h"
#include "records/shared_state.h"
#include "vat/report.h"

namespace torv::vat {

struct ItsaScreen {
  Kit& k;
  SharedState& s;
  const NominalTable& nominals;
  std::int32_t today = 0;  // the run date (YYMMDD)
};

// Runs the screen until Esc.
void itsa_screen(ItsaScreen& h);

}  // namespace torv::vat
