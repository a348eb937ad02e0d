// SPDX-License-Identifier: GPL-3.0-or-later
// The report program on the largest books the files allow, each report run
// whole (hand-over, tables, selection screen, print to the printer, hand
// back) beside one whole read of the same company's files: the maximal
// company (30,000 lines in 32,754 TRAN records) and the page stress company
// (3,276 pages on each of the ten accounts, 32,760 PAGE records), and each at
// a tenth of its size for the growth. Counters: printed MiB and the peak heap.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "company/company.h"
#include "company/defaults.h"
#include "company/records.h"
#include "company/pages.h"
#include "company/shared_state.h"
#include "platform/memory/memory_platform.h"
#include "reports/reports.h"

// ---- heap use: every allocation of the process counted ----
namespace {
std::atomic<std::size_t> g_heap{0};
std::atomic<std::size_t> g_peak{0};
// Counting is on for one extra run after the timed ones, so that it does not
// weigh on the times.
std::atomic<bool> g_counting{false};

void note_alloc(void* p) {
  if (!p || !g_counting.load(std::memory_order_relaxed)) return;
  const std::size_t now = g_heap.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}
void* counted_alloc(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  note_alloc(p);
  return p;
}
void counted_free(void* p) {
  if (!p) return;
  if (g_counting.load(std::memory_order_relaxed)) g_heap.fetch_sub(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return counted_alloc(n); }
void* operator new[](std::size_t n) { return counted_alloc(n); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

namespace torv {
namespace {

constexpr int kAccounts = 10;

// The memory platform with its files on disk and a printer that only counts.
class BenchPlatform : public MemoryPlatform {
 public:
  using MemoryPlatform::MemoryPlatform;
  std::size_t printed_bytes = 0;
  bool keep_printed = false;  // the bytes kept too (--printed=DIR)
  std::string printed;

  Status file_open(const std::string& name, OpenMode mode, int& fd) override {
    Status st = MemoryPlatform::file_open(name, mode, fd);
    if (st.ok() && name.rfind("LPT1:", 0) == 0) printer_fd_ = fd;
    return st;
  }
  Status file_write(int fd, const std::uint8_t* buf, std::size_t n) override {
    if (fd == printer_fd_) {
      printed_bytes += n;
      if (keep_printed) printed.append(reinterpret_cast<const char*>(buf), n);
      return Status::Ok();
    }
    return MemoryPlatform::file_write(fd, buf, n);
  }

 private:
  int printer_fd_ = -12345;
};

// A company written as its record files.
struct Company {
  std::string dir;
  ControlRecord control = new_control_record("Bench Trading", 'C');
};

template <typename R>
void write_file(const std::string& path, const std::vector<R>& records) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const R& r : records) {
    const auto b = r.pack();
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
}

TranRecord a_line(int n, char side, int page_no, int nominal, std::int32_t total) {
  TranRecord t;
  const std::string no = std::to_string(n);
  t.tran_no = std::string(5 - std::min<std::size_t>(5, no.size()), '0') + no.substr(0, 5);
  t.date = 260101 + (n % 28);
  t.details = side == 'R' ? "Customer receipt" : "Supplier payment";
  t.comment = "Invoice " + no;
  t.reference = "R" + no;
  t.nominal = static_cast<std::int16_t>(nominal);
  t.total = total;
  t.vat = total / 6;
  t.vat_code = 1;
  t.side = side;
  t.page_no = static_cast<std::int16_t>(page_no);
  return t;
}

// `pages` pages on each of the ten accounts in blocks of ten (record
// (page-1)*10 + account), and `lines` lines spread over the pages of bank
// account 1, receipts and payments alternating; `analysed` of them (every
// 65th from the first) are analysed over six parts.
Company make_company(const std::string& dir, int pages, int lines, int analysed) {
  Company c;
  c.dir = dir;
  std::filesystem::create_directories(dir);
  std::vector<PageRecord> page_recs;
  for (int p = 1; p <= pages; ++p) {
    for (int a = 1; a <= kAccounts; ++a) {
      PageRecord pg = default_page(a);
      const int rec = (p - 1) * kAccounts + a;
      pg.page_no = static_cast<std::int16_t>(p);
      pg.prev_page_rec = static_cast<std::int16_t>(p > 1 ? rec - kAccounts : 0);
      pg.next_page_rec = static_cast<std::int16_t>(p < pages ? rec + kAccounts : 0);
      page_recs.push_back(pg);
    }
  }
  std::vector<TranRecord> trans;
  auto append = [&](PageRecord& pg, char side, TranRecord t) {
    std::int16_t& first = side == 'R' ? pg.receipts_first : pg.payments_first;
    std::int16_t& last = side == 'R' ? pg.receipts_last : pg.payments_last;
    std::int16_t& count = side == 'R' ? pg.receipts_count : pg.payments_count;
    t.prev_tran_rec = last;
    trans.push_back(t);
    const auto n = static_cast<std::int16_t>(trans.size());
    if (last != 0) trans[static_cast<std::size_t>(last - 1)].next_tran_rec = n;
    if (first == 0) first = n;
    last = n;
    ++count;
    (side == 'R' ? pg.receipts_total : pg.payments_total) += t.total;
    (side == 'R' ? pg.receipts_vat : pg.payments_vat) += t.vat;
    return n;
  };
  for (int i = 0; i < lines; ++i) {
    const int p = 1 + static_cast<int>(static_cast<long long>(i) * pages / lines);
    PageRecord& pg = page_recs[static_cast<std::size_t>((p - 1) * kAccounts)];
    const char side = i % 2 == 0 ? 'R' : 'P';
    TranRecord t = a_line(i + 1, side, p, side == 'R' ? 1 + i % 9 : 201 + i % 30, 1000 + i % 5000);
    const bool is_analysed = i % 65 == 0 && i / 65 < analysed;
    if (is_analysed) {
      t.nominal = -1;
      t.vat_code = -1;
    }
    const int n = append(pg, side, t);
    if (is_analysed) {
      const auto first = static_cast<std::int16_t>(trans.size() + 1);
      trans[static_cast<std::size_t>(n - 1)].analysis_rec = first;
      for (int k = 0; k < 6; ++k) {
        TranRecord part = a_line(i + 1, side, p, side == 'R' ? 1 + k : 201 + k, t.total / 6);
        part.analysis_rec = -1;
        part.next_tran_rec = k < 5 ? static_cast<std::int16_t>(first + k + 1) : 0;
        trans.push_back(part);
      }
    }
  }
  // Balances carried from page to page.
  for (int a = 1; a <= kAccounts; ++a) {
    std::int32_t balance = 100000 * a;
    for (int p = 1; p <= pages; ++p) {
      PageRecord& pg = page_recs[static_cast<std::size_t>((p - 1) * kAccounts + a - 1)];
      pg.opening_balance = balance;
      pg.closing_balance = balance + pg.receipts_total - pg.payments_total;
      balance = pg.closing_balance;
    }
  }
  c.control.next_free_page = static_cast<std::int16_t>(page_recs.size() + 1);
  c.control.next_free_tran = static_cast<std::int16_t>(trans.size() + 1);
  std::vector<NominalRecord> nominal;
  for (int n = 1; n <= kNominalRecords; ++n) nominal.push_back(default_nominal(n));
  std::vector<VatRateRecord> vat;
  for (int n = 1; n <= kVatRates; ++n) vat.push_back(default_vat_rate(n));
  std::vector<PageRecord> ups;
  for (int n = 1; n <= kUnpresentedPages; ++n) ups.push_back(default_unpresented_page(n));
  write_file(dir + "/CONTROL.001", std::vector{c.control});
  write_file(dir + "/NOMINAL.001", nominal);
  write_file(dir + "/VATRATE.001", vat);
  write_file(dir + "/PAGE.001", page_recs);
  write_file(dir + "/UP.001", ups);
  write_file(dir + "/TRAN.001", trans);
  return c;
}

// The block the main menu hands over: all pages of the accounts `included`.
std::vector<std::uint8_t> handover(const Company& c, const std::string& selector,
                                   const std::vector<int>& included, const char* printer = "1") {
  SharedState s;
  s.started = "Y";
  s.selector = selector;
  set_company_extension(s, 1);
  s.data_drive = s.control_drive = "C:";
  const auto b = c.control.pack();
  std::copy(b.begin(), b.end(), s.control_record.begin());
  s.bank = c.control.bank;
  s.cash = c.control.cash;
  for (int a = 1; a <= kAccounts; ++a) {
    AccountSlot& slot = a <= 5 ? s.bank[static_cast<std::size_t>(a - 1)]
                               : s.cash[static_cast<std::size_t>(a - 6)];
    slot.include = 'N';
    slot.range = 'A';
  }
  for (int a : included)
    (a <= 5 ? s.bank[static_cast<std::size_t>(a - 1)] : s.cash[static_cast<std::size_t>(a - 6)])
        .include = 'Y';
  s.control_rec_no = 1;
  s.control_rec_count = 3;
  s.next_free_page = c.control.next_free_page;
  s.next_free_tran = c.control.next_free_tran;
  s.company_name = "Bench Trading";
  s.heading1 = heading_text1();
  s.heading2 = heading_text2();
  s.run_date = "20.12.26";
  s.auto_printer_test = "N";
  s.auto_number_lock = "N";
  s.printer_code = printer;
  s.screen_type = "C";
  s.printout_dest = -1;
  return pack_shared_state(s);
}

struct Report {
  const char* name;
  const char* selector;
  const char* keys;  // typed at the selection screen; Esc leaves it afterwards
  bool busiest_only;
};
constexpr Report kReports[] = {
    {"cash_book", "4", "P\r", true},
    {"nominal_summary", "N1", "P", false},
    {"trial_balance", "N3", "P", false},
    {"code_list", "N2", "", false},
    // The hand-over to the selection screen with its balances, left at once.
    {"selection_only", "N3", "", false},
};

void run_report(benchmark::State& state, const Company& c, const Report& r) {
  const std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const auto block = handover(c, r.selector, r.busiest_only ? std::vector<int>{1} : all);
  std::size_t printed = 0;
  // One whole run; false when the program did not hand back.
  auto once = [&](const std::function<void()>& before, const std::function<void()>& after) {
    BenchPlatform p(c.dir);
    p.share_dir = TORV_SHARE;
    p.incoming_block = block;
    p.keys(r.keys);
    if (std::string(r.selector) != "N2") p.advance(0.01).keys("\x1b");
    before();
    const RunOutcome o = p.run([&] { torv01_program(p); });
    after();
    printed = p.printed_bytes;
    return o.handed_over;
  };
  for (auto _ : state) {
    state.PauseTiming();
    const bool ok = once([&] { state.ResumeTiming(); }, [&] { state.PauseTiming(); });
    if (!ok) state.SkipWithError("the report did not hand back");
    state.ResumeTiming();
  }
  // The heap from the platform's creation to its end, the run's own use.
  g_heap.store(0);
  g_peak.store(0);
  g_counting.store(true);
  once([] {}, [] {});
  g_counting.store(false);
  state.counters["printed_MiB"] = static_cast<double>(printed) / (1 << 20);
  state.counters["peak_heap_MiB"] = static_cast<double>(g_peak.load()) / (1 << 20);
}

// Runs every report once on company `c` with the printer's bytes kept and
// writes them to DIR/SIZE_REPORT.prn, for comparing printouts between builds.
// Printer 2 (condensed and double-width codes) gives the one-line layout.
bool keep_printouts(const std::string& dir, const std::string& size, const Company& c) {
  const std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  for (const char* printer : {"1", "2"}) {
    for (const Report& r : kReports) {
      BenchPlatform p(c.dir);
      p.share_dir = TORV_SHARE;
      p.keep_printed = true;
      p.incoming_block =
          handover(c, r.selector, r.busiest_only ? std::vector<int>{1} : all, printer);
      p.keys(r.keys);
      if (std::string(r.selector) != "N2") p.advance(0.01).keys("\x1b");
      if (!p.run([&] { torv01_program(p); }).handed_over) return false;
      std::ofstream out(dir + "/" + size + "_" + r.name + "_printer" + printer + ".prn",
                        std::ios::binary | std::ios::trunc);
      out.write(p.printed.data(), static_cast<std::streamsize>(p.printed.size()));
      if (!out.good()) return false;
    }
  }
  return true;
}

// One whole run of report `r` on company `c`, outside the benchmark (for
// profilers); false when the program did not hand back.
bool run_once(const Company& c, const Report& r) {
  const std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  BenchPlatform p(c.dir);
  p.share_dir = TORV_SHARE;
  p.incoming_block = handover(c, r.selector, r.busiest_only ? std::vector<int>{1} : all);
  p.keys(r.keys);
  if (std::string(r.selector) != "N2") p.advance(0.01).keys("\x1b");
  return p.run([&] { torv01_program(p); }).handed_over;
}

// The posting program's search for the last page of bank account 1.
void last_page(benchmark::State& state, const Company& c) {
  BenchPlatform p(c.dir);
  Kit k(p);
  SharedState s;
  set_company_extension(s, 1);
  s.data_drive = s.control_drive = "C:";
  s.next_free_page = c.control.next_free_page;
  s.next_free_tran = c.control.next_free_tran;
  if (open_page_files(k, s) != 0) {
    state.SkipWithError("the page files would not open");
    return;
  }
  int page_no = 0;
  for (auto _ : state) {
    int rec = 0;
    find_last_page(k, s, 1, rec, page_no);
    benchmark::DoNotOptimize(rec);
  }
  state.counters["last_page"] = page_no;
}

// Every file of the company opened, read whole in one transfer and closed.
void read_whole(benchmark::State& state, const Company& c) {
  BenchPlatform p(c.dir);
  std::vector<std::uint8_t> buf;
  std::size_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (const char* name : {"CONTROL.001", "NOMINAL.001", "VATRATE.001", "PAGE.001", "UP.001",
                             "TRAN.001"}) {
      int fd = -1;
      if (!p.file_open(std::string("C:") + name, OpenMode::Random, fd).ok()) {
        state.SkipWithError("open failed");
        return;
      }
      std::uint64_t size = 0;
      p.file_size(fd, size);
      buf.resize(size);
      std::size_t got = 0;
      p.file_pread(fd, 0, buf.data(), buf.size(), got);
      total += got;
      p.file_close(fd);
      benchmark::DoNotOptimize(buf.data());
    }
  }
  state.counters["read_MiB"] = static_cast<double>(total) / (1 << 20);
}

struct Size {
  const char* name;
  int pages, lines, analysed;
};
// 30,000 lines, 459 of them analysed: 30,000 + 459 * 6 = 32,754 TRAN records.
// 3,276 pages a account: 32,760 PAGE records, a line on each page's sides.
constexpr Size kSizes[] = {
    {"maximal", 40, 30000, 459},
    {"maximal_tenth", 4, 3000, 46},
    {"stress", 3276, 6552, 0},
    {"stress_tenth", 328, 656, 0},
};

std::string bench_root() {
  char tmpl[] = "/tmp/torv_bench_XXXXXX";
  const char* d = mkdtemp(tmpl);
  return d ? d : "/tmp/torv_bench";
}

}  // namespace
}  // namespace torv

// --write=NAME:DIR puts the pages and lines of company NAME into the company
// the menu made in DIR (PAGE.001, TRAN.001 and the counters of its
// CONTROL.001), for trying the programs on such books by hand.
int write_into(const std::string& arg) {
  using namespace torv;
  const std::size_t colon = arg.find(':');
  const std::string name = arg.substr(0, colon), dir = arg.substr(colon + 1);
  for (const Size& s : kSizes) {
    if (name != s.name) continue;
    const std::string root = bench_root();
    const Company c = make_company(root + "/c", s.pages, s.lines, s.analysed);
    for (const char* f : {"PAGE.001", "TRAN.001"})
      std::filesystem::copy_file(root + "/c/" + f, dir + "/" + f,
                                 std::filesystem::copy_options::overwrite_existing);
    std::fstream control(dir + "/CONTROL.001", std::ios::in | std::ios::out | std::ios::binary);
    std::vector<std::uint8_t> b(ControlRecord::kSize);
    control.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    ControlRecord r = ControlRecord::unpack(b.data());
    r.next_free_page = c.control.next_free_page;
    r.next_free_tran = c.control.next_free_tran;
    const auto packed = r.pack();
    control.seekp(0);
    control.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
    std::filesystem::remove_all(root);
    return control.good() ? 0 : 1;
  }
  return 2;
}

int main(int argc, char** argv) {
  using namespace torv;
  if (argc == 2 && std::string(argv[1]).rfind("--write=", 0) == 0) return write_into(argv[1] + 8);
  const std::string root = bench_root();
  std::vector<Company> companies;
  companies.reserve(std::size(kSizes));
  for (const Size& s : kSizes)
    companies.push_back(make_company(root + "/" + s.name, s.pages, s.lines, s.analysed));
  if (argc == 2 && std::string(argv[1]).rfind("--printed=", 0) == 0) {
    bool ok = true;
    for (std::size_t i = 0; i < std::size(kSizes); ++i)
      ok = ok && keep_printouts(argv[1] + 10, kSizes[i].name, companies[i]);
    std::filesystem::remove_all(root);
    return ok ? 0 : 1;
  }
  if (argc == 2 && std::string(argv[1]).rfind("--once=", 0) == 0) {
    // --once=SIZE/REPORT: that report run once, e.g. under a profiler.
    const std::string which = argv[1] + 7;
    int status = 2;
    for (std::size_t i = 0; i < std::size(kSizes); ++i)
      for (const Report& r : kReports)
        if (which == std::string(kSizes[i].name) + "/" + r.name)
          status = run_once(companies[i], r) ? 0 : 1;
    std::filesystem::remove_all(root);
    return status;
  }
  for (std::size_t i = 0; i < std::size(kSizes); ++i) {
    const Company* c = &companies[i];
    const std::string size = kSizes[i].name;
    benchmark::RegisterBenchmark((size + "/read_whole").c_str(),
                                 [c](benchmark::State& st) { read_whole(st, *c); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((size + "/find_last_page").c_str(),
                                 [c](benchmark::State& st) { last_page(st, *c); })
        ->Unit(benchmark::kMillisecond);
    for (const Report& r : kReports) {
      const Report* rp = &r;
      benchmark::RegisterBenchmark((size + "/" + r.name).c_str(),
                                   [c, rp](benchmark::State& st) { run_report(st, *c, *rp); })
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(root);
  return 0;
}
