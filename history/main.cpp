// SPDX-License-Identifier: GPL-3.0-or-later
// torv02: the nominal history report on the terminal.
#include "history/history.h"
#include "platform/posix/program_main.h"

int main(int argc, char** argv) { return torv::program_main(argc, argv, torv::torv02_program); }
