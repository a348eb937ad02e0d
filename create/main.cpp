// SPDX-License-Identifier: GPL-3.0-or-later
// torvinit: the company creation program on the terminal.
#include "create/create.h"
#include "platform/posix/program_main.h"

int main(int argc, char** argv) { return torv::program_main(argc, argv, torv::torvinit_program); }
