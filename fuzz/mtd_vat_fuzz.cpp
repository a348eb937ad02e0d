// SPDX-License-Identifier: GPL-3.0-or-later
// The readers of the files a return sent to HMRC leaves in the books: VATREG
// (the VAT registration number) and VATRCPT (HMRC's receipts). A file they
// take holds only what they check: a number that passes the check again, and
// receipts that pack back to the same bytes (their zero tail aside) and give
// their lines.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "company/mtd_vat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torv::vat;
  const std::vector<std::uint8_t> bytes(data, data + size);
  std::string vrn;
  if (parse_registration(bytes, vrn).empty() && !vrn.empty()) {
    std::string again;
    if (!check_vrn(vrn, again).empty() || again != vrn) std::abort();
  }
  std::vector<Receipt> receipts;
  if (!parse_receipts(bytes, receipts).empty()) {
    if (!receipts.empty()) std::abort();
    return 0;
  }
  if (receipts.size() * Receipt::kSize != bytes.size()) std::abort();
  for (std::size_t i = 0; i < receipts.size(); ++i) {
    std::vector<std::uint8_t> want(bytes.begin() + static_cast<std::ptrdiff_t>(i * Receipt::kSize),
                                   bytes.begin() + static_cast<std::ptrdiff_t>((i + 1) * Receipt::kSize));
    const auto packed = receipts[i].pack();
    if (!receipts[i].empty()) std::fill(want.begin() + 236, want.end(), 0);
    if (!std::equal(packed.begin(), packed.end(), want.begin())) std::abort();
    if (!receipts[i].empty())
      for (const std::string& line : receipt_lines(receipts[i]))
        if (line.size() > 76) std::abort();
  }
  return 0;
}
