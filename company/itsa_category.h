// SPDX-License-Identifier: GPL-3.0-or-later
// The income-tax category of a nominal account (byte 43 of its record): the
// values stored, the names the tax office's quarterly update uses, and the
// choices nominal maintenance offers. Used by torvtabs, the code list and
// the quarterly update's figures (company/itsa_figures.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace torv::itsa {

// The stored values. An expense category with kDisallowable added counts
// in its disallowable twin. Any other value is taken as not set.
inline constexpr std::uint8_t kNotSet = 0;
inline constexpr std::uint8_t kNotForIncomeTax = 1;  // VAT, loans, capital, drawings, transfers
inline constexpr std::uint8_t kTurnover = 2;
inline constexpr std::uint8_t kOtherIncome = 3;
inline constexpr std::uint8_t kFirstExpense = 16;  // kExpenseNames[0]; the rest follow
inline constexpr int kExpenseCount = 15;
inline constexpr std::uint8_t kDisallowable = 0x80;

// The expense categories in the order of the update's periodExpenses.
inline constexpr std::array<const char*, kExpenseCount> kExpenseNames = {
    "costOfGoods",          "paymentsToSubcontractors",   "wagesAndStaffCosts",
    "carVanTravelExpenses", "premisesRunningCosts",       "maintenanceCosts",
    "adminCosts",           "businessEntertainmentCosts", "advertisingCosts",
    "interestOnBankOtherLoans", "financeCharges",         "irrecoverableDebts",
    "professionalFees",     "depreciation",               "otherExpenses",
};

// True for a value this table knows (kNotSet included).
bool known(std::uint8_t c);
bool is_income(std::uint8_t c);   // turnover or other
bool is_expense(std::uint8_t c);  // an expense category, allowable or not
bool is_disallowable(std::uint8_t c);
// Index 0..14 into kExpenseNames of an expense category; -1 otherwise.
int expense_index(std::uint8_t c);
// The expense category `index` (0..14), disallowable or not.
constexpr std::uint8_t expense(int index, bool disallowable) {
  return static_cast<std::uint8_t>(kFirstExpense + index + (disallowable ? kDisallowable : 0));
}

// What the screens and the code list show: "turnover", "other",
// "costOfGoods", "costOfGoods, disallowable", "not for income tax",
// "not set" (also for a value not known).
std::string category_name(std::uint8_t c);
// A line about the category for a pick list, at most 46 characters:
// its name and what goes there.
std::string choice_text(std::uint8_t c);

// The choices nominal maintenance lists, in order: not for income tax,
// turnover, other, then the fifteen expenses (allowable).
std::vector<std::uint8_t> category_choices();

}  // namespace torv::itsa
