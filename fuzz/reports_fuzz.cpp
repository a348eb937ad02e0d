// SPDX-License-Identifier: GPL-3.0-or-later
// A company's files read from outside bytes by the reports: the input is
// split into the files of company 1 as for the books target; the main menu
// opens them, and with its hand-over the report program prints the cash
// book, the items brought forward, the nominal summary, the code list and
// the trial balance, and the history program the history of every nominal
// account, each to the printer. Every end of a run is acceptable but a
// crash or a hang.
#include <cstdint>
#include <string>
#include <utility>

#include "fuzz/fuzz_support.h"
#include "history/history.h"
#include "menu/torvalen.h"
#include "records/shared_state.h"
#include "reports/reports.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torv;
  fuzz::Env& e = fuzz::env();
  e.reset();
  fuzz::Pieces pieces(data, size);
  fuzz::put_books(e, pieces);
  const RunOutcome menu = fuzz::menu_run(e, "x\r1\r", torvalen_program);
  SharedState s;
  if (!menu.handed_over || !unpack_shared_state(menu.block, s)) return 0;
  s.printout_dest = -1;
  // Selector, then the keys that print it: P, and for the cash books the
  // answer to the block banking question.
  const std::pair<const char*, const char*> reports[] = {
      {"4", "P\r"}, {"2", "P\r"}, {"N1", "P"}, {"N2", ""}, {"N3", "P"}};
  for (const auto& [selector, keys] : reports) {
    s.selector = selector;
    e.p.incoming_block = pack_shared_state(s);
    e.p.keys(keys).advance(0.01).keys("\x1b");
    fuzz::step(e, [&] { torv01_program(e.p); });
    e.p.close_all();
  }
  s.selector = "4";
  e.p.incoming_block = pack_shared_state(s);
  e.p.keys("1\r500\r\r\rP").advance(0.01).keys("\x1b");  // every account, all dates
  fuzz::step(e, [&] { torv02_program(e.p); });
  e.p.close_all();
  return 0;
}
