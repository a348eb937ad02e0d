// The VAT report: what the lines of every account's pages add up to per VAT
// rate within a date range (receipts are outputs, payments are inputs; an
// analysed line counts through its analysis records, each by its own VAT
// code), the optional list of the lines taken, and the printout through the
// report output engine. Used by vat/program.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "company/shared_state.h"
#include "console/kit.h"
#include "vat/rates.h"

namespace torv::vat {

// The stored date YYMMDD as a number that sorts by the calendar: the
// two-digit year goes to its century (50..99 the 1900s, else the 2000s).
std::int32_t date_order(std::int32_t yymmdd);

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

struct RateTotals {
  std::int64_t out_gross = 0, out_vat = 0;  // receipts
  std::int64_t in_gross = 0, in_vat = 0;    // payments
  int items = 0;                            // lines and analysis records taken
};

struct VatTotals {
  std::array<RateTotals, kNoCodeRow + 1> rate{};  // 1..10, then kNoCodeRow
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
  std::int32_t total = 0;
  std::int32_t vat = 0;
  std::int16_t vat_code = 0;
};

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
void print_vat_report(Kit& k, SharedState& s, const RateTable& rates, const DateRange& range,
                      bool with_detail);

}  // namespace torv::vat
