// SPDX-License-Identifier: GPL-3.0-or-later
// torv04: the year end program on the terminal.
#include "platform/posix/program_main.h"
#include "yearend/yearend.h"

int main(int argc, char** argv) { return torv::program_main(argc, argv, torv::torv04_program); }
