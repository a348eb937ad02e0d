// SPDX-License-Identifier: GPL-3.0-or-later
// Field editors: text, decimal and whole-number fields and the single-key
// answer. Field cells are written straight into screen memory in the
// current attribute, because a value may hold "~", which the mark-up printer
// would take for a code.
#include "console/editors.h"

#include <algorithm>
#include <array>

#include "console/keyboard.h"
#include "console/screen.h"

namespace torv {
namespace {

// Works on plain ASCII letters: 'q' (113) becomes 'Q' (81), while digits, punctuation and bytes
// above 127 come back unchanged.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Writes one cell in the current attribute; cells off the screen are dropped.
void put_cell(Kit& k, int row, int col, char ch) {
  // Rows and columns count from 1. Because the check sits here, callers can draw a field that runs
  // past the right edge without clipping it first.
  if (row < 1 || row > kRows || col < 1 || col > kCols) return;
  k.scr().ch(row, col) = static_cast<std::uint8_t>(ch);
  k.scr().attr(row, col) = k.attr_byte();
}

// Goes cell by cell through put_cell, so text that runs past the last column loses its tail and
// does not wrap to the next row.
void put_text(Kit& k, int row, int col, const Text& text) {
  for (std::size_t i = 0; i < text.size(); ++i) put_cell(k, row, col + static_cast<int>(i), text[i]);
}

// A field that ends in the last column has its past-the-end cursor at kCols + 1; the clamp pulls
// that back to kCols. The row is taken as given.
void locate(Kit& k, int row, int col) {
  k.scr().row = row;
  k.scr().col = std::clamp(col, 1, kCols);
}

// Index 0 is the pad used during an edit, index 1 the pad of the finished field. A pad string too
// short for the index gives character 0.
char pad_char(const Kit& k, int which) {
  return static_cast<int>(k.pad.size()) > which ? k.pad[static_cast<std::size_t>(which)] : '\0';
}

// A "^" typed as itself is a one-character key, so the length test keeps it out of this group and
// it can be entered as text.
bool is_editing_key(const Text& key) { return key.size() == 2 && key[0] == '^'; }

// The first enabled hot-key entry matching `key`, or 0. A one-character
// entry is compared with the key upper-cased, so "q" typed matches "Q".
int match_hot_key(const Kit& k, const Text& key) {
  // Index 0 is left out because 0 is the answer for no match. When two enabled entries hold the
  // same key, the lower one wins.
  for (int i = 1; i <= 12; ++i) {
    const HotKey& h = k.hot_keys[static_cast<std::size_t>(i)];
    if (!h.enabled) continue;
    Text entry = h.key;
    if (entry.size() == 2 && entry[1] == ' ') entry.pop_back();
    if (entry.empty()) continue;
    if (entry.size() == 1) {
      // Only the typed key is upper-cased, so a letter entry has to be stored as a capital to
      // match.
      if (key.size() == 1 && upper(key[0]) == entry[0]) return i;
    } else if (key == entry) {
      return i;
    }
  }
  return 0;
}

// Allowed-character map for the text field, indexed by character code.
std::array<bool, 256> allowed_map(const Text& tmpl) {
  std::array<bool, 256> allowed{};
  if (tmpl.empty()) {
    allowed.fill(true);
    // Character 0 is refused with or without a template.
    allowed[0] = false;
    return allowed;
  }
  std::size_t i = 0;
  while (i < tmpl.size()) {
    // compare stops at the template's end, so an unfinished "{A" there is read as the literals "{"
    // and "A". Groups are tried before literals: "{0}EP" allows the digits, E and P, but no brace.
    if (tmpl.compare(i, 3, "{A}") == 0) {
      for (int c = 'A'; c <= 'Z'; ++c) allowed[static_cast<std::size_t>(c)] = true;
      i += 3;
    } else if (tmpl.compare(i, 3, "{a}") == 0) {
      for (int c = 'a'; c <= 'z'; ++c) allowed[static_cast<std::size_t>(c)] = true;
      i += 3;
    } else if (tmpl.compare(i, 3, "{0}") == 0) {
      for (int c = '0'; c <= '9'; ++c) allowed[static_cast<std::size_t>(c)] = true;
      i += 3;
    } else {
      // The cast keeps bytes above 127 at indexes 128 to 255 where char is signed; without it they
      // would index before the array.
      allowed[static_cast<unsigned char>(tmpl[i])] = true;
      ++i;
    }
  }
  allowed[0] = false;
  return allowed;
}

// Puts the current prompt back on the message line, unless there is none or
// the field itself sits on the message line.
void reshow_prompt(Kit& k, int row) {
  if (!k.current_prompt.empty() && row < 25) SCR50(k, k.current_prompt);
}

// ---- text field ----

struct TextField {
  Kit& k;
  int row, col, width;
  // Refers to the caller's own string, so each edit INP05 makes through `value` is what the next
  // draw() and word move see.
  Text& v;

