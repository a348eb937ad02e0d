#include "platform/posix/presenter.h"

#include <algorithm>
#include <cstdlib>

#include "platform/cp437.h"

namespace torv {
namespace {

// PC colour bits are blue 1, green 2, red 4; ANSI numbers red 1, green 2, blue 4.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_int(std::string& out, int v) { out += std::to_string(v); }

bool mono_blank(std::uint8_t attr) { return (attr & 0x77) == 0; }

}  // namespace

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
  const std::string lines[] = {"Please enlarge", "the window to", "at least 80 x 25", "(now " + size + ")"};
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
    shown_.clear_first = false;
    shown_.sgr_attr = ShownState::kUnknown;
    shown_.row = shown_.col = 1;
  }
  if (!s.cursor_visible && shown_.visible != 0) {
    out += "\x1b[?25l";  // before drawing, so it is not seen moving about
    shown_.visible = 0;
  }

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
          if (ok) run += cp437_cell_utf8(static_cast<std::uint8_t>(v & 0xFF));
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
      out += cp437_cell_utf8(ch);
      shown_.cells[static_cast<std::size_t>(i)] = want;
      if (c == kCols) {
        shown_.row = shown_.col = ShownState::kUnknown;  // the last column: wrap rules differ
      } else {
        ++shown_.col;
      }
    }
  }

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

std::string Presenter::setup_sequence(bool extended_keys) const {
  std::string s;
  if (!kind_.linux_console) s += "\x1b[?1049h";
  s += "\x1b[?1l\x1b>\x1b[?7l";  // normal cursor and keypad keys; no autowrap
  if (extended_keys && !kind_.linux_console) s += "\x1b[>4;1m";
  return s;
}

std::string Presenter::restore_sequence(bool extended_keys) const {
  std::string s = "\x1b[0m";
  s += kind_.linux_console ? "\x1b[?0c\x1b[10]\x1b[11]" : "\x1b[0 q";
  s += "\x1b[?25h\x1b[?7h";
  if (extended_keys && !kind_.linux_console) s += "\x1b[>4;0m";
  s += kind_.linux_console ? "\x1b[H\x1b[2J" : "\x1b[?1049l";
  return s;
}

std::string final_screen_text(const Screen& screen) {
  std::string out;
  for (int r = 0; r < kRows; ++r) {
    int last = -1;
    for (int c = 0; c < kCols; ++c) {
      std::uint8_t ch = screen.cells[(r * kCols + c) * 2];
      if (ch != 0 && ch != ' ' && ch != 0xFF) last = c;
    }
    if (last < 0) continue;
    for (int c = 0; c <= last; ++c) out += cp437_cell_utf8(screen.cells[(r * kCols + c) * 2]);
    out += "\r\n";
  }
  return out;
}

}  // namespace torv
