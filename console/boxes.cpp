// SPDX-License-Identifier: GPL-3.0-or-later
// Boxes, the framed box with shadow and the standard screen frame, drawn with
// the CP437 line characters through SCR30 (they hold no mark-up).
#include "console/boxes.h"

#include <cstdlib>

#include "console/screen.h"

namespace torv {
namespace {

// Top-left, top-right, bottom-left, bottom-right, horizontal, vertical.
struct BoxChars {
  // The constants below are filled by position, so this order must stay in step with them.
  char tl, tr, bl, br, h, v;
};

constexpr BoxChars kSingle{'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
constexpr BoxChars kDouble{'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};
constexpr BoxChars kDoubleTop{'\xD5', '\xB8', '\xD4', '\xBE', '\xCD', '\xB3'};
constexpr BoxChars kDoubleSide{'\xD6', '\xB7', '\xD3', '\xBD', '\xC4', '\xBA'};
constexpr BoxChars kBlanks{' ', ' ', ' ', ' ', ' ', ' '};

constexpr char kDoubleH = '\xCD';
constexpr char kFullBlock = '\xDB';
constexpr char kUpperHalf = '\xDF';

// Expects a positive style: SCR40 strips the sign first. Zero or an unknown number gives blanks.
BoxChars box_chars(int style) {
  switch (style) {
    case 1: return kSingle;
    case 2: return kDouble;
    case 3: return kDoubleTop;
    case 4: return kDoubleSide;
    default: return kBlanks;
  }
}

// The test matters: a negative width cast to size_t would ask for a huge string.
Text rep(char c, int n) { return n > 0 ? Text(static_cast<std::size_t>(n), c) : Text(); }

// Row, centre and bottom dividers of one banner compartment.
void dividers(Kit& k, int col) {
  // The end pieces join a single vertical to the banner's double lines, so the caller must draw
  // the banner first.
  SCR30(k, 1, col, "\xD1");
  SCR30(k, 2, col, "\xB3");
  SCR30(k, 3, col, "\xCF");
}

}  // namespace

void SCR40(Kit& k, int top, int& left, int a3, int a4, int& style, int margin, int corner_mode) {
  int m = 0;
  if (left > 1 && margin != 0) {
    m = std::abs(margin);
    left -= 1;
  }
  // In corner mode the borders are taken off: top 5 and bottom 9 leave 3 inside rows.
  const int h = corner_mode != 0 ? a3 - top - 1 : a3;
  const int w = corner_mode != 0 ? a4 - left - 1 : a4;
  const bool clear = style < 0;
  if (clear) style = -style;
  const BoxChars b = box_chars(style);
  const Text pad = rep(' ', m);

  SCR30(k, top, left, pad + b.tl + rep(b.h, w) + b.tr + pad);
  for (int r = top + 1; r <= top + h; ++r) {
    // Without clearing, just the left border is written here and the right one separately below,
    // so the inside cells keep their contents.
    SCR30(k, r, left, pad + b.v + (clear ? rep(' ', w) : Text()));
    // Left is the margin column by now, so m is added: left 23, width 35 and margin 1 put the
    // right border at 60.
    SCR30(k, r, left + w + m + 1, b.v + pad);
  }
  SCR30(k, top + h + 1, left, pad + b.bl + rep(b.h, w) + b.br + pad);
}

void SCR40(Kit& k, int top, const int& left, int a3, int a4, const int& style, int margin,
           int corner_mode) {
  // The copies must not be const: passing the const parameters on would pick this same overload
  // and recurse without end.
  int l = left, s = style;
  SCR40(k, top, l, a3, a4, s, margin, corner_mode);
}

void SCR35(Kit& k, const Text& title, const Text& company, const Text& heading1,
           const Text& heading2, const Text& run_date) {
  SCR95(k, "a");
  SCR30(k, 1, 1, Text(" \xC9") + rep(kDoubleH, 76) + "\xBB ");
  SCR30(k, 2, 1, Text(" \xBA") + rep(' ', 76) + "\xBA ");
  SCR30(k, 3, 1, Text(" \xC8") + rep(kDoubleH, 76) + "\xBC ");

  // Compartments from the right, each sized to its text.
  int c = 76 - static_cast<int>(run_date.size());
  // An eight-character date puts this divider at 68 and its field at 70 to 78.
  dividers(k, c);
  SCR95(k, "d");
  SCR120(k, 2, c + 2, 78, run_date, "C");

  // The next field ends two columns left of the divider just drawn, which leaves one blank between
  // them.
  int e = c - 2;
  c = c - static_cast<int>(heading2.size()) - 3;
  // The frame's letter is selected again because the date's colour is still active.
  SCR95(k, "a");
  dividers(k, c);
  SCR95(k, "e");
  SCR120(k, 2, c + 2, e, heading2, "C");

  e = c - 2;
  c = c - static_cast<int>(heading1.size()) - 3;
  SCR95(k, "a");
  dividers(k, c);
  SCR95(k, "c");
  SCR120(k, 2, c + 2, e, heading1, "C");

  SCR95(k, "b");
  // The field ends three columns before the last divider: with that divider at 48, e is 58 and a
  // nine-character heading gives 58 - 9 - 4 = 45.
  SCR120(k, 2, 4, e - static_cast<int>(heading1.size()) - 4, company, "C");

  SCR95(k, "f");
  SCR120(k, 4, 1, 80, title, "0");
  SCR95(k, "g");
  SCR30(k, 24, 1, rep(kDoubleH, 80));
  SCR95(k, "h");
  // Stops at 74 and the next text starts at 76, so column 75 keeps what it held.
  SCR30(k, 25, 1, rep(' ', 74));
  SCR95(k, "i");
  SCR30(k, 25, 76, " OVR ");
}

void shadow_box(Kit& k, int row, int col, int rows, int width, int style) {
  const BoxChars b = (style == 1 || style == 4)   ? kSingle
                     : (style == 2 || style == 3) ? kDouble
                                                  : kBlanks;
  // The framed line takes width + 4 cells, counting a blank outside each border, so the shadow
  // falls in the next column: 20 for column 10 and width 6.
  const int shadow_col = col + width + 4;
  auto frame_line = [&](int r, char left_ch, char fill, char right_ch) {
    // The leading minus selects the letter without remembering it, which lets the empty letter at
    // the end bring back the caller's.
    SCR95(k, "-q");
    SCR30(k, r, col, Text(" ") + left_ch + rep(fill, width) + right_ch + " ");
  };

  frame_line(row, b.tl, b.h, b.tr);
  SCR95(k, "-r");
  // A blank beside the top row makes the shadow start one row lower.
  SCR30(k, row, shadow_col, " ");
  for (int r = row + 1; r <= row + rows + 1; ++r) {
    if (r <= row + rows)
      frame_line(r, b.v, ' ', b.v);
    else
      frame_line(r, b.bl, b.h, b.br);
    // Needed in each pass, since frame_line has switched to q.
    SCR95(k, "-r");
    SCR30(k, r, shadow_col, Text(1, kFullBlock));
  }
  // Starts one column in and ends exactly under the right shadow column.
  SCR30(k, row + rows + 2, col + 1, rep(kUpperHalf, width + 4));
  SCR95(k, "");
}

}  // namespace torv
