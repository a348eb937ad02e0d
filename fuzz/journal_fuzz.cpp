// SPDX-License-Identifier: GPL-3.0-or-later
// The journal's byte form read from outside bytes: the input as a journal,
// and the input with its checksum made to hold (so that the fuzzer gets past
// the checksum into the writes). A journal that parses is the one form of
// its writes: writing them out again gives the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "services/journal.h"

namespace {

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
  check(torv::fuzz::sealed_journal(data, size));
  return 0;
}
