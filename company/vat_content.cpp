// SPDX-License-Identifier: GPL-3.0-or-later
// The VAT content of an amount, as the books have always worked it out: the
// rate's factor held in single precision, the rest in double, rounded to
// the nearest penny whatever the rounding mode.
#include "company/vat_content.h"

#include <cfenv>
#include <cmath>

namespace torv::vat {

std::int32_t vat_content(std::int32_t total, std::int16_t rate) {
  const float factor = static_cast<float>(1.0 + rate / 10000.0);
  const double vat = total - total / static_cast<double>(factor);
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double rounded = std::nearbyint(vat);
  std::fesetround(saved);
  return static_cast<std::int32_t>(rounded);
}

}  // namespace torv::vat
