// SPDX-License-Identifier: GPL-3.0-or-later
// What torv03's HMRC screens (VAT and income tax) do to HMRC's texts and
// their own long lines before they are written to the screen.
#pragma once

#include <string>
#include <vector>

#include "console/kit.h"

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

}  // namespace torv::vat
