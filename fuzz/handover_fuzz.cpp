// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-over block one program leaves for the next, read from outside
// bytes: a block that unpacks packs to a block that unpacks to the same state.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "records/shared_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  torv::SharedState s;
  if (!torv::unpack_shared_state(bytes, s)) {
    if (!(s == torv::SharedState{})) std::abort();  // a refused block gives the empty state
    return 0;
  }
  torv::SharedState again;
  if (!torv::unpack_shared_state(torv::pack_shared_state(s), again) || !(again == s)) std::abort();
  return 0;
}
