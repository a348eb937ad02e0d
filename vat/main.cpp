// SPDX-License-Identifier: GPL-3.0-or-later
// torv03: the VAT program on the terminal.
#include "platform/posix/program_main.h"
#include "vat/vat.h"

int main(int argc, char** argv) { return torv::program_main(argc, argv, torv::torv03_program); }
