// SPDX-License-Identifier: GPL-3.0-or-later
// The VAT held in a VAT-inclusive amount at a rate: the one computation
// behind the VAT that posting offers and the statement batch posts.
#pragma once

#include <cstdint>

namespace torv::vat {

// The VAT in `total` (pence, VAT included) at `rate` (hundredths of a
// percent), rounded to the nearest penny.
std::int32_t vat_content(std::int32_t total, std::int16_t rate);

}  // namespace torv::vat
