// SPDX-License-Identifier: GPL-3.0-or-later
// The key mode of the demo program. Rows 10 and 11 of the box show the last
// key in the demo's notation and as decimal codes; the cursor stands after
// the notation. Ctrl+Q ends.
#include "tools/demo/key_demo.h"

#include <string>

#include "console/boxes.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace torv {
namespace {

const Text kCtrlQ = Text("^") + '\x11';
const Text kF2 = "^<";
const Text kF3 = "^=";
constexpr int kKeyRow = 10;
constexpr int kKeyCol = 23;

// Cell by cell in the current attribute: a key may be "~", which the
// mark-up printer would act on. The cursor ends after the text.
void put_plain(Kit& k, int row, int col, const Text& text) {
  Screen& s = k.scr();
  for (unsigned char c : text) {
    if (col > kCols) break;
    s.ch(row, col) = c;
    s.attr(row, col) = k.attr_byte();
    ++col;
  }
  s.row = row;
  s.col = col;
}

Text codes_of(const Text& key) {
  Text out;
  for (unsigned char c : key) {
    if (!out.empty()) out += ' ';
    out += std::to_string(c);
  }
  return out;
}

// Fixed width, so a shorter text wipes a longer one inside the box.
Text padded(const Text& t) { return t + Text(t.size() < 50 ? 50 - t.size() : 0, ' '); }

void show_state(Kit& k, int handovers, int keys_read) {
  SCR95(k, "q");
  SCR30(k, 14, 14, padded("F2 hands over to a new demo (hand-overs: " + std::to_string(handovers) + ")"));
  SCR30(k, 15, 14, padded("F3 opens a shell; type exit to come back"));
  SCR30(k, 16, 14, padded("Ctrl+Q ends the demo"));
  SCR30(k, 18, 14, padded(Text("INSERT flag: ") + (KEY65(k) ? "on" : "off") +
                          "   keys read: " + std::to_string(keys_read)));
}

void draw(Kit& k, int handovers) {
  SCR05(k, 1, 1, kRows, kCols, 0);
  SCR35(k, "KEY DEMO", "Demo Company", "Cash Book", "v4.50", "20.12.26");
  shadow_box(k, 6, 10, 14, 56, 2);
  SCR95(k, "q");
  SCR40(k, 8, 14, 3, 48, -1, 0, 0);
  SCR30(k, 9, 16, "Press a key to see what the suite reads");
  SCR30(k, kKeyRow, 16, "Key:");
  SCR30(k, kKeyRow + 1, 16, "Codes:");
  show_state(k, handovers, 0);
  SCR50(k, "Press keys to see their notation - Ctrl+Q ends");
}

}  // namespace

Text demo_notation(const Text& key) {
  if (key.size() == 2 && key[0] == '^') {
    unsigned char c = static_cast<unsigned char>(key[1]);
    if (c < 32 || c == 127) return "^ " + std::to_string(c);
  }
  return key;
}

void key_demo(Platform& platform) {
  Kit k(platform);
  std::vector<std::uint8_t> block = platform.take_handover();
  int handovers = block.size() == 2 && block[0] == 'H' ? block[1] : 0;
  SCR00(k);
  apply_keyboard_settings(k);
  // The default letters q and r are black on black: give the boxes colours.
  SCR85(k, "q", 14, 1, 15, 0);
  SCR85(k, "r", 8, 0, 7, 0);
  SCR85(k, "s", 15, 1, 10, 0);
  draw(k, handovers);
  k.scr().row = kKeyRow;
  k.scr().col = kKeyCol;
  SCR20(k);

  int keys_read = 0;
  for (;;) {
    Text key = KEY70(k);
    ++keys_read;
    if (key == kCtrlQ) platform.end_program(0);
    if (key == kF2) {
      std::vector<std::uint8_t> next = {'H', static_cast<std::uint8_t>(handovers + 1)};
      Status st = platform.start_program("torvdemo", next);
      SCR50(k, "Could not start torvdemo (error " + std::to_string(st.error) + ")~B~");
    } else if (key == kF3) {
      platform.run_shell();
    }
    SCR95(k, "s");
    SCR30(k, kKeyRow, kKeyCol, "~S:38~");
    SCR30(k, kKeyRow + 1, kKeyCol, "~S:38~");
    put_plain(k, kKeyRow + 1, kKeyCol, codes_of(key));
    put_plain(k, kKeyRow, kKeyCol, demo_notation(key));
    int row = k.scr().row, col = k.scr().col;
    show_state(k, handovers, keys_read);
    k.scr().row = row;
    k.scr().col = col;
    SCR20(k);
  }
}

}  // namespace torv
