// SPDX-License-Identifier: GPL-3.0-or-later
// torv01: the report program on the terminal.
#include "platform/posix/program_main.h"
#include "reports/reports.h"

int main(int argc, char** argv) { return torv::program_main(argc, argv, torv::torv01_program); }
