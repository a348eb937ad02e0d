// SPDX-License-Identifier: GPL-3.0-or-later
#include "vat/itsa_update.h"

#include <cstdio>

#include "services/csv.h"

namespace torv::itsa {
namespace {

std::string money(std::int64_t pence) { return csv_decimal(pence); }

}  // namespace

std::string iso(std::int32_t yyyymmdd) {
  char b[16];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
  return b;
}

hmrc::CumulativeBody cumulative_body(const QuarterFigures& q) {
  hmrc::CumulativeBody body;
  body.period_start = iso(q.from);
  body.period_end = iso(q.to);
  body.turnover = q.turnover.pence;
  body.other = q.other.pence;
  for (int i = 0; i < kExpenseCount; ++i) {
    body.expenses[static_cast<std::size_t>(i)] = q.expenses[static_cast<std::size_t>(i)].pence;
    body.disallowable[static_cast<std::size_t>(i)] = q.disallowable[static_cast<std::size_t>(i)].pence;
  }
  return body;
}

std::array<std::int64_t, Receipt::kFigures> figures_of(const hmrc::CumulativeBody& b) {
  std::array<std::int64_t, Receipt::kFigures> f{};
  f[0] = b.turnover;
  f[1] = b.other;
  f[2] = b.tax_taken_off;
  for (int i = 0; i < kExpenseCount; ++i) {
    f[static_cast<std::size_t>(3 + i)] = b.expenses[static_cast<std::size_t>(i)];
    f[static_cast<std::size_t>(18 + i)] = b.disallowable[static_cast<std::size_t>(i)];
  }
  return f;
}

std::string figure_name(int i) {
  if (i == 0) return "turnover";
  if (i == 1) return "other";
  if (i == 2) return "taxTakenOffTradingIncome";
  if (i < 18) return kExpenseNames[static_cast<std::size_t>(i - 3)];
  return std::string(kExpenseNames[static_cast<std::size_t>(i - 18)]) + "Disallowable";
}

const Figure* figure_at(const QuarterFigures& q, int i) {
  if (i == 0) return &q.turnover;
  if (i == 1) return &q.other;
  if (i == 2) return nullptr;
  if (i < 18) return &q.expenses[static_cast<std::size_t>(i - 3)];
  return &q.disallowable[static_cast<std::size_t>(i - 18)];
}

const Receipt* last_sent(const std::vector<Receipt>& receipts, int year, int quarter) {
  const Receipt* best = nullptr;
  for (const Receipt& r : receipts)
    if (r.tax_year == year && r.quarter <= quarter && (!best || r.quarter > best->quarter)) best = &r;
  return best;
}

std::string account_name(const std::vector<NominalRecord>& chart, int n) {
  if (n < 1 || static_cast<std::size_t>(n) >= chart.size()) return std::to_string(n) + " (no account)";
  const NominalRecord& r = chart[static_cast<std::size_t>(n)];
  return std::to_string(n) + " " + trim_right(r.code) + " " + trim_right(r.description);
}

std::vector<std::string> summary_lines(const QuarterFigures& q, const Receipt* last, const AccountName& name) {
  std::vector<std::string> out;
  const auto f = figures_of(cumulative_body(q));
  for (int i = 0; i < Receipt::kFigures; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    const Figure* fig = figure_at(q, i);
    const std::int64_t was = last ? last->figures[at] : 0;
    if (f[at] == 0 && (fig == nullptr || fig->lines == 0) && was == 0) continue;
    char line[160];
    std::snprintf(line, sizeof line, "  %-40s %14s", figure_name(i).c_str(), money(f[at]).c_str());
    std::string l = line;
    if (last && was != f[at])
      l += "  (was " + money(was) + ", " + (f[at] > was ? "+" : "") + money(f[at] - was) + ")";
    out.push_back(l);
    if (fig)
      for (const auto& [n, share] : fig->accounts)
        out.push_back("      " + name(n) + ": " + std::to_string(share.lines) +
                      (share.lines == 1 ? " line " : " lines ") + money(share.pence));
  }
  out.push_back("Every other figure is 0.00. Left out: " + std::to_string(q.not_for_income_tax) +
                " lines not for income tax, " + std::to_string(q.outside) + " outside the period.");
  return out;
}

std::vector<std::string> unset_lines(const QuarterFigures& q, const AccountName& name) {
  std::vector<std::string> out;
  for (const auto& [n, lines] : q.unset_accounts)
    out.push_back("  " + (n == 0 ? std::string("lines naming no account") : name(n)) + ": " +
                  std::to_string(lines) + (lines == 1 ? " line" : " lines"));
  if (q.unset.empty()) return out;
  out.push_back("  the lines:");
  for (const UnsetItem& u : q.unset)
    out.push_back("    " + csv_date(u.date) + " " + u.account_type + u.account_no + " page " +
                  std::to_string(u.page_no) + " " + (u.side == 'R' ? "receipt " : "payment ") + u.tran_no + " " +
                  u.details + " " + money(u.amount));
  return out;
}

std::vector<std::vector<std::string>> csv_rows(const QuarterFigures& q, int year,
                                               const std::vector<NominalRecord>& chart) {
  std::vector<std::vector<std::string>> out;
  out.push_back({"tax year", "from", "to", "figure", "amount", "account", "code", "description", "lines",
                 "account amount"});
  const auto f = figures_of(cumulative_body(q));
  for (int i = 0; i < Receipt::kFigures; ++i) {
    const std::vector<std::string> head = {tax_year_text(year), iso(q.from), iso(q.to), figure_name(i),
                                           money(f[static_cast<std::size_t>(i)])};
    const Figure* fig = figure_at(q, i);
    if (!fig || fig->accounts.empty()) {
      auto row = head;
      row.insert(row.end(), {"", "", "", "0", ""});
      out.push_back(row);
      continue;
    }
    for (const auto& [n, share] : fig->accounts) {
      auto row = head;
      const NominalRecord r = n >= 0 && static_cast<std::size_t>(n) < chart.size()
                                  ? chart[static_cast<std::size_t>(n)]
                                  : NominalRecord{};
      row.insert(row.end(), {std::to_string(n), trim_right(r.code), trim_right(r.description),
                             std::to_string(share.lines), money(share.pence)});
      out.push_back(row);
    }
  }
  return out;
}

Receipt receipt_for(int year, int quarter, Basis basis, const QuarterFigures& q, const hmrc::CumulativeBody& body,
                    const std::string& correlation_id, std::time_t now) {
  Receipt r;
  r.tax_year = year;
  r.quarter = quarter;
  r.basis = basis;
  r.from = q.from;
  r.to = q.to;
  r.correlation_id = correlation_id;
  std::tm tm{};
  gmtime_r(&now, &tm);
  char b[32];
  std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%SZ", &tm);
  r.accepted_at = b;
  r.figures = figures_of(body);
  return r;
}

}  // namespace torv::itsa
