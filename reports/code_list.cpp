// SPDX-License-Identifier: GPL-3.0-or-later
// The nominal code list: every nominal number in use with its code, group,
// VAT rate and flags, a run of unused numbers shown as one empty line; in
// books that set income-tax categories, each account's under its line.
#include <algorithm>

#include "company/itsa_category.h"
#include "console/screen.h"
#include "records/money_date.h"
#include "reports/report_run.h"
#include "services/report_engine.h"

namespace torv::reports {

namespace {

// The VAT return setting in the last column: O outside the scope, E EU goods.
char scope_mark(const NominalRecord& a) {
  const char c = a.vat_scope();
  return c == NominalRecord::kScopeOutside || c == NominalRecord::kScopeEuGoods ? c : ' ';
}

Text code_line(const ReportRun& r, int n) {
  const NominalRecord& a = r.nominal[static_cast<std::size_t>(n)];
  Text line(kLineWidth, ' ');
  put(line, 1, right(std::to_string(n), 3));
  put(line, 6, printable(a.description));
  put(line, 33, printable(a.code));
  put(line, 39, printable(a.group));
  put(line, 45, right(std::to_string(a.vat_rate), 2));
  put(line, 48, "-");
  if (a.vat_rate >= 1 && a.vat_rate <= kVatCount) {
    const VatRateRecord& v = r.vat[static_cast<std::size_t>(a.vat_rate)];
    put(line, 50, printable(v.description));
    // Rate 10 is the rate without a figure (exempt or outside the scheme).
    if (a.vat_rate != kVatCount) put(line, 62, "(" + money(std::int64_t{v.rate}, 5) + "%)");
  }
  if (a.fixed == 'Y') put(line, 73, "F");
  put(line, 77, printable(Text(1, a.automatic)));
  if (scope_mark(a) != ' ') put(line, 80, Text(1, scope_mark(a)));
  return line;
}

// True when some account has an income-tax category set: only then does
// the list show them, so that books that never set one print as before.
bool categories_used(const ReportRun& r) {
  return std::any_of(r.nominal.begin() + 1, r.nominal.begin() + kNominalCount + 1,
                     [](const NominalRecord& a) { return !a.empty() && a.itsa_category() != 0; });
}

Text category_line(const NominalRecord& a) {
  return Text(6, ' ') + "Income tax: " + itsa::category_name(a.itsa_category());
}

void csv_row(ReportRun& r, int n, bool categories) {
  if (!CsvWanted(r.k)) return;
  const NominalRecord& a = r.nominal[static_cast<std::size_t>(n)];
  Text vat_code, vat_name, rate;
  if (a.vat_rate >= 1 && a.vat_rate <= kVatCount) {
    const VatRateRecord& v = r.vat[static_cast<std::size_t>(a.vat_rate)];
    vat_code = std::to_string(a.vat_rate);
    vat_name = printable(v.description);
    if (a.vat_rate != kVatCount) rate = csv_amount(static_cast<double>(v.rate));
  }
  std::vector<Text> row{std::to_string(n), printable(a.description), printable(a.code),
                        printable(a.group), vat_code, vat_name, rate, a.fixed == 'Y' ? "Y" : "",
                        a.automatic == 'Y' ? "Y" : ""};
  if (categories) row.push_back(itsa::category_name(a.itsa_category()));
  CsvRow(r.k, row);
}

}  // namespace

void print_code_list(ReportRun& r) {
  Kit& k = r.k;
  SCR50(k, "Printing Nominal Code List - Please Wait");
  open_output(r, "Code List");
  ReportEngine& e = PRN05(k);
  e.heading_count = 7;
  e.heading[1] = "~C~" + company_heading(r);
  e.heading[2] = r.s.run_date + Text(72, ' ');
  e.heading[3] = "~C~NOMINAL CODE LISTING";
  e.heading[4] = Text(kLineWidth, '-');
  e.heading[5] = "No.         Description        Code  Group  Vat Code and Current Rate  (F) (A)";
  e.heading[6] = Text(kLineWidth, '-');
  e.heading[7] = "";
  StartPrintRun(k);
  const bool categories = categories_used(r);
  std::vector<Text> header{"account",  "description", "code",  "group",    "vat code",
                           "vat description", "vat rate", "fixed", "automatic"};
  if (categories) header.push_back("income tax");
  CsvRow(k, header);

  bool gap_printed = false;  // a run of empty numbers shows as one empty line
  bool scoped = false;       // some account has a VAT return setting
  for (int n = 1; n <= kNominalCount && !cancelled(r); ++n) {
    if (r.nominal[static_cast<std::size_t>(n)].empty()) {
      if (!gap_printed) print(r, "");
      gap_printed = true;
      continue;
    }
    print(r, code_line(r, n));
    if (categories) print(r, category_line(r.nominal[static_cast<std::size_t>(n)]));
    csv_row(r, n, categories);
    gap_printed = false;
    scoped = scoped || scope_mark(r.nominal[static_cast<std::size_t>(n)]) != ' ';
  }
  if (!cancelled(r)) {
    print(r, "");
    print(r, "     (F) - Fixed account intended for specific function. Not normally deleted");
    print(r, "     (A) - Automatic account (Prints on nominal summary even if zero balance)");
    if (scoped) print(r, "     O / E at the end - VAT return: outside the scope / EU goods");
  }
  EndPrintRun(k);
}

}  // namespace torv::reports
