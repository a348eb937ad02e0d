// The journal's byte form read from outside bytes: the input as a journal,
// and the input with its checksum made to hold (so that the fuzzer gets past
// the checksum into the writes). A journal that parses is the one form of
// its writes: writing them out again gives the same bytes.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "services/journal.h"

namespace {

std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int b = 0; b < 8; ++b) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void check(const std::vector<std::uint8_t>& bytes) {
  std::vector<torv::KeptWrite> writes;
  if (torv::parse_journal(bytes, writes)) {
    if (torv::journal_bytes(writes) != bytes) std::abort();
  } else if (!writes.empty()) {
    std::abort();  // a refused journal leaves no writes
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  check(bytes);
  // The same bytes under the magic, closed by a checksum that holds.
  static const char kMagic[] = "TORVJNL1";
  std::vector<std::uint8_t> sealed(kMagic, kMagic + 8);
  const std::size_t skip = size >= 8 && std::equal(kMagic, kMagic + 8, data) ? 8 : 0;
  sealed.insert(sealed.end(), data + skip, data + size);
  const std::uint32_t c = crc32(sealed.data(), sealed.size());
  for (int i = 0; i < 4; ++i) sealed.push_back(static_cast<std::uint8_t>(c >> (8 * i)));
  check(sealed);
  return 0;
}
