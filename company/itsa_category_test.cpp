// SPDX-License-Identifier: GPL-3.0-or-later
// The stored income-tax category bytes and what each means.
#include "company/itsa_category.h"

#include <gtest/gtest.h>

namespace torv::itsa {
namespace {

TEST(ItsaCategory, EachStoredByteHasOneMeaning) {
  struct Case {
    std::uint8_t byte;
    bool known, income, expense, disallowable;
    const char* name;
  } cases[] = {
      {0x00, true, false, false, false, "not set"},
      {0x01, true, false, false, false, "not for income tax"},
      {0x02, true, true, false, false, "turnover"},
      {0x03, true, true, false, false, "other"},
      {0x04, false, false, false, false, "not set"},
      {0x0F, false, false, false, false, "not set"},
      {0x10, true, false, true, false, "costOfGoods"},
      {0x1E, true, false, true, false, "otherExpenses"},
      {0x1F, false, false, false, false, "not set"},
      {0x90, true, false, true, true, "costOfGoods, disallowable"},
      {0x9E, true, false, true, true, "otherExpenses, disallowable"},
      {0x9F, false, false, false, false, "not set"},
      // The disallowable mark belongs to expenses only.
      {0x81, false, false, false, false, "not set"},
      {0x82, false, false, false, false, "not set"},
      {0x80, false, false, false, false, "not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(known(c.byte), c.known);
    EXPECT_EQ(is_income(c.byte), c.income);
    EXPECT_EQ(is_expense(c.byte), c.expense);
    EXPECT_EQ(is_disallowable(c.byte), c.disallowable);
    EXPECT_EQ(category_name(c.byte), c.name);
  }
}

TEST(ItsaCategory, TheChoicesCoverEveryCategoryOnceAndFitTheirList) {
  const std::vector<std::uint8_t> choices = category_choices();
  ASSERT_EQ(choices.size(), 3u + kExpenseCount);
  for (std::size_t i = 0; i < choices.size(); ++i) {
    EXPECT_TRUE(known(choices[i]) && choices[i] != kNotSet) << i;
    EXPECT_FALSE(is_disallowable(choices[i])) << i;
    EXPECT_LE(choice_text(choices[i]).size(), 46u) << i;
    EXPECT_EQ(choice_text(choices[i]).rfind(category_name(choices[i]) + " ", 0), 0u) << i;
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(choices[i], choices[j]);
  }
  for (int i = 0; i < kExpenseCount; ++i) EXPECT_EQ(expense_index(expense(i, true)), i);
}

}  // namespace
}  // namespace torv::itsa
