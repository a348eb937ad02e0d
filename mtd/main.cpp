// SPDX-License-Identifier: GPL-3.0-or-later
// torvmtd: Making Tax Digital from the command line (HMRC's VAT API).
#include <cstdlib>
#include <iostream>

#include "mtd/commands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  torv::mtd::MtdContext ctx{std::cout, std::cerr, std::cin, torv::hmrc::places_from_environment(), {}, {}, {}};
  // The sandbox's test scenarios (Gov-Test-Scenario); never sent to production.
  if (const char* s = std::getenv("TORV_HMRC_TEST_SCENARIO"); s && *s) ctx.connection.test_scenario = s;
  const int status = torv::mtd::run_torvmtd(ctx, args);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "torvmtd: cannot write to standard output\n";
    return status != 0 ? status : torv::mtd::kExitRefused;
  }
  return status;
}
