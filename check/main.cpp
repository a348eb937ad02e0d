// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/check.h"
#include "platform/posix/program_main.h"

int main(int argc, char** argv) { return torv::program_main(argc, argv, torv::torvchck_program); }
