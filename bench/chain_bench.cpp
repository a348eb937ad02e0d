// SPDX-License-Identifier: GPL-3.0-or-later
// The balance chain walk the main menu and the posting program make at
// start, on books whose PAGE file is full: ten accounts of 3,276 pages each,
// every page read once. The time is per walk of all ten chains.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "company/company.h"
#include "company/pages.h"
#include "console/kit.h"
#include "platform/memory/memory_platform.h"

namespace torv {
namespace {

constexpr int kPagesPerAccount = (kMaxRecordNo - 1) / kStoreAccounts;

// PAGE.001 in the block layout: record (p-1)*10 + a is page p of account a.
std::string full_books() {
  const std::string dir =
      (std::filesystem::temp_directory_path() / "torv_chain_bench").string();
  std::filesystem::create_directories(dir);
  std::vector<std::uint8_t> bytes;
  for (int p = 1; p <= kPagesPerAccount; ++p) {
    for (int a = 1; a <= kStoreAccounts; ++a) {
      PageRecord pg;
      pg.account_type = a <= 5 ? 'B' : 'C';
      pg.account_no = static_cast<char>('0' + (a <= 5 ? a : a - 5));
      pg.page_no = static_cast<std::int16_t>(p);
      pg.receipts_total = 100;
      pg.opening_balance = (p - 1) * 100;
      pg.closing_balance = p * 100;
      const int rec = (p - 1) * kStoreAccounts + a;
      pg.prev_page_rec = static_cast<std::int16_t>(p == 1 ? 0 : rec - kStoreAccounts);
      pg.next_page_rec =
          static_cast<std::int16_t>(p == kPagesPerAccount ? 0 : rec + kStoreAccounts);
      const auto b = pg.pack();
      bytes.insert(bytes.end(), b.begin(), b.end());
    }
  }
  std::FILE* f = std::fopen((dir + "/PAGE.001").c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return dir;
}

void BM_StaleChainWalk(benchmark::State& state) {
  const std::string dir = full_books();
  MemoryPlatform p(dir);
  Kit k(p);
  SharedState s;
  s.data_drive = "C:";
  set_company_extension(s, 1);
  s.next_free_page = static_cast<std::int16_t>(kPagesPerAccount * kStoreAccounts + 1);
  std::array<bool, kStoreAccounts> stale{};
  for (auto _ : state) {
    const int found = find_stale_chains(k, s, stale);
    if (found != 0) state.SkipWithError("the generated chains should be clean");
    benchmark::DoNotOptimize(stale);
  }
  state.counters["pages"] = kPagesPerAccount * kStoreAccounts;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StaleChainWalk)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torv

BENCHMARK_MAIN();
