// SPDX-License-Identifier: GPL-3.0-or-later
// The diff renderer: a small model terminal replays what it sends, so the
// tests check what the user would see, plus the exact bytes of small changes.
#include "platform/posix/presenter.h"

#include <gtest/gtest.h>

#include <cstring>

#include <random>
#include <vector>

#include "platform/cp437.h"

namespace torv {
namespace {

// What the DEC special graphics set draws for the bytes the presenter may
// send in it; anything else shows up as "?" and fails the comparison.
std::string dec_glyph(char b) {
  switch (b) {
    case '`': return "\u25c6";  // diamond
    case 'a': return "\u2592";
    case 'f': return "\u00b0";
    case 'g': return "\u00b1";
    case 'j': return "\u2518";
    case 'k': return "\u2510";
    case 'l': return "\u250c";
    case 'm': return "\u2514";
    case 'n': return "\u253c";
    case 'q': return "\u2500";
    case 't': return "\u251c";
    case 'u': return "\u2524";
    case 'v': return "\u2534";
    case 'w': return "\u252c";
    case 'x': return "\u2502";
    case 'y': return "\u2264";
    case 'z': return "\u2265";
    case '{': return "\u03c0";
    case '}': return "\u00a3";
    case '~': return "\u00b7";
    // The terminfo alternate set's extras, drawn so by tmux and the Linux console.
    case '+': return "\u2192";
    case ',': return "\u2190";
    case '-': return "\u2191";
    case '.': return "\u2193";
    case '0': return "\u25ae";
    default: return "?";
  }
}

// How PC characters should look on a terminal without UTF-8: lines of any
// kind as the single line of their shape, shades and blocks as the
// checkerboard, accented letters as the base letter.
struct SevenBitLook {
  std::uint8_t ch;
  const char* glyph;
};
constexpr SevenBitLook kSevenBitLooks[] = {
    {' ', " "},           {'A', "A"},           {'z', "z"},           {'q', "q"},           {'x', "x"},
    {'_', "_"},           {0x00, " "},          {0xFF, " "},          {0x01, "o"},
    {0x7F, "^"},          {0x82, "e"},          {0x8E, "A"},          {0xA4, "n"},
    {0x9C, "\u00a3"},     {0xC9, "\u250c"},     {0xBB, "\u2510"},     {0xC8, "\u2514"},
    {0xBC, "\u2518"},     {0xCD, "\u2500"},     {0xBA, "\u2502"},     {0xCE, "\u253c"},
    {0xD1, "\u252c"},     {0xCF, "\u2534"},     {0xC7, "\u251c"},     {0xB5, "\u2524"},
    {0xC4, "\u2500"},     {0xB3, "\u2502"},     {0xDB, "\u2592"},     {0xB0, "\u2592"},
    {0xDF, "\u2592"},     {0xF1, "\u00b1"},     {0xF8, "\u00b0"},     {0xF7, "~"},
    {'-', "-"},           {'.', "."},           {'0', "0"},           {'5', "5"},           {'+', "+"},
};

std::string seven_bit_look(std::uint8_t ch) {
  for (const auto& l : kSevenBitLooks)
    if (l.ch == ch) return l.glyph;
  return "(no expectation)";
}

// Just enough of a terminal for what the presenter sends: CUP, CHA, CUF,
// SGR, ED, cursor visibility and shape, the G0 switch between ASCII and DEC
// special graphics, UTF-8 text; autowrap off.
struct ModelTerminal {
  struct Cell {
    std::string glyph = " ";
    std::string sgr = "0";
  };
  std::vector<Cell> cells = std::vector<Cell>(kRows * kCols);
  int row = 1, col = 1;
  std::string sgr = "0";
  bool cursor_visible = true;
  std::string shape;
  int clears = 0;
  bool dec = false;  // G0 is DEC special graphics

