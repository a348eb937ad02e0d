// SPDX-License-Identifier: GPL-3.0-or-later
// The income-tax readers of outside bytes: the company's ITSA file (its
// settings and receipts) and HMRC's income-tax answers (the business list,
// the obligations). The first byte chooses the reader. A file read sound
// writes back as records that read the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "company/itsa_settings.h"
#include "hmrc/itsa_api.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torv;
  if (size < 1) return 0;
  switch (data[0] % 3) {
    case 0: {
      const std::vector<std::uint8_t> bytes(data + 1, data + size);
      itsa::Settings st;
      std::vector<itsa::Receipt> receipts;
      if (!itsa::parse_settings(bytes, st).empty()) break;
      if (!st.nino.empty() && !itsa::nino_valid(st.nino)) std::abort();
      if (!st.business_id.empty() && !itsa::business_id_valid(st.business_id)) std::abort();
      if (!itsa::parse_receipts(bytes, receipts).empty()) break;
      std::vector<std::uint8_t> again;
      const auto s = st.pack();
      again.insert(again.end(), s.begin(), s.end());
      for (const itsa::Receipt& r : receipts) {
        const auto b = r.pack();
        again.insert(again.end(), b.begin(), b.end());
      }
      itsa::Settings st2;
      std::vector<itsa::Receipt> receipts2;
      if (!itsa::parse_receipts(again, receipts2).empty() || !itsa::parse_settings(again, st2).empty() ||
          !(st2 == st) || !(receipts2 == receipts))
        std::abort();
      break;
    }
    case 1:
      (void)hmrc::businesses_from_json(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
      break;
    default:
      (void)hmrc::itsa_obligations_from_json(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
      break;
  }
  return 0;
}
