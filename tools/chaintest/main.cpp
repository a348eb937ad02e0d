// SPDX-License-Identifier: GPL-3.0-or-later
// torvchaintest: the hand-over test program. Its name decides who it is, so
// the terminal test copies it as torvchaina, torvchainb (and torvchainc).
#include <cctype>
#include <string>

#include "platform/posix/program_main.h"
#include "tools/chaintest/chaintest.h"

namespace {

std::string g_name;

void run(torv::Platform& p) { torv::chaintest_program(p, g_name); }

}  // namespace

int main(int argc, char** argv) {
  std::string self = argc > 0 ? argv[0] : "torvchaintest";
  if (auto slash = self.rfind('/'); slash != std::string::npos) self = self.substr(slash + 1);
  for (auto& c : self) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  g_name = self;
  return torv::program_main(argc, argv, run);
}