  void feed(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
      unsigned char b = static_cast<unsigned char>(s[i]);
      if (b == 0x1B) {
        ASSERT_LT(i + 1, s.size());
        if (s[i + 1] == '>') {  // keypad mode
          i += 2;
          continue;
        }
        if (s[i + 1] == '(') {
          ASSERT_LT(i + 2, s.size());
          ASSERT_TRUE(s[i + 2] == '0' || s[i + 2] == 'B') << "G0 set " << s[i + 2];
          dec = s[i + 2] == '0';
          i += 3;
          continue;
        }
        ASSERT_EQ(s[i + 1], '[') << "at " << i;
        std::size_t j = i + 2;
        while (j < s.size() && (s[j] < 0x40 || s[j] > 0x7E)) ++j;
        ASSERT_LT(j, s.size());
        csi(s.substr(i + 2, j - i - 2), s[j]);
        i = j + 1;
        continue;
      }
      ASSERT_GE(b, 0x20) << "control byte sent raw at " << i;
      std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      Cell& c = cells[static_cast<std::size_t>((row - 1) * kCols + (col - 1))];
      const bool redrawn = (b >= 0x5F && b <= 0x7E) || std::strchr("+,-.0", b) != nullptr;
      c.glyph = dec && b != 0 && redrawn ? dec_glyph(static_cast<char>(b)) : s.substr(i, len);
      c.sgr = sgr;
      if (col < kCols) ++col;
      i += len;
    }
  }
  static int num(const std::string& p, std::size_t k, int dflt) {
    std::size_t start = 0;
    for (std::size_t n = 0; n < k; ++n) {
      start = p.find(';', start);
      if (start == std::string::npos) return dflt;
      ++start;
    }
    std::size_t end = p.find(';', start);
    std::string f = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return f.empty() ? dflt : std::stoi(f);
  }
  void csi(const std::string& p, char f) {
    if (f == 'H') {
      row = num(p, 0, 1);
      col = num(p, 1, 1);
    } else if (f == 'G') {
      col = num(p, 0, 1);
    } else if (f == 'C') {
      col = std::min(kCols, col + num(p, 0, 1));
    } else if (f == 'm') {
      sgr = p.empty() ? "0" : p;
    } else if (f == 'J') {
      for (auto& c : cells) c = Cell{" ", sgr};
      ++clears;
    } else if (f == 'h' && p == "?25") {
      cursor_visible = true;
    } else if (f == 'l' && p == "?25") {
      cursor_visible = false;
    } else if (f == 'q' || f == 'c') {
      shape = p + f;
    }
  }
  // True when every cell shows what the screen memory holds.
  ::testing::AssertionResult shows(const Screen& s, bool mono, bool utf8 = true) {
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kCols; ++c) {
        std::size_t i = static_cast<std::size_t>((r - 1) * kCols + (c - 1));
        std::uint8_t ch = s.cells[i * 2], attr = s.cells[i * 2 + 1];
        CellStyle st = mono ? mono_style(attr) : colour_style(attr);
        std::string glyph = st.blank ? " " : utf8 ? cp437_cell_utf8(ch) : seven_bit_look(ch);
        if (cells[i].glyph != glyph || cells[i].sgr != st.sgr)
          return ::testing::AssertionFailure()
                 << "cell " << r << "," << c << " shows '" << cells[i].glyph << "' in "
                 << cells[i].sgr << ", want '" << glyph << "' in " << st.sgr;
      }
    }
    if (cursor_visible != s.cursor_visible) return ::testing::AssertionFailure() << "cursor visibility";
    if (s.cursor_visible && (row != s.row || col != s.col))
      return ::testing::AssertionFailure() << "cursor at " << row << "," << col;
    return ::testing::AssertionSuccess();
  }
};

void fill(Screen& s, std::uint8_t ch, std::uint8_t attr) {
  for (int i = 0; i < kRows * kCols; ++i) {
    s.cells[static_cast<std::size_t>(i) * 2] = ch;
    s.cells[static_cast<std::size_t>(i) * 2 + 1] = attr;
  }
}

TEST(Presenter, ColourAttributesInPcOrder) {
  struct Case {
    int attr;
    const char* sgr;
  } cases[] = {
      {0x07, "0;37;40"}, {0x4F, "0;97;41"}, {0x1E, "0;93;44"}, {0x02, "0;32;40"},
      {0x61, "0;34;43"}, {0x38, "0;90;46"}, {0x0C, "0;91;40"}, {0x8E, "0;93;40;5"},
      {0x70, "0;30;47"}, {0x5D, "0;95;45"},
  };
  for (const auto& c : cases) EXPECT_EQ(colour_style(static_cast<std::uint8_t>(c.attr)).sgr, c.sgr) << c.attr;
}

