#include "services/stop.h"

#include <cstdlib>
#include <string>

#include "console/screen.h"

namespace torv {

void stop_error(Kit& k, int number) {
  set_colour(k, 7, 0);
  SCR05(k, 1, 1, kRows, kCols, k.attr_byte());
  Text line = "Error " + std::to_string(number);
  if (!k.program_name.empty()) line += " in " + k.program_name + " module";
  line += " - program stopped";
  // Plain cells: the name is shown as it is, whatever characters it holds.
  Screen& s = k.scr();
  for (std::size_t i = 0; i < line.size() && i < static_cast<std::size_t>(kCols); ++i) {
    s.ch(1, static_cast<int>(i) + 1) = static_cast<std::uint8_t>(line[i]);
    s.attr(1, static_cast<int>(i) + 1) = k.attr_byte();
  }
  s.row = 2;
  s.col = 1;
  s.cursor_visible = true;
  k.p->end_program(number >= 1 && number <= 255 ? number : 1);
  std::abort();  // end_program does not come back
}

}  // namespace torv
