// SPDX-License-Identifier: GPL-3.0-or-later
// Field splitting, character sets, min/max and the drive and file questions.
#include "console/util.h"

#include <algorithm>
#include <cstdint>

namespace torv {
namespace {

// 1-based position of c in t from position `from` on, 0 when absent.
int find_from(const Text& t, char c, int from) {
  // After a trailing delimiter the next start is size + 1, which has to count as nothing found.
  if (from < 1 || from > static_cast<int>(t.size())) return 0;
  std::size_t at = t.find(c, static_cast<std::size_t>(from - 1));
  return at == Text::npos ? 0 : static_cast<int>(at) + 1;
}

}  // namespace

Text STR05(const Text& t, const Text& delims, int& p) {
  const int s = p > 0 ? p : 1;
  const int len = static_cast<int>(t.size());
  int earliest = 0;
  int last_found = 0;  // where the last delimiter character was found
  for (char d : delims) {
    int at = find_from(t, d, s);
    last_found = at;
    // A delimiter on the last character is passed over here and can only be picked up through
    // last_found.
    if (at > 0 && at < len && (earliest == 0 || at < earliest)) earliest = at;
  }
  // Only the last character of delims decides last_found: with ",;" the text "ab;" gives "ab" and
  // p = 4, while "ab," comes back whole with p = 0.
  p = earliest > 0 ? earliest : last_found;
  if (p > 0) {
    Text field = t.substr(static_cast<std::size_t>(s - 1), static_cast<std::size_t>(p - s));
    p += 1;
    return field;
  }
  // After "12," the next start is 4 and the length 3, so the last field is empty.
  return s <= len ? t.substr(static_cast<std::size_t>(s - 1)) : Text();
}

Text STR10(const Text& t, const Text& set) {
  Text out;
  for (char c : t)
    if (set.find(c) != Text::npos) out.push_back(c);
  return out;
}

Text STR15(const Text& t, const Text& set) {
  Text out;
  for (char c : t)
    if (set.find(c) == Text::npos) out.push_back(c);
  return out;
}

int NUM10(int a, int b) { return a > b ? a : b; }

int NUM15(int a, int b) { return a < b ? a : b; }

Text DSK25(Kit& k) {
  char d = k.p->current_drive();
  if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
  return Text(1, d);
}

std::int32_t DSK35(Kit& k, int drive) {
  // 259 becomes 3, drive C; a negative number such as -1 becomes 255 and is refused below.
  const int n = drive & 0xFF;
  char letter = 0;
  if (n == 0) {
    letter = DSK25(k)[0];
  } else if (n <= 26) {
    letter = static_cast<char>('A' + n - 1);
  } else {
    return -1;
  }
  const std::int64_t bytes = k.p->free_bytes(letter);
  if (bytes < 0) return -1;
  // The limit is applied in 64 bits, before the narrowing: 5,000,000,000 gives 2147483647 and does
  // not wrap.
  return static_cast<std::int32_t>(std::min<std::int64_t>(bytes, INT32_MAX));
}

int DSK60(Kit& k, const Text& path) { return k.p->find_first(path); }

}  // namespace torv
