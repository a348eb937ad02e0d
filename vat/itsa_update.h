// SPDX-License-Identifier: GPL-3.0-or-later
// The income-tax quarterly update as torv03's income-tax screen and
// torvmtd itsa both show and send it: the body HMRC takes from the
// quarter's figures, the figures in the order a receipt keeps them, the
// summary's lines (each figure with the accounts and line counts behind it
// and what changed since the update last sent for the tax year), the lines
// of the refusal, and the receipt kept for an update HMRC accepted.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "company/itsa_figures.h"
#include "company/itsa_settings.h"
#include "hmrc/itsa_api.h"

namespace torv::itsa {

// "2026-04-06" for 20260406.
std::string iso(std::int32_t yyyymmdd);

// The figures as sent: the fifteen expenses and their disallowable parts.
hmrc::CumulativeBody cumulative_body(const QuarterFigures& q);
// The body's figures in the receipt's order (turnover, other, tax taken
// off, the fifteen expenses, the fifteen disallowable).
std::array<std::int64_t, Receipt::kFigures> figures_of(const hmrc::CumulativeBody& b);
// HMRC's name of figure i of that order.
std::string figure_name(int i);
// Figure i of the quarter in that order, or null for the tax taken off,
// which the books do not hold.
const Figure* figure_at(const QuarterFigures& q, int i);

// The receipt kept for the latest quarter of tax year `year` before or at
// `quarter`, for showing what changed; null when none.
const Receipt* last_sent(const std::vector<Receipt>& receipts, int year, int quarter);

// How an account is named in the lines: "151 SRP STD RATE PURCHASES".
using AccountName = std::function<std::string(int)>;
// Nominal n of `chart` (index n) so named; "n (no account)" outside it.
std::string account_name(const std::vector<NominalRecord>& chart, int n);

// The summary's lines after its heading: each figure that is not zero (or
// has lines, or was not zero in `last`), what changed against `last`, the
// accounts behind it, then the line saying what was left out.
std::vector<std::string> summary_lines(const QuarterFigures& q, const Receipt* last, const AccountName& name);
// The refusal's lines: the accounts with lines but no category (with
// their line counts), then those lines.
std::vector<std::string> unset_lines(const QuarterFigures& q, const AccountName& name);

// The summary as CSV rows (a heading row first): one per figure and account
// behind it, a figure with no account in one row of its own.
std::vector<std::vector<std::string>> csv_rows(const QuarterFigures& q, int year,
                                               const std::vector<NominalRecord>& chart);

// The receipt of an update HMRC accepted at `now` with `correlation_id`.
Receipt receipt_for(int year, int quarter, Basis basis, const QuarterFigures& q, const hmrc::CumulativeBody& body,
                    const std::string& correlation_id, std::time_t now);

}  // namespace torv::itsa
