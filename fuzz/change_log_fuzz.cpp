// SPDX-License-Identifier: GPL-3.0-or-later
// The change log read from outside bytes: the input as a log, and the input
// as the texts and records of an entry sealed into a sound log (so that the
// fuzzer gets past the hashes into the entry's layout). Every entry read is
// the one form of its bytes: writing it again gives the same bytes, and the
// entries and the fault between them account for every byte.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "services/change_log.h"

namespace {

void check(const std::vector<std::uint8_t>& bytes) {
  const torv::ChangeLogReading r = torv::read_change_log(bytes);
  if (r.entries.size() != r.offsets.size()) std::abort();
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < r.entries.size(); ++i) {
    if (r.offsets[i] != at) std::abort();
    torv::ChangeEntry e = r.entries[i];
    const std::vector<std::uint8_t> again = torv::change_entry_bytes(e);
    if (e.hash != r.entries[i].hash) std::abort();
    if (at + again.size() > bytes.size() ||
        !std::equal(again.begin(), again.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at)))
      std::abort();
    at += again.size();
  }
  if (r.fault.empty() ? at != bytes.size() : r.fault_offset != at) std::abort();
}

// An entry made of the input: its texts and records cut from the bytes.
std::vector<std::uint8_t> sealed(const std::uint8_t* data, std::size_t size) {
  torv::ChangeEntry e;
  e.seq = 1;
  std::size_t at = 0;
  const auto take = [&](std::size_t n) {
    n = std::min(n, size - at);
    std::vector<std::uint8_t> out(data + at, data + at + n);
    at += n;
    return out;
  };
  const auto text = [&] {
    const std::size_t n = at < size ? data[at++] % 16 : 0;
    const std::vector<std::uint8_t> b = take(n);
    return std::string(b.begin(), b.end());
  };
  e.user = text();
  e.terminal = text();
  e.program = text();
  e.kind = text();
  while (at < size && e.records.size() < 8) {
    torv::ChangeRecord c;
    c.file = text();
    c.record = at < size ? data[at++] : 0;
    const std::size_t n = at < size ? data[at++] % 64 : 0;
    if (at < size && (data[at++] & 1)) c.before = take(n);
    c.after = take(n);
    if (c.before && c.before->size() != c.after.size()) c.before->resize(c.after.size());
    e.records.push_back(std::move(c));
  }
  return torv::change_entry_bytes(e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(std::vector<std::uint8_t>(data, data + size));
  std::vector<std::uint8_t> log = sealed(data, size);
  check(log);
  if (torv::read_change_log(log).entries.size() != 1) std::abort();
  log.insert(log.end(), data, data + size);  // a sound entry, then the input as a tail
  check(log);
  return 0;
}
