// SPDX-License-Identifier: GPL-3.0-or-later
// Full-screen slots and the pop-up save stack of the 40,000-byte save buffer.
#include "console/savebuf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace torv {
namespace {

// Copies blocks of screen cells, a character and an attribute byte each, between the screen and
// one buffer held in the Kit. Its front holds eight whole-screen slots that callers pick by
// number; the pop-up area behind them is filled upwards from popup_next. SCR55 saves a rectangle
// there and hands out a one-letter handle, and SCR110 draws it back, giving up the space when the
// handle is prefixed with a minus. Pop-ups must be released in the reverse order of saving.
constexpr int kRowBytes = kCols * 2;
constexpr std::uint8_t kBlank = 0x20;

std::uint8_t* slot_at(Kit& k, int slot) { return k.save_buffer.data() + slot * kScreenBytes; }

std::uint8_t* popup_area(Kit& k) { return k.save_buffer.data() + kPopupAreaOffset; }

// Rows [first, first + count) clipped to 1..25; false when none remain.
bool clip_rows(int& first, int& count) {
  // Rows cut off above also reduce the count: first -1 with count 5 covers rows -1 to 3 and
  // becomes first 1 with count 3.
  if (first < 1) {
    count -= 1 - first;
    first = 1;
  }
  count = std::min(count, kRows - first + 1);
  return count > 0;
}

// Ends the program instead of returning, so SCR110 can rely on the handle after its checks. The
// flush comes before end_program so that the message is passed on to the display first.
[[noreturn]] void invalid_handle(Kit& k) {
  Screen& s = k.scr();
  const int row = std::min(s.row + 1, kRows);
  const char* msg = "INVALID HANDLE";
  for (int i = 0; msg[i] != '\0' && i < kCols; ++i) {
    s.ch(row, i + 1) = static_cast<std::uint8_t>(msg[i]);
    s.attr(row, i + 1) = k.attr_byte();
  }
  s.row = row;
  s.col = static_cast<int>(std::strlen(msg)) + 1;
  k.p->flush();
  k.p->end_program(1);
  std::abort();  // not reached: end_program does not return
}

}  // namespace

void SCR60(Kit& k, int slot) {
  if (slot < 0 || slot >= 8) return;
  std::memcpy(slot_at(k, slot), k.scr().cells.data(), kScreenBytes);
}

void SCR115(Kit& k, int slot) {
  if (slot < 0 || slot >= 8) return;
  std::memcpy(k.scr().cells.data(), slot_at(k, slot), kScreenBytes);
}

void SCR150(Kit& k, int slot, int source_row, int target_row, int count) {
  if (slot < 0 || slot >= 8) return;
  // Both ends must stay inside a screen's rows.
  int n = count;
  if (source_row < 1 || target_row < 1) return;
  n = std::min({n, kRows - source_row + 1, kRows - target_row + 1});
  if (n <= 0) return;
  std::memmove(k.scr().cells.data() + (target_row - 1) * kRowBytes,
               slot_at(k, slot) + (source_row - 1) * kRowBytes, n * kRowBytes);
}

void SCR155(Kit& k, int slot, int row, int count) {
  if (slot < 1 || slot > 7) return;
  if (!clip_rows(row, count)) return;
  std::uint8_t* screen = k.scr().cells.data() + (row - 1) * kRowBytes;
  std::uint8_t* saved = slot_at(k, slot) + (row - 1) * kRowBytes;
  // An exchange, so a second call with the same arguments undoes the first if neither side has
  // changed in between.
  std::swap_ranges(screen, screen + count * kRowBytes, saved);
}

