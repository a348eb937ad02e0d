// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/presenter.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <strings.h>

#include "platform/cp437.h"

namespace torv {
namespace {

// PC colour bits are blue 1, green 2, red 4; ANSI numbers red 1, green 2, blue 4.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_int(std::string& out, int v) { out += std::to_string(v); }

bool mono_blank(std::uint8_t attr) { return (attr & 0x77) == 0; }

// Stand-ins for the PC glyphs outside printable ASCII, one row of 16 per
// high nibble; a 'D' in the mask means the byte is meant for the DEC
// special graphics set. Lines of every kind become the single line of the
// same shape, shades and blocks the checkerboard, accented letters their
// base letter; DEC also has the pound sign, pi, degree, plus-minus, the
// comparison signs, the diamond and the centred dot.
constexpr const char* kLowRows[2] = {" oo*`**~#o#*****", "><|!PS-|^v><L-^v"};
constexpr const char* kLowMasks[2] = {"....D..D........", "................"};
constexpr const char* kHighRows[8] = {
    "CueaaaaceeeiiiAA", "EaAooouuyOUc}YPf", "aiounNao?--//!<>", "aaaxuuukkuxkjjjk",
    "mvwtqnttmlvwtqnv", "vwwmmllnnjlaaaaa", "asG{SsutFOOd8fen", "=gzy||/~f~~vn2# ",
};
constexpr const char* kHighMasks[8] = {
    "................", "............D...", "................", "DDDDDDDDDDDDDDDD",
    "DDDDDDDDDDDDDDDD", "DDDDDDDDDDDDDDDD", "...D............", ".DDD....DDD.....",
};

std::array<SevenBitGlyph, 256> make_seven_bit_table() {
  std::array<SevenBitGlyph, 256> t{};
  for (int b = 0; b < 256; ++b) {
    SevenBitGlyph g;
    if (b >= 0x20 && b < 0x7F) {
      g.byte = static_cast<char>(b);
    } else if (b == 0x7F) {
      g.byte = '^';
    } else if (b < 0x20) {
      g.byte = kLowRows[b >> 4][b & 15];
      g.dec = kLowMasks[b >> 4][b & 15] == 'D';
    } else {
      g.byte = kHighRows[(b >> 4) - 8][b & 15];
      g.dec = kHighMasks[(b >> 4) - 8][b & 15] == 'D';
    }
    // The DEC set proper redraws 5Fh-7Eh, but terminals that follow the
    // alternate character set of terminfo (tmux, the Linux console) also draw
    // "+,-.0" as arrows and a block; only the blank is the same in both.
    g.either = !g.dec && g.byte == ' ';
    t[static_cast<std::size_t>(b)] = g;
  }
  return t;
}

// A DEC glyph as plain ASCII, for text written outside the drawing mode.
char plain_ascii(const SevenBitGlyph& g) {
  if (!g.dec) return g.byte;
  switch (g.byte) {
    case 'q': return '-';
    case 'x': return '|';
    case 'a': case '}': return '#';
    case '`': return '*';
    case '~': return '.';
    case 'f': return 'o';
    case 'y': return '<';
    case 'z': return '>';
    case '{': return 'p';
    default: return '+';  // corners, tees, crossing, plus-minus
  }
}

}  // namespace

bool codeset_is_utf8(const char* codeset) {
  return codeset != nullptr &&
         (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "UTF8") == 0);
}

SevenBitGlyph seven_bit_glyph(std::uint8_t ch) {
  static const std::array<SevenBitGlyph, 256> table = make_seven_bit_table();
  return table[ch];
}

CellStyle colour_style(std::uint8_t attr) {
  int fg = attr & 15;
  int bg = (attr >> 4) & 7;
  CellStyle s;
  s.sgr = "0;";
  append_int(s.sgr, fg < 8 ? 30 + kAnsi[fg] : 90 + kAnsi[fg - 8]);
  s.sgr += ';';
  append_int(s.sgr, 40 + kAnsi[bg]);
  if (attr & 0x80) s.sgr += ";5";
  return s;
}

// Monochrome adapter rules, rendered with attributes only (no colours), so
// that they suit terminals without colour and users who asked for none.
CellStyle mono_style(std::uint8_t attr) {
  CellStyle s;
  int fg = attr & 7;
  int bg = (attr >> 4) & 7;
  bool bright = (attr & 8) != 0;
  if (fg == 0 && bg == 0) {
    s.sgr = "0";
    s.blank = true;
    return s;
  }
  if (fg == 0 && bg == 7) {
    s.sgr = "0;7";  // reverse; intensity is not shown with it
  } else if (fg == 1 && bg == 0) {
    s.sgr = bright ? "0;1;4" : "0;4";
  } else {
    s.sgr = bright ? "0;1" : "0";
  }
  if (attr & 0x80) s.sgr += ";5";
  return s;
}

