// SPDX-License-Identifier: GPL-3.0-or-later
// Default content of a new company's files.
#include "company/defaults.h"

#include "company/itsa_category.h"

#include <iterator>

namespace torv {

namespace {

// The texts keep their natural length here; default_nominal pads or cuts them to 3 characters for
// the code, 2 for the group and 25 for the description.
struct ChartEntry {
  int number;
  const char* description;
  const char* code;
  const char* group;
  int vat;
  char fixed;
  char automatic;
};

// The chart in ascending nominal order; every number not listed is empty.
constexpr ChartEntry kChart[] = {
    {1, "STANDARD RATE SALES", "SRS", "TI", 1, 'N', 'N'},
    {2, "ZERO RATE SALES", "ZRS", "TI", 2, 'N', 'N'},
    {142, "GRANT INCOME", "GR", "OR", 10, 'N', 'N'},
    {143, "OTHER INCOME", "OI", "OI", 5, 'N', 'N'},
    {144, "SALES LEDGER RECEIPTS", "SLR", "OR", 10, 'Y', 'N'},
    {145, "BANK LODGEMENTS", "BL", "OR", 10, 'Y', 'N'},
    {146, "CASH FROM BANK", "CFB", "OR", 10, 'Y', 'N'},
    {147, "TRANSFERS INWARD", "TRI", "OR", 10, 'Y', 'N'},
    {148, "CASH INTRODUCED", "CI", "OR", 10, 'Y', 'N'},
    {149, "CONTRA RECEIPTS", "CR", "OR", 10, 'Y', 'N'},
    {150, "VAT REFUNDS", "VR", "OR", 10, 'Y', 'N'},
    {151, "STD RATE PURCHASES", "SRP", "TP", 1, 'N', 'N'},
    {152, "ZERO RATE PURCHASES", "ZRP", "TP", 2, 'N', 'N'},
    {201, "WAGES & SALARIES", "WAG", "EX", 10, 'N', 'N'},
    {205, "RENT & RATES", "REN", "EX", 9, 'N', 'N'},
    {208, "HEAT & LIGHT", "H&L", "EX", 9, 'N', 'N'},
    {209, "TELEPHONES", "TEL", "EX", 5, 'N', 'N'},
    {210, "GENERAL INSURANCE", "INS", "EX", 9, 'N', 'N'},
    {211, "REPAIRS & RENEWALS", "REP", "EX", 5, 'N', 'N'},
    {220, "POSTAGES", "POS", "EX", 6, 'N', 'N'},
    {221, "STATIONERY", "ST", "EX", 5, 'N', 'N'},
    {230, "MOTOR EXPENSES", "MOT", "EX", 5, 'N', 'N'},
    {400, "GENERAL EXPENSES", "GEN", "EX", 5, 'N', 'N'},
    {445, "BANK INTEREST", "BI", "EX", 9, 'N', 'N'},
    {446, "BANK COMMISSION", "BC", "EX", 9, 'N', 'N'},
    {447, "LOAN INTEREST", "LI", "EX", 9, 'N', 'N'},
    {451, "CASH TO BANK", "CTB", "OP", 10, 'Y', 'N'},
    {452, "TO CASH ACCOUNT", "TCA", "OP", 10, 'Y', 'N'},
    {453, "TRANSFERS OUT", "TRO", "OP", 10, 'Y', 'N'},
    {454, "DRAWINGS & PERSONAL", "DR", "OP", 10, 'Y', 'N'},
    {455, "OTHER PAYMENTS", "OP", "OP", 10, 'Y', 'N'},
    {456, "CONTRA PAYMENTS", "CP", "OP", 10, 'Y', 'N'},
    {457, "VAT PAYMENTS", "VAT", "OP", 10, 'Y', 'N'},
    {458, "PAYE PAYMENTS", "PAY", "OP", 10, 'Y', 'N'},
    {459, "LOAN REPAYMENTS", "LN", "OP", 10, 'Y', 'N'},
    {460, "HIRE PURCHASE PAYMENTS", "HP", "OP", 10, 'Y', 'N'},
    {498, "BANKINGS IN TRANSIT B/FWD", "BIT", "OR", 10, 'Y', 'N'},
    {499, "UNPRESENTED CHEQUES B/FWD", "UNP", "OP", 10, 'Y', 'N'},
    {500, "PURCHASE LEDGER PAYMENTS", "PL", "OP", 10, 'Y', 'N'},
};

// The income-tax category of each account of the chart that has one.
struct CategoryEntry {
  int number;
  std::uint8_t category;
};

constexpr std::uint8_t expense_named(const char* name) {
  for (int i = 0; i < itsa::kExpenseCount; ++i) {
    const char* a = itsa::kExpenseNames[static_cast<std::size_t>(i)];
    const char* b = name;
    while (*a != '\0' && *a == *b) ++a, ++b;
    if (*a == *b) return itsa::expense(i, false);
  }
  return itsa::kNotSet;
}

constexpr CategoryEntry kCategories[] = {
    {1, itsa::kTurnover},
    {2, itsa::kTurnover},
    {142, itsa::kOtherIncome},
    {143, itsa::kOtherIncome},
    {144, itsa::kTurnover},
    {145, itsa::kNotForIncomeTax},
    {146, itsa::kNotForIncomeTax},
    {147, itsa::kNotForIncomeTax},
    {148, itsa::kNotForIncomeTax},
    {149, itsa::kNotForIncomeTax},
    {150, itsa::kNotForIncomeTax},
    {151, expense_named("costOfGoods")},
    {152, expense_named("costOfGoods")},
    {201, expense_named("wagesAndStaffCosts")},
    {205, expense_named("premisesRunningCosts")},
    {208, expense_named("premisesRunningCosts")},
    {209, expense_named("adminCosts")},
    {210, expense_named("premisesRunningCosts")},
    {211, expense_named("maintenanceCosts")},
    {220, expense_named("adminCosts")},
    {221, expense_named("adminCosts")},
    {230, expense_named("carVanTravelExpenses")},
    {400, expense_named("otherExpenses")},
    {445, expense_named("interestOnBankOtherLoans")},
    {446, expense_named("financeCharges")},
    {447, expense_named("interestOnBankOtherLoans")},
    {451, itsa::kNotForIncomeTax},
    {452, itsa::kNotForIncomeTax},
    {453, itsa::kNotForIncomeTax},
    {454, itsa::kNotForIncomeTax},
    {456, itsa::kNotForIncomeTax},
    {457, itsa::kNotForIncomeTax},
    {458, expense_named("wagesAndStaffCosts")},  // employees' tax and NI paid over
    {459, itsa::kNotForIncomeTax},
    {460, itsa::kNotForIncomeTax},
    {498, itsa::kNotForIncomeTax},
    {499, itsa::kNotForIncomeTax},
    {500, expense_named("costOfGoods")},
};

struct RateEntry {
  const char* code;
  const char* description;
  int rate;
};

// An entry's position is its record number less one: record 9 gets kRates[8], EXM, so reordering
// the table changes what the numbers mean. An extra entry does not compile unless kVatRates grows,
// and a missing one leaves null pointers that padded() cannot take.
constexpr RateEntry kRates[kVatRates] = {
    {"STD", "Standard 1", 1500}, {"ZER", "Zero     2", 0}, {"SP3", "Spare    3", 0},
    {"SP4", "Spare    4", 0},    {"STD", "Standard 5", 1500}, {"ZER", "Zero     6", 0},
    {"SP7", "Spare    7", 0},    {"SP8", "Spare    8", 0},  {"EXM", "Exempt", 0},
    {"O/S", "O/Scope", 0},
};

// The UK standard rate since 1973 and the reduced rate since it came in at
// 5 %, each from the day it applied (YYMMDD; two-digit years from 50 on are
// the 1900s, the suite's rule).
constexpr std::pair<std::int32_t, std::int16_t> kStandardHistory[] = {
    {0, 1500}, {910401, 1750}, {81201, 1500}, {100101, 1750}, {110104, 2000},
};
constexpr std::pair<std::int32_t, std::int16_t> kReducedHistory[] = {{0, 0}, {970901, 500}};

// Cuts first, then fills with blanks on the right, so the result has exactly width characters:
// "GR" at width 3 becomes "GR ", while "UNPRESENTED CHEQUES B/FWD" fills its 25 without padding.
std::string padded(const std::string& text, std::size_t width) {
  std::string t = text.substr(0, width);
  t.resize(width, ' ');
  return t;
}

}  // namespace

ControlRecord new_control_record(const std::string& name, char drive) {
  ControlRecord c;
  c.name = padded(name, 30);
  for (int i = 0; i < 5; ++i) {
    const auto n = static_cast<std::int16_t>(i + 1);
    c.bank[i] = {padded("Bank Account " + std::to_string(n) + ".", 20), 0, 'Y', 'C', n, n};
    // Cash numbering carries on at 6 while the names restart at 1: i = 0 gives "Cash Account 1."
    // with 6 and 6, the number of the PAGE record default_page makes for that account.
    const auto p = static_cast<std::int16_t>(i + 6);
    c.cash[i] = {padded("Cash Account " + std::to_string(n) + ".", 20), 0, 'Y', 'C', p, p};
  }
  c.receipts_nominal = 1;
  c.payments_nominal = 151;
  c.reserved336 = 'X';
  c.reserved337 = 'X';
  c.drive = drive;
  // The page store accepts only PAGE numbers below this one, so 11 makes exactly the ten first
  // pages reachable.
  c.next_free_page = kAccountPages + 1;
  // The page store hands this number out for the next line and treats anything below 1 as no room,
  // so it cannot start at 0.
  c.next_free_tran = 1;
  c.reserved343 = 1;
  return c;
}

NominalRecord default_nominal(int n) {
  NominalRecord r;
  for (const auto& e : kChart) {
    if (e.number != n) continue;
    r.code = padded(e.code, 3);
    r.group = padded(e.group, 2);
    r.description = padded(e.description, 25);
    r.vat_rate = static_cast<std::int16_t>(e.vat);
    r.fixed = e.fixed;
    r.automatic = e.automatic;
  }
  return r;
}

NominalRecord new_company_nominal(int n) {
  NominalRecord r = default_nominal(n);
  for (const auto& e : kCategories)
    if (e.number == n) r.set_itsa_category(e.category);
  return r;
}

VatRateRecord default_vat_rate(int n) {
  VatRateRecord r;
  // Has to come before the indexing: 0 or 11 would fall outside kRates and gets a record as
  // constructed instead.
  if (n < 1 || n > kVatRates) return r;
  const RateEntry& e = kRates[n - 1];
  r.code = padded(e.code, 3);
  r.rate = static_cast<std::int16_t>(e.rate);
  r.description = padded(e.description, 10);
  return r;
}

VatRateRecord new_company_vat_rate(int n) {
  VatRateRecord r = default_vat_rate(n);
  if (n == 1 || n == 5) r.rate = 2000;
  if (n == 3) {
    r.code = "RED";
    r.rate = 500;
    r.description = "Reduced  3";
  }
  return r;
}

std::vector<std::pair<std::int32_t, std::int16_t>> new_company_rate_history(int n) {
  if (n == 1 || n == 5) return {std::begin(kStandardHistory), std::end(kStandardHistory)};
  if (n == 3) return {std::begin(kReducedHistory), std::end(kReducedHistory)};
  return {};
}

namespace {

// "20.00%"
std::string percent(std::int16_t rate) {
  std::string frac = std::to_string(rate % 100);
  if (frac.size() < 2) frac.insert(0, 1, '0');
  return std::to_string(rate / 100) + "." + frac + "%";
}

// "04.01.11"
std::string dotted(std::int32_t yymmdd) {
  const auto two = [](std::int32_t v) { return std::string{char('0' + v / 10), char('0' + v % 10)}; };
  return two(yymmdd % 100) + "." + two((yymmdd / 100) % 100) + "." + two((yymmdd / 10000) % 100);
}

// A history, latest first, as "20.00% from 04.01.11, ..., 15.00% before",
// cut into lines of at most `width` characters after the first's `lead`.
std::vector<std::string> history_lines(const std::string& lead, int code, std::size_t width) {
  const auto h = new_company_rate_history(code);
  std::vector<std::string> parts;
  for (auto e = h.rbegin(); e != h.rend(); ++e)
    parts.push_back(e->first == 0 ? percent(e->second) + " before"
                                  : percent(e->second) + " from " + dotted(e->first));
  std::vector<std::string> lines{lead};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string part = parts[i] + (i + 1 < parts.size() ? "," : "");
    if (lines.back().size() + 1 + part.size() > width) lines.push_back("   ");
    lines.back() += " " + part;
  }
  return lines;
}

}  // namespace

