// SPDX-License-Identifier: GPL-3.0-or-later
// The place of a line found, read from the hand-over block's selector: an
// accepted selector names a place in range and writes back to itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "company/pages.h"
#include "company/search_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string selector(reinterpret_cast<const char*>(data), size);
  torv::FoundLine f;
  if (!torv::parse_found_selector(selector, f)) return 0;
  if (f.account < 1 || f.account > 10 || (f.side != 'R' && f.side != 'P') || f.line < 1 ||
      f.line > torv::kMaxLines || f.page_rec == 0 || f.page_rec < -torv::kUpRecords ||
      (f.page_rec < 0 && -f.page_rec != f.account))
    std::abort();
  torv::FoundLine again;
  if (!torv::parse_found_selector(torv::found_selector(f), again) || again.account != f.account ||
      again.page_rec != f.page_rec || again.page_no != f.page_no || again.side != f.side ||
      again.line != f.line)
    std::abort();
  return 0;
}
