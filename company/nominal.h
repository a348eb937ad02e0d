// SPDX-License-Identifier: GPL-3.0-or-later
// Record access to a company's NOMINAL and VATRATE files through the file
// numbers of SharedState, with the range rule of each file. Used by the
// posting and report programs.
#pragma once

#include "console/kit.h"
#include "records/records.h"
#include "records/shared_state.h"

namespace torv {

// Nominal record n of file s.nominal_file. Unless 1 <= n <= 500 the program
// stops with error 250 and nothing moves. 0, or minus the error number
// after Ignore (the record is then unchanged).
[[nodiscard]] int read_nominal(Kit& k, const SharedState& s, int n, NominalRecord& r);
[[nodiscard]] int write_nominal(Kit& k, const SharedState& s, int n, const NominalRecord& r);

// VAT rate record n (1..10) of file s.vatrate_file; same rules.
[[nodiscard]] int read_vat_rate(Kit& k, const SharedState& s, int n, VatRateRecord& r);
[[nodiscard]] int write_vat_rate(Kit& k, const SharedState& s, int n, const VatRateRecord& r);

}  // namespace torv
