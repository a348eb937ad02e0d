// SPDX-License-Identifier: GPL-3.0-or-later
// The VAT return on the cash basis: boxes 1 to 9 from the lines dated in a
// period (each analysis record by its own nominal account and VAT code) and
// the late adjustments posted into filed periods since the last return; its
// printout, and its CSV and JSON files for bridging software. Used by the
// VAT report menu of torv03.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "company/vat_filed.h"
#include "company/vat_return_core.h"
#include "console/kit.h"
#include "records/shared_state.h"
#include "vat/rates.h"
#include "vat/report.h"

namespace torv::vat {

// One line or analysis record behind the boxes.
struct ReturnLine {
  DetailItem item;
  char scope = NominalRecord::kScopeByCode;  // of its nominal account
  bool late = false;                          // an adjustment for a filed return
};

struct VatReturn {
  DateRange period;
  int number = 0;  // the number it has (or will have) among the filed returns
  Boxes boxes{};
  std::vector<ReturnLine> lines;  // the period's lines first, then the late ones
  // False when a read of the books was ignored: the boxes may lack lines,
  // and the return is neither filed nor written as files.
  bool complete = true;
  int late_count() const;
};

// Gathers the return for `period` (both ends set) as return `books.next_number()`:
// the period's lines and the late adjustments tagged for it. Needs the PAGE
// and TRAN files open.
VatReturn build_return(Kit& k, SharedState& s, const NominalTable& nominals,
                       const FiledBooks& books, const DateRange& period);

// The period a new return proposes: the quarter after the last filed one,
// or with none filed the three whole months before the run date's month.
DateRange proposed_period(const FiledBooks& books, std::int32_t run_date);

// The value of box n as the screen and printout show it beside its label
// (box_label): pence with the point for 1..5, "PAYABLE"/"REPAYABLE" shown by
// the caller; whole pounds for 6..9.
Text box_value(const Boxes& b, int n);

// The return as the files' items (nominal and VAT code labels filled in).
std::vector<ReturnItem> return_items(const VatReturn& r, const RateTable& rates,
                                     const NominalTable& nominals);
// The stem of the two files: "VR" + from + "-" + to (YYMMDD) + "." + company
// number, e.g. "VR260401-260630.001"; ".CSV" / ".JSON" follow.
Text return_file_stem(const SharedState& s, const DateRange& period);
// Writes both files on the data drive; "" or the message naming the failed one.
Text write_return_files(Kit& k, const SharedState& s, const VatReturn& r, const RateTable& rates,
                        const NominalTable& nominals);

// Prints the return (boxes, then with `with_detail` the lines behind them
// and the late adjustments, then the returns already filed with the
// receipts of those submitted) to the printer or the screen preview by
// s.printout_dest.
void print_return(Kit& k, SharedState& s, const RateTable& rates, const NominalTable& nominals,
                  const FiledBooks& books, const VatReturn& r, bool with_detail,
                  const std::vector<Receipt>& receipts = {});
// Prints a filed return again from its record, with HMRC's receipt when it
// was submitted (`receipt`, nullptr for one filed by hand).
void print_filed_return(Kit& k, SharedState& s, const FiledBooks& books, int number,
                        const Receipt* receipt = nullptr);

}  // namespace torv::vat
