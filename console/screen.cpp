// SPDX-License-Identifier: GPL-3.0-or-later
// Screen output, attribute letters, mark-up interpreter, message line and the
// screen primitives, working on the platform's screen memory.
#include "console/screen.h"

#include <algorithm>

#include "console/keyboard.h"

namespace torv {
namespace {

// Turns marked-up text into character and attribute cells in the platform's screen memory. Printed
// text passes from SCR30 through put_text to put_char, which writes at the cursor in the current
// colours held by the Kit, while clears and scrolls use fill_window and leave those colours alone.
// A letter becomes a colour or mono pair through k.attrs in apply_letter, and k.remembered is the
// letter that SCR95 with an empty text comes back to after a momentary change. SCR00 sets the
// adapter flag and letter table that these steps read.
constexpr std::uint8_t kBlank = 0x20;

// Default attribute table: colour fg, colour bg, mono fg, mono bg for a..z.
constexpr std::int16_t kDefaultAttrs[26][4] = {
    {0, 4, 0, 7},   {15, 4, 0, 7},  {14, 4, 0, 7}, {15, 4, 0, 7}, {15, 4, 0, 7},
    {11, 0, 9, 0},  {15, 0, 10, 0}, {15, 4, 0, 7}, {15, 4, 0, 7}, {2, 0, 10, 0},
    {2, 0, 2, 0},   {2, 0, 2, 0},   {2, 0, 10, 0}, {2, 0, 2, 0},  {14, 0, 2, 0},
    {11, 0, 10, 0}, {0, 0, 4, 0},   {0, 0, 0, 0},  {0, 0, 0, 0},  {0, 0, 0, 0},
    {0, 0, 0, 0},   {0, 0, 0, 0},   {0, 0, 0, 0},  {0, 0, 0, 0},  {0, 0, 0, 0},
    {0, 0, 0, 0},
};

// Capitals give -1 too, which lets SCR30 tell the letter codes from B, E, L, S, U and M.
int letter_index(char c) {
  int i = static_cast<unsigned char>(c) - 'a';
  return (i >= 0 && i < 26) ? i : -1;
}

bool on_screen(int r, int c) { return r >= 1 && r <= kRows && c >= 1 && c <= kCols; }

// One character at the cursor in the current attribute; the cursor moves
// right and stops at column 81, where further characters are dropped.
void put_char(Kit& k, std::uint8_t ch) {
  Screen& s = k.scr();
  // The cursor can lie off the screen, for example on row 26 after ~L~ on row 25; the character is
  // then dropped but the column still advances.
  if (on_screen(s.row, s.col)) {
    s.ch(s.row, s.col) = ch;
    s.attr(s.row, s.col) = k.attr_byte();
  }
  if (s.col <= kCols) ++s.col;
}

void put_text(Kit& k, const Text& t) {
  for (char c : t) put_char(k, static_cast<std::uint8_t>(c));
}

void put_blanks(Kit& k, int n) {
  for (int i = 0; i < n; ++i) put_char(k, kBlank);
}

// The numeric value of a text as the system's VAL reads it: leading blanks,
// an optional sign, then digits up to the first other character.
int text_value(const Text& t) {
  std::size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  bool neg = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
    neg = t[i] == '-';
    ++i;
  }
  int v = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
    v = v * 10 + (t[i] - '0');
    if (v > 10000) v = 10000;  // far beyond any screen distance
    ++i;
  }
  return neg ? -v : v;
}

// Blank-fills cells of a window clipped to the screen.
void fill_window(Kit& k, int top, int left, int bottom, int right, std::uint8_t attr) {
  Screen& s = k.scr();
  // A window wholly off the screen ends up with its corners crossed, so the loops write nothing.
  top = std::max(top, 1);
  left = std::max(left, 1);
  bottom = std::min(bottom, kRows);
  right = std::min(right, kCols);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      s.ch(r, c) = kBlank;
      s.attr(r, c) = attr;
    }
}

// Nearest whole number to n / 2, halves to the even neighbour.
int half_to_even(int n) {
  int q = n >= 0 ? n / 2 : -((-n + 1) / 2);  // floor(n / 2)
  if (n - 2 * q == 0) return q;
  // An odd n lies halfway between q and q + 1, and the even one is taken: 5 has q 2 and gives 2, 7
  // has q 3 and gives 4, -5 has q -3 and gives -2.
  return (q % 2 == 0) ? q : q + 1;
}

}  // namespace

void SCR00(Kit& k) {
  close_key_files(k);
  Platform* p = k.p;
  k = Kit(*p);
  SCR90(k);
  SCR65(k);
  // The colours are set directly, so 7 on 0 stays in force only until a letter is applied.
  set_colour(k, 7, 0);
  for (int i = 1; i <= 7; ++i) k.slot_tag[i] = 'Y';
  k.popups.clear();
  // Positions count from 1: a save of 3 rows by 10 columns takes 60 bytes and moves this to 61.
  k.popup_next = 1;
  k.handle_map = Text(kMaxPopups, ' ');
}