TEST(Presenter, MonochromeAdapterRules) {
  struct Case {
    int attr;
    const char* sgr;
    bool blank;
  } cases[] = {
      {0x00, "0", true},    {0x08, "0", true},     {0x80, "0", true},   {0x88, "0", true},
      {0x01, "0;4", false}, {0x09, "0;1;4", false}, {0x81, "0;4;5", false},
      {0x70, "0;7", false}, {0x78, "0;7", false},  {0xF0, "0;7;5", false},
      {0x07, "0", false},   {0x0F, "0;1", false},  {0x02, "0", false},  {0x0A, "0;1", false},
      {0x04, "0", false},   {0x87, "0;5", false},
  };
  for (const auto& c : cases) {
    CellStyle s = mono_style(static_cast<std::uint8_t>(c.attr));
    EXPECT_EQ(s.sgr, c.sgr) << c.attr;
    EXPECT_EQ(s.blank, c.blank) << c.attr;
  }
}

TEST(Presenter, TerminalFollowsScreenThroughRandomChanges) {
  for (int variant = 0; variant < 4; ++variant) {
    bool mono = variant & 1, utf8 = variant < 2;
    TerminalKind kind{mono, false};
    kind.utf8 = utf8;
    Presenter p(kind);
    ModelTerminal t;
    Screen s;
    fill(s, ' ', 0x07);
    std::mt19937 rng(static_cast<unsigned>(mono ? 7 : 3) + (utf8 ? 0u : 10u));
    const std::uint8_t attrs[] = {0x07, 0x4F, 0x1E, 0x70, 0x00, 0x09, 0x8F, 0x0A};
    // Lower-case letters and '_' are where the two 7-bit sets differ.
    const std::uint8_t chars[] = {' ', 'A', 0xC9, 0xCD, 0x9C, 0x00, 0xFF, 0x01, 0xDB, 'z',
                                  'q', '_', 0xBA, 0x82};
    const std::string where = std::string(mono ? " mono" : " colour") + (utf8 ? " utf8" : " 7-bit");
    for (int round = 0; round < 60; ++round) {
      int changes = static_cast<int>(rng() % 40) + 1;
      for (int n = 0; n < changes; ++n) {
        int r = static_cast<int>(rng() % kRows) + 1, c = static_cast<int>(rng() % kCols) + 1;
        // Runs, so that neighbouring cells change together too.
        int len = static_cast<int>(rng() % 6) + 1;
        std::uint8_t a = attrs[rng() % 8], ch = chars[rng() % std::size(chars)];
        for (int k = 0; k < len && c + k <= kCols; ++k) {
          s.ch(r, c + k) = ch;
          s.attr(r, c + k) = a;
        }
      }
      s.row = static_cast<int>(rng() % kRows) + 1;
      s.col = static_cast<int>(rng() % kCols) + 1;
      s.cursor_visible = rng() % 4 != 0;
      std::string out;
      p.render(s, out);
      t.feed(out);
      ASSERT_TRUE(t.shows(s, mono, utf8)) << "round " << round << where;
      // Between renders the terminal is in ASCII: a hand-over or an exit
      // may follow at any time.
      ASSERT_FALSE(t.dec) << "round " << round << where;
      if (utf8) {
        ASSERT_EQ(out.find("\x1b("), std::string::npos) << "round " << round << where;
      } else {
        for (char b : out) ASSERT_LT(static_cast<unsigned char>(b), 0x80u) << "round " << round << where;
      }
      if (round % 20 == 19) p.forget();  // a resize or resume in between
    }
  }
}

TEST(Presenter, SendsOnlyWhatChanged) {
  Presenter p;
  Screen s;
  fill(s, ' ', 0x07);
  s.row = 5;
  s.col = 1;
  std::string out;
  p.render(s, out);
  out.clear();
  p.render(s, out);
  EXPECT_EQ(out, "");  // nothing changed, nothing sent

  s.ch(10, 20) = 'X';
  s.attr(10, 20) = 0x1F;
  p.render(s, out);
  EXPECT_EQ(out, "\x1b[10;20H\x1b[0;97;44mX\x1b[5H");

  // The neighbour in the same attribute: no move needed.
  out.clear();
  s.ch(10, 21) = 0xCD;
  s.attr(10, 21) = 0x1F;
  s.ch(10, 23) = 'Y';
  s.attr(10, 23) = 0x1F;
  p.render(s, out);
  EXPECT_EQ(out, "\x1b[10;21H\xe2\x95\x90\x1b[C" "Y\x1b[5H");
}

