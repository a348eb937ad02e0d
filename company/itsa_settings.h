// SPDX-License-Identifier: GPL-3.0-or-later
// A company's income-tax settings for the quarterly update and the receipts
// of the updates sent, in one file beside its data (ITSA.nnn): the fixed
// record layouts, the checks of a National Insurance number and a business
// ID, the checked reader and the write. Used by torvmtd's itsa commands and
// the income-tax screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/kit.h"
#include "records/shared_state.h"

namespace torv::itsa {

inline constexpr const char* kStem = "ITSA";
inline constexpr std::size_t kRecordSize = 512;
// Record 1 the settings; records 2.. the receipts, one per tax year and
// quarter.
inline constexpr int kMaxRecords = 401;

// Where the tax year's quarters end: the 5th of July, October, January and
// April from 6 April on, or, when the trader elected calendar quarters, the
// months' ends from 1 April on.
enum class Basis : std::uint8_t { kStandard = 0, kCalendar = 'C' };

// Record 1 of ITSA.nnn: offset 0 "ITS1", 4 the NINO (9, blank padded),
// 13 the self-employment business ID (15, blank padded), 28 the basis
// (0 standard, 'C' calendar quarters), 29 VAT registered ('Y' or 'N'; 0 not
// yet said), 30..511 zero.
struct Settings {
  std::string nino;         // "AA123456A", or "" not set
  std::string business_id;  // "XAIS12345678901", or "" not set
  Basis basis = Basis::kStandard;
  char vat_registered = '\0';  // 'Y', 'N' or 0

  bool operator==(const Settings&) const = default;
  std::array<std::uint8_t, kRecordSize> pack() const;
  // The record's fields; false (out as default) when it is not a settings
  // record or a field is not valid.
  static bool unpack(const std::uint8_t* in, Settings& out);
};

// A receipt of a cumulative update HMRC accepted: records 2.. of ITSA.nnn,
// one per tax year and quarter (a quarter sent again replaces its own).
// Offset 0 "ITR1", 4 the tax year (int16, the year it starts in), 6 the
// quarter (1..4), 7 the basis, 8 the period's first and 12 its last day
// (int32 YYYYMMDD), 16 HMRC's X-CorrelationId (64, blank padded), 80 when
// it was accepted (32, ISO time, blank padded), 112 the figures sent (33
// int64 pence: turnover, other, tax taken off, the fifteen expenses, the
// fifteen disallowable), 376..511 zero.
struct Receipt {
  static constexpr int kFigures = 33;
  int tax_year = 0;
  int quarter = 0;
  Basis basis = Basis::kStandard;
  std::int32_t from = 0, to = 0;
  std::string correlation_id, accepted_at;
  std::array<std::int64_t, kFigures> figures{};

  bool operator==(const Receipt&) const = default;
  std::array<std::uint8_t, kRecordSize> pack() const;
  // False when the record is not a receipt (an empty record is not).
  static bool unpack(const std::uint8_t* in, Receipt& out);
};

// The receipts the file's bytes hold, in record order; "" or what is wrong
// (a record that is neither empty nor a receipt).
std::string parse_receipts(const std::vector<std::uint8_t>& bytes, std::vector<Receipt>& out);
// Reads them from ITSA.nnn of the company in s (a missing file: none).
std::string read_receipts(Kit& k, const SharedState& s, std::vector<Receipt>& out);
// Keeps `r` as one update through the company's journal: over the receipt
// of the same tax year and quarter, else in the first record after the
// last one used (record 1 keeps the settings, written too when the file has
// none yet). 0, or minus the error number; -1 with nothing written when
// the file is damaged or full.
[[nodiscard]] int store_receipt(Kit& k, SharedState& s, const Receipt& r);

// HMRC's format of a National Insurance number: two prefix letters (the
// first not D F I Q U V, the second not D F I O Q U V, and not BG GB KN NK
// NT TN ZZ), six digits, a suffix A to D. Upper case only.
bool nino_valid(const std::string& nino);
// A self-employment business ID: X, a letter or digit, IS, eleven digits.
bool business_id_valid(const std::string& id);

// Reads ITSA.nnn of the company in s: "" with `out` filled (a missing file:
// nothing set), or what is wrong.
std::string read_settings(Kit& k, const SharedState& s, Settings& out);
// Parses the file's bytes (record 1); "" or what is wrong.
std::string parse_settings(const std::vector<std::uint8_t>& bytes, Settings& out);
// Writes record 1, inside the caller's update unit when one is open.
[[nodiscard]] int write_settings(Kit& k, const SharedState& s, const Settings& st);

// The first day of tax year `year` (the year it starts in, 2026 for
// 2026-27) as YYYYMMDD: 6 April, or 1 April on the calendar basis.
std::int32_t tax_year_start(int year, Basis basis);
// The last day of quarter q (1..4) of tax year `year` as YYYYMMDD.
std::int32_t quarter_end(int year, int q, Basis basis);
// The quarter (1..4) of tax year `year` whose last day is `end` (YYYYMMDD); 0
// when `end` is no quarter's end.
int quarter_ending(int year, std::int32_t end, Basis basis);
// "2026-27" for 2026; the year from "2026-27" (0 when not of that form).
std::string tax_year_text(int year);
int tax_year_from_text(const std::string& text);

}  // namespace torv::itsa
