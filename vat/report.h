// SPDX-License-Identifier: GPL-3.0-or-later
// The VAT report: what the lines of every account's pages add up to per VAT
// rate within a date range (receipts are outputs, payments are inputs; an
// analysed line counts through its analysis records, each by its own VAT
// code), the optional list of the lines taken, and the printout through the
// report output engine. Used by vat/program.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "records/shared_state.h"
#include "console/kit.h"
#include "company/mtd_vat.h"
#include "company/vat_filed.h"
#include "company/vat_history.h"
#include "vat/rates.h"

namespace torv::vat {

// From and to dates (stored form); 0 leaves that end open.
struct DateRange {
  std::int32_t from = 0;
  std::int32_t to = 0;
  bool all() const { return from == 0 && to == 0; }
  // With both ends open every line counts, one without a date too; with a
  // limit set a line without a date is outside it.
  bool contains(std::int32_t date) const;
};

// Index of the totals that hold lines without a valid VAT code (0 or
// outside 1..10), so that the totals still add up to the lines.
inline constexpr int kNoCodeRow = kVatRates + 1;

// NOMINAL records 1..500 as read (index 0 unused), for codes and scopes.
using NominalTable = std::vector<NominalRecord>;

struct RateTotals {
  std::int64_t out_gross = 0, out_vat = 0;  // receipts
  std::int64_t in_gross = 0, in_vat = 0;    // payments
  int items = 0;                            // lines and analysis records taken
};

struct VatTotals {
  std::array<RateTotals, kNoCodeRow + 1> rate{};  // 1..10, then kNoCodeRow
  bool complete = true;  // false: a read was ignored (company/book_walk.h)
  std::int64_t vat_outputs() const;
  std::int64_t vat_inputs() const;
};

// One line (or analysis record) taken into the totals, for the list.
struct DetailItem {
  std::int32_t date = 0;
  char account_type = ' ';
  char account_no = ' ';
  std::int16_t page_no = 0;
  char side = 'R';
  Text details;  // 20 characters as stored
  Text tran_no;
  Text reference;
  std::int16_t nominal = 0;
  std::int32_t total = 0;
  std::int32_t vat = 0;
  std::int16_t vat_code = 0;
};

// Calls `take(page, line, item, side)` for every line of the pages of all
// ten accounts dated within `range` (item the line itself, or each
// non-empty analysis record of an analysed line), in walk order, from the
// books read whole (company/book_walk.h). False when a read was ignored and
// some lines may be missing.
using TakeItem = std::function<void(const PageRecord& page, const TranRecord& line,
                                    const TranRecord& item, char side)>;
bool walk_lines(Kit& k, SharedState& s, const DateRange& range, const TakeItem& take);

// Walks the pages of all ten accounts (PAGE records 1..10 and their chains;
// the unpresented items are not part of it) and both sides of each page,
// adding every line dated within `range` to the totals of its VAT code; an
// analysed line adds each of its non-empty analysis records by the
// record's own code. Chains that loop or point outside the files end where
// they leave them. With `detail` the items taken are listed in walk order.
// Needs the PAGE and TRAN files open in `s`.
void gather_vat(Kit& k, SharedState& s, const DateRange& range, VatTotals& totals,
                std::vector<DetailItem>* detail);

// Gathers and prints the report: the list of items first when `with_detail`,
// then the totals per rate for outputs and inputs, and the VAT on outputs,
// on inputs and the net VAT payable or repayable. The output goes to the
// printer or the screen preview by s.printout_dest.
// The returns already filed end the printout (with HMRC's receipt of those
// submitted, from `receipts`).
// Each rate is shown as in force at the period's end (by its history), and
// a rate that changed within the period is noted after the net VAT.
// Books read incompletely (a read ignored) put kIncompleteNote first; the
// result is then false.
bool print_vat_report(Kit& k, SharedState& s, const RateTable& rates, const RateHistories& hist,
                      const NominalTable& nominals, const FiledBooks& books, const DateRange& range,
                      bool with_detail, const std::vector<Receipt>& receipts = {});
// The lines that list the returns filed, printed through the open print run;
// a return submitted to HMRC has a line with its receipt's period key and
// form bundle number under it.
void print_filed_list(Kit& k, const FiledBooks& books, const std::vector<Receipt>& receipts = {});


// The detail listing's columns: date, side, account, page, transaction
// number, reference, nominal code, details, gross, VAT and the VAT code.
inline constexpr int kDetailGrossCol = 53, kDetailGrossEnd = 64, kDetailVatEnd = 75,
                     kDetailCodeCol = 77;
Text detail_heading();
Text detail_line(const DetailItem& d, const RateTable& rates, const NominalTable& nominals);
// The code label of VAT rate n ("---" outside 1..10) and of nominal n.
Text code_label(const RateTable& rates, int n);
Text nominal_label(const NominalTable& nominals, int n);

// Column helpers of the VAT printouts: pence in `width` characters
// ("<TOO BIG>" cut to the width when it does not fit), a text right
// aligned in `width`, and a text put at 1-based column `col` of `line`.
Text money_in(std::int64_t pence, int width);
Text right(const Text& t, std::size_t width);
void put(Text& line, int col, const Text& text);
// "LINES DATED 01.04.26 TO 30.06.26" and the forms with an open end.
Text range_title(const DateRange& r);
// The company name of the control record, for the first heading.
Text company_heading(const SharedState& s);

}  // namespace torv::vat
