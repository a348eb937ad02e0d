// SPDX-License-Identifier: GPL-3.0-or-later
// torvalen: the main menu program, the one the user starts. --help and
// --version answer on standard output without touching the terminal.
#include "menu/torvalen.h"
#include "platform/posix/program_main.h"

int main(int argc, char** argv) { return torv::program_main(argc, argv, torv::torvalen_program); }
