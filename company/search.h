// SPDX-License-Identifier: GPL-3.0-or-later
// Finding lines across the books: every page of the ten accounts and the
// unpresented items of the five bank accounts, by amount, cheque number or
// reference, details, nominal account and date. One walk over BookWalk, no
// screen; the posting grid's and the reconciliation's find screens
// (company/search_screen.h) show what it gives.
#pragma once

#include <cstdint>
#include <vector>

#include "company/book_walk.h"
#include "records/records.h"

namespace torv {

// What a line must hold to be found; every criterion given must hold, and
// one left at its "any" value holds for every line.
struct SearchCriteria {
  // The line's total in size (a refund of -12.50 is found by 12.50), pence,
  // from..to inclusive; amount_to below amount_from (as when left at -1)
  // means exactly amount_from. amount_from -1: any amount.
  std::int64_t amount_from = -1;
  std::int64_t amount_to = -1;
  Text reference;  // part of the reference (the cheque number), any case; "" any
  Text details;    // part of the details (or of an analysis slot's), any case; "" any
  int nominal = 0;  // the line's nominal account or one of its analysis slots'; 0 any
  std::int32_t date_from = 0;  // YYMMDD inclusive, by the calendar; 0 open
  std::int32_t date_to = 0;
  bool any() const {
    return amount_from < 0 && reference.empty() && details.empty() && nominal == 0 &&
           date_from == 0 && date_to == 0;
  }
};

// One line found and where it is.
struct FoundLine {
  int account = 0;     // 1..5 bank, 6..10 cash
  int page_rec = 0;    // PAGE record, or -k for the unpresented items of bank k
  int page_no = 0;     // kUnpresentedPageNo on the unpresented items
  char side = 'R';
  int line = 0;        // its place on the side, 1..999
  int tran_rec = 0;
  TranRecord t;
};

struct SearchResult {
  std::vector<FoundLine> lines;  // account by account: unpresented items, then pages in chain order, R before P
  bool complete = true;          // false when a read of the books was ignored (kIncompleteNote)
  bool damaged = false;          // a chain or line list ended at a bad link: lines past it are not seen
};

// The lines of `b` that meet `c`. `b` is read with its UP pages for the
// unpresented items (read_book_walk(..., true)).
SearchResult search_books(const BookWalk& b, const SearchCriteria& c);

// Whether line `t` (with its analysis block `analysis`, nullptr when not
// analysed) meets `c`.
bool line_matches(const TranRecord& t, const AnalysisBlock* analysis, const SearchCriteria& c);

}  // namespace torv