void ShownState::forget() {
  cells.fill(kUnknown);
  sgr_attr = kUnknown;
  row = col = kUnknown;
  visible = kUnknown;
  shape = kUnknown;
  clear_first = true;
}

void Presenter::set_kind(TerminalKind kind) {
  kind_ = kind;
  shown_.forget();
}

void Presenter::set_size(int rows, int cols) {
  // 0 means the size is not known: assume it is big enough.
  bool small = rows > 0 && cols > 0 && (rows < kRows || cols < kCols);
  if (small && (rows != rows_ || cols != cols_)) notice_shown_ = false;
  rows_ = rows;
  cols_ = cols;
  too_small_ = small;
  if (!small) notice_asks_ = false;  // the screen is back: the question goes
}

void Presenter::notice_asks_leave(bool asks) {
  if (asks == notice_asks_) return;
  notice_asks_ = asks;
  notice_shown_ = false;
}

std::string Presenter::move_sequence(int row, int col) const {
  if (shown_.row == row && shown_.col == col) return {};
  std::string best = "\x1b[";
  if (row != 1 || col != 1) {
    append_int(best, row);
    if (col != 1) {
      best += ';';
      append_int(best, col);
    }
  }
  best += 'H';
  if (shown_.row == row && shown_.col != ShownState::kUnknown) {
    std::string cha = "\x1b[";
    append_int(cha, col);
    cha += 'G';
    if (cha.size() < best.size()) best = cha;
    if (col > shown_.col) {
      std::string cuf = "\x1b[";
      if (col - shown_.col > 1) append_int(cuf, col - shown_.col);
      cuf += 'C';
      if (cuf.size() < best.size()) best = cuf;
    }
  }
  return best;
}

void Presenter::move_to(int row, int col, std::string& out) {
  out += move_sequence(row, col);
  shown_.row = row;
  shown_.col = col;
}

int Presenter::shape_code(const Screen& s) const {
  // The share of the character cell the cursor covers picks the nearest
  // shape the terminal has; a monochrome cell is 14 scan lines high.
  double height = kind_.mono ? 14.0 : 8.0;
  double lines = std::abs(s.shape_end - s.shape_start) + 1;
  double share = std::min(1.0, lines / height);
  if (kind_.linux_console) {
    if (share <= 0.25) return 2;   // underline
    if (share <= 0.34) return 3;   // lower third
    if (share <= 0.5) return 4;    // lower half
    if (share <= 0.67) return 5;   // two thirds
    return 6;                      // block
  }
  return share >= 0.75 ? 1 : 3;  // blinking block or underline, as the PC's
}

void Presenter::render_notice(std::string& out) {
  if (notice_shown_) return;
  notice_shown_ = true;
  shown_.forget();
  out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  std::string size = std::to_string(cols_) + " x " + std::to_string(rows_);
  // The leave question is the main menu's.
  const std::string lines[] = {"Please enlarge", "the window to", "at least 80 x 25",
                               "(now " + size + ")",
                               notice_asks_ ? "Leave: Are you sure [Y/N]?" : "Esc: leave"};
  int row = 1;
  for (const auto& line : lines) {
    if (row > rows_) break;
    out += "\x1b[";
    append_int(out, row);
    out += 'H';
    out += line.substr(0, static_cast<std::size_t>(std::max(cols_, 1)));
    ++row;
  }
}

