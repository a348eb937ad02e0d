// SPDX-License-Identifier: GPL-3.0-or-later
// The books' side of sending VAT returns to HMRC: the company's VAT
// registration number (VATREG), the receipts HMRC gave for the returns
// submitted (VATRCPT, record n for filed return n), the checks a period
// passes before it is sent, and the one update that files a submitted return
// with its receipt. Used by torv03's HMRC screens and `torvmtd submit`/`vrn`.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "company/vat_filed.h"
#include "company/vat_return_core.h"
#include "console/kit.h"
#include "records/records.h"
#include "records/shared_state.h"

namespace torv::vat {

inline constexpr const char* kRegistrationStem = "VATREG";
inline constexpr const char* kReceiptStem = "VATRCPT";

// ---- the VAT registration number ----

// The number as typed ("GB 123 4567 82", "123456782"): blanks dropped and a
// leading GB (any case) taken off. "" with `vrn` set to the nine digits, or
// why it is refused: not nine digits, or failing HMRC's modulus 97 check in
// both its forms (the weighted sum of the first seven digits, by 8 down to
// 2, plus the last two digits is a multiple of 97, or so with 55 added).
std::string check_vrn(const std::string& typed, std::string& vrn);

// VATREG: one 32-byte record. Bytes 0..8 the nine digits, 9..31 zero.
struct Registration {
  static constexpr std::size_t kSize = 32;
  std::string vrn;  // nine digits; "" for none (all zero bytes)
  std::array<std::uint8_t, kSize> pack() const;
  static Registration unpack(const std::uint8_t* in);
};
// A whole VATREG file: "" with `vrn` set ("" for an empty file), or what is
// wrong with it.
std::string parse_registration(const std::vector<std::uint8_t>& bytes, std::string& vrn);

// The company's number ("" when none is kept): "" when read, or the message
// naming the damaged or unreadable file.
std::string read_vrn(Kit& k, const SharedState& s, std::string& vrn);
// Keeps `vrn` (checked by check_vrn) as VATREG record 1. 0, or minus the
// error number after Ignore.
[[nodiscard]] int write_vrn(Kit& k, const SharedState& s, const std::string& vrn);

// ---- the receipts ----

// HMRC's receipt for a return it took (answer 201), kept as VATRCPT record
// n beside VATFILED record n; a record of zero bytes (or none) is a return
// filed by hand. Texts are ASCII, blank padded, cut to their width:
//   0 from, 4 to (int32 YYMMDD, the filed return's period, as a check),
//   8 period key (4), 12 processing date (32), 44 form bundle number (16),
//   60 payment indicator (8), 68 charge reference (24), 92 Receipt-ID (48),
//   140 Receipt-Timestamp (32), 172 X-CorrelationId (64), 236..255 zero.
struct Receipt {
  static constexpr std::size_t kSize = 256;
  std::int32_t from = 0, to = 0;
  std::string period_key, processing_date, form_bundle, payment_indicator, charge_ref,
      receipt_id, receipt_timestamp, correlation_id;  // trailing blanks dropped
  bool operator==(const Receipt&) const = default;
  bool empty() const { return from == 0 && to == 0; }
  std::array<std::uint8_t, kSize> pack() const;
  static Receipt unpack(const std::uint8_t* in);
};
// A whole VATRCPT file, record n at index n - 1 (empty ones included): ""
// with `out` filled, or what is wrong (out then empty).
std::string parse_receipts(const std::vector<std::uint8_t>& bytes, std::vector<Receipt>& out);
// The receipts of the company in s ("" when read and sound, else the message
// naming the file).
std::string read_receipts(Kit& k, const SharedState& s, std::vector<Receipt>& out);
// The receipt of filed return `number` (1-based) when one is kept for its
// period; nullptr for a return filed by hand.
const Receipt* receipt_of(const std::vector<Receipt>& receipts, const FiledBooks& books,
                          int number);
// The receipts kept across a restore of an archive: for each return filed
// after it (`filed`, in order), the record of the company's receipts for
// that period, else the archive's, else a zero record; the bytes up to the
// last receipt kept ("" with `out` empty when none is). The names are for
// the message that says which file is damaged.
std::string keep_receipts(const std::string& archived_name,
                          const std::vector<std::uint8_t>& archived,
                          const std::string& current_name,
                          const std::vector<std::uint8_t>& current,
                          const std::vector<FiledReturn>& filed, std::vector<std::uint8_t>& out);
// The receipt's lines as the screen and printouts show them (ASCII, at most
// 76 characters each), the period key first. A receipt of a return filed
// from HMRC's copy (the answer to its sending lost) has only its period key.
std::vector<std::string> receipt_lines(const Receipt& r);

// ---- a period sent to HMRC ----

// Calls take(page, line, item, side) for every line of the ten accounts'
// pages dated from..to (line_counts), in walk order: item is the line, or
// each analysis record part_counts keeps of an analysed line. From the books
// read whole (company/book_walk.h); false when a read was ignored and lines
// may be missing. Needs PAGE and TRAN open in s.
using PeriodTake = std::function<void(const PageRecord& page, const TranRecord& line,
                                      const TranRecord& item, char side)>;
bool walk_period(Kit& k, SharedState& s, std::int32_t from, std::int32_t to,
                 const PeriodTake& take);
// The items walk_period takes, as the VAT return counts them; `complete`
// false when a read was ignored.
std::vector<ReturnSource> period_items(Kit& k, SharedState& s, std::int32_t from, std::int32_t to,
                                       bool& complete);

// Why the period from..to cannot be sent as the next return on run date
// `today` (all YYMMDD): it shares a day with a filed return, comes before the
// last one filed, or has not ended. "" when it may be.
std::string submission_refusal(const FiledBooks& books, std::int32_t from, std::int32_t to,
                               std::int32_t today);

// Files the submitted return `r` (number books.next_number()) on run date
// `today` with its receipt, VATFILED and VATRCPT records in one update.
// 0, or minus the error number after Ignore (nothing is then filed).
[[nodiscard]] int file_submitted(Kit& k, SharedState& s, const FiledBooks& books,
                                 const WorkedReturn& r, std::int32_t today, Receipt receipt);

}  // namespace torv::vat
