// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/stop.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "console/screen.h"

namespace torv {

namespace {

// Plain cells: names are shown as they are, whatever characters they hold.
void plain_row(Kit& k, int row, const Text& line) {
  Screen& s = k.scr();
  for (std::size_t i = 0; i < line.size() && i < static_cast<std::size_t>(kCols); ++i) {
    s.ch(row, static_cast<int>(i) + 1) = static_cast<std::uint8_t>(line[i]);
    s.attr(row, static_cast<int>(i) + 1) = k.attr_byte();
  }
}

[[noreturn]] void stop_with(Kit& k, int number, const std::vector<Text>& more) {
  set_colour(k, 7, 0);
  SCR05(k, 1, 1, kRows, kCols, k.attr_byte());
  Text line = "Error " + std::to_string(number);
  if (!k.program_name.empty()) line += " in " + k.program_name + " module";
  line += " - program stopped";
  plain_row(k, 1, line);
  int row = 2;
  for (const Text& t : more) plain_row(k, row++, t);
  Screen& s = k.scr();
  s.row = row;
  s.col = 1;
  s.cursor_visible = true;
  // A number from 1 to 255 goes out unchanged, so 250 stays 250; anything else becomes 1, because
  // 0 would read as success and 256 does not fit a byte.
  k.p->end_program(number >= 1 && number <= 255 ? number : 1);
  std::abort();  // end_program does not come back
}

}  // namespace

void stop_error(Kit& k, int number) { stop_with(k, number, {}); }

void stop_error(Kit& k, int number, const Text& file, int record) {
  stop_with(k, number,
            {"Record " + std::to_string(record) + " is outside the file " + file,
             "Please run Data Integrity check"});
}

}  // namespace torv