TerminalKind seven_bit_kind() {
  TerminalKind k;
  k.utf8 = false;
  return k;
}

TEST(Presenter, BoxWithoutUtf8IsDrawnInDecLinesSwitchingOnlyWhereNeeded) {
  Presenter p(seven_bit_kind());
  ModelTerminal t;
  Screen s;
  fill(s, ' ', 0x07);
  s.cursor_visible = false;
  std::string out;
  p.render(s, out);
  t.feed(out);
  out.clear();

  // A double-line box holding the two letters that DEC redraws as lines,
  // and a box holding a date and an amount: digits, "." and "-" are arrows
  // and a block in the terminals' alternate set.
  const char* rows[] = {"\xC9\xCD\xCD\xCD\xCD\xBB", "\xBA qx \xBA", "\xC8\xCD\xCD\xCD\xCD\xBC",
                        "\xB3-0.5\xB3"};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 6; ++c) s.ch(3 + r, 10 + c) = static_cast<std::uint8_t>(rows[r][c]);
  p.render(s, out);
  // The blanks between the lines are the same in both sets: no switch for them.
  EXPECT_EQ(out,
            "\x1b[3;10H\x1b(0lqqqqk"
            "\x1b[4;10Hx \x1b(Bqx \x1b(0x"
            "\x1b[5;10Hmqqqqj"
            "\x1b[6;10Hx\x1b(B-0.5\x1b(0x\x1b(B");
  t.feed(out);
  EXPECT_TRUE(t.shows(s, false, false));
  EXPECT_EQ(t.cells[3 * kCols + 11].glyph, "q");  // a letter, not a line
  EXPECT_EQ(t.cells[5 * kCols + 10].glyph, "-");  // a minus, not an arrow
}

TEST(Presenter, StandInsWithoutUtf8) {
  Presenter p(seven_bit_kind());
  ModelTerminal t;
  Screen s;
  fill(s, ' ', 0x07);
  int col = 1;
  for (const auto& l : kSevenBitLooks) s.ch(7, col++) = l.ch;
  std::string out;
  p.render(s, out);
  t.feed(out);
  for (char b : out) ASSERT_LT(static_cast<unsigned char>(b), 0x80u);
  col = 0;
  for (const auto& l : kSevenBitLooks)
    EXPECT_EQ(t.cells[6 * kCols + col++].glyph, l.glyph) << "byte " << int{l.ch};

  // Every byte of the code page becomes one 7-bit character that is never a
  // control, in whichever set it is meant for.
  for (int b = 0; b < 256; ++b) {
    SevenBitGlyph g = seven_bit_glyph(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(g.byte >= 0x20 && g.byte < 0x7F) << b;
    if (g.dec) {
      EXPECT_NE(dec_glyph(g.byte), "?") << b;
    }
  }

  // Set-up and restore leave ASCII selected; UTF-8 terminals get no switch.
  std::string down = p.restore_sequence(true);
  EXPECT_EQ(down.substr(down.size() - 3), "\x1b(B");
  EXPECT_NE(p.setup_sequence(true).find("\x1b(B"), std::string::npos);
  Presenter u;
  EXPECT_EQ(u.restore_sequence(true).find("\x1b("), std::string::npos);
}

TEST(Presenter, Utf8Codesets) {
  EXPECT_TRUE(codeset_is_utf8("UTF-8"));
  EXPECT_TRUE(codeset_is_utf8("utf8"));
  EXPECT_FALSE(codeset_is_utf8("ANSI_X3.4-1968"));
  EXPECT_FALSE(codeset_is_utf8("ISO-8859-1"));
  EXPECT_FALSE(codeset_is_utf8(""));
  EXPECT_FALSE(codeset_is_utf8(nullptr));
}

TEST(Presenter, CursorVisibilityAndShape) {
  Presenter p;
  Screen s;
  fill(s, ' ', 0x07);
  std::string out;
  s.shape_start = 3, s.shape_end = 6;  // insert: lower half
  p.render(s, out);
  EXPECT_NE(out.find("\x1b[3 q"), std::string::npos);
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);

  out.clear();
  s.shape_start = 0;  // overwrite: block
  p.render(s, out);
  EXPECT_EQ(out, "\x1b[1 q");

  out.clear();
  s.cursor_visible = false;
  p.render(s, out);
  EXPECT_EQ(out, "\x1b[?25l");
  out.clear();
  p.render(s, out);
  EXPECT_EQ(out, "");

  // Monochrome cells are taller: 6-12 is the lower half, an underline.
  Presenter mono(TerminalKind{true, false});
  out.clear();
  s.cursor_visible = true;
  s.shape_start = 6, s.shape_end = 12;
  mono.render(s, out);
  EXPECT_NE(out.find("\x1b[3 q"), std::string::npos);

  // The Linux console has its own cursor sizes.
  Presenter con(TerminalKind{false, true});
  out.clear();
  s.shape_start = 3, s.shape_end = 6;
  con.render(s, out);
  EXPECT_NE(out.find("\x1b[?4c"), std::string::npos);
  out.clear();
  s.shape_start = 0;
  con.render(s, out);
  EXPECT_EQ(out, "\x1b[?6c");
}

