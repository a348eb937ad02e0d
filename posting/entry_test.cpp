// SPDX-License-Identifier: GPL-3.0-or-later
// The arithmetic and text rules of line entry: VAT content from a rate, and
// the defaults of the transaction number and the reference.
#include <gtest/gtest.h>

#include "posting/post.h"

namespace torv::post {
namespace {

TEST(PostingRules, VatContentRoundsToTheNearestPennyFromASinglePrecisionFactor) {
  struct Case {
    std::int32_t total;
    std::int16_t rate;
    std::int32_t vat;
  } cases[] = {
      {100, 1500, 13},     {117, 1750, 17},   {11500, 1500, 1500}, {11500, 0, 0},
      {-11500, 1500, -1500}, {2000, 1500, 261}, {0, 1750, 0},
      // The factor 1.175 held in single precision is 1.17499995...: an exact
      // factor would give 14893617.
      {99999999, 1750, 14893613},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vat_content(c.total, c.rate), c.vat) << c.total << " at " << c.rate;
}

TEST(PostingRules, TransactionNumbersAndReferencesFollowTheLineAbove) {
  EXPECT_EQ(next_tran_no("00041"), "00042");
  EXPECT_EQ(next_tran_no("A12  "), "00001");
  EXPECT_EQ(next_tran_no(std::string(5, '\0')), "00001");
  EXPECT_EQ(next_tran_no("99999"), "00000");
  EXPECT_EQ(normalise_tran_no("7"), "00007");
  EXPECT_EQ(normalise_tran_no("  7A"), "7A");
  EXPECT_EQ(normalise_tran_no(" 42"), "00042");
  EXPECT_EQ(next_reference("100234   "), "100235");
  EXPECT_EQ(next_reference("CHQ      "), "");
  EXPECT_EQ(next_reference("0        "), "");
  EXPECT_EQ(next_reference("12AB     "), "13");
  EXPECT_EQ(next_reference("999999999"), "100000000");
}

}  // namespace
}  // namespace torv::post
