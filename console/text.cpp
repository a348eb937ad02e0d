// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/text.h"

#include <algorithm>

namespace torv {

Text cut(const Text& t, std::size_t width) {
  Text out = t.substr(0, std::min(t.size(), width));
  out.resize(width, ' ');
  return out;
}

Text right(const Text& t, std::size_t width) {
  if (t.size() >= width) return t.substr(0, width);
  return Text(width - t.size(), ' ') + t;
}

Text shown_text(const Text& stored, std::size_t width) {
  Text t = cut(stored, width);
  std::replace(t.begin(), t.end(), '\0', ' ');
  return t;
}

Text upper(Text t) {
  for (char& c : t)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return t;
}

Text trimmed(const Text& t, std::string_view around) {
  const auto b = t.find_first_not_of(around);
  if (b == Text::npos) return "";
  return t.substr(b, t.find_last_not_of(around) - b + 1);
}

void put_at(Text& line, std::size_t at, const Text& t) {
  for (std::size_t i = 0; i < t.size() && at + i < line.size(); ++i) line[at + i] = t[i];
}

void put(Text& line, int col, const Text& t) {
  const std::size_t at = static_cast<std::size_t>(col - 1);
  if (line.size() < at + t.size()) line.resize(at + t.size(), ' ');
  line.replace(at, t.size(), t);
}

}  // namespace torv
