// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/chain.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "console/boxes.h"
#include "console/keyboard.h"
#include "console/savebuf.h"
#include "console/screen.h"

namespace torv {
namespace {

struct ProgramDisk {
  const char* program;
  const char* label;
};

constexpr ProgramDisk kProgramTable[] = {
    {"TORVALEN", "PROGRAM DISK 1"}, {"TORVPOST", "PROGRAM DISK 1"},
    {"TORVTABS", "PROGRAM DISK 2"}, {"TORVINIT", "PROGRAM DISK 1"},
    {"TORVCHCK", "PROGRAM DISK 2"}, {"TORV01", "PROGRAM DISK 1"},
    {"TORV02", "PROGRAM DISK 2"},   {"TORV03", "PROGRAM DISK 2"},
    {"TORV04", "PROGRAM DISK 2"},
};

Text lower(Text s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// `text` as plain cells from column `col` of row `row` (names may hold "~").
void put_plain(Kit& k, int row, int col, const Text& text) {
  Screen& s = k.scr();
  for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) <= kCols; ++i) {
    s.ch(row, col + static_cast<int>(i)) = static_cast<std::uint8_t>(text[i]);
    s.attr(row, col + static_cast<int>(i)) = k.attr_byte();
  }
}

// `text` cut to `room` characters, keeping its end.
Text keep_end(const Text& text, std::size_t room) {
  return text.size() <= room ? text : "..." + text.substr(text.size() - room + 3);
}

// What stopped the start of `program`, and the directory searched: the two
// lines under the disk prompt.
std::pair<Text, Text> start_failure(Kit& k, const Text& program, const Status& st) {
  const Text name = lower(program);
  Text dir = k.p->program_directory();
  if (dir.empty()) dir = "(the installation)";
  const char* why = st.error == EACCES ? " cannot be run (no permission) in:"
                    : st.error == ENOENT || st.error == 0 ? " is not installed: not found in"
                                                           : " cannot be started from";
  return {"Program " + name + why, dir};
}

// The disk prompt with what stopped the start under it; true when the user
// asks to try again, false on Esc.
bool ask_for_disk(Kit& k, const Text& label, const std::pair<Text, Text>& failure) {
  const bool colour = k.colour != 0;
  SCR15(k);
  Text handle = SCR55(k, 11, 23, 6, 40, 0);
  Text below = SCR55(k, 18, 1, 2, kCols, 0);
  set_colour(k, colour ? 12 : 2, 0);
  SCR40(k, 11, 24, 2, 35, -1, 1, 0);
  set_colour(k, colour ? 15 : 10, 0);
  for (int row = 18; row <= 19; ++row) {
    const Text line = row == 18 ? failure.first : keep_end(failure.second, kCols - 2);
    put_plain(k, row, 1, Text(kCols, ' '));
    put_plain(k, row, 1 + static_cast<int>(kCols - line.size()) / 2, line);
  }
  SCR30(k, 12, 26, "Please insert " + label + " into~B~");
  SCR30(k, 13, 26, "diskette drive then press any key");
  Text key = KEY70(k);
  SCR110(k, "-" + below);
  SCR110(k, "-" + handle);
  return key != kKeyEsc;
}

}  // namespace

Text disk_label(const Text& program) {
  for (const auto& e : kProgramTable) {
    if (program == e.program) return e.label;
  }
  return "PROGRAM DISK";  // fits the prompt box like the table's labels
}

void TORVCHAN(Kit& k, const Text& program, const SharedState& s) {
  const Text label = disk_label(program);
  const std::vector<std::uint8_t> block = pack_shared_state(s);
  keyboard_before_handover(k);
  std::pair<Text, Text> failure;
  for (;;) {
    // Whatever stopped the start, the user is asked for the disk, and told
    // which program was looked for where.
    const Status st = k.p->start_program(lower(program), block);
    failure = start_failure(k, program, st);
    if (!ask_for_disk(k, label, failure)) break;
  }
  const Text by = lower(k.program_name.empty() ? Text("torvalen") : k.program_name);
  k.p->say_at_end(by + ": " + failure.first + " " + failure.second);
  set_colour(k, 7, 0);
  SCR05(k, 1, 1, kRows, kCols, k.attr_byte());
  k.scr().row = 1;
  k.scr().col = 1;
  k.p->end_program(1);
  std::abort();  // end_program does not come back
}

}  // namespace torv
