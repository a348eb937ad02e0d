// SPDX-License-Identifier: GPL-3.0-or-later
// torvexport: the books out as CSV or a journal, from the command line. It
// reads the books in the current directory (and the mapped drives) and
// never takes over the terminal.
#include <cstdio>

#include "export/export.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  torv::HostFiles books(".", torv::drives_from_environment());
  torv::HostFiles here(".", {});
  const torv::exporting::ExportRun r = torv::exporting::run_export(args, books, here);
  bool written = true;
  if (!r.out.empty())
    written = std::fwrite(r.out.data(), 1, r.out.size(), stdout) == r.out.size();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) written = false;
  if (!r.err.empty()) std::fputs(r.err.c_str(), stderr);
  if (!written) {
    std::fputs("torvexport: cannot write to standard output\n", stderr);
    return r.status != 0 ? r.status : torv::exporting::kExitBooks;
  }
  return r.status;
}
