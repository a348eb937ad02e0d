// SPDX-License-Identifier: GPL-3.0-or-later
// Every record layout read from outside bytes: each unpack gets exactly its
// record's bytes (a heap copy of that size, so a read past it is caught),
// and the layouts keep every byte, so packing what was unpacked gives the
// same bytes back and unpacking those gives the same record.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "records/records.h"

namespace {

using torv::AccountSlot;

// The first n bytes of the input, zero-padded.
std::vector<std::uint8_t> record_bytes(const std::uint8_t* data, std::size_t size, std::size_t n) {
  std::vector<std::uint8_t> b(n, 0);
  std::memcpy(b.data(), data, std::min(size, n));
  return b;
}

template <typename R>
void round_trip(const std::uint8_t* data, std::size_t size) {
  const auto in = record_bytes(data, size, R::kSize);
  const R r = R::unpack(in.data());
  const auto packed = r.pack();
  if (std::memcmp(packed.data(), in.data(), R::kSize) != 0) std::abort();
  if (!(R::unpack(packed.data()) == r)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  round_trip<torv::SystemHeader>(data, size);
  round_trip<torv::ControlRecord>(data, size);
  round_trip<torv::NominalRecord>(data, size);
  round_trip<torv::VatRateRecord>(data, size);
  round_trip<torv::VatControlRecord>(data, size);
  round_trip<torv::PageRecord>(data, size);
  round_trip<torv::TranRecord>(data, size);

  const auto in = record_bytes(data, size, AccountSlot::kSize);
  const AccountSlot slot = AccountSlot::unpack_from(in.data());
  std::vector<std::uint8_t> out(AccountSlot::kSize, 0);
  slot.pack_into(out.data());
  if (out != in || !(AccountSlot::unpack_from(out.data()) == slot)) std::abort();

  // Record tests on the data: the empty-nominal test and the trimmed texts.
  const auto nominal = record_bytes(data, size, torv::NominalRecord::kSize);
  (void)torv::NominalRecord::unpack(nominal.data()).empty();
  (void)torv::trim_right(torv::TranRecord::unpack(record_bytes(data, size, 128).data()).details);
  return 0;
}