void SCR90(Kit& k) {
  if ((k.p->equipment & kEquipMono) == kEquipMono) {
    k.colour = 0;
    k.video_segment = 0xB000;
  } else {
    k.colour = -1;
    k.video_segment = 0xB800;
  }
}

void SCR65(Kit& k, const Text&) {
  for (int i = 0; i < 26; ++i) {
    k.attrs[i] = AttrEntry{kDefaultAttrs[i][0], kDefaultAttrs[i][1], kDefaultAttrs[i][2],
                           kDefaultAttrs[i][3]};
  }
}

void SCR85(Kit& k, const Text& letter, int cfg, int cbg, int mfg, int mbg) {
  if (letter.empty()) return;
  // The first character counts here, while SCR95 and SCR165 take the last, so "-x" is ignored. The
  // current colours do not change until the letter is next applied.
  int i = letter_index(letter[0]);
  if (i < 0) return;
  k.attrs[i] = AttrEntry{static_cast<std::int16_t>(cfg), static_cast<std::int16_t>(cbg),
                         static_cast<std::int16_t>(mfg), static_cast<std::int16_t>(mbg)};
}

void set_colour(Kit& k, int fg, int bg) {
  // Bit 4 of fg becomes the top bit of the attribute byte: 31 on 1 gives blink 80h, fg 15 and bg
  // 1, together 9Fh.
  k.blink = ((fg / 16) & 1) ? 0x80 : 0;
  k.fg = static_cast<std::uint8_t>(fg & 15);
  k.bg = static_cast<std::uint8_t>(bg & 15);
}

void apply_letter(Kit& k, int index) {
  if (index < 0 || index >= 26) return;
  const AttrEntry& e = k.attrs[index];
  if (k.colour != 0)
    set_colour(k, e.colour_fg, e.colour_bg);
  else
    set_colour(k, e.mono_fg, e.mono_bg);
}

void SCR95(Kit& k, Text& choice) {
  if (choice.empty()) {
    apply_letter(k, k.remembered);
    return;
  }
  if (choice == "?") {
    choice = Text(1, static_cast<char>('a' + k.remembered));
    return;
  }
  int i = letter_index(choice.back());
  if (i < 0) return;
  if (choice[0] != '-') k.remembered = i;
  apply_letter(k, i);
}

// A "?" passed here is answered into the copy and lost; SCR160 therefore passes a variable of its
// own.
void SCR95(Kit& k, const Text& choice) {
  Text copy = choice;
  SCR95(k, copy);
}

void SCR95(Kit& k, const char* choice) {
  Text copy = choice ? choice : "";
  SCR95(k, copy);
}

Text SCR160(Kit& k) {
  Text t = "?";
  SCR95(k, t);
  return t;
}

void SCR165(Kit& k, const Text& choice, int cfg, int cbg, int mfg, int mbg) {
  if (choice.empty()) return;
  int i = letter_index(choice.back());
  if (i < 0) return;
  // This runs before the table changes, so the current colours are the letter's old definition.
  // The dash is left out so that "-x" also makes x the remembered letter.
  SCR95(k, Text(1, choice.back()));
  if (choice[0] == '-') {
    k.attrs[i] = k.redefine_save;
  } else {
    // There is one save and it does not record its letter, so the "-x" call has to name the letter
    // that was redefined last.
    k.redefine_save = k.attrs[i];
    k.attrs[i] = AttrEntry{static_cast<std::int16_t>(cfg), static_cast<std::int16_t>(cbg),
                           static_cast<std::int16_t>(mfg), static_cast<std::int16_t>(mbg)};
  }
}

void SCR30(Kit& k, int row, int col, const Text& text) {
  Screen& s = k.scr();
  if (row > 0) s.row = row;
  if (col > 0) s.col = col;
  // ~L~ goes down from where the text started, so a call that kept the
  // cursor's row or column counts from the cursor's.
  const int base_row = s.row;
  const int base_col = s.col;
  int lines = 1;
  Text w = text;
  for (;;) {
    std::size_t tilde = w.find('~');
    if (tilde == Text::npos) {
      put_text(k, w);
      return;
    }
    put_text(k, w.substr(0, tilde));
    w.erase(0, tilde + 1);
    const char code = w.empty() ? '\0' : w[0];
    // The number starts after the code and its separator. "S:3~" yields "3~", which text_value
    // reads as 3; the min keeps substr from throwing when fewer than two characters are left.
    const int n = text_value(w.substr(std::min<std::size_t>(2, w.size()), 2));
    if (letter_index(code) >= 0) {
      apply_letter(k, letter_index(code));
    } else if (code == 'B') {
      VAR05(k);
    } else if (code == 'E') {
      int r = s.row, c = s.col;
      put_blanks(k, 81 - c);
      s.row = r;
      s.col = c;
    } else if (code == 'L') {
      s.row = base_row + lines;
      s.col = base_col;
      ++lines;
    } else if (code == 'S') {
      int r = s.row, c = s.col;
      put_blanks(k, n);
      s.row = r;
      s.col = c;
    } else if (code == 'U') {
      if (s.col < n) {
        int r = s.row, c = s.col;
        // Column n is included: from column 70, ~U:77~ writes 8 blanks.
        put_blanks(k, n - c + 1);
        s.row = r;
        s.col = c;
      }
    } else if (code == 'M') {
      s.col = std::max(1, s.col - n);
    }
    // Other codes are not used by the system and are skipped.
    std::size_t close = w.find('~');
    // Without a closing tilde the code has already acted and the rest stays in w, so the next pass
    // prints it: "ab~E" clears the line and then shows E.
    if (close != Text::npos) w.erase(0, close + 1);
  }
}

