// SPDX-License-Identifier: GPL-3.0-or-later
// Makes a terminal show the screen memory: remembers what it last sent and
// renders only the difference (cells, attributes as SGR, cursor place,
// visibility and shape) into a byte string. Used by the terminal platform;
// pure, so tests and benchmarks render without a tty.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace torv {

// How the terminal is driven.
struct TerminalKind {
  bool mono = false;           // monochrome attribute rules, no colours
  bool linux_console = false;  // no alternate screen; its own cursor shapes
  // The locale's character set is UTF-8. Without it only 7-bit bytes go
  // out: line drawing through the DEC special graphics set (single lines
  // only), every other PC glyph as an ASCII stand-in.
  bool utf8 = true;
};

// Whether a locale's character set name (nl_langinfo(CODESET)) is UTF-8.
bool codeset_is_utf8(const char* codeset);

// How a PC character looks on a terminal without UTF-8: one 7-bit byte,
// to be sent in the DEC special graphics set (`dec`) or in ASCII. Characters
// Only the blank looks the same in both (`either`); 00h and FFh are a space.
struct SevenBitGlyph {
  char byte = ' ';
  bool dec = false;
  bool either = true;
};
SevenBitGlyph seven_bit_glyph(std::uint8_t ch);

// SGR parameters for an attribute byte ("0;97;41"), and whether the cell's
// character must be drawn as a blank (invisible monochrome attributes).
struct CellStyle {
  std::string sgr;
  bool blank = false;
};
CellStyle colour_style(std::uint8_t attr);
CellStyle mono_style(std::uint8_t attr);

// The screen's non-blank rows as plain lines (trailing blanks cut), for
// repeating a program's last message on the normal screen after it ends:
// UTF-8, or with `utf8` false plain ASCII only (no character set switch).
std::string final_screen_text(const Screen& screen, bool utf8 = true);

// What the terminal is known to show. Travels across a hand-over so that the
// next program draws only what it changes.
struct ShownState {
  static constexpr int kUnknown = -1;
  std::array<std::int32_t, kRows * kCols> cells{};  // ch | attr << 8, or kUnknown
  int sgr_attr = kUnknown;   // attribute byte of the last SGR sent
  int row = kUnknown;        // terminal cursor, 1-based
  int col = kUnknown;
  int visible = kUnknown;    // 1 shown, 0 hidden
  int shape = kUnknown;      // cursor shape code last sent (see Presenter)
  bool clear_first = true;   // wipe the whole terminal before drawing

  ShownState() { forget(); }
  void forget();  // nothing is known: the next render repaints everything
};

class Presenter {
 public:
  explicit Presenter(TerminalKind kind = {}) : kind_(kind) {}

  void set_kind(TerminalKind kind);
  const TerminalKind& kind() const { return kind_; }
  // Terminal size; smaller than 80x25 shows a notice in place of the screen.
  void set_size(int rows, int cols);
  bool too_small() const { return too_small_; }
  // The notice's last line asks whether to leave (Esc was pressed at it), or
  // offers Esc again; a change shows at the next render.
  void notice_asks_leave(bool asks);
  bool notice_asks_leave() const { return notice_asks_; }

  // Appends to `out` the bytes that make the terminal show `screen`.
  void render(const Screen& screen, std::string& out);
  // Forget what the terminal shows (start, resume, resize).
  void forget() { shown_.forget(); }

  ShownState& shown() { return shown_; }

  // Bytes that set the terminal up for drawing, and that put it back.
  std::string setup_sequence(bool extended_keys) const;
  std::string restore_sequence(bool extended_keys) const;

 private:
  std::string move_sequence(int row, int col) const;
  void move_to(int row, int col, std::string& out);
  void render_notice(std::string& out);
  int shape_code(const Screen& s) const;
  // Appends the cell's glyph, switching the character set on the way when
  // the glyph needs the other one (`dec` is the set the terminal is in).
  void put_glyph(std::uint8_t ch, bool& dec, std::string& out) const;

  TerminalKind kind_;
  ShownState shown_;
  int rows_ = kRows, cols_ = kCols;
  bool too_small_ = false;
  bool notice_shown_ = false;
  bool notice_asks_ = false;
};

}  // namespace torv
