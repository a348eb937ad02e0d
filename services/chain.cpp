// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/chain.h"

#include <cctype>
#include <cstdlib>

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

// The disk prompt; true when the user asks to try again, false on Esc.
bool ask_for_disk(Kit& k, const Text& label) {
  const bool colour = k.colour != 0;
  SCR15(k);
  Text handle = SCR55(k, 11, 23, 6, 40, 0);
  set_colour(k, colour ? 12 : 2, 0);
  SCR40(k, 11, 24, 2, 35, -1, 1, 0);
  set_colour(k, colour ? 15 : 10, 0);
  SCR30(k, 12, 26, "Please insert " + label + " into~B~");
  SCR30(k, 13, 26, "diskette drive then press any key");
  Text key = KEY70(k);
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
  for (;;) {
    Status st = k.p->start_program(lower(program), block);
    (void)st;  // whatever stopped the start, the user is asked for the disk
    if (!ask_for_disk(k, label)) break;
  }
  set_colour(k, 7, 0);
  SCR05(k, 1, 1, kRows, kCols, k.attr_byte());
  k.scr().row = 1;
  k.scr().col = 1;
  k.p->end_program(1);
  std::abort();  // end_program does not come back
}

}  // namespace torv
