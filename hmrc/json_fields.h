// SPDX-License-Identifier: GPL-3.0-or-later
// What the HMRC API clients share in reading and writing JSON: a text field
// of an answer, and money written as HMRC asks (two decimals, a number).
// For hmrc/'s own sources; callers see the clients' headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hmrc/vat_api.h"

namespace torv::hmrc {

// The text at `key` of object `j` into `out`: false when it is not a text,
// or missing and `required`.
template <typename Json>
bool text_field(const Json& j, const char* key, std::string& out, bool required = true) {
  const auto it = j.find(key);
  if (it == j.end()) return !required;
  if (!it->is_string()) return false;
  out = it->template get<std::string>();
  return true;
}

// The JSON library writes 10.0 for ten pounds: each amount goes into the
// document as a marked text, and the dumped document gets its two-decimal
// number (amount_text) in that place.
class MarkedAmounts {
 public:
  std::string mark(std::int64_t pence) {
    pence_.push_back(pence);
    return marker(pence_.size() - 1);
  }
  template <typename Json>
  std::string filled(std::string dumped) const {
    for (std::size_t i = 0; i < pence_.size(); ++i) {
      const std::string m = Json(marker(i)).dump();
      dumped.replace(dumped.find(m), m.size(), amount_text(pence_[i]));
    }
    return dumped;
  }

 private:
  static std::string marker(std::size_t i) { return "\x01" + std::to_string(i) + "\x01"; }
  std::vector<std::int64_t> pence_;
};

}  // namespace torv::hmrc
