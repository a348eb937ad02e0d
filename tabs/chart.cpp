// SPDX-License-Identifier: GPL-3.0-or-later
// The field and deletion rules of the nominal maintenance program.
#include "tabs/chart.h"

#include <algorithm>
#include <limits>
#include <string>

#include "company/pages.h"

namespace torv::tabs {

Text code_in_use(int owner) {
  return "THAT CODE IS ALREADY USED BY NOMINAL ACCOUNT " + std::to_string(owner) + "~B~";
}

// valid_group accepts exactly the groups named here, so a new group needs a line here as well as
// in kGroups and group_allowed.
Text group_name(const Text& group) {
  if (group == "TI") return "Trading Income";
  if (group == "TP") return "Trading Purchases";
  if (group == "OI") return "Other Income";
  if (group == "EX") return "Expenses";
  if (group == "OR") return "Other Receipts";
  if (group == "OP") return "Other Payments";
  return "";
}

Text scope_name(char scope) {
  if (scope == NominalRecord::kScopeOutside) return "outside the scope";
  if (scope == NominalRecord::kScopeEuGoods) return "EU goods";
  return "";
}

bool valid_group(const Text& group) { return !group_name(group).empty(); }

int code_owner(const Chart& chart, const Text& code, int except) {
  // Both sides are brought to three characters before comparing: "AB" is looked for as "AB ", and
  // "ABCD" as "ABC".
  const Text wanted = padded(code, kCodeWidth);
  for (int n = 1; n <= kNominalRecords; ++n) {
    const NominalRecord& r = chart[static_cast<std::size_t>(n)];
    // Skipping `except` lets an account keep its own code when it is written again.
    if (n == except || r.empty()) continue;
    if (shown_text(r.code, kCodeWidth) == wanted) return n;
  }
  return 0;
}

Text check_code(const Chart& chart, int n, const Text& code) {
  const Text c = trim_right(code);
  // This test must come first, because the next line reads the first character.
  if (c.empty()) return kNoCode;
  if (c[0] < 'A' || c[0] > 'Z') return kCodeNotLetter;
  if (const int owner = code_owner(chart, c, n)) return code_in_use(owner);
  return "";
}

Text check_group(const Text& group) { return valid_group(group) ? "" : kBadGroup; }

Text check_description(const Text& description) {
  return trim_right(description).empty() ? kNoDescription : "";
}

Text check_vat_rate(int rate) { return rate >= 1 && rate <= kVatRates ? "" : kBadVatRate; }

Text check_flag(char flag) { return flag == 'Y' || flag == 'N' ? "" : kBadFlag; }

Text check_account(const Chart& chart, int n, const NominalRecord& r) {
  // The checks all run before the loop starts; their order here decides which refusal is shown
  // when several fields are wrong.
  for (const Text& refusal :
       {check_code(chart, n, r.code), check_group(r.group), check_description(r.description),
        check_vat_rate(r.vat_rate), check_flag(r.fixed), check_flag(r.automatic)})
    if (!refusal.empty()) return refusal;
  return "";
}

Text check_delete(const NominalRecord& r) {
  if (r.empty()) return kNotCreated;
  if (r.fixed == 'Y') return kFixedAccount;
  if (r.total != 0 || r.vat != 0) return kHasTotals;
  return "";
}

// The sign of analysis_rec tells the records apart: 0 is a plain line with its own nominal
// account, a positive number points to the first of the line's analysis records, and a negative
// one marks an analysis record, reached only through its line.
std::vector<Use> uses_of(const std::vector<TranRecord>& trans, int n) {
  std::vector<Use> out;
  const auto count = static_cast<int>(trans.size());
  for (int r = 1; r <= count; ++r) {
    const TranRecord& t = trans[static_cast<std::size_t>(r - 1)];
    if (t.page_no == 0 || t.analysis_rec < 0) continue;  // deleted, or an analysis record
    if (t.analysis_rec == 0) {
      if (t.nominal == n) out.push_back({r, t.side, 0});
      continue;
    }
    for (int i = 0; i < kAnalysisRecords; ++i) {
      const int a = t.analysis_rec + i;
      // The slots are consecutive records: with analysis_rec 10, slot 3 is record 12. A number
      // outside the file ends the walk before it is used as an index.
      if (a < 1 || a > count) break;
      const TranRecord& x = trans[static_cast<std::size_t>(a - 1)];
      if (x.analysis_rec == kAnalysisLive && x.nominal == n) out.push_back({a, t.side, i + 1});
    }
  }
  std::sort(out.begin(), out.end(), [](const Use& a, const Use& b) { return a.rec < b.rec; });
  return out;
}

bool group_allowed(const Text& group, char side) {
  const Text g = shown_text(group, kGroupWidth);
  if (side == 'R') return g == "TI" || g == "OI" || g == "OR";
  // A side other than 'R' is treated as payments.
  return g == "TP" || g == "EX" || g == "OP";
}

Text check_move(const Chart& chart, int from, int to, const std::vector<Use>& uses) {
  // Checked before `to` is used as an index. `from` is not checked, so the caller must pass a
  // valid number.
  if (to < 1 || to > kNominalRecords) return kBadNumber;
  if (to == from) return "THE LINES MUST MOVE TO ANOTHER ACCOUNT~B~";
  const NominalRecord& target = chart[static_cast<std::size_t>(to)];
  if (target.empty()) return kNotCreated;
  for (const Use& u : uses)
    if (!group_allowed(target.group, u.side))
      return "ACCOUNT " + std::to_string(to) + " (" + shown_text(target.group, kGroupWidth) +
             ") MAY NOT TAKE " + (u.side == 'R' ? "RECEIPTS" : "PAYMENTS") + "~B~";
  const NominalRecord& source = chart[static_cast<std::size_t>(from)];
  // Added in 64 bits so the sum itself cannot wrap: 2000000000 + 500000000 is seen as 2500000000,
  // above the 32-bit limit of 2147483647, and refused.
  const std::int64_t total = std::int64_t{target.total} + source.total;
  const std::int64_t vat = std::int64_t{target.vat} + source.vat;
  auto fits = [](std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() &&
           v <= std::numeric_limits<std::int32_t>::max();
  };
  if (!fits(total) || !fits(vat))
    return "THE TOTAL OF ACCOUNT " + std::to_string(to) + " WOULD OVERFLOW~B~";
  return "";
}

int first_offer_after(const Chart& chart, int offered, int gone, char side) {
  if (offered != gone) return offered;
  for (int n = 1; n <= kNominalRecords; ++n) {
    const NominalRecord& r = chart[static_cast<std::size_t>(n)];
    // `gone` is passed over by number, so the answer is the same whether or not the chart still
    // holds the deleted account.
    if (n != gone && !r.empty() && group_allowed(r.group, side)) return n;
  }
  return 0;
}

}  // namespace torv::tabs
