// SPDX-License-Identifier: GPL-3.0-or-later
// Boxes, the framed box with shadow and the standard frame, checked cell by
// cell on the memory platform.
#include "console/boxes.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"
#include "platform/memory/memory_platform.h"

namespace torv {
namespace {

// Fills the screen with X in attribute 07 before each test, so a cell the drawing code leaves
// alone can be told from one it blanks.
class BoxesTest : public ::testing::Test {
 protected:
  BoxesTest() : p("/tmp"), k(p) {
    SCR00(k);
    // Comes after SCR00, so the known fill is what the drawing starts from.
    paint();
  }
  void paint() {
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c) {
        p.screen().ch(r, c) = 'X';
        p.screen().attr(r, c) = 0x07;
      }
  }
  // Columns are 1-based and both ends count: 9 to 32 gives 24 characters.
  std::string cols(int r, int from, int to) { return p.row_text(r).substr(from - 1, to - from + 1); }

  // Must stay declared before k, which is constructed from it.
  MemoryPlatform p;
  Kit k;
};

TEST_F(BoxesTest, DoubleBoxBySizeAndByCorners) {
  int left = 10, style = 2;
  SCR40(k, 5, left, 3, 20, style, 0, 0);
  // The rows just above and below the box, and one column either side, must still hold X.
  EXPECT_EQ(cols(4, 9, 32), std::string(24, 'X'));
  EXPECT_EQ(cols(5, 9, 32), "X\xC9" + std::string(20, '\xCD') + "\xBBX");
  for (int r = 6; r <= 8; ++r)
    EXPECT_EQ(cols(r, 9, 32), "X\xBA" + std::string(20, 'X') + "\xBAX");  // inside kept
  EXPECT_EQ(cols(9, 9, 32), "X\xC8" + std::string(20, '\xCD') + "\xBCX");
  EXPECT_EQ(cols(10, 9, 32), std::string(24, 'X'));
  EXPECT_EQ(left, 10);
  const auto by_size = p.screen().cells;

  // Without a fresh fill the first box would still be there, and the comparison could pass though
  // the second call drew nothing.
  paint();
  // Literals pick the const overload. 9 - 5 - 1 = 3 rows and 31 - 10 - 1 = 20 columns give the
  // same box as before.
  SCR40(k, 5, 10, 9, 31, 2, 0, 1);  // bottom 9, right 31
  EXPECT_EQ(p.screen().cells, by_size);
}

TEST_F(BoxesTest, ClearedBoxWithMargin) {
  SCR95(k, "h");
  // Both signs are tried here: the negative style clears the inside and is written back positive,
  // while the negative margin counts by its size.
  int left = 24, style = -1;
  SCR40(k, 11, left, 2, 35, style, -1, 0);
  EXPECT_EQ(left, 23);
  EXPECT_EQ(style, 1);
  // Column 23 is the margin, 24 and 60 the borders and 61 the right margin, with untouched cells
  // at 22 and 62.
  EXPECT_EQ(cols(11, 22, 62), "X \xDA" + std::string(35, '\xC4') + "\xBF X");
  for (int r = 12; r <= 13; ++r)
    EXPECT_EQ(cols(r, 22, 62), "X \xB3" + std::string(35, ' ') + "\xB3 X");
  EXPECT_EQ(cols(14, 22, 62), "X \xC0" + std::string(35, '\xC4') + "\xD9 X");
  // The margin cell and a cleared inside cell both take the current colour, that of letter h.
  EXPECT_EQ(p.attr_at(12, 23), 0x4F);
  EXPECT_EQ(p.attr_at(12, 40), 0x4F);
  EXPECT_EQ(cols(15, 22, 62), std::string(41, 'X'));

  // At column 1 there is no room for a margin: none is drawn.
  left = 1;
  style = 1;
  SCR40(k, 20, left, 1, 3, style, 1, 0);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(cols(20, 1, 6), "\xDA\xC4\xC4\xC4\xBFX");
}

TEST_F(BoxesTest, StyleCharacters) {
  struct Case {
    int style;
    std::string top, side;  // top row and a middle row of a 1 x 1 box
  };
  // The screen is not painted again between cases, so the clearing style has to come last: the
  // others expect the X inside to have survived.
  const Case cases[] = {
      {3, "\xD5\xCD\xB8", "\xB3X\xB3"},
      {4, "\xD6\xC4\xB7", "\xBAX\xBA"},
      {7, "   ", " X "},
      {-9, "   ", "   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    SCR40(k, 2, 2, 1, 1, c.style, 0, 0);
    EXPECT_EQ(cols(2, 2, 4), c.top);
    EXPECT_EQ(cols(3, 2, 4), c.side);
  }
}

TEST_F(BoxesTest, StandardFrame) {
  SCR35(k, "MAIN MENU", "Demo Company", "Cash Book", "v4.50", "01.04.91");
  // Compartments from the right: the date's divider at 68 (date in 70..78),
  // "v4.50" at 60 (62..66), "Cash Book" at 48 (50..58), the company name
  // centred in 4..45.
  std::string top = " \xC9" + std::string(76, '\xCD') + "\xBB ";
  std::string mid = " \xBA" + std::string(76, ' ') + "\xBA ";
  std::string bottom = " \xC8" + std::string(76, '\xCD') + "\xBC ";
  // Strings count from 0 and screen columns from 1, hence the minus one here and in the
  // replacements below.
  for (int c : {48, 60, 68}) {
    top[c - 1] = '\xD1';
    mid[c - 1] = '\xB3';
    bottom[c - 1] = '\xCF';
  }
  // Eight characters in the nine columns 70 to 78 start at 70, so the spare blank falls on the
  // right.
  mid.replace(70 - 1, 8, "01.04.91");
  mid.replace(62 - 1, 5, "v4.50");
  mid.replace(50 - 1, 9, "Cash Book");
  // The field 4 to 45 is 42 wide; 12 characters leave 30 spare, 15 on each side, so the name
  // starts at 19.
  mid.replace(19 - 1, 12, "Demo Company");
  EXPECT_EQ(p.row_text(1), top);
  EXPECT_EQ(p.row_text(2), mid);
  EXPECT_EQ(p.row_text(3), bottom);
  // With 71 spare columns the title has the odd blank on its left, unlike the date.
  EXPECT_EQ(p.row_text(4), std::string(36, ' ') + "MAIN MENU" + std::string(35, ' '));
  EXPECT_EQ(p.row_text(24), std::string(80, '\xCD'));
  // The X is column 75, which the frame does not write.
  EXPECT_EQ(p.row_text(25), std::string(74, ' ') + "X OVR ");

  struct Cell {
    int row, col;
    std::uint8_t attr;
  };
  // Cells are taken on both sides of a field's edge, such as 66 and 67, so a colour running over
  // into the frame would show.
  const Cell cells[] = {
      {1, 1, 0x40},  {2, 2, 0x40},  {2, 3, 0x40},  {2, 69, 0x40},  // a: frame
      {2, 70, 0x4F}, {2, 78, 0x4F},                                  // d: date
      {2, 62, 0x4F}, {2, 66, 0x4F}, {2, 67, 0x40},                   // e: heading 2
      {2, 50, 0x4E}, {2, 58, 0x4E}, {2, 59, 0x40},                   // c: heading 1
      {2, 4, 0x4F},  {2, 45, 0x4F}, {2, 46, 0x40},                   // b: company
      {4, 1, 0x00},  {4, 37, 0x0B}, {4, 80, 0x00},                   // f on black
      {24, 40, 0x0F},                                                // g
      {25, 1, 0x4F}, {25, 74, 0x4F}, {25, 75, 0x07}, {25, 77, 0x4F},  // h, untouched, i
  };
  for (const Cell& c : cells) EXPECT_EQ(p.attr_at(c.row, c.col), c.attr) << c.row << "," << c.col;
  EXPECT_EQ(SCR160(k), "i");
}

TEST_F(BoxesTest, ShadowBox) {
  // Gives q and r different attributes, so box and shadow cells can be told apart below.
  SCR85(k, "q", 14, 1, 10, 0);  // 1Eh
  SCR85(k, "r", 8, 0, 0, 0);    // 08h
  // Remembers a third letter, to prove at the end that drawing with q and r did not replace it.
  SCR95(k, "m");
  shadow_box(k, 5, 10, 2, 6, 2);
  // The second blank after the corner is column 20, the shadow's empty top cell.
  EXPECT_EQ(cols(5, 9, 21), "X \xC9" + std::string(6, '\xCD') + "\xBB  X");
  EXPECT_EQ(cols(6, 9, 21), "X \xBA      \xBA \xDBX");
  EXPECT_EQ(cols(7, 9, 21), "X \xBA      \xBA \xDBX");
  EXPECT_EQ(cols(8, 9, 21), "X \xC8" + std::string(6, '\xCD') + "\xBC \xDBX");
  // The bottom shadow covers 11 to 20, one column in from the box's left edge at 10.
  EXPECT_EQ(cols(9, 9, 21), "XX" + std::string(10, '\xDF') + "X");
  EXPECT_EQ(p.attr_at(5, 10), 0x1E);
  EXPECT_EQ(p.attr_at(6, 15), 0x1E);
  // A blank looks the same in either letter, so the attribute is what shows this cell belongs to
  // the shadow.
  EXPECT_EQ(p.attr_at(5, 20), 0x08);
  EXPECT_EQ(p.attr_at(8, 20), 0x08);
  EXPECT_EQ(p.attr_at(9, 11), 0x08);
  EXPECT_EQ(SCR160(k), "m");
  // The remembered name alone would not show that the letter's colour is active again.
  EXPECT_EQ(k.attr_byte(), 0x02);
}

}  // namespace
}  // namespace torv