int visible_length(const Text& text) {
  bool inside = false;
  int n = 0;
  for (char c : text) {
    if (c == '~')
      inside = !inside;
    else if (!inside)
      ++n;
  }
  return n;
}

void SCR120(Kit& k, int row, int first, int last, const Text& text, const Text& fill) {
  // The size includes mark-up, so codes shift the text left: "~B~x" between 1 and 74 gives 70 / 2
  // = 35 and starts at column 36.
  const int margin = half_to_even(last - first - static_cast<int>(text.size()) + 1);
  if (!fill.empty()) {
    if (fill == "D") {
      // the stretch takes the attribute already at its left end
    } else if (fill == "C") {
      // SCR05 below spreads the attribute it finds in the first column, so this single blank
      // decides the colour of the whole fill.
      SCR30(k, row, first, " ");
      SCR95(k, "");
    } else if (fill == "0") {
      set_colour(k, 0, 0);
      SCR30(k, row, first, " ");
      SCR95(k, "");
    } else {
      // The dash keeps the fill letter from being remembered; without it the next SCR95 would stay
      // on that letter and the text would be printed in it.
      SCR95(k, "-" + fill);
      SCR30(k, row, first, " ");
      SCR95(k, "");
    }
    SCR05(k, row, first, row, last, -1);
  }
  SCR30(k, row, first + margin, text);
}

void SCR50(Kit& k, const Text& message) {
  Screen& s = k.scr();
  const int r = s.row, c = s.col;
  SCR15(k);
  const Text noted = SCR160(k);
  // Remembering h matters, because SCR120 returns to the remembered letter before it prints the
  // text. The caller's letter is noted first for that reason.
  SCR95(k, "h");
  const bool beep = message.size() >= 3 && message.compare(message.size() - 3, 3, "~B~") == 0;
  if (visible_length(message) == 74) {
    SCR30(k, 25, 1, message);
  } else if (beep) {
    // The code is cut off because SCR120 would count its 3 characters: a 33-character message
    // would get margin 19 instead of 20.
    SCR120(k, 25, 1, 74, message.substr(0, message.size() - 3), "h");
    VAR05(k);
  } else {
    SCR120(k, 25, 1, 74, message, "h");
  }
  SCR95(k, noted);
  s.row = r;
  s.col = c;
}

void SCR05(Kit& k, int top, int left, int bottom, int right, int attribute) {
  std::uint8_t a = 0;
  if (attribute < 0) {
    Screen& s = k.scr();
    s.row = top;
    s.col = left;
    // An off-screen corner has no cell to read, so attribute 0 is used for whatever part of the
    // window is visible.
    a = on_screen(top, left) ? s.attr(top, left) : 0;
  } else {
    a = static_cast<std::uint8_t>(attribute);
  }
  fill_window(k, top, left, bottom, right, a);
}

void SCR80(Kit& k, int top, int left, int bottom, int right, int lines) {
  top = std::max(top, 1);
  left = std::max(left, 1);
  bottom = std::min(bottom, kRows);
  right = std::min(right, kCols);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  // Larger counts must stop here, or the final fill would begin above the window: 5 lines on rows
  // 10 to 12 would start at row 8.
  if (lines <= 0 || lines >= height) {
    fill_window(k, top, left, bottom, right, 0);
    return;
  }
  Screen& s = k.scr();
  // Going from the top down reads each row before it is overwritten.
  for (int r = top; r <= bottom - lines; ++r)
    for (int c = left; c <= right; ++c) {
      s.ch(r, c) = s.ch(r + lines, c);
      s.attr(r, c) = s.attr(r + lines, c);
    }
  fill_window(k, bottom - lines + 1, left, bottom, right, 0);
}

void SCR15(Kit& k) { k.scr().cursor_visible = false; }

void SCR20(Kit& k) { k.scr().cursor_visible = true; }

void SCR25(Kit& k, int start, int stop) {
  if (k.colour == 0) {
    start *= 2;
    stop *= 2;
  }
  k.scr().shape_start = start;
  k.scr().shape_end = stop;
}

void VAR05(Kit& k) {
  k.p->tone(880, 1.0 / 18.2);
  k.p->tone(700, 1.0 / 18.2);
}

}  // namespace torv