  // Draws field positions from..to (1-based, clipped to the width): position
  // i shows the i-th character of the value (or the mask), positions past
  // the value's end show `pad`.
  void draw(int from, int to, char pad) {
    // Clipping here lets callers pass f.len() + 1 or a position beyond the field; a range that
    // ends up reversed draws nothing.
    from = std::max(from, 1);
    to = std::min(to, width);
    for (int i = from; i <= to; ++i) {
      char ch = pad;
      // Only the first mask character is used, and only in cells that hold a character, so the
      // length of a masked value still shows.
      if (i <= static_cast<int>(v.size())) ch = k.mask.empty() ? v[static_cast<std::size_t>(i - 1)] : k.mask[0];
      put_cell(k, row, col + i - 1, ch);
    }
  }
  int len() const { return static_cast<int>(v.size()); }
  // `pos` must lie in 1..len(); the word moves test that bound before they call.
  bool blank_at(int pos) const { return v[static_cast<std::size_t>(pos - 1)] == ' '; }
};

// Ctrl+Left: to the start of the word at or before the cursor.
int word_left(const TextField& f, int p) {
  // In "ONE TWO  THREE" with the cursor past the end (15), q starts at 14 and stops at 10, the T
  // of THREE. From 10 it skips blanks 9 and 8 and walks back from 7 to 5.
  int q = p - 1;  // the character left of the cursor
  while (q >= 1 && f.blank_at(q)) --q;
  // Nothing but blanks to the left: the cursor goes to position 1, not to a word.
  if (q < 1) return 1;
  while (q > 1 && !f.blank_at(q - 1)) --q;
  return q;
}

// Ctrl+Right: past the rest of this word and the blanks after it.
int word_right(const TextField& f, int p) {
  while (p <= f.len() && !f.blank_at(p)) ++p;
  while (p <= f.len() && f.blank_at(p)) ++p;
  // At most len() + 1, the place just past the value. From 1 in "ONE TWO" the first loop stops at
  // the blank, 4, and the second at 5.
  return p;
}

}  // namespace

// Sets all twelve flags on each call, so an entry enabled earlier goes off unless it is named
// again. The keys stored in the entries are left alone.
void INP20(Kit& k, const Text& enable) {
  for (int i = 1; i <= 12; ++i) {
    k.hot_keys[static_cast<std::size_t>(i)].enabled =
        static_cast<int>(enable.size()) >= i && enable[static_cast<std::size_t>(i - 1)] == 'Y';
  }
}

void INP15(Kit& k) {
  int row = k.scr().row, col = k.scr().col;
  // Letter i is meant for the indicator alone; the closing SCR95 call returns to the remembered
  // letter, in which the editor goes on drawing.
  SCR95(k, "-i");
  if (KEY65(k)) {
    // Both labels are five cells wide, so either one covers the other completely.
    put_text(k, 25, 76, " INS ");
    SCR25(k, 3, 6);
  } else {
    put_text(k, 25, 76, " OVR ");
    SCR25(k, 0, 6);
  }
  locate(k, row, col);
  SCR95(k, "");
}

// Edits `value` in place, one key per turn of the loop. Keys are tried in a fixed order: hot keys,
// Enter, editing keys, then characters. Through all of it p stays in 1..len() + 1, which the erase
// and insert calls rely on.
void INP05(Kit& k, int row, int col, int width, Text& value, const Text& tmpl) {
  const std::array<bool, 256> allowed = allowed_map(tmpl);
  // A copy, since `value` changes during the edit. It serves the hot-key exit, the undo on
  // Ctrl+Backspace and the test for an unchanged value.
  const Text original = value;
  TextField f{k, row, col, width, value};
  const char pad_edit = pad_char(k, 0);

  INP15(k);
  SCR95(k, "j");
  // Modes 0 and 1 keep the value and differ only in what the first typed character does. Other
  // modes start empty; of these, mode 3 draws the empty field, and the rest leave the old screen
  // until it is typed over.
  if (k.start_mode == 0 || k.start_mode == 1) {
    f.draw(1, width, pad_edit);
  } else {
    value.clear();
    if (k.start_mode == 3) f.draw(1, width, pad_edit);
  }

  int p = 1;
  bool prompt_marked = !k.current_prompt.empty() && row < 25;
  bool next_is_first = true;
  // Cleared up front, so leaving with Enter reports 0.
  k.exit_hot_key = 0;

  for (;;) {
    // With width 3 at column 10 and "ABC", End makes p 4 and the column 13, or 12 when
    // cursor_past_end is off. A p far beyond the width still lands just after the field.
    int cursor_col = col + std::min(p, width + 1) - 1;
    if (p > width && !k.cursor_past_end) cursor_col = col + width - 1;
    locate(k, row, std::max(cursor_col, col));
    SCR20(k);
    Text key = KEY70(k);
    SCR15(k);
    // The state is taken and cleared before the key is looked at, so a key ends the "first" state
    // unless its branch sets it again. That is why End followed by X appends in mode 0.
    const bool first = next_is_first;
    next_is_first = false;

    // Tested before everything else, so an enabled one-letter hot key cannot be typed into the
    // field.
    if (int hot = match_hot_key(k, key); hot != 0) {
      value = original;
      k.exit_hot_key = static_cast<std::int16_t>(hot);
      break;
    }
    if (key == kKeyEnter) break;

    if (is_editing_key(key)) {
      if (key == kKeyLeft) {
        if (p == 1) VAR05(k); else --p;
      } else if (key == kKeyRight) {
        if (p > f.len()) VAR05(k); else ++p;
      } else if (key == kKeyHome) {
        p = 1;
      } else if (key == kKeyEnd) {
        p = f.len() + 1;
      } else if (key == kKeyCtrlRight) {
        if (p > f.len()) VAR05(k); else p = word_right(f, p);
      } else if (key == kKeyCtrlLeft) {
        if (p == 1) VAR05(k); else p = word_left(f, p);
      } else if (key == kKeyDel) {
        if (p > f.len()) {
          VAR05(k);
        } else {
          value.erase(static_cast<std::size_t>(p - 1), 1);
          // len() is already the shorter length, so len() + 1 is the cell just vacated and gets
          // the pad: Del at 2 in "ABC" redraws cells 2 and 3 as "C" and a pad.
          f.draw(p, f.len() + 1, pad_edit);
        }
      } else if (key == kKeyIns) {
        INP15(k);  // the platform has already toggled INSERT
      } else if (key == kKeyCtrlHome) {
        // Removes the p - 1 characters left of the cursor. What remains moves to the start, hence
        // the full redraw: "ABCD" at 3 becomes "CD".
        value.erase(0, static_cast<std::size_t>(p - 1));
        p = 1;
        f.draw(1, width, pad_edit);
      } else if (key == kKeyCtrlEnd) {
        value.erase(static_cast<std::size_t>(p - 1));
        f.draw(p, width, pad_edit);
      } else if (key == kKeyCtrlBackspace) {
        // The first press empties the field, a second one on the empty field brings the original
        // back.
        if (!value.empty()) {
          value.clear();
        } else {
          value = original;
          next_is_first = true;
        }
        f.draw(1, width, pad_edit);
        p = 1;
      } else if (key == kKeyBackspace) {
        if (p == 1) {
          VAR05(k);
        } else {
          value.erase(static_cast<std::size_t>(p - 2), 1);
          --p;
          f.draw(p, f.len() + 1, pad_edit);
        }
      } else {
        VAR05(k);
        next_is_first = true;
      }
      continue;
    }

    if (key.size() != 1) {  // not a key of the notation; nothing to edit
      VAR05(k);
      // Nothing was edited, so the state from before this key is kept.
      next_is_first = first;
      continue;
    }
    char ch = key[0];
    if (k.case_mode == 1) ch = upper(ch);
    if (k.case_mode == 2) ch = lower(ch);
    // Checked after the case change, so with case mode 1 a typed "q" passes the template "{A}" as
    // "Q".
    if (!allowed[static_cast<unsigned char>(ch)]) {
      VAR05(k);
      if (first) next_is_first = true;
      continue;
    }
    if (prompt_marked) {
      SCR50(k, k.current_prompt);
      prompt_marked = false;
    }
    // While the value equals the one passed in, a key listed in whole_value_keys replaces it
    // entirely, wherever the cursor stands.
    const bool command_letter =
        value == original && k.whole_value_keys.find(upper(ch)) != Text::npos;
    if ((k.start_mode == 0 && first) || command_letter) {
      value = Text(1, ch);
      f.draw(1, width, pad_edit);
      p = 2;
      continue;
    }
    const bool insert = KEY65(k);
    // Inserting needs a free place in the whole field, overwriting only a cursor inside it. A full
    // "ABC" in width 3 refuses an insert at 1 but accepts an overwrite there.
    if (p > width || (insert && f.len() >= width)) {
      VAR05(k);
      continue;
    }
    if (insert) {
      value.insert(static_cast<std::size_t>(p - 1), 1, ch);
      // Everything from p on has moved right by one; draw() cuts the range at the field's width.
      f.draw(p, f.len(), pad_edit);
    } else {
      // p is at most len() + 1, so a position not inside the value is its end and the character is
      // appended.
      if (p <= f.len()) value[static_cast<std::size_t>(p - 1)] = ch; else value.push_back(ch);
      f.draw(p, p, pad_edit);
    }
    ++p;
  }

  SCR15(k);
  SCR95(k, "k");
  // A hot key has already put the original back, so this redraw also removes dropped edits from
  // the screen.
  f.draw(1, width, pad_char(k, 1));
}

// ---- numeric fields ----

namespace {

// Notes NUM LOCK and switches it on for the edit when NUM LOCK control is
// set; restore() switches it off again when it was off before.
struct NumLockGuard {
  Kit& k;
  // Makes restore() do nothing when control is off or when it has run before. No destructor calls
  // it, so an editor has to reach its closing restore().
  bool active = false;
  bool was_on = false;
  explicit NumLockGuard(Kit& kit) : k(kit) {
    if (!k.numlock_control) return;
    active = true;
    // Must be read before KEY40 switches the lock on, or the earlier state is lost.
    was_on = KEY15(k);
    KEY40(k);
  }
  void restore() {
    if (active && !was_on) KEY35(k);
    active = false;
  }
};

Text digits_only(const Text& s) {
  Text d;
  for (char c : s)
    if (is_digit(c)) d.push_back(c);
  return d;
}

Text trim_blanks(const Text& s) {
  std::size_t a = s.find_first_not_of(' ');
  // Without this return, substr would be given npos as its start and throw.
  if (a == Text::npos) return "";
  std::size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// Draws `text` right-aligned in `width` cells from `col`, `pad` on its left;
// a text longer than the width shows its rightmost `width` characters.
void draw_right(Kit& k, int row, int col, int width, const Text& text, char pad) {
  // A negative width would make n - width larger than the text's length, and substr would throw.
  if (width <= 0) return;
  int n = static_cast<int>(text.size());
  Text shown = n > width ? text.substr(static_cast<std::size_t>(n - width)) : text;
  int lead = width - static_cast<int>(shown.size());
  for (int i = 0; i < lead; ++i) put_cell(k, row, col + i, pad);
  put_text(k, row, col + lead, shown);
}

// Draws the decimal part: the digits, then `pad` up to `places` cells.
void draw_left(Kit& k, int row, int col, int places, const Text& text, char pad) {
  for (int i = 0; i < places; ++i)
    put_cell(k, row, col + i, i < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(i)] : pad);
}

bool odd(const Text& s) { return s.size() % 2 == 1; }

}  // namespace

// Holds the number as sign, integer digits (ip) and decimal digits (fp), redraws them before each
// key and joins them at exit, so `value` is untouched until then.
void INP10(Kit& k, int row, int col, int width, Text& value) {
  const int places = std::max<int>(k.decimals, 0);
  const bool pence = k.pence_mode == 'Y';
  const char pad_edit = pad_char(k, 0);
  const int point = col + std::max(width, 0);

  SCR95(k, "j");
  draw_right(k, row, col, width, "", pad_edit);
  put_cell(k, row, point, '.');
  draw_left(k, row, point + 1, places, "", pad_edit);

  Text v = trim_blanks(value);
  char sign = '+';
  if (!v.empty() && v[0] == '-') {
    sign = '-';
    v.erase(0, 1);
  } else if (!v.empty() && v[0] == '+') {
    v.erase(0, 1);
  }
  std::size_t dot = v.find('.');
  Text ip = digits_only(v.substr(0, dot));
  Text fp = dot == Text::npos ? Text() : digits_only(v.substr(dot + 1));
  // A passed "12.5" starts as 12.50; otherwise Enter would be refused before anything was typed.
  if (pence && odd(fp)) fp.push_back('0');
  bool in_decimals = false;
  const char sign0 = sign;
  // Copied after the clean-up, so undo and hot keys give back the normalised number.
  const Text ip0 = ip, fp0 = fp;

  NumLockGuard numlock(k);
  bool next_is_first = true;
  k.exit_hot_key = 0;

  for (;;) {
    SCR15(k);
    draw_right(k, row, col, width, (sign == '-' ? "-" : "") + ip, pad_edit);
    put_cell(k, row, point, '.');
    draw_left(k, row, point + 1, places, fp, pad_edit);
    // The cursor rests on the point for the integer part and on the first decimal cell otherwise;
    // it does not follow the digits.
    locate(k, row, in_decimals ? point + 1 : point);
    SCR20(k);
    Text key = KEY70(k);
    SCR15(k);
    const bool first = next_is_first;
    next_is_first = false;
    // A key that is refused changes nothing, so the one after it is still first.
    auto refuse = [&] {
      VAR05(k);
      next_is_first = first;
    };

    if (int hot = match_hot_key(k, key); hot != 0) {
      // Applies although the edit would be dropped: with 0.5 entered, Esc as a hot key is refused
      // until another decimal is typed.
      if (pence && odd(fp)) {
        refuse();
        continue;
      }
      sign = sign0;
      ip = ip0;
      fp = fp0;
      k.exit_hot_key = static_cast<std::int16_t>(hot);
      break;
    }
    if (key == kKeyEnter) {
      if (pence && odd(fp)) {
        refuse();
        continue;
      }
      break;
    }
    if (key == kKeyBackspace || key == kKeyDel) {
      if (!in_decimals) {
        if (ip.empty()) refuse(); else ip.pop_back();
      } else if (!fp.empty()) {
        fp.pop_back();
      } else {
        // With no decimals left, the key just moves back to the integer part; the next press
        // deletes a digit there.
        in_decimals = false;
      }
    } else if (key == kKeyCtrlHome) {
      // A zero stands in for the integer part when decimals remain: 12.50 becomes 0.50.
      ip = fp.empty() ? "" : "0";
      in_decimals = false;
    } else if (key == kKeyCtrlEnd) {
      fp.clear();
      in_decimals = true;
    } else if (key == kKeyCtrlBackspace) {
      if (!ip.empty()) {
        sign = '+';
        ip.clear();
        fp.clear();
        in_decimals = false;
      } else {
        // The undo gives the value back and leaves the cursor's part alone.
        sign = sign0;
        ip = ip0;
        fp = fp0;
      }
      next_is_first = true;
    } else if (key == kKeyIns) {
      INP15(k);
    } else if (key == "-") {
      if (sign == '-') {
        // Dropping the sign frees a cell, so unlike adding one it needs no width check.
        sign = '+';
      } else if (static_cast<int>(ip.size()) >= width) {
        refuse();
      } else {
        sign = '-';
        if (first) {
          reshow_prompt(k, row);
          // As first key, minus keeps the integer digits and drops the decimals: 12.50 becomes
          // -12.
          fp.clear();
        }
      }
    } else if (key == "+") {
      sign = '+';
    } else if (key == ".") {
      if (first) {
        reshow_prompt(k, row);
        // Typing ".5" over 12.50 therefore gives 0.50.
        ip = "0";
        fp.clear();
      }
      in_decimals = !in_decimals;
    } else if (key.size() == 1 && is_digit(key[0])) {
      const char d = key[0];
      if (first) {  // the old value is replaced
        reshow_prompt(k, row);
        // The sign stays: typing 12 over -5 gives -12.
        ip.clear();
        fp.clear();
      }
      if (!in_decimals) {
        // The minus takes one of the integer cells, so width 3 holds "-12" but not "-123".
        int used = static_cast<int>(ip.size()) + (sign == '-' ? 1 : 0);
        if (used >= width || (d == '0' && ip == "0")) refuse();
        else if (ip == "0") ip = Text(1, d);
        else ip.push_back(d);
      } else {
        if (static_cast<int>(fp.size()) >= places) refuse(); else fp.push_back(d);
      }
    } else {
      refuse();
    }
  }

  if (ip.empty()) ip = "0";
  if (fp.empty()) fp = "0";
  // Padding comes before the cut: with one place "5" grows to "50" and is cut back to "5". With
  // three places "50" stays, and the empty cell is filled on the screen only.
  if (odd(fp)) fp.push_back('0');
  if (static_cast<int>(fp.size()) > places) fp.resize(static_cast<std::size_t>(places));
  value = (sign == '-' ? "-" : "") + ip + "." + fp;

  SCR95(k, "k");
  const char pad_done = pad_char(k, 1);
  draw_right(k, row, col, width, (sign == '-' ? "-" : "") + ip, pad_done);
  put_cell(k, row, point, '.');
  draw_left(k, row, point + 1, places, fp, pad_done);
  numlock.restore();
}

// Works like INP10 without the decimals. The sign is a text, empty or "-", so it can be joined to
// the digits and its size counts towards the width.
void INP25(Kit& k, int row, int col, int width, Text& value, bool is_signed) {
  const char pad_edit = pad_char(k, 0);
  SCR95(k, "j");
  draw_right(k, row, col, width, "", pad_edit);

  Text v = trim_blanks(value);
  Text sign;
  if (!v.empty() && v[0] == '-') {
    v.erase(0, 1);
    if (is_signed) sign = "-";
  }
  Text digits = digits_only(v);
  const Text sign0 = sign, digits0 = digits;

  NumLockGuard numlock(k);
  bool next_is_first = true;
  k.exit_hot_key = 0;
  // Taking the width as at least 1 keeps the cursor from landing left of `col`.
  const int last_cell = col + std::max(width, 1) - 1;

  for (;;) {
    SCR15(k);
    draw_right(k, row, col, width, sign + digits, pad_edit);
    locate(k, row, last_cell);
    SCR20(k);
    Text key = KEY70(k);
    SCR15(k);
    const bool first = next_is_first;
    next_is_first = false;
    auto refuse = [&] {
      VAR05(k);
      next_is_first = first;
    };

    if (int hot = match_hot_key(k, key); hot != 0) {
      sign = sign0;
      digits = digits0;
      k.exit_hot_key = static_cast<std::int16_t>(hot);
      break;
    }
    if (key == kKeyEnter) break;
    if (key == kKeyBackspace || key == kKeyDel) {
      if (digits.empty()) refuse(); else digits.pop_back();
    } else if (key == kKeyCtrlBackspace) {
      if (!digits.empty()) {
        sign.clear();
        digits.clear();
      } else {
        sign = sign0;
        digits = digits0;
      }
      next_is_first = true;
    } else if (key == kKeyIns) {
      INP15(k);
    } else if (key == "-" && is_signed) {
      // The digits are kept even when this is the first key, and the next digit then appends: "-"
      // and "3" on 12 give -123.
      if (!sign.empty()) sign.clear();
      else if (static_cast<int>(digits.size()) >= width) refuse();
      else sign = "-";
    } else if (key.size() == 1 && is_digit(key[0])) {
      const char d = key[0];
      if (first) {
        reshow_prompt(k, row);
        digits.clear();
      }
      if (static_cast<int>(sign.size() + digits.size()) >= width || (d == '0' && digits == "0")) refuse();
      else if (digits == "0") digits = Text(1, d);
      else digits.push_back(d);
    } else {
      refuse();
    }
  }

  if (digits.empty()) {
    digits = "0";
    // A lone "-" left after the digits were deleted must not give "-0".
    sign.clear();
  }
  value = sign + digits;
  SCR95(k, "k");
  draw_right(k, row, col, width, value, pad_char(k, 1));
  numlock.restore();
}

// ---- single-key answer ----

Text INP30(Kit& k, const Text& allowed) {
  Text keys = allowed;
  SCR20(k);
  bool enter_picks_first = false;
  if (!keys.empty() && keys[0] == '~') {
    keys.erase(0, 1);
    enter_picks_first = true;
  }
  // When Enter is itself an allowed key it is returned as character 13, and the leading "~" has no
  // effect.
  if (keys.find('\r') != Text::npos) enter_picks_first = false;
  if (!keys.empty() && keys.back() == '~') {
    keys.pop_back();
    // Undoes the SCR20 above, so the wait goes on without a cursor.
    SCR15(k);
  }

  for (;;) {
    Text key = KEY70(k);
    if (key == kKeyEnter && enter_picks_first && !keys.empty()) key = Text(1, keys[0]);
    if (key.size() == 1 || key == kKeyEsc || key == kKeyEnter) {
      char c = upper(key.back());
      // Esc passes whatever the allowed keys are; Enter passes only when listed or already turned
      // into the first key.
      if (c == '\x1b' || keys.find(c) != Text::npos) {
        SCR15(k);
        return Text(1, c);
      }
    }
    VAR05(k);
  }
}

void set_prompt(Kit& k, const Text& text) {
  k.current_prompt = text;
  SCR50(k, text);
}

const Text& free_text_template() {
  // Built once, on the first call. In code order "{" is followed by "|", so allowed_map finds no
  // group token here and takes each character as a literal.
  static const Text t = [] {
    Text s;
    for (int c = 32; c <= 254; ++c)
      if (c != '~' && c != 127) s.push_back(static_cast<char>(c));
    return s;
  }();
  return t;
}

}  // namespace torv
