// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/program_main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "platform/posix/handover.h"
#include "platform/posix/posix_platform.h"

namespace torv {
namespace {

struct ProgramText {
  const char* name;
  const char* purpose;
};

// What each program of the suite is for, as its --help says.
constexpr ProgramText kPrograms[] = {
    {"torvalen", "The main menu of the TORVALEN cash book suite."},
    {"torvinit", "Company creation of the TORVALEN cash book suite."},
    {"torvpost", "Posting of receipts and payments of the TORVALEN cash book suite."},
    {"torv01", "The reports of the TORVALEN cash book suite."},
    {"torvtabs", "Nominal maintenance of the TORVALEN cash book suite."},
    {"torvchck", "The data check and bank reconciliation of the TORVALEN cash book suite."},
    {"torv02", "The nominal history report of the TORVALEN cash book suite."},
    {"torv03", "VAT maintenance and the VAT report of the TORVALEN cash book suite."},
    {"torv04", "The year end of the TORVALEN cash book suite."},
};

const ProgramText* program_text(const std::string& name) {
  for (const ProgramText& p : kPrograms)
    if (name == p.name) return &p;
  return nullptr;
}

std::string usage(const std::string& name) {
  const ProgramText* p = program_text(name);
  std::string out = "Usage: " + name + "\n";
  out += p ? p->purpose : "A program of the TORVALEN cash book suite.";
  out += "\n";
  if (name == "torvalen") {
    out +=
        "Start it in the directory that holds your books (drive C:); the first\n"
        "start there leads to the creation of a company. The suite is driven\n"
        "from its screens and takes no options.\n";
  } else {
    out +=
        "It is started from the torvalen main menu, which hands it the open\n"
        "company; start torvalen in the directory that holds your books.\n";
  }
  out +=
      "\n"
      "  -h, --help     show this text and exit\n"
      "  -V, --version  show the version and exit\n";
  return out;
}

// Writes `text` to `f`; false when it did not all arrive (a full disk, a
// closed pipe), so that the caller can exit with a failure.
bool put(std::FILE* f, const std::string& text) {
  return std::fputs(text.c_str(), f) >= 0 && std::fflush(f) == 0 && !std::ferror(f);
}

}  // namespace

int program_main(int argc, char** argv, void (*run)(Platform&)) {
  std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : "torvalen";
  if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  const bool suite_program = program_text(name) != nullptr;

  // The test and demo programs read their own arguments.
  if (suite_program && argc > 1) {
    const std::string arg = argv[1];
    if (arg == "--help" || arg == "-h") return put(stdout, usage(name)) ? 0 : 1;
    if (arg == "--version" || arg == "-V")
      return put(stdout, name + " " + TORV_VERSION + "\n") ? 0 : 1;
    put(stderr, name + ": unknown option '" + arg + "'\n" + usage(name));
    return 2;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
    put(stderr, name + ": the terminal (TERM=" + (term ? term : "") +
                    ") cannot place the cursor; the suite needs one that can,\n" +
                    "such as xterm, screen, tmux or the Linux console.\n");
    return 1;
  }

  // Every program but the menu works on the company the menu hands it; by
  // hand it would have none, so it says where to start and touches nothing.
  if (suite_program && name != "torvalen" && std::getenv(kHandoverVariable) == nullptr) {
    put(stderr, name + ": this program is started from the torvalen main menu;\n" +
                    "start torvalen in the directory that holds your books.\n");
    return 2;
  }
  PosixPlatform platform;
  Status st = platform.start();
  if (!st.ok()) {
    std::fprintf(stderr, "%s: needs a terminal (%s)\n", name.c_str(), std::strerror(st.error));
    return 1;
  }
  try {
    run(platform);
  } catch (const std::exception& e) {
    platform.restore_terminal();
    std::fprintf(stderr, "%s: stopped: %s\n", name.c_str(), e.what());
    return 70;
  }
  platform.end_program(0);
}

}  // namespace torv
