// SPDX-License-Identifier: GPL-3.0-or-later
// The rate history of the ten VAT codes (VATHIST): for each code the rates
// it has had and the dates they apply from, its fixed record layout, the
// checked reader, the write, and the rate in force on a date. Used by VAT
// maintenance and the VAT report (torv03) and by posting's VAT offer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "company/defaults.h"
#include "console/kit.h"
#include "records/shared_state.h"

namespace torv::vat {

inline constexpr const char* kHistoryStem = "VATHIST";

// VATHIST record n is VAT code n's history: 64 bytes. Offset 0 the count of
// entries (int16, 0..10); entry i at 2 + 6i: the date it applies from
// (int32 YYMMDD, 0 = from the start) and the rate (int16, hundredths of a
// percent); 62..63 reserved. Entries run in date order.
struct RateHistory {
  static constexpr std::size_t kSize = 64;
  static constexpr int kMaxEntries = 10;
  struct Entry {
    std::int32_t from = 0;
    std::int16_t rate = 0;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> entries;
  std::array<std::uint8_t, 2> reserved{};

  bool operator==(const RateHistory&) const = default;
  std::array<std::uint8_t, kSize> pack() const;
  static RateHistory unpack(const std::uint8_t* in);
};
// Index 1..10 (0 unused).
using RateHistories = std::array<RateHistory, kVatRates + 1>;

// The rate of a code on `date`: the rate of its last entry dated on or
// before it; `current` (the VATRATE rate) when it has no history, no entry
// applies or the date is 0.
std::int16_t rate_on(const RateHistory& h, std::int16_t current, std::int32_t date);

// The history after the rate changes from `old_rate` to `new_rate` for
// lines dated from `from` on: an empty history first gets the old rate from
// the start; entries from `from` on give way to the new one. With `from`
// 0 the history is emptied (the new rate is the rate of every date). False
// (h unchanged) when it would need more entries than a record holds.
bool change_rate(RateHistory& h, std::int16_t old_rate, std::int16_t new_rate, std::int32_t from);

// Reads VATHIST's bytes: "" with `out` filled, or what is wrong (out then
// all empty). A file shorter than ten records leaves the others empty.
std::string parse_histories(const std::vector<std::uint8_t>& bytes, RateHistories& out);
// VATHIST of the company in `s` (a missing file: no history); "" or the
// message naming the damaged file.
std::string read_histories(Kit& k, const SharedState& s, RateHistories& out);
// Writes code n's record, inside the caller's update unit when one is open.
[[nodiscard]] int write_history(Kit& k, const SharedState& s, int n, const RateHistory& h);

}  // namespace torv::vat