std::vector<std::string> new_company_vat_note() {
  std::vector<std::string> note{"VAT rates set for the new company:"};
  for (const std::string& l : history_lines(" Codes 1 and 5 standard:", 1, 50)) note.push_back(l);
  // The reduced rate's zero before it began is the spare code's, not a rate.
  note.push_back(" Code 3 reduced (RED): " + percent(new_company_vat_rate(3).rate) + " from " +
                 dotted(kReducedHistory[1].first));
  return note;
}

VatControlRecord default_vat_control() {
  VatControlRecord r;
  r.value1 = 1;
  r.value2 = 1;
  return r;
}

PageRecord default_page(int n) {
  PageRecord p;
  p.page_no = 1;
  p.account_type = n <= 5 ? 'B' : 'C';
  // The numbers restart after the five banks: n = 7 gives type 'C' and account '2'. Only n from 1
  // to 10 yields a digit from '1' to '5'.
  p.account_no = static_cast<char>('0' + (n <= 5 ? n : n - 5));
  return p;
}

// Unlike default_page this sets no page number, which stays as PageRecord constructs it; n must be
// 1 to 5.
PageRecord default_unpresented_page(int n) {
  PageRecord p;
  p.account_type = 'B';
  p.account_no = static_cast<char>('0' + n);
  return p;
}

SystemHeader new_system_header(bool colour) {
  SystemHeader h;
  h.record_count = 2;
  h.screen_type = colour ? 'C' : 'M';
  h.printer_code = '1';
  h.auto_printer_test = 'Y';
  h.auto_number_lock = 'Y';
  h.version = kDataVersion;
  return h;
}

}  // namespace torv
