// SPDX-License-Identifier: GPL-3.0-or-later
// The figures of a quarterly income-tax update, worked out from the books:
// from the tax year's first day to the quarter's end, per category, with
// the accounts and line counts behind each figure, the lines on accounts
// whose category is not set, and the refusal while a used account has none.
// A pure function over the one walk of the books (company/book_walk.h);
// used by torvmtd's itsa commands and the income-tax screen.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "company/book_walk.h"
#include "company/itsa_category.h"
#include "records/records.h"

namespace torv::itsa {

// What one account gives a figure.
struct AccountShare {
  int lines = 0;            // lines or analysis slots taken
  std::int64_t pence = 0;   // their signed sum
};

// One figure of the update: its pence and the accounts behind it (by
// nominal number).
struct Figure {
  std::int64_t pence = 0;
  int lines = 0;
  std::map<int, AccountShare> accounts;
};

// A line or analysis slot whose account has no category (not set, or a
// byte this suite does not know).
struct UnsetItem {
  std::int32_t date = 0;  // YYMMDD as stored
  char account_type = ' ', account_no = ' ';
  int page_no = 0;
  char side = 'R';
  std::string tran_no, details;  // trailing blanks dropped
  int nominal = 0;               // 0 when the line names no account of the chart
  std::int64_t amount = 0;       // pence, as it would count (net or gross)
};

struct QuarterFigures {
  std::int32_t from = 0, to = 0;  // YYYYMMDD, both days included
  bool vat_registered = false;    // figures net of VAT; else gross
  Figure turnover, other;
  // expenses[i] all of expense kExpenseNames[i]; disallowable[i] the part
  // of it on accounts marked disallowable.
  std::array<Figure, kExpenseCount> expenses{}, disallowable{};
  // Lines and slots left out: on accounts not for income tax, and outside
  // the period (dated before its first day or after its last).
  int not_for_income_tax = 0;
  int outside = 0;
  // Lines and slots on accounts with no category, and those accounts (with
  // their line counts): while any is listed the update is refused.
  std::vector<UnsetItem> unset;
  std::map<int, int> unset_accounts;
  // False when a read of the books was ignored: nothing may be sent.
  bool complete = true;

  bool refused() const { return !unset.empty() || !complete; }
};

// The figures of the period from..to (YYYYMMDD) of the books in `books`,
// with `chart` the nominal accounts (index n = nominal n, 1..500; a
// shorter table leaves the rest empty). Each line not deleted, dated within
// the period, counts on the account it names, an analysed line by each slot
// in use on its own account. Amounts are the line's or slot's gross, or
// with `vat_registered` its net (gross less VAT). Income counts receipts
// less payments (refunds); expenses payments less receipts. An account
// marked disallowable counts in its expense and again in the expense's
// disallowable twin (the part of the expense that is disallowable).
QuarterFigures quarter_figures(const BookWalk& books, const std::vector<NominalRecord>& chart,
                               bool vat_registered, std::int32_t from, std::int32_t to);

}  // namespace torv::itsa
