// torvalen: the main menu program, the one the user starts. It takes no
// options; --help and --version answer on standard output without touching
// the terminal, as users expect of a command.
#include <cstdio>
#include <cstring>

#include "menu/torvalen.h"
#include "platform/posix/program_main.h"

namespace {

constexpr const char* kUsage =
    "Usage: torvalen\n"
    "The main menu of the TORVALEN cash book suite. Start it in the directory\n"
    "that holds your books (drive C:); the first start there leads to the\n"
    "creation of a company. The suite is driven from its screens and takes\n"
    "no options.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
      std::printf("torvalen %s\n", TORV_VERSION);
      return 0;
    }
    std::fprintf(stderr, "torvalen: unknown option '%s'\n", argv[1]);
    std::fputs(kUsage, stderr);
    return 2;
  }
  return torv::program_main(argc, argv, torv::torvalen_program);
}
