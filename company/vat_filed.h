// SPDX-License-Identifier: GPL-3.0-or-later
// The VAT returns already filed (VATFILED) and the late adjustments posted
// into their periods since (VATADJ): the fixed record layouts of both files,
// their checked readers and the writes that add to them; the return's box
// rules and its CSV and JSON forms. Used by the VAT return of torv03, by
// posting, which warns for a filed period, and by torvexport.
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
int append_filed(Kit& k, const SharedState& s, int number, const FiledReturn& r);
// Adds the lines as the next VATADJ records from record `first` on.
int append_late(Kit& k, const SharedState& s, int first, const std::vector<LateLine>& lines);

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

// ---- the return's boxes and its files ----

// The VAT code outside the scope of VAT (wages, drawings, loans, transfers,
// VAT payments in the default chart).
inline constexpr int kOutsideScopeCode = 10;

// The pence sums the boxes come from.
struct BoxSums {
  std::int64_t output_vat = 0, input_vat = 0, acquisition_vat = 0;
  std::int64_t output_net = 0, input_net = 0, eu_supplies_net = 0, eu_acquisitions_net = 0;
};

// Adds one line by the box rules: not counted (false) when its account is
// out of scope, or, on an account counted by code, when its code is 10.
// Receipts give box 1 (VAT) and 6 (net); payments box 4 and 7; on an EU
// goods account receipts also give box 8, payments boxes 2 (their VAT
// again, as due on the acquisition) and 9.
bool add_to_boxes(char side, char scope, std::int16_t vat_code, std::int64_t total,
                  std::int64_t vat, BoxSums& sums);
// Boxes 1..9 of the sums: 3 = 1 + 2, 5 = 3 - 4 (negative when repayable),
// 6..9 whole pounds with the pence dropped.
Boxes boxes_of(const BoxSums& sums);

// One line behind a return's boxes as its files list it.
struct ReturnItem {
  std::int32_t date = 0;
  char side = 'R';
  char account_type = ' ', account_no = ' ';
  int page_no = 0;
  std::string tran_no, reference, details;  // as stored (trailing blanks go)
  std::string nominal;                     // the nominal account's code
  std::int64_t total = 0, vat = 0;
  std::string code;                        // the VAT code's label
  bool late = false;                       // a late adjustment for a filed return
};

// "2026-04-01" for 260401.
std::string iso_date(std::int32_t yymmdd);
// The return as files: JSON with keys from and to (YYYY-MM-DD), box1..box9
// (boxes 1 to 5 in pence, box5 negative when repayable; 6 to 9 in whole
// pounds) and lines; CSV (services/csv.h: amounts in pounds with the point,
// boxes 6 to 9 as whole pounds such as "156.00", texts guarded) with a
// header line and the line of the period and boxes, then a header line and
// one line per item. Both hold the same figures; texts are ASCII (other
// bytes as blanks).
std::string return_json(std::int32_t from, std::int32_t to, const Boxes& boxes,
                        const std::vector<ReturnItem>& items);
std::string return_csv(std::int32_t from, std::int32_t to, const Boxes& boxes,
                       const std::vector<ReturnItem>& items);

// ---- one return worked out, for torv03 and torvexport alike ----

// A line, or one analysis record of an analysed line, as a walk of the
// pages finds it; or a late adjustment.
struct ReturnSource {
  std::int32_t date = 0;
  char side = 'R';
  char account_type = ' ', account_no = ' ';
  int page_no = 0;
  std::string tran_no, reference, details;  // as stored
  std::int16_t nominal = 0;
  std::int32_t total = 0, vat = 0;           // pence
  std::int16_t vat_code = 0;
};
ReturnSource source_of(const LateLine& l);

// A return's boxes with every item they count.
struct WorkedReturn {
  struct Counted {
    ReturnSource item;
    char scope = NominalRecord::kScopeByCode;  // of its nominal account
    bool late = false;                          // a late adjustment for a filed return
  };
  std::int32_t from = 0, to = 0;
  int number = 0;
  Boxes boxes{};
  std::vector<Counted> lines;  // the period's lines first, then the late ones
  int late_count() const;
};

// Return `number` for from..to: `period_lines` (the items dated in the
// period, in walk order) counted by the box rules with the scope of their
// nominal account (`nominals` index 1..500, index 0 unused), then the late
// adjustments of `books` tagged for return `number` (none for 0).
WorkedReturn work_out_return(const FiledBooks& books, std::int32_t from, std::int32_t to,
                             int number, const std::vector<ReturnSource>& period_lines,
                             std::span<const NominalRecord> nominals);

// The items of the return's files: nominal codes and VAT code labels from
// the tables ("---" for a number outside them, "" for nominal 0).
std::vector<ReturnItem> return_items(const WorkedReturn& r, std::span<const NominalRecord> nominals,
                                     std::span<const VatRateRecord> rates);

// How a period stands against the returns filed.
struct PeriodStanding {
  int matches = 0;      // the filed return with exactly this period; 0 none
  int overlaps = 0;     // the first filed return sharing a day with it; 0 none
  bool next = false;    // it starts after the last return filed (or none is filed)
};
PeriodStanding standing_of(const FiledBooks& books, std::int32_t from, std::int32_t to);

// A line changed after the return that holds its date was filed: the late
// adjustment that records it, and that return's number.
struct ChangedLine {
  int filed_return = 0;
  LateLine line;
};
// The late adjustments dated from..to inside a filed period and tagged for
// a later return: every way the lines dated there today differ from what
// the filed returns counted.
std::vector<ChangedLine> changed_since_filed(const FiledBooks& books, std::int32_t from,
                                             std::int32_t to);

// torvexport's JSON forms of a filed period. A filed return as filed:
// from, to, "filed": true, "return", "filed_on", box1..box9 of its record,
// "late_lines" (the late adjustment lines it took) and "lines": [] (a
// filed return keeps its boxes, not its lines).
std::string filed_return_json(const FiledReturn& f, int number);
// Today's figures of a period that filed returns cover: return_json's keys,
// then "recomputed": true, "filed" (each filed return it overlaps: return,
// from, to, filed_on, box1..box9) and "changed_since_filed" (the lines as
// changed_since_filed lists them, each with "return" and "kind" added or
// removed, amounts signed as they count).
std::string recomputed_return_json(const WorkedReturn& r, const std::vector<ReturnItem>& items,
                                   const FiledBooks& books,
                                   const std::vector<ChangedLine>& changed,
                                   std::span<const NominalRecord> nominals,
                                   std::span<const VatRateRecord> rates);

}  // namespace torv::vat