void Presenter::render(const Screen& s, std::string& out) {
  if (too_small_) {
    render_notice(out);
    return;
  }
  notice_shown_ = false;
  if (shown_.clear_first) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    if (!kind_.utf8) out += "\x1b(B";  // whatever was left selected
    shown_.clear_first = false;
    shown_.sgr_attr = ShownState::kUnknown;
    shown_.row = shown_.col = 1;
  }
  if (!s.cursor_visible && shown_.visible != 0) {
    out += "\x1b[?25l";  // before drawing, so it is not seen moving about
    shown_.visible = 0;
  }

  // The terminal is in ASCII between renders; `dec` follows the switches.
  bool dec = false;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      int i = (r - 1) * kCols + (c - 1);
      std::uint8_t ch = s.cells[static_cast<std::size_t>(i) * 2];
      std::uint8_t attr = s.cells[static_cast<std::size_t>(i) * 2 + 1];
      if (ch == 0x00 || ch == 0xFF || (kind_.mono && mono_blank(attr))) ch = ' ';
      std::int32_t want = ch | (attr << 8);
      if (shown_.cells[static_cast<std::size_t>(i)] == want) continue;

      // Reach the cell: re-sending a short run of unchanged cells in the
      // current attribute can be cheaper than moving the cursor.
      if (shown_.row == r && shown_.col != ShownState::kUnknown && shown_.col < c &&
          c - shown_.col <= 4) {
        std::string run;
        bool ok = true;
        for (int g = shown_.col; g < c && ok; ++g) {
          std::int32_t v = shown_.cells[static_cast<std::size_t>(i - (c - g))];
          ok = v != ShownState::kUnknown && (v >> 8) == shown_.sgr_attr;
          if (!ok) break;
          auto shown_ch = static_cast<std::uint8_t>(v & 0xFF);
          if (kind_.utf8) {
            run += cp437_cell_utf8(shown_ch);
          } else {
            SevenBitGlyph glyph = seven_bit_glyph(shown_ch);
            ok = glyph.either || glyph.dec == dec;  // no switching for a filler run
            run += glyph.byte;
          }
        }
        if (ok && run.size() < move_sequence(r, c).size()) {
          out += run;
          shown_.col = c;
        }
      }
      move_to(r, c, out);
      if (shown_.sgr_attr != attr) {
        out += "\x1b[";
        out += kind_.mono ? mono_style(attr).sgr : colour_style(attr).sgr;
        out += 'm';
        shown_.sgr_attr = attr;
      }
      put_glyph(ch, dec, out);
      shown_.cells[static_cast<std::size_t>(i)] = want;
      if (c == kCols) {
        shown_.row = shown_.col = ShownState::kUnknown;  // the last column: wrap rules differ
      } else {
        ++shown_.col;
      }
    }
  }
  if (dec) out += "\x1b(B";

  if (s.cursor_visible) {
    move_to(std::clamp(s.row, 1, kRows), std::clamp(s.col, 1, kCols), out);
    int code = shape_code(s);
    if (shown_.shape != code) {
      out += kind_.linux_console ? "\x1b[?" : "\x1b[";
      append_int(out, code);
      out += kind_.linux_console ? "c" : " q";
      shown_.shape = code;
    }
    if (shown_.visible != 1) {
      out += "\x1b[?25h";
      shown_.visible = 1;
    }
  }
}

void Presenter::put_glyph(std::uint8_t ch, bool& dec, std::string& out) const {
  if (kind_.utf8) {
    out += cp437_cell_utf8(ch);
    return;
  }
  SevenBitGlyph g = seven_bit_glyph(ch);
  if (!g.either && g.dec != dec) {
    out += g.dec ? "\x1b(0" : "\x1b(B";
    dec = g.dec;
  }
  out += g.byte;
}

std::string Presenter::setup_sequence(bool extended_keys) const {
  std::string s;
  if (!kind_.linux_console) s += "\x1b[?1049h";
  s += "\x1b[?1l\x1b>\x1b[?7l";  // normal cursor and keypad keys; no autowrap
  if (extended_keys && !kind_.linux_console) s += "\x1b[>4;1m";
  if (!kind_.utf8) s += "\x1b(B";
  return s;
}

std::string Presenter::restore_sequence(bool extended_keys) const {
  std::string s = "\x1b[0m";
  s += kind_.linux_console ? "\x1b[?0c\x1b[10]\x1b[11]" : "\x1b[0 q";
  s += "\x1b[?25h\x1b[?7h";
  if (extended_keys && !kind_.linux_console) s += "\x1b[>4;0m";
  s += kind_.linux_console ? "\x1b[H\x1b[2J" : "\x1b[?1049l";
  // Last, so that a restore cutting into a line-drawing run leaves ASCII.
  if (!kind_.utf8) s += "\x1b(B";
  return s;
}

std::string final_screen_text(const Screen& screen, bool utf8) {
  std::string out;
  for (int r = 0; r < kRows; ++r) {
    int last = -1;
    for (int c = 0; c < kCols; ++c) {
      std::uint8_t ch = screen.cells[(r * kCols + c) * 2];
      if (ch != 0 && ch != ' ' && ch != 0xFF) last = c;
    }
    if (last < 0) continue;
    for (int c = 0; c <= last; ++c) {
      std::uint8_t ch = screen.cells[(r * kCols + c) * 2];
      if (utf8) {
        out += cp437_cell_utf8(ch);
      } else {
        out += plain_ascii(seven_bit_glyph(ch));
      }
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace torv
