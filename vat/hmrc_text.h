// SPDX-License-Identifier: GPL-3.0-or-later
// What torv03's HMRC screens (VAT and income tax) share: HMRC's texts and
// their own long lines made fit for the screen, the message line while HMRC
// is asked, and the numbered pick of an obligation.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "console/editors.h"
#include "console/keyboard.h"
#include "console/kit.h"
#include "console/screen.h"

namespace torv::vat {

// ASCII for the screen: HMRC's texts may hold anything.
inline Text shown(const std::string& t, std::size_t width) {
  Text out;
  for (char c : t) out += static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f ? c : '?';
  if (out.size() > width) out.resize(width);
  return out;
}

// `text` cut at blanks into lines of at most `width`.
inline std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    while (word.size() > width) {  // a long address
      if (!line.empty()) lines.push_back(line), line.clear();
      lines.push_back(word.substr(0, width));
      word = word.substr(width);
    }
    if (!line.empty() && line.size() + 1 + word.size() > width) lines.push_back(line), line.clear();
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

inline void clear_rows(Kit& k, int from, int to) { SCR05(k, from, 1, to, 80, 0); }

// The message line shows `text` at once (before a wait on HMRC).
inline void progress(Kit& k, const std::string& text) {
  SCR50(k, shown(text, 74));
  k.p->flush();
}

// Numbers the first nine of `lines` 1..9 from `row` at `col` and takes a
// digit ("1-n " + `choose` on the prompt line; `message`, if any, shown
// first and cleared). The index picked; -1 for Esc, or for no lines after
// `none` and a key.
inline int pick_numbered(Kit& k, int row, int col, const std::vector<Text>& lines, const Text& none,
                         const std::string& choose, Text& message) {
  if (lines.empty()) {
    SCR50(k, none);
    KEY70(k);
    return -1;
  }
  Text keys = "~";
  const std::size_t count = std::min<std::size_t>(lines.size(), 9);
  for (std::size_t i = 0; i < count; ++i) {
    SCR30(k, row + static_cast<int>(i), col, std::to_string(i + 1) + "  " + lines[i]);
    keys += static_cast<char>('1' + i);
  }
  set_prompt(k, "1-" + std::to_string(count) + " " + choose);
  if (!message.empty()) SCR50(k, message), message.clear();
  const Text a = INP30(k, keys);
  return a == "\x1b" ? -1 : a[0] - '1';
}

}  // namespace torv::vat
