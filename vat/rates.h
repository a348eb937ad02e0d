// SPDX-License-Identifier: GPL-3.0-or-later
// The ten VAT rates as VAT maintenance holds them while it runs, and the
// rules an amended rate must meet before it is written: a code label that
// no other rate has, a rate of 0.00 to 99.99 %. Used by vat/program.cpp
// and by the VAT report for the rate texts.
#pragma once

#include <array>
#include <cstdint>

#include "company/defaults.h"
#include "console/kit.h"
#include "console/text.h"
#include "records/records.h"

namespace torv::vat {

// VATRATE records 1..10 as read (index 0 unused).
using RateTable = std::array<VatRateRecord, kVatRates + 1>;

inline constexpr std::size_t kCodeWidth = 3;
inline constexpr std::size_t kDescriptionWidth = 10;
inline constexpr std::int16_t kMaxRate = 9999;  // 99.99 %

inline const Text kNoCode = "A VAT CODE MUST BE GIVEN~B~";
inline const Text kBadRate = "THE RATE MUST BE FROM 0.00 TO 99.99 %~B~";
// "THAT CODE IS ALREADY USED BY VAT RATE n~B~".
Text code_in_use(int owner);

// Stored texts shown and typed ones stored: the kit's text layout.
using torv::padded;
using torv::shown_text;

// A rate in hundredths of a percent as "15.00" (no padding); "-0.05" for a
// negative one as a damaged file might hold.
Text rate_text(std::int16_t rate);

// The rate typed in the decimal field ("12.5", "-3.00", "0.") in
// hundredths of a percent; false when it is not a number from 0.00 to
// 99.99 (a third decimal place is refused, not rounded).
bool rate_from_text(const Text& typed, std::int16_t& rate);

// The number of the rate other than `except` whose code label is `code`
// (compared as stored: three characters, blank padded, zero bytes as
// blanks); 0 when none.
int code_owner(const RateTable& table, const Text& code, int except);

// The refusal for code `code` typed for rate `n` ("" when acceptable): it
// must not be blank, and a code that differs from the rate's own must not be
// another rate's. A rate keeps a code it already has even when another rate
// shares it, as the rates of a new company do (STD on 1 and 5).
Text check_code(const RateTable& table, int n, const Text& code);

}  // namespace torv::vat
