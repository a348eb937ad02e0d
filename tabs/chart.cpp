// The field and deletion rules of the nominal maintenance program.
#include "tabs/chart.h"

#include <string>

namespace torv::tabs {

Text code_in_use(int owner) {
  return "THAT CODE IS ALREADY USED BY NOMINAL ACCOUNT " + std::to_string(owner) + "~B~";
}

Text shown_text(const Text& stored, std::size_t width) {
  Text t = stored.substr(0, width);
  t.resize(width, ' ');
  for (char& c : t)
    if (c == '\0') c = ' ';
  return t;
}

Text padded(const Text& typed, std::size_t width) {
  Text t = typed.substr(0, width);
  t.resize(width, ' ');
  return t;
}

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
  const Text wanted = padded(code, kCodeWidth);
  for (int n = 1; n <= kNominalRecords; ++n) {
    const NominalRecord& r = chart[static_cast<std::size_t>(n)];
    if (n == except || r.empty()) continue;
    if (shown_text(r.code, kCodeWidth) == wanted) return n;
  }
  return 0;
}

Text check_code(const Chart& chart, int n, const Text& code) {
  const Text c = trim_right(code);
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

}  // namespace torv::tabs
