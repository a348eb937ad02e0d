// SPDX-License-Identifier: GPL-3.0-or-later
// A posting save as the grid makes it: one line of bank 1's first page of
// receipts amended (its TRAN record, the page, the nominal account and the
// control record in one update, journalled and synced), with the change
// log off (the books as before) and on (the entry in the same journal).
// The time is per save, on real files in a temporary directory.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/bench_books.h"
#include "company/change_log.h"
#include "company/company.h"
#include "company/control.h"
#include "company/nominal.h"
#include "company/pages.h"
#include "console/screen.h"
#include "platform/memory/memory_platform.h"
#include "services/files.h"

namespace torv {
namespace {

void BM_PostingSave(benchmark::State& state) {
  const bool logged = state.range(0) != 0;
  const std::string root = bench::bench_root();
  const bench::Company c = bench::make_company(root + "/books", 4, 300, 0);
  MemoryPlatform p(c.dir);
  p.run([&] {
    Kit k(p);
    SCR00(k);
    k.program_name = "TORVPOST";
    SharedState s;
    s.data_drive = "C:";
    s.control_drive = "C:";
    set_company_extension(s, 1);
    if (logged) start_change_log(k, s);
    s.control_file = static_cast<std::int16_t>(FIL25(k, company_file_name(s, "CONTROL"), 512));
    s.control_rec_count = 2;
    if (read_control(k, s, 1) != 0) state.SkipWithError("control record");
    const ControlRecord rec = ControlRecord::unpack(s.control_record.data());
    s.next_free_page = rec.next_free_page;
    s.next_free_tran = rec.next_free_tran;
    open_page_files(k, s);
    s.nominal_file = static_cast<std::int16_t>(FIL25(k, company_file_name(s, "NOMINAL"), 64));
    PageSide side;
    if (load_side(k, s, 1, 'R', side) != 0 || side.rec_of(1) == 0) {
      state.SkipWithError("no receipts on bank 1's first page");
      return;
    }
    int n = 0;
    for (auto _ : state) {
      TranRecord stored;
      if (read_tran(k, s, side.rec_of(1), stored) != 0) state.SkipWithError("line read");
      TranRecord line = stored;
      line.total = stored.total + ((++n % 2) ? 100 : -100);
      const int r = save_line(k, s, side, 1, false, stored, line, nullptr, [&] {
        NominalRecord nom;
        (void)read_nominal(k, s, line.nominal, nom);  // the bench's own books: it reads
        nom.total += line.total - stored.total;
        (void)write_nominal(k, s, line.nominal, nom);
      });
      if (r != 0) state.SkipWithError("save failed");
    }
    close_all_files(k);
  });
  std::uintmax_t log_bytes = 0;
  if (std::filesystem::exists(c.dir + "/CHANGES.001"))
    log_bytes = std::filesystem::file_size(c.dir + "/CHANGES.001");
  state.counters["log_bytes_per_save"] =
      benchmark::Counter(static_cast<double>(log_bytes) / static_cast<double>(state.iterations()));
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_PostingSave)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
}  // namespace torv

BENCHMARK_MAIN();
