// The diff renderer: a small model terminal replays what it sends, so the
// tests check what the user would see, plus the exact bytes of small changes.
#include "platform/posix/presenter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/cp437.h"

namespace torv {
namespace {

// Just enough of a terminal for what the presenter sends: CUP, CHA, CUF,
// SGR, ED, cursor visibility and shape, UTF-8 text; autowrap off.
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
      c.glyph = s.substr(i, len);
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
  ::testing::AssertionResult shows(const Screen& s, bool mono) {
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kCols; ++c) {
        std::size_t i = static_cast<std::size_t>((r - 1) * kCols + (c - 1));
        std::uint8_t ch = s.cells[i * 2], attr = s.cells[i * 2 + 1];
        CellStyle st = mono ? mono_style(attr) : colour_style(attr);
        std::string glyph = st.blank ? " " : cp437_cell_utf8(ch);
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
  for (bool mono : {false, true}) {
    Presenter p(TerminalKind{mono, false});
    ModelTerminal t;
    Screen s;
    fill(s, ' ', 0x07);
    std::mt19937 rng(mono ? 7 : 3);
    const std::uint8_t attrs[] = {0x07, 0x4F, 0x1E, 0x70, 0x00, 0x09, 0x8F, 0x0A};
    const std::uint8_t chars[] = {' ', 'A', 0xC9, 0xCD, 0x9C, 0x00, 0xFF, 0x01, 0xDB, 'z'};
    for (int round = 0; round < 60; ++round) {
      int changes = static_cast<int>(rng() % 40) + 1;
      for (int n = 0; n < changes; ++n) {
        int r = static_cast<int>(rng() % kRows) + 1, c = static_cast<int>(rng() % kCols) + 1;
        // Runs, so that neighbouring cells change together too.
        int len = static_cast<int>(rng() % 6) + 1;
        std::uint8_t a = attrs[rng() % 8], ch = chars[rng() % 10];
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
      ASSERT_TRUE(t.shows(s, mono)) << "round " << round << (mono ? " mono" : " colour");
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

  p.set_size(30, 100);
  out.clear();
  p.render(s, out);
  t.feed(out);
  EXPECT_TRUE(t.shows(s, false));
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
}

}  // namespace torv
