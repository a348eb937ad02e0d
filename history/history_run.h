// SPDX-License-Identifier: GPL-3.0-or-later
// The working state of one run of torv02 and the two halves of the report:
// gathering the postings of the chosen nominal accounts from the pages of
// all ten accounts, and printing them through the report engine. Used only
// by the files of history/.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "console/kit.h"
#include "records/records.h"
#include "records/shared_state.h"

namespace torv::history {

inline constexpr const char* kProgramName = "TORV02";
inline constexpr int kNominalCount = 500;
inline constexpr int kAccounts = 10;  // bank 1..5, then cash 1..5

struct Run {
  explicit Run(Platform& p) : k(p) {}
  Kit k;
  SharedState s;
  std::array<NominalRecord, kNominalCount + 1> nominal{};  // 1..500; entry 0 unused
};

// What the user chose: nominal numbers from..to (1..500, from <= to) and
// stored dates (YYMMDD, 0 = no limit on that side).
struct Selection {
  int from = 1;
  int to = kNominalCount;
  std::int32_t date_from = 0;
  std::int32_t date_to = 0;
  Text group;  // only the accounts of this group (TI, EX, ...); empty: every group
};

// A stored date as a number that orders by calendar: the two-digit year
// goes through the century rule ("50".."99" 19YY, else 20YY); no date (0)
// comes before every date.
std::int64_t date_order(std::int32_t yymmdd);

// True when the stored date lies within the selection's dates. A line
// without a date is within only when no date limit is set.
bool date_within(const Selection& sel, std::int32_t yymmdd);

// One posting to a nominal account: a plain line, or one analysis slot of
// an analysed line, shown with the parent line's date, number and reference.
struct Posting {
  int nominal = 0;
  int account = 0;  // 1..10
  int page_no = 0;
  char side = 'R';
  std::int32_t date = 0;
  Text tran_no, details, reference;  // as stored
  std::int32_t total = 0;
  std::int32_t vat = 0;
};

// Every posting on the pages of the ten accounts (not the unpresented
// items) to a nominal number 1..500, in account, page, side (receipts
// first) and line order, from the books read whole and walked as
// company/book_walk.h walks them. `complete`, when given, is set false when
// a read was ignored.
std::vector<Posting> gather_postings(Run& r, bool* complete = nullptr);

// Prints the report for `sel` through the report engine to the printer or
// the screen preview (as the printout destination says). Books read
// incompletely put kIncompleteNote first; the result is then false.
bool print_history(Run& r, const Selection& sel);

// The selection screen and its loop; returns when the user leaves.
void run_selection(Run& r);

}  // namespace torv::history
