// SPDX-License-Identifier: GPL-3.0-or-later
// The VAT returns already filed (VATFILED) and the late adjustments posted
// into their periods since (VATADJ): the fixed record layouts of both files,
// their checked readers and the writes that add to them, and the returns
// kept across a restore. Used by the VAT return of torv03 (with the return's
// core, company/vat_return_core.h), by posting, which warns for a filed
// period, and by torvexport.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "console/kit.h"
#include "records/records.h"
#include "records/shared_state.h"

namespace torv::vat {

inline constexpr const char* kFiledStem = "VATFILED";
inline constexpr const char* kAdjustStem = "VATADJ";

// The nine boxes of a return, index 1..9 (0 unused): boxes 1 to 5 in pence,
// 6 to 9 in whole pounds.
using Boxes = std::array<std::int64_t, 10>;

// One filed return: VATFILED record n is the n-th return filed, in the order
// of their periods (each starts after the one before ends).
struct FiledReturn {
  static constexpr std::size_t kSize = 96;
  static constexpr int kMaxRecords = 400;
  std::int32_t from = 0;      // 0, YYMMDD
  std::int32_t to = 0;        // 4
  std::int32_t filed_on = 0;  // 8, the run date it was marked filed
  Boxes boxes{};              // 12 + 8(n-1) for box n, int64
  std::int32_t late_lines = 0;  // 84, late adjustment lines it took
  std::array<std::uint8_t, 8> reserved{};  // 88..95

  bool operator==(const FiledReturn&) const = default;
  std::array<std::uint8_t, kSize> pack() const;
  static FiledReturn unpack(const std::uint8_t* in);
};

// One late adjustment: a line saved or deleted, after its period was
// filed, with a date inside a filed period. A changed line gives two: the
// stored amounts taken off (kind 'R', negated) and the new ones put on
// ('A'). An analysed line gives one per analysis record.
struct LateLine {
  static constexpr std::size_t kSize = 64;
  static constexpr int kMaxRecords = 32000;
  std::int16_t for_return = 0;  // 0, the number the next return will have
  char kind = '\0';             // 2, 'A' added, 'R' removed
  char side = '\0';             // 3, 'R'/'P'
  char account_type = '\0';     // 4
  char account_no = '\0';       // 5
  std::int16_t page_no = 0;     // 6
  std::int32_t date = 0;        // 8, YYMMDD
  std::string tran_no = std::string(5, ' ');     // 12
  std::string reference = std::string(9, ' ');   // 17
  std::int16_t nominal = 0;     // 26
  std::int32_t total = 0;       // 28, pence, signed as it counts
  std::int32_t vat = 0;         // 32
  std::int16_t vat_code = 0;    // 36
  std::string details = std::string(20, ' ');    // 38
  std::array<std::uint8_t, 6> reserved{};        // 58..63

  bool operator==(const LateLine&) const = default;
  std::array<std::uint8_t, kSize> pack() const;
  static LateLine unpack(const std::uint8_t* in);
};

// The stored date YYMMDD as a number that sorts by the calendar.
std::int32_t date_order(std::int32_t yymmdd);
// True when `yymmdd` is a real calendar date.
bool real_date(std::int32_t yymmdd);
// The day after / the last day of the month `months` months on from the
// month of `yymmdd` (0 its own month).
std::int32_t next_day(std::int32_t yymmdd);
std::int32_t month_end(std::int32_t yymmdd, int months);

// Reads a whole VATFILED file's bytes: "" with `out` filled, or what is
// wrong (out then empty). An empty file holds no returns.
std::string parse_filed(const std::vector<std::uint8_t>& bytes, std::vector<FiledReturn>& out);
// The same for VATADJ; every record must be for a return after `filed`
// returns were filed at most (a record for a later one is damage).
std::string parse_late(const std::vector<std::uint8_t>& bytes, int filed,
                       std::vector<LateLine>& out);

// The whole of file `name` (empty when it is missing); false when a read
// failed (after the dialog's Ignore).
bool file_bytes(Kit& k, const Text& name, std::vector<std::uint8_t>& out);

// What VATFILED and VATADJ of the company in `s` hold. A missing file holds
// nothing. "" when both were read and are sound, otherwise the message that
// names the damaged file (the lists are then empty).
struct FiledBooks {
  std::vector<FiledReturn> filed;
  std::vector<LateLine> late;
  // The 1-based number of the filed return whose period holds `date`; 0 none.
  int period_of(std::int32_t date) const;
  int next_number() const { return static_cast<int>(filed.size()) + 1; }
};
std::string read_filed_books(Kit& k, const SharedState& s, FiledBooks& out);

// Adds `r` as the next VATFILED record, inside the caller's update unit when
// one is open. 0, or minus the error number.
[[nodiscard]] int append_filed(Kit& k, const SharedState& s, int number, const FiledReturn& r);
// Adds the lines as the next VATADJ records from record `first` on.
[[nodiscard]] int append_late(Kit& k, const SharedState& s, int first,
                              const std::vector<LateLine>& lines);

// ---- the returns filed across a restore ----
// A return filed stays filed whatever is restored: a restore of older books
// keeps the returns filed since they were archived.

// The bytes of a VATFILED and a VATADJ file (empty for a missing one),
// with the names messages give them.
struct FiledFiles {
  std::string filed_name, late_name;
  std::vector<std::uint8_t> filed, late;
};

struct KeptReturns {
  // How many returns filed after the archive was made are kept; with none,
  // the archive's files are put back as they are and `files` is not set.
  int kept = 0;
  FiledFiles files;                // VATFILED and VATADJ after the restore
  std::vector<FiledReturn> filed;  // the returns filed after the restore
};

// The returns filed after a restore of `archived` over `current`: the
// archive's, then those of the current file that begin after the archive's
// last one ends, each with the late adjustments it took (numbered on from
// the archive's returns). A late adjustment waiting for the next return
// stays the archive's when no return is kept; once one is, the archive's
// waiting ones are among those the first kept return took, and the ones
// waiting now were made on the books the restore replaces (their archive
// keeps them). "" with `out` filled, or the message that names the damaged
// file.
std::string keep_filed_returns(const FiledFiles& archived, const FiledFiles& current,
                               KeptReturns& out);

// The late adjustments a save or delete makes: of the stored line (when it
// had been saved), the items dated in a filed period taken off; of the new
// one (nullptr when deleted), those dated in a filed period put on; each
// tagged for the next return. `parts` hold the analysis records of an
// analysed line (nominal -1), empty for a plain one.
struct LineSide {
  char account_type = ' ', account_no = ' ';
  std::int16_t page_no = 0;
  char side = 'R';
};
std::vector<LateLine> late_lines_for(const FiledBooks& books, const LineSide& where,
                                     const TranRecord* stored,
                                     const std::vector<TranRecord>& stored_parts,
                                     const TranRecord* line, const std::vector<TranRecord>& parts);

}  // namespace torv::vat
