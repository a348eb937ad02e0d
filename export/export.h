// SPDX-License-Identifier: GPL-3.0-or-later
// The torvexport command: its options, the books read read-only and written
// out as CSV or a journal to standard output or a file. The program's main
// and the tests call run_export; it touches no terminal.
#pragma once

#include <string>
#include <vector>

#include "platform/host_files.h"

namespace torv::exporting {

// What a run gives back: the exit status, what goes to standard output
// (the export without --output, or the --help and --version texts) and to
// standard error.
struct ExportRun {
  int status = 0;
  std::string out;
  std::string err;
};

inline constexpr int kExitBooks = 1;  // the books could not be read, or the output not written
inline constexpr int kExitUsage = 2;  // bad options

// Runs the command on `args` (without the program name). `books` maps the
// drives of the books; `here` writes the --output file (a host path,
// relative to the current directory), replacing one that is there.
ExportRun run_export(const std::vector<std::string>& args, HostFiles& books, HostFiles& here);

}  // namespace torv::exporting
