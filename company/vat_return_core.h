// SPDX-License-Identifier: GPL-3.0-or-later
// The VAT return's one core: which lines a return counts, the box rules, the
// builder that works a return's boxes out from those lines and the late
// adjustments, the return's CSV and JSON forms, and the boxes as a
// submission's body names them. Used by torv03 (the VAT report and return),
// torvexport, the year end's count of lines a return would take and the
// coming submission to the tax office.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "company/vat_filed.h"
#include "records/records.h"

namespace torv::vat {

// ---- which lines a return counts ----

// True when stored date `yymmdd` lies within from..to (compared with their
// century; 0 leaves that end open). With both ends open every line counts,
// one without a date too; with a limit set a line without a date is outside.
bool dated_within(std::int32_t yymmdd, std::int32_t from, std::int32_t to);
// A line of a page side a return or the VAT report of from..to takes: not a
// deleted one (page_no 0), dated within. Its items are the line itself or,
// of an analysed line (analysis_rec > 0), each analysis record part_counts
// keeps.
bool line_counts(const TranRecord& line, std::int32_t from, std::int32_t to);
// An analysis record in use: its details are not all zero bytes.
bool part_counts(const TranRecord& part);

// ---- the box rules and the return's files ----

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

// ---- the boxes as a submission sends them ----

// The nine boxes under the names of a submission's body: boxes 1 to 5 in
// pence (sent as pounds with two decimals), box 5 the absolute difference of
// boxes 3 and 4 (`repayable` when box 4 is the larger); boxes 6 to 9 in whole
// pounds, the pence dropped.
struct SubmissionBoxes {
  std::int64_t vat_due_sales_pence = 0;                    // box 1
  std::int64_t vat_due_acquisitions_pence = 0;             // box 2
  std::int64_t total_vat_due_pence = 0;                    // box 3 = 1 + 2
  std::int64_t vat_reclaimed_curr_period_pence = 0;        // box 4
  std::int64_t net_vat_due_pence = 0;                      // box 5, never negative
  bool repayable = false;                                  // box 4 exceeds box 3
  std::int64_t total_value_sales_ex_vat_pounds = 0;        // box 6
  std::int64_t total_value_purchases_ex_vat_pounds = 0;    // box 7
  std::int64_t total_value_goods_supplied_ex_vat_pounds = 0;  // box 8
  std::int64_t total_acquisitions_ex_vat_pounds = 0;       // box 9
  bool operator==(const SubmissionBoxes&) const = default;
};
SubmissionBoxes submission_boxes(const Boxes& b);

// The label of box n (1..9) as the screen and printouts show it; "" otherwise.
std::string box_label(int n);

}  // namespace torv::vat
