// SPDX-License-Identifier: GPL-3.0-or-later
#include "company/vat_history.h"

#include <algorithm>

#include "company/company.h"
#include "company/vat_filed.h"
#include "records/bytes.h"
#include "services/files.h"

namespace torv::vat {

using namespace bytes;

// Unused entry slots stay zero. Entries past the tenth would be dropped without a sign, so
// change_rate refuses them first. The tenth starts at 2 + 54 = 56 and ends just before the
// reserved bytes at 62.
std::array<std::uint8_t, RateHistory::kSize> RateHistory::pack() const {
  std::array<std::uint8_t, kSize> b{};
  std::uint8_t* d = b.data();
  const auto n = std::min<std::size_t>(entries.size(), kMaxEntries);
  put_i16(d, 0, static_cast<std::int16_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    put_i32(d, 2 + 6 * i, entries[i].from);
    put_i16(d, 6 + 6 * i, entries[i].rate);
  }
  d[62] = reserved[0];
  d[63] = reserved[1];
  return b;
}

// The clamp keeps the reads inside the record whatever count is stored, but it also hides a bad
// count.
RateHistory RateHistory::unpack(const std::uint8_t* in) {
  RateHistory h;
  const int n = std::clamp<int>(get_i16(in, 0), 0, kMaxEntries);
  for (int i = 0; i < n; ++i) {
    const auto at = static_cast<std::size_t>(6 * i);
    h.entries.push_back({get_i32(in, 2 + at), get_i16(in, 6 + at)});
  }
  h.reserved = {in[62], in[63]};
  return h;
}

std::int16_t rate_on(const RateHistory& h, std::int16_t current, std::int32_t date) {
  if (date == 0) return current;
  std::int16_t rate = current;
  bool found = false;
  for (const RateHistory::Entry& e : h.entries) {
    // Stops at the first later entry, so the order matters. With entries {0, 1750} and {110104,
    // 2000}, 101231 gives 1750 and 110104 gives 2000.
    if (e.from != 0 && date_order(e.from) > date_order(date)) break;
    rate = e.rate;
    found = true;
  }
  return found ? rate : current;
}

bool change_rate(RateHistory& h, std::int16_t old_rate, std::int16_t new_rate, std::int32_t from) {
  if (from == 0) {
    h.entries.clear();
    return true;
  }
  // Works on a copy, so a refusal below leaves the caller's history as it was.
  RateHistory next = h;
  if (next.entries.empty()) next.entries.push_back({0, old_rate});
  // An entry of the same date goes too, so the new rate replaces it and dates stay unique. The
  // start entry (0) is kept.
  std::erase_if(next.entries, [&](const RateHistory::Entry& e) {
    return e.from != 0 && date_order(e.from) >= date_order(from);
  });
  next.entries.push_back({from, new_rate});
  // Counted after the removal, so a full history can still take a change that replaces later
  // entries.
  if (next.entries.size() > static_cast<std::size_t>(RateHistory::kMaxEntries)) return false;
  h = next;
  return true;
}

std::string parse_histories(const std::vector<std::uint8_t>& bytes, RateHistories& out) {
  out = RateHistories{};
  constexpr std::size_t n = RateHistory::kSize;
  if (bytes.size() % n != 0) return "its length is not a whole number of records";
  if (bytes.size() / n > static_cast<std::size_t>(kVatRates)) return "it holds more than ten codes";
  RateHistories got{};
  for (std::size_t r = 0; r * n < bytes.size(); ++r) {
    const std::uint8_t* rec = bytes.data() + r * n;
    const std::string which = "VAT code " + std::to_string(r + 1);
    // Tested on the raw bytes, because unpack would clamp a wrong count into range.
    const int count = get_i16(rec, 0);
    if (count < 0 || count > RateHistory::kMaxEntries) return which + " has a wrong count";
    const RateHistory h = RateHistory::unpack(rec);
    for (std::size_t i = 0; i < h.entries.size(); ++i) {
      const RateHistory::Entry& e = h.entries[i];
      if (e.rate < 0 || e.rate > 9999) return which + " has a rate out of range";
      if (e.from != 0 && !real_date(e.from)) return which + " has a date that is not a date";
      if (i > 0 && (e.from == 0 || (h.entries[i - 1].from != 0 &&
                                    date_order(e.from) <= date_order(h.entries[i - 1].from))))
        return which + " has its dates out of order";
    }
    got[r + 1] = h;
  }
  // Filled last, so an error in a later record leaves no half-read result.
  out = got;
  return "";
}

std::string read_histories(Kit& k, const SharedState& s, RateHistories& out) {
  out = RateHistories{};
  const Text name = company_file_name(s, kHistoryStem);
  std::vector<std::uint8_t> bytes;
  if (!file_bytes(k, name, bytes)) return "THE FILE " + name + " COULD NOT BE READ";
  if (const std::string bad = parse_histories(bytes, out); !bad.empty())
    return "THE FILE " + name + " IS DAMAGED: " + bad;
  return "";
}

int write_history(Kit& k, const SharedState& s, int n, const RateHistory& h) {
  int f = FIL25(k, company_file_name(s, kHistoryStem), static_cast<int>(RateHistory::kSize));
  // A handle of 0 is turned into a negative error, so the caller need not tell it from success.
  if (f <= 0) return f < 0 ? f : -kErrBadFileNumber;
  const auto b = h.pack();
  const int r = write_record(k, f, n, b.data(), b.size());
  FIL30(k, f);
  return r;
}

}  // namespace torv::vat
