// SPDX-License-Identifier: GPL-3.0-or-later
// torvtabs: the nominal maintenance program on the terminal.
#include "platform/posix/program_main.h"
#include "tabs/tabs.h"

int main(int argc, char** argv) { return torv::program_main(argc, argv, torv::torvtabs_program); }
