// SPDX-License-Identifier: GPL-3.0-or-later
#include "company/itsa_category.h"

#include <algorithm>

namespace torv::itsa {


namespace {

// What goes in each expense category, for the pick list.
constexpr const char* kExpenseHints[kExpenseCount] = {
    "goods to sell, use", "subcontractors",    "wages, salaries",  "car, van, travel",
    "rent, rates, heat",  "repairs",           "phone, stationery", "entertaining",
    "advertising",        "loan interest",     "bank charges",     "bad debts",
    "accountant, legal",  "loss on disposal",  "other costs",
};

}  // namespace

int expense_index(std::uint8_t c) {
  const int base = c & ~kDisallowable & 0xFF;
  if (base < kFirstExpense || base >= kFirstExpense + kExpenseCount) return -1;
  return base - kFirstExpense;
}

bool is_expense(std::uint8_t c) { return expense_index(c) >= 0; }
bool is_disallowable(std::uint8_t c) { return is_expense(c) && (c & kDisallowable) != 0; }
bool is_income(std::uint8_t c) { return c == kTurnover || c == kOtherIncome; }
bool known(std::uint8_t c) {
  return c == kNotSet || c == kNotForIncomeTax || is_income(c) || is_expense(c);
}

std::string category_name(std::uint8_t c) {
  if (c == kNotForIncomeTax) return "not for income tax";
  if (c == kTurnover) return "turnover";
  if (c == kOtherIncome) return "other";
  if (const int i = expense_index(c); i >= 0)
    return std::string(kExpenseNames[static_cast<std::size_t>(i)]) +
           (is_disallowable(c) ? ", disallowable" : "");
  return "not set";
}

std::string choice_text(std::uint8_t c) {
  std::string name = category_name(c), hint;
  if (c == kNotForIncomeTax) hint = "VAT, loan, drawings";
  if (c == kTurnover) hint = "sales, takings";
  if (c == kOtherIncome) hint = "other income";
  if (const int i = expense_index(c); i >= 0) hint = kExpenseHints[i];
  std::string t = name;
  t.resize(std::max<std::size_t>(t.size() + 1, 27), ' ');
  t += hint;
  return t;
}

std::vector<std::uint8_t> category_choices() {
  std::vector<std::uint8_t> c{kNotForIncomeTax, kTurnover, kOtherIncome};
  for (int i = 0; i < kExpenseCount; ++i) c.push_back(expense(i, false));
  return c;
}

}  // namespace torv::itsa
