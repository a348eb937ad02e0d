// SPDX-License-Identifier: GPL-3.0-or-later
// The demo program's field mode: a 20-cell text field at row 12, column 30.
// After Enter the value is shown on row 14 as text and on row 15 as the
// hex of its CP437 bytes; the field is then edited again with that value.
// Esc ends the program.
#include "tools/demo/field_demo.h"

#include <cstdio>

#include "console/editors.h"
#include "console/keyboard.h"
#include "console/kit.h"
#include "console/screen.h"

namespace torv {
namespace {

// Prints text cell by cell in the current attribute: a value may hold "~",
// which the mark-up printer would act on.
void put_plain(Kit& k, int row, int col, const Text& text) {
  for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) <= kCols; ++i) {
    k.scr().ch(row, col + static_cast<int>(i)) = static_cast<std::uint8_t>(text[i]);
    k.scr().attr(row, col + static_cast<int>(i)) = k.attr_byte();
  }
}

Text hex_of(const Text& value) {
  Text out;
  for (unsigned char c : value) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

}  // namespace

void field_demo(Platform& platform) {
  Kit k(platform);
  SCR00(k);
  apply_keyboard_settings(k);
  SCR05(k, 1, 1, 25, 80, 0);
  SCR95(k, "g");
  SCR30(k, 2, 30, "FIELD EDITOR DEMO");
  SCR95(k, "f");
  SCR30(k, 4, 10, "Ins switches INS/OVR, Backspace deletes left, Ctrl+Backspace");
  SCR30(k, 5, 10, "empties the field and then brings the old value back.");
  SCR30(k, 12, 22, "Field:");
  SCR30(k, 14, 22, "Value:");
  SCR30(k, 15, 22, "Bytes:");

  k.pad = "_ ";
  k.start_mode = 1;
  k.hot_keys[1].key = kKeyEsc;
  INP20(k, "Y");
  k.current_prompt = "Edit the field; Enter shows the value, Esc ends";
  SCR50(k, k.current_prompt);

  Text value = "HELLO";
  for (;;) {
    INP05(k, 12, 30, 20, value, "");
    if (k.exit_hot_key == 1) break;
    SCR05(k, 14, 30, 15, 80, 0);
    SCR95(k, "g");
    put_plain(k, 14, 30, "[" + value + "]");
    put_plain(k, 15, 30, hex_of(value));
  }
  platform.end_program(0);
}

}  // namespace torv
