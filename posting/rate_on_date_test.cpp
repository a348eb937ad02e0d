// SPDX-License-Identifier: GPL-3.0-or-later
// The VAT offered for a line by the rate its code had on the line's date
// (VATHIST), for plain lines and the analysis lines of an analysed one.
#include <gtest/gtest.h>

#include "company/vat_history.h"
#include "posting/posting_test_support.h"

namespace torv::posting_testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Code 1 is 20.00 % now and was 15.00 % until 15 December.
class RateOnDate : public PostingSuite {
 protected:
  void SetUp() override {
    PostingSuite::SetUp();
    Bytes rates = file("VATRATE.001");
    rates[3] = 0xD0;
    rates[4] = 0x07;
    testing::write_bytes(books.file("VATRATE.001"), rates);
    vat::RateHistory h;
    h.entries = {{0, 1500}, {261215, 2000}};
    const auto b = h.pack();
    testing::write_bytes(books.file("VATHIST.001"), Bytes(b.begin(), b.end()));
  }
};

TEST_F(RateOnDate, TheOfferFollowsTheLinesDate) {
  struct Case {
    const char* date;  // "" the offered run date 20.12.26
    std::int32_t vat;
  };
  const Case cases[] = {{"", 2000}, {"141226", 1565}, {"151226", 2000}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    choose('B', '1', "", 'R');
    p.keys("\r").keys(std::string(c.date) + "\r");
    p.keys("Sale\r1\r120\r\r\r\r\r");
    leave_all();
    ASSERT_TRUE(post().handed_over) << picture();
    EXPECT_EQ(tran(++n).vat, c.vat);
  }
}

TEST_F(RateOnDate, AnalysisLinesTakeTheirLinesDate) {
  choose('B', '1', "", 'R');
  p.keys("\r141226\rMixed\r*");           // the analysis window
  p.keys("Part\r1\r120\r\r\r");           // details, nominal, total, VAT offered, code
  p.keys("\x1b");
  ASSERT_TRUE(post().script_exhausted) << picture();
  EXPECT_TRUE(screen_has("15.65")) << picture();
}

}  // namespace
}  // namespace torv::posting_testing