TEST(Presenter, SmallTerminalShowsANoticeThenRepaints) {
  Presenter p;
  ModelTerminal t;
  Screen s;
  fill(s, 'x', 0x1F);
  std::string out;
  p.render(s, out);
  t.feed(out);

  p.set_size(20, 70);
  out.clear();
  p.render(s, out);
  EXPECT_NE(out.find("80 x 25"), std::string::npos);
  EXPECT_NE(out.find("70 x 20"), std::string::npos);
  EXPECT_EQ(out.find("xxx"), std::string::npos);  // none of the screen
  out.clear();
  p.render(s, out);
  EXPECT_EQ(out, "");  // shown once, not on every flush

  // Esc at the notice: its last line asks, and goes back when told.
  for (const bool asks : {true, false}) {
    p.notice_asks_leave(asks);
    out.clear();
    p.render(s, out);
    EXPECT_EQ(out.find("Are you sure [Y/N]?") != std::string::npos, asks) << out;
    EXPECT_EQ(out.find("Esc: leave") != std::string::npos, !asks) << out;
  }
  p.notice_asks_leave(true);

  p.set_size(30, 100);
  out.clear();
  p.render(s, out);
  t.feed(out);
  EXPECT_TRUE(t.shows(s, false));
  EXPECT_FALSE(p.notice_asks_leave());  // a later notice offers Esc afresh
}

TEST(Presenter, SetupAndRestoreAreMirrored) {
  Presenter p;
  std::string up = p.setup_sequence(true), down = p.restore_sequence(true);
  EXPECT_EQ(up.find("\x1b[?1049h"), 0u);
  EXPECT_NE(up.find("\x1b[?7l"), std::string::npos);
  EXPECT_NE(up.find("\x1b[>4;1m"), std::string::npos);
  // Restore order: attributes, shape, cursor on, autowrap, keyboard mode, main screen.
  std::size_t a = down.find("\x1b[0m"), b = down.find("\x1b[0 q"), c = down.find("\x1b[?25h"),
              d = down.find("\x1b[?7h"), e = down.find("\x1b[>4;0m"), f = down.find("\x1b[?1049l");
  EXPECT_TRUE(a < b && b < c && c < d && d < e && e < f && f != std::string::npos) << down;
  Presenter con(TerminalKind{false, true});
  EXPECT_EQ(con.setup_sequence(true).find("1049"), std::string::npos);
  EXPECT_EQ(con.restore_sequence(true).find(">4"), std::string::npos);
}

}  // namespace
}  // namespace torv

namespace torv {

TEST(Presenter, FinalScreenTextKeepsOnlyRowsWithText) {
  Screen s;
  const char* msg = "Error 250 in TORVALEN";
  for (int i = 0; msg[i]; ++i) s.ch(12, 3 + i) = static_cast<std::uint8_t>(msg[i]);
  s.ch(20, 1) = 0x9C;  // the pound sign
  EXPECT_EQ(final_screen_text(s), "  Error 250 in TORVALEN\r\n\xC2\xA3\r\n");
  EXPECT_EQ(final_screen_text(Screen{}), "");
  // Outside the drawing mode a non-UTF-8 terminal gets plain ASCII.
  s.ch(21, 1) = 0xC9, s.ch(21, 2) = 0xCD, s.ch(21, 3) = 0x82, s.ch(21, 4) = 0xB3;
  EXPECT_EQ(final_screen_text(s, false), "  Error 250 in TORVALEN\r\n#\r\n+-e|\r\n");
}

}  // namespace torv