Text SCR55(Kit& k, int top, int left, int& a3, int& a4, int corner_mode) {
  if (static_cast<int>(k.popups.size()) >= kMaxPopups) return "";
  const std::size_t free_pos = k.handle_map.find(' ');
  if (free_pos == Text::npos) return "";
  // Map position 0 gives 'A' and position 1 gives 'B'; SCR110 subtracts 64 to find the place
  // again.
  const char handle = static_cast<char>(64 + free_pos + 1);
  // Here a3 and a4 come in as the bottom row and right column: top 5 and bottom 9 make a height of
  // 5. The caller's variables are changed too.
  if (corner_mode != 0) {
    a3 = a3 - top + 1;
    a4 = a4 - left + 1;
  }
  const int height = a3, width = a4;
  if (height < 0 || width < 0) return "";
  const long size = static_cast<long>(height) * width * 2;
  // Tested on the long value, before the size is narrowed to 16 bits and before anything is
  // recorded, so a refusal leaves the stack unchanged.
  if (k.popup_next + size > kPopupAreaBytes) return "";

  PopupSave rec;
  rec.handle = handle;
  rec.top = static_cast<std::int16_t>(top);
  rec.left = static_cast<std::int16_t>(left);
  rec.height = static_cast<std::int16_t>(height);
  rec.width = static_cast<std::int16_t>(width);
  rec.offset = k.popup_next;
  rec.size = static_cast<std::int16_t>(size);
  k.popups.push_back(rec);
  k.popup_next = static_cast<std::int16_t>(k.popup_next + size);

  Screen& s = k.scr();
  std::uint8_t* dest = popup_area(k) + (rec.offset - 1);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      const int sr = top + r, sc = left + c;
      const bool inside = sr >= 1 && sr <= kRows && sc >= 1 && sc <= kCols;
      std::uint8_t* cell = dest + (r * width + c) * 2;
      cell[0] = inside ? s.ch(sr, sc) : kBlank;  // a rectangle off the screen saves blanks there
      cell[1] = inside ? s.attr(sr, sc) : 0;
    }
  k.handle_map[free_pos] = handle;
  return Text(1, handle);
}

Text SCR55(Kit& k, int top, int left, const int& a3, const int& a4, int corner_mode) {
  int h = a3, w = a4;
  return SCR55(k, top, left, h, w, corner_mode);
}

void SCR110(Kit& k, const Text& handle, int& row, int& col) {
  if (handle.empty()) invalid_handle(k);
  const char h = handle.back();
  const int pos = static_cast<unsigned char>(h) - 64;  // 1-based map position
  if (pos < 1 || pos > kMaxPopups || k.handle_map[pos - 1] != h) invalid_handle(k);
  auto it = std::find_if(k.popups.begin(), k.popups.end(),
                         [&](const PopupSave& p) { return p.handle == h; });
  if (it == k.popups.end()) invalid_handle(k);
  const PopupSave rec = *it;

  if (row == 0) row = rec.top;
  if (col == 0) col = rec.left;
  int rows = rec.height, cols = rec.width;
  if (rec.width + col > kCols) cols = kCols + 1 - col;
  if (rec.height + row > kRows) rows = kRows + 1 - row;

  Screen& s = k.scr();
  const std::uint8_t* src = popup_area(k) + (rec.offset - 1);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const int dr = row + r, dc = col + c;
      if (dr < 1 || dr > kRows || dc < 1 || dc > kCols) continue;
      // Steps by the saved width, not the clipped cols, because the rows were stored at full
      // width.
      const std::uint8_t* cell = src + (r * rec.width + c) * 2;
      s.ch(dr, dc) = cell[0];
      s.attr(dr, dc) = cell[1];
    }

  if (handle[0] == '-') {
    k.handle_map[pos - 1] = ' ';
    // Lowering the mark by this size fits only the pop-up saved last; after releasing an earlier
    // one, the next save would start inside space still held.
    k.popup_next = static_cast<std::int16_t>(k.popup_next - rec.size);
    k.popups.erase(it);
  }
}

void SCR110(Kit& k, const Text& handle, const int& row, const int& col) {
  int r = row, c = col;
  SCR110(k, handle, r, c);
}

}  // namespace torv
