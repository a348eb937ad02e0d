// SPDX-License-Identifier: GPL-3.0-or-later
// The next transaction number of a page side.
#include "company/tran_no.h"

#include <algorithm>
#include <string>

namespace torv {

Text next_tran_no(const Text& above) {
  Text t;
  for (char c : above) t.push_back(c == '\0' ? ' ' : c);
  const auto e = t.find_last_not_of(' ');
  t = e == Text::npos ? Text() : t.substr(0, e + 1);
  if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return "00001";
  const long v = std::stol(t);
  if (v < 0 || v >= 99999) return "00000";
  const Text d = std::to_string(v + 1);
  return d.size() >= 5 ? d : Text(5 - d.size(), '0') + d;
}

}  // namespace torv
