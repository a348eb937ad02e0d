// SPDX-License-Identifier: GPL-3.0-or-later
#include "vat/rates.h"

#include <algorithm>

namespace torv::vat {

Text code_in_use(int owner) {
  return "THAT CODE IS ALREADY USED BY VAT RATE " + std::to_string(owner) + "~B~";
}

Text rate_text(std::int16_t rate) {
  const int a = rate < 0 ? -rate : rate;
  Text t = std::to_string(a / 100) + "." + (a % 100 < 10 ? "0" : "") + std::to_string(a % 100);
  return rate < 0 ? "-" + t : t;
}

bool rate_from_text(const Text& typed, std::int16_t& rate) {
  Text t = typed;
  // For a blank field neither search finds anything: this erases the whole text, npos + 1 wraps to
  // 0 below, and the empty text is then refused.
  t.erase(0, t.find_first_not_of(' '));
  t.erase(t.find_last_not_of(' ') + 1);
  if (t.empty() || t[0] == '-') return false;
  if (t[0] == '+') t.erase(0, 1);
  const std::size_t dot = t.find('.');
  Text whole = t.substr(0, dot);
  Text part = dot == Text::npos ? Text() : t.substr(dot + 1);
  auto digits = [](const Text& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(whole) || !digits(part) || (whole.empty() && part.empty())) return false;
  // Leading zeros go before the length test, so 007.5 passes as 7.50 while 100 is refused.
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  if (whole.size() > 2 || part.size() > 2) return false;
  // A missing place counts as zero: in 12.5 the part 5 becomes 50, giving 12 * 100 + 50 = 1250.
  part.resize(2, '0');
  const int value = (whole.empty() ? 0 : std::stoi(whole)) * 100 + std::stoi(part);
  if (value > kMaxRate) return false;
  rate = static_cast<std::int16_t>(value);
  return true;
}

int code_owner(const RateTable& table, const Text& code, int except) {
  const Text wanted = shown_text(code, kCodeWidth);
  for (int n = 1; n <= kVatRates; ++n) {
    if (n == except) continue;
    if (shown_text(table[static_cast<std::size_t>(n)].code, kCodeWidth) == wanted) return n;
  }
  return 0;
}

Text check_code(const RateTable& table, int n, const Text& code) {
  const Text c = shown_text(code, kCodeWidth);
  if (c == Text(kCodeWidth, ' ')) return kNoCode;
  if (n >= 1 && n <= kVatRates && c == shown_text(table[static_cast<std::size_t>(n)].code, kCodeWidth))
    return "";
  if (const int owner = code_owner(table, c, n); owner != 0) return code_in_use(owner);
  return "";
}

}  // namespace torv::vat
