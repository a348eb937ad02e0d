// SPDX-License-Identifier: GPL-3.0-or-later
// Screen output on the memory platform: attribute letters and the remembered
// letter, every mark-up code, centring, the message line and the window
// primitives, checked as screen text, attribute bytes, cursor and beeps.
#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/memory/memory_platform.h"

namespace torv {
namespace {

constexpr std::uint8_t kAttrH = 0x4F;  // letter h on colour: 15 on 4
constexpr std::uint8_t kAttrM = 0x02;  // letter m on colour: 2 on 0
constexpr std::uint8_t kAttrA = 0x40;  // letter a on colour: 0 on 4

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() : p("/tmp"), k(p) { SCR00(k); }
  // Fills a row with a marker so that blanks written by a routine show.
  void mark_row(int r, char c = 'X', std::uint8_t attr = 0x07) {
    for (int col = 1; col <= kCols; ++col) {
      p.screen().ch(r, col) = static_cast<std::uint8_t>(c);
      p.screen().attr(r, col) = attr;
    }
  }
  std::string cols(int r, int from, int to) { return p.row_text(r).substr(from - 1, to - from + 1); }
  int tones() const { return static_cast<int>(p.beeps.size()); }

  MemoryPlatform p;
  Kit k;
};

TEST_F(ScreenTest, MarkupCodesActOnTextAndCursor) {
  struct Case {
    const char* name;
    int col;              // where the text starts on row 3
    std::string text;
    std::string expected;  // row 3 from column `from`, over a row of X
    int from;
    int cursor_col;
  };
  const Case cases[] = {
      {"plain", 5, "Hello", "XXXXHelloXX", 1, 10},
      {"S:3 blanks three, cursor stays", 5, "~S:3~", "XXXX   XX", 1, 5},
      {"S:04 blanks four", 5, "~S:04~", "XXXX    XX", 1, 5},
      {"S:20 reads two digits", 1, "~S:20~", std::string(20, ' ') + "XX", 1, 1},
      {"U:77 from column 70", 70, "~U:77~", "X        XXX", 69, 70},
      {"U:77 from column 80 does nothing", 80, "~U:77~", "XXX", 78, 80},
      {"E clears to the end", 76, "ab~E~", "XXab   ", 74, 78},
      {"M moves left", 1, "abcd~M:2~X", "abXdXX", 1, 4},
      {"unknown code is skipped", 1, "a~Q~b", "abXX", 1, 3},
      {"closing tilde missing: acts, then prints the code", 1, "ab~E", "abE    ", 1, 4},
      {"tilde at the very end", 1, "ab~", "abXX", 1, 3},
      {"past column 80 dropped", 78, "abcdef", "XXabc", 76, 81},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mark_row(3);
    mark_row(4);
    SCR30(k, 3, c.col, c.text);
    EXPECT_EQ(cols(3, c.from, c.from + static_cast<int>(c.expected.size()) - 1), c.expected);
    EXPECT_EQ(p.screen().row, 3);
    EXPECT_EQ(p.screen().col, c.cursor_col);
    EXPECT_EQ(p.row_text(4), std::string(80, 'X'));  // nothing wraps
  }
}

TEST_F(ScreenTest, LineCodeGoesBackToTheStartingColumn) {
  SCR30(k, 5, 10, "ab~L~cd~L~ef");
  EXPECT_EQ(cols(5, 10, 11), "ab");
  EXPECT_EQ(cols(6, 10, 11), "cd");
  EXPECT_EQ(cols(7, 10, 11), "ef");
  // Row and column 0 keep the cursor's; lines count from there.
  p.screen().row = 10;
  p.screen().col = 3;
  SCR30(k, 0, 0, "x~L~y");
  EXPECT_EQ(cols(10, 3, 3), "x");
  EXPECT_EQ(cols(11, 3, 3), "y");
}

TEST_F(ScreenTest, BeepCodeAndVar05PlayTheTwoTones) {
  SCR30(k, 1, 1, "a~B~b");
  ASSERT_EQ(tones(), 2);
  EXPECT_EQ(p.beeps[0].hz, 880);
  EXPECT_EQ(p.beeps[1].hz, 700);
  EXPECT_NEAR(p.beeps[0].seconds, 1 / 18.2, 1e-9);
  EXPECT_EQ(cols(1, 1, 2), "ab");
}

TEST_F(ScreenTest, LetterCodeLeavesTheRememberedLetter) {
  SCR95(k, "h");
  SCR30(k, 1, 1, "A~m~B");
  EXPECT_EQ(p.attr_at(1, 1), kAttrH);
  EXPECT_EQ(p.attr_at(1, 2), kAttrM);
  EXPECT_EQ(k.attr_byte(), kAttrM);  // SCR30 does not restore
  EXPECT_EQ(SCR160(k), "h");
  SCR95(k, "");
  EXPECT_EQ(k.attr_byte(), kAttrH);
}

TEST_F(ScreenTest, SelectForTheMomentAndQuery) {
  EXPECT_EQ(SCR160(k), "a");  // initial remembered letter
  SCR95(k, "m");
  SCR95(k, "-h");
  EXPECT_EQ(k.attr_byte(), kAttrH);
  Text q = "?";
  SCR95(k, q);
  EXPECT_EQ(q, "m");
  EXPECT_EQ(k.attr_byte(), kAttrH);  // "?" applies nothing
  SCR95(k, "");
  EXPECT_EQ(k.attr_byte(), kAttrM);
}

TEST_F(ScreenTest, RedefinitionAndTemporaryRedefinition) {
  SCR85(k, "x", 14, 1, 10, 0);
  SCR95(k, "x");
  EXPECT_EQ(k.attr_byte(), 0x1E);
  SCR95(k, "a");
  SCR165(k, "x", 12, 0, 2, 0);  // saves 14/1/10/0, installs 12 on 0
  EXPECT_EQ(SCR160(k), "x");
  EXPECT_EQ(k.attr_byte(), 0x1E);  // selected with its definition before the change
  SCR95(k, "x");
  EXPECT_EQ(k.attr_byte(), 0x0C);
  SCR165(k, "-x", 0, 0, 0, 0);
  SCR95(k, "x");
  EXPECT_EQ(k.attr_byte(), 0x1E);
}

TEST_F(ScreenTest, MonochromeUsesTheMonoPairsAndDoublesTheCursor) {
  p.equipment = kEquipMono;
  SCR00(k);
  EXPECT_EQ(k.colour, 0);
  EXPECT_EQ(k.video_segment, 0xB000);
  SCR95(k, "a");
  EXPECT_EQ(k.attr_byte(), 0x70);
  SCR95(k, "f");
  EXPECT_EQ(k.attr_byte(), 0x09);
  SCR25(k, 3, 6);
  EXPECT_EQ(p.screen().shape_start, 6);
  EXPECT_EQ(p.screen().shape_end, 12);

  p.equipment = 0;
  SCR00(k);
  EXPECT_EQ(k.colour, -1);
  EXPECT_EQ(k.video_segment, 0xB800);
  SCR25(k, 3, 6);
  EXPECT_EQ(p.screen().shape_start, 3);
  EXPECT_EQ(p.screen().shape_end, 6);
}

TEST_F(ScreenTest, DirectColoursCarryBlink) {
  set_colour(k, 31, 1);
  EXPECT_EQ(k.attr_byte(), 0x9F);
  set_colour(k, 12, 0);
  EXPECT_EQ(k.attr_byte(), 0x0C);
}

TEST_F(ScreenTest, CentringRoundsHalvesToEven) {
  struct Case {
    int first, last;
    std::string text;
    int col;
  };
  const Case cases[] = {
      {1, 10, "abcd", 4},   // margin 3
      {1, 10, "abc", 5},    // 3.5 -> 4
      {1, 10, "abcde", 3},  // 2.5 -> 2
      {70, 78, "01.04.91", 70},  // 0.5 -> 0
      {1, 74, "~B~x", 36},  // mark-up counts: margin 35
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    mark_row(2);
    SCR120(k, 2, c.first, c.last, c.text, "");
    const std::string shown = c.text == "~B~x" ? "x" : c.text;
    EXPECT_EQ(cols(2, c.col, c.col + static_cast<int>(shown.size()) - 1), shown);
    EXPECT_EQ(cols(2, c.col - 1, c.col - 1), "X");  // no fill: the rest is untouched
  }
}

TEST_F(ScreenTest, CentringFills) {
  // "D" takes the attribute already at the first column.
  mark_row(2, 'X', 0x35);
  SCR95(k, "h");
  SCR120(k, 2, 11, 20, "ab", "D");
  EXPECT_EQ(cols(2, 10, 21), "X    ab    X");
  EXPECT_EQ(p.attr_at(2, 11), 0x35);
  EXPECT_EQ(p.attr_at(2, 20), 0x35);
  EXPECT_EQ(p.attr_at(2, 15), kAttrH);  // the text in the current attribute

  // "0" paints black, then the text in the remembered letter.
  mark_row(2);
  SCR120(k, 2, 11, 20, "ab", "0");
  EXPECT_EQ(p.attr_at(2, 11), 0x00);
  EXPECT_EQ(p.attr_at(2, 15), kAttrH);

  // A letter fill paints that letter; the text and what follows keep the
  // remembered letter.
  mark_row(2);
  SCR95(k, "a");
  SCR120(k, 2, 11, 20, "ab", "m");
  EXPECT_EQ(p.attr_at(2, 11), kAttrM);
  EXPECT_EQ(p.attr_at(2, 20), kAttrM);
  EXPECT_EQ(p.attr_at(2, 15), kAttrA);
  EXPECT_EQ(p.attr_at(2, 21), 0x07);
  EXPECT_EQ(SCR160(k), "a");

  // "C" paints the current attribute, even one selected for the moment.
  mark_row(2);
  SCR95(k, "-m");
  SCR120(k, 2, 11, 20, "ab", "C");
  EXPECT_EQ(p.attr_at(2, 12), kAttrM);
  EXPECT_EQ(p.attr_at(2, 15), kAttrA);
}

TEST_F(ScreenTest, MessageLineCentresOnTheBarAndBeeps) {
  mark_row(25);
  SCR95(k, "m");
  p.screen().row = 7;
  p.screen().col = 9;
  SCR50(k, "Only one company has been created~B~");
  const std::string msg = "Only one company has been created";  // 33 characters
  // margin (74 - 1 - 33 + 1) / 2 = 20.5 -> 20: the text starts at column 21
  EXPECT_EQ(cols(25, 1, 74), std::string(20, ' ') + msg + std::string(21, ' '));
  EXPECT_EQ(cols(25, 75, 80), "XXXXXX");
  for (int c = 1; c <= 74; ++c) ASSERT_EQ(p.attr_at(25, c), kAttrH) << c;
  EXPECT_EQ(p.attr_at(25, 75), 0x07);
  EXPECT_EQ(tones(), 2);
  EXPECT_EQ(p.screen().row, 7);
  EXPECT_EQ(p.screen().col, 9);
  EXPECT_FALSE(p.screen().cursor_visible);
  EXPECT_EQ(SCR160(k), "m");
  EXPECT_EQ(k.attr_byte(), kAttrM);
}

TEST_F(ScreenTest, MessageOfExactly74VisibleCharactersIsPrintedAsItIs) {
  mark_row(25);
  // 74 visible characters laid out by the caller, a letter change inside.
  const std::string text = std::string(10, 'a') + "~m~" + std::string(64, 'b');
  SCR50(k, text);
  EXPECT_EQ(cols(25, 1, 74), std::string(10, 'a') + std::string(64, 'b'));
  EXPECT_EQ(p.attr_at(25, 1), kAttrH);
  EXPECT_EQ(p.attr_at(25, 11), kAttrM);
  EXPECT_EQ(tones(), 0);

  // With ~B~ the code beeps where it stands.
  SCR50(k, std::string(74, 'c') + "~B~");
  EXPECT_EQ(cols(25, 1, 74), std::string(74, 'c'));
  EXPECT_EQ(tones(), 2);

  // Empty: a clean bar.
  SCR50(k, "");
  EXPECT_EQ(cols(25, 1, 74), std::string(74, ' '));
  EXPECT_EQ(p.attr_at(25, 40), kAttrH);
}

TEST_F(ScreenTest, VisibleLengthSkipsCodes) {
  EXPECT_EQ(visible_length("abc"), 3);
  EXPECT_EQ(visible_length("a~h~b~B~"), 2);
  EXPECT_EQ(visible_length("~S:20~x"), 1);
  EXPECT_EQ(visible_length("ab~unclosed"), 2);
}

TEST_F(ScreenTest, ClearAndScrollWindows) {
  for (int r = 1; r <= 6; ++r) mark_row(r, static_cast<char>('0' + r), 0x17);
  p.screen().attr(2, 3) = 0x5A;
  SCR05(k, 2, 3, 3, 6, -1);  // takes 5Ah from its top-left cell
  EXPECT_EQ(cols(2, 2, 7), "2    2");
  EXPECT_EQ(cols(3, 2, 7), "3    3");
  EXPECT_EQ(p.attr_at(3, 6), 0x5A);
  EXPECT_EQ(p.attr_at(3, 7), 0x17);
  EXPECT_EQ(p.screen().row, 2);
  EXPECT_EQ(p.screen().col, 3);

  SCR05(k, 1, 10, 1, 12, 0);
  EXPECT_EQ(cols(1, 9, 13), "1   1");
  EXPECT_EQ(p.attr_at(1, 11), 0x00);

  SCR80(k, 4, 1, 6, 5, 1);  // rows 5..6 move up, row 6 blank in 0
  EXPECT_EQ(cols(4, 1, 6), "555554");
  EXPECT_EQ(cols(5, 1, 6), "666665");
  EXPECT_EQ(cols(6, 1, 6), "     6");
  EXPECT_EQ(p.attr_at(6, 1), 0x00);
  SCR80(k, 4, 1, 6, 5, 0);  // 0 lines clears
  EXPECT_EQ(cols(4, 1, 6), "     4");
}

TEST_F(ScreenTest, StartUpResetsTheKit) {
  k.pending_keys = "xyz";
  k.remembered = 7;
  k.saver_delay = 30;
  k.slot_tag[7] = 'H';
  SCR85(k, "a", 1, 2, 3, 4);
  SCR00(k);
  EXPECT_TRUE(k.pending_keys.empty());
  EXPECT_EQ(k.saver_delay, 0);
  EXPECT_EQ(SCR160(k), "a");
  EXPECT_EQ(k.attrs[0].colour_fg, 0);
  EXPECT_EQ(k.attrs[0].colour_bg, 4);
  EXPECT_EQ(k.attr_byte(), 0x07);
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(k.slot_tag[i], 'Y');
  EXPECT_EQ(k.handle_map, std::string(33, ' '));
  EXPECT_EQ(k.popup_next, 1);
}

}  // namespace
}  // namespace torv
