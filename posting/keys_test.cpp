// SPDX-License-Identifier: GPL-3.0-or-later
// The posting grid's keys on the memory platform: Alt+H shows the key list
// over the grid and any key puts the grid back cell for cell; D (then Enter)
// deletes a line whatever cursor keys came before it in the number field.
#include <gtest/gtest.h>

#include "posting/posting_test_support.h"

namespace torv {
namespace {

using posting_testing::kF1;
using posting_testing::kUp;
using posting_testing::PostingSuite;

constexpr int kAltH = 35;
constexpr int kLeft = 75, kRight = 77, kIns = 82;

class GridKeys : public PostingSuite {
 protected:
  // Two saved lines on page 1 of bank account 1, then the grid again with
  // the cursor on the second line's number.
  void SetUp() override {
    PostingSuite::SetUp();
    choose('B', '1', "", 'R');
    line_keys("Bread", "1", "115");
    line_keys("Cakes", "1", "50");
    leave_all();
    ASSERT_TRUE(post().handed_over) << picture();
  }
  void to_second_line() {
    choose('B', '1', "", 'R');
    p.ext(kUp);
  }
};

TEST_F(GridKeys, AltHListsTheGridKeysAndPutsTheGridBack) {
  to_second_line();
  ASSERT_TRUE(post().script_exhausted);
  const Shot grid = shot();

  to_second_line();
  p.ext(kAltH);
  post();
  EXPECT_TRUE(screen_has("P O S T I N G   G R I D   K E Y S")) << picture();
  for (const char* text : {"D Enter", "delete the line", "I Enter", "PgUp PgDn", "F3 F4",
                           "Ctrl+Enter", "Esc Esc", "Press any key to go back"})
    EXPECT_TRUE(screen_has(text)) << text << "\n" << picture();
  EXPECT_FALSE(p.screen().cursor_visible);

  // The key that closes the list is not typed into the field.
  to_second_line();
  p.ext(kAltH).keys("7");
  post();
  EXPECT_TRUE(shot() == grid) << picture();

  // Alt+H inside a later field of the line, closed by Alt+H itself.
  to_second_line();
  p.keys("\r");
  ASSERT_TRUE(post().script_exhausted);
  const Shot date_field = shot();
  to_second_line();
  p.keys("\r").ext(kAltH).ext(kAltH);
  post();
  EXPECT_TRUE(shot() == date_field) << picture();
}

TEST_F(GridKeys, AltHOverTheNominalListShowsTheListsKeysThenTheGrids) {
  to_second_line();
  p.keys("\r\r\r").ext(kF1);  // number, date, details; F1 opens the nominal list
  ASSERT_TRUE(post().script_exhausted);
  ASSERT_TRUE(screen_has(" N O M I N A L   C O D E S ")) << picture();
  const Shot list = shot();
  to_second_line();
  p.keys("\r\r\r").ext(kF1).ext(kAltH);
  post();
  EXPECT_TRUE(screen_has("N O M I N A L   C O D E S   K E Y S")) << picture();
  EXPECT_FALSE(screen_has("Esc Esc"));
  to_second_line();
  p.keys("\r\r\r").ext(kF1).ext(kAltH).keys(" ");
  post();
  EXPECT_TRUE(shot() == list) << picture();

  // Once the list is closed, the grid's own keys are named again.
  to_second_line();
  p.keys("\r\r\r").ext(kF1).keys("\x1b").ext(kAltH);
  post();
  EXPECT_TRUE(screen_has("P O S T I N G   G R I D   K E Y S")) << picture();
}

TEST_F(GridKeys, DAloneDeletesWhateverCursorKeysCameFirst) {
  struct Case {
    const char* what;
    std::vector<int> before;  // extended keys pressed in the field before D
  };
  const Case cases[] = {{"D at once", {}},
                        {"after Right", {kRight}},
                        {"after Left", {kLeft}},
                        {"after Ins", {kIns}},
                        {"after Right, Right", {kRight, kRight}}};
  for (const Case& c : cases) {
    // A third line each time, the one the cursor lands on.
    choose('B', '1', "", 'R');
    line_keys("Extra", "1", "1");
    leave_all();
    ASSERT_TRUE(post().handed_over) << c.what << "\n" << picture();
    auto d_on_third_line = [&] {
      choose('B', '1', "", 'R');
      p.ext(kUp);
      for (int scan : c.before) p.ext(scan);
      p.keys("d\r");
    };
    d_on_third_line();
    post();
    EXPECT_TRUE(row_has(25, "Are you sure [Y/N]?")) << c.what << "\n" << picture();
    EXPECT_TRUE(row_has(10, "\xBA" "d    \xB3")) << c.what << "\n" << picture();
    d_on_third_line();
    p.keys("Y");
    leave_all();
    ASSERT_TRUE(post().handed_over) << c.what << "\n" << picture();
    EXPECT_EQ(page(1).receipts_count, 2) << c.what;  // the extra line went again
  }
}

TEST_F(GridKeys, DTypedIntoAChangedNumberIsPartOfIt) {
  // Once the number itself was edited, D is an ordinary character.
  to_second_line();
  p.keys("7D\r");
  post();
  EXPECT_FALSE(row_has(25, "Are you sure")) << picture();
  EXPECT_TRUE(row_has(9, "\xBA" "7D   \xB3")) << picture();
}

}  // namespace
}  // namespace torv
