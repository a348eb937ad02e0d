// SPDX-License-Identifier: GPL-3.0-or-later
// torvpost: the posting program on the terminal.
#include "platform/posix/program_main.h"
#include "posting/posting.h"

int main(int argc, char** argv) { return torv::program_main(argc, argv, torv::torvpost_program); }
