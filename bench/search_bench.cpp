// SPDX-License-Identifier: GPL-3.0-or-later
// The find over the books on the generated maximal company (30,000 lines,
// 32,764 TRAN records with the unpresented items): the whole find as the
// screen runs it (PAGE, TRAN and UP read whole through the file layer, then
// the walk) and the walk alone, for a criterion of each kind; and the entry
// memory's look-back when details are typed on the last page of the busiest
// account.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/bench_books.h"
#include "company/book_walk.h"
#include "company/company.h"
#include "company/pages.h"
#include "company/search.h"
#include "console/kit.h"
#include "platform/memory/memory_platform.h"
#include "posting/post.h"

namespace torv {
namespace {

struct Books {
  bench::Company company;
  std::string root;
  Books() : root(bench::bench_root()) { company = bench::make_company(root + "/C", 40, 30000, 459, 2); }
  ~Books() { std::filesystem::remove_all(root); }
};

const Books& books() {
  static const Books b;
  return b;
}

SearchCriteria criterion(int which) {
  SearchCriteria c;
  switch (which) {
    case 0: c.details = "payment"; break;  // half the lines
    case 1: c.amount_from = 1234; break;   // a few
    case 2: c.amount_from = 2000; c.amount_to = 2100; break;
    case 3: c.reference = "R2999"; break;
    case 4: c.nominal = 203; break;  // reads every analysed line's slots
    default: c.date_from = 260110; c.date_to = 260112; break;
  }
  return c;
}

const char* const kNames[] = {"details", "exact amount", "amount range", "reference", "nominal",
                              "date range"};

void open_books(Kit& k, SharedState& s) {
  set_company_extension(s, 1);
  s.data_drive = s.control_drive = "C:";
  s.next_free_page = books().company.control.next_free_page;
  s.next_free_tran = books().company.control.next_free_tran;
  open_page_files(k, s);
}

// Read and walk, as one press of Enter in the find box.
void BM_FindReadAndWalk(benchmark::State& state) {
  MemoryPlatform p(books().root + "/C");
  Kit k(p);
  SharedState s;
  open_books(k, s);
  const SearchCriteria c = criterion(static_cast<int>(state.range(0)));
  std::size_t found = 0;
  for (auto _ : state) {
    BookWalk b;
    if (read_book_walk(k, s, b, true) != 0) state.SkipWithError("the books would not read");
    found = search_books(b, c).lines.size();
    benchmark::DoNotOptimize(found);
  }
  state.SetLabel(kNames[state.range(0)]);
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_FindReadAndWalk)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// The walk alone on books already read.
void BM_FindWalkOnly(benchmark::State& state) {
  MemoryPlatform p(books().root + "/C");
  Kit k(p);
  SharedState s;
  open_books(k, s);
  BookWalk b;
  if (read_book_walk(k, s, b, true) != 0) state.SkipWithError("the books would not read");
  const SearchCriteria c = criterion(static_cast<int>(state.range(0)));
  std::size_t found = 0;
  for (auto _ : state) {
    found = search_books(b, c).lines.size();
    benchmark::DoNotOptimize(found);
  }
  state.SetLabel(kNames[state.range(0)]);
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_FindWalkOnly)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// The entry memory after the details of a new line on bank 1's last page:
// every earlier line of the account's receipts looked at once.
void BM_EntryMemoryRecall(benchmark::State& state) {
  MemoryPlatform p(books().root + "/C");
  post::Post m(p);
  open_books(m.k, m.s);
  m.account_type = 'B';
  m.account_no = '1';
  m.side = 'R';
  m.current_page_rec = 391;  // page 40 of bank 1
  PageRecord last;
  if (read_page(m.k, m.s, m.current_page_rec, last) < 0 || last.page_no != 40)
    state.SkipWithError("no page 40 on bank 1");
  m.cur_line = last.receipts_count + 1;
  for (auto _ : state) {
    post::recall_line(m, "customer receipt");
    benchmark::DoNotOptimize(m.memory);
  }
  if (!m.memory.offered) state.SkipWithError("nothing was remembered");
}
BENCHMARK(BM_EntryMemoryRecall)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torv

BENCHMARK_MAIN();
