// SPDX-License-Identifier: GPL-3.0-or-later
// Posting many bank lines in one update: each on the receipts or payments
// side of the account's last page (a new page block when the side is full),
// with its VAT from the gross at the rate of its date and code, its nominal
// totals, page totals and balances carried forward, and the late
// adjustments of a VAT period already filed. Used by the statement import
// of the reconciliation (torvchck).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "company/vat_filed.h"
#include "company/vat_history.h"
#include "console/kit.h"
#include "records/records.h"
#include "records/shared_state.h"

namespace torv {

inline constexpr int kBatchNominals = 500;
inline constexpr int kBatchVatCodes = 10;
// Beside 0, minus an error number and the page store's kNoRoom and
// kTooLarge: a line of the batch cannot be posted as it is (its index in
// BatchPosted::bad), and nothing was written.
inline constexpr int kBadLine = 4;

// One line to post.
struct BatchLine {
  std::int32_t date = 0;     // YYMMDD
  std::int64_t amount = 0;   // pence: paid in positive (receipts), paid out negative
  Text details;              // cut to 20
  Text reference;            // cut to 9
  std::int16_t nominal = 0;  // 1..500
  std::int16_t vat_code = 0; // 1..10
};

// The tables a batch posts with: the nominal accounts, the VAT rates and
// their history (entry 0 unused).
struct BatchTables {
  std::array<NominalRecord, kBatchNominals + 1> nominals{};
  std::array<VatRateRecord, kBatchVatCodes + 1> vats{};
  vat::RateHistories history{};
};

// Reads the tables of the company in s through s.nominal_file and
// s.vatrate_file (opened here, and closed again, when they are 0). 0, or
// minus the error number.
int read_batch_tables(Kit& k, SharedState& s, BatchTables& out);

// True when nominal `n` is created and its group may take side `side` of a
// bank or cash page (receipts TI OI OR, payments TP OP EX).
bool nominal_takes_side(const BatchTables& t, int n, char side);

// The line as it would be saved: its date, details, total (the amount's
// size), the VAT code (10 for a nominal that never asks its VAT) and the
// VAT content of the total at that code's rate on the line's date.
TranRecord batch_record(const BatchTables& t, const BatchLine& l);

// Empty when the line can be posted, else why not.
Text batch_refusal(const BatchTables& t, const BatchLine& l);

// What a batch did.
struct BatchPosted {
  std::vector<int> recs;  // the TRAN record of each line, in order
  int new_pages = 0;      // page blocks started on the way
  int late = 0;           // late adjustments written
  int bad = -1;           // kBadLine: the line
};

// The lines of filed VAT periods among `lines` (0 when the files that
// record them are damaged: the VAT return reports that).
int lines_in_filed_periods(Kit& k, const SharedState& s, const std::vector<BatchLine>& lines);

// Posts `lines` in their order on bank account `account` (1..5), each
// marked reconciled when `reconciled`, then runs `also` (the caller's
// writes of the same update): all of it one update, so that the books hold
// the whole batch or none of it. Before anything is written every line is
// checked (kBadLine), the TRAN file's room (kNoRoom) and the nominal
// totals' range (kTooLarge); a side that cannot take a line or a page sum
// that would pass its range drops the whole batch (kNoRoom, kTooLarge), the
// counters in s as they were. 0, or minus the first error number (the
// batch is then dropped unless a journal holds it).
int post_batch(Kit& k, SharedState& s, int account, const std::vector<BatchLine>& lines,
               bool reconciled, BatchPosted& out, const std::function<void()>& also = {});

}  // namespace torv
