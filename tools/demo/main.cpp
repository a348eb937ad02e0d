// SPDX-License-Identifier: GPL-3.0-or-later
// torvdemo: tries the terminal platform and the console kit by hand.
//   torvdemo         key mode: shows the notation of every key (Ctrl+Q ends)
//   torvdemo field   field mode: one text field (Esc ends)
#include <cstring>

#include "platform/posix/program_main.h"
#include "tools/demo/field_demo.h"
#include "tools/demo/key_demo.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "field") == 0)
    return torv::program_main(argc, argv, torv::field_demo);
  return torv::program_main(argc, argv, torv::key_demo);
}
