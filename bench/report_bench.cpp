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

#include "bench/bench_books.h"
#include "company/books_check.h"
#include "company/company.h"
#include "company/defaults.h"
#include "records/records.h"
#include "company/pages.h"
#include "records/shared_state.h"
#include "platform/memory/memory_platform.h"
#include "history/history_run.h"
#include "reports/reports.h"
#include "services/files.h"
#include "vat/report.h"
#include "vat/vat_return.h"
#include "yearend/new_year.h"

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

using namespace bench;

// The memory platform with its files on disk and a printer that only counts.
class BenchPlatform : public MemoryPlatform {
 public:
  using MemoryPlatform::MemoryPlatform;
  std::size_t printed_bytes = 0;
  std::size_t reads = 0;  // record reads (pread calls) of every file
  std::size_t key_looks = 0;  // looks at the keyboard (read_key calls)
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
  bool read_key(std::string& raw) override {
    ++key_looks;
    return MemoryPlatform::read_key(raw);
  }
  Status file_pread(int fd, std::uint64_t off, std::uint8_t* buf, std::size_t n,
                    std::size_t& got) override {
    ++reads;
    return MemoryPlatform::file_pread(fd, off, buf, n, got);
  }

 private:
  int printer_fd_ = -12345;
};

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
  std::size_t printed = 0, key_looks = 0;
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
    key_looks = p.key_looks;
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
  state.counters["key_looks"] = static_cast<double>(key_looks);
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

// ---- the walks of the other programs, on the same books ----
// Each gathers what its program prints from the company's files opened
// as that program opens them: the nominal history's postings, the VAT
// report's totals with the list of lines, the VAT return of every date,
// the data check's reading of the books and the year end's. Counter: the
// record reads each makes.
enum class Walk { History, VatReport, VatReturn, DataCheck, YearEnd };

void walk(benchmark::State& state, const Company& c, Walk w) {
  BenchPlatform p(c.dir);
  std::size_t reads = 0;
  std::size_t items = 0;
  for (auto _ : state) {
    state.PauseTiming();
    history::Run r(p);
    Kit& k = r.k;
    SharedState& s = r.s;
    set_company_extension(s, 1);
    s.data_drive = s.control_drive = "C:";
    s.control_rec_count = 3;
    s.next_free_page = c.control.next_free_page;
    s.next_free_tran = c.control.next_free_tran;
    const int control = FIL25(k, "C:CONTROL.001", ControlRecord::kSize);
    s.control_file = static_cast<std::int16_t>(control > 0 ? control : 0);
    if (w != Walk::YearEnd && open_page_files(k, s) != 0) {
      state.SkipWithError("the page files would not open");
      return;
    }
    vat::NominalTable nominals(501);
    for (int n = 1; n <= 500; ++n) nominals[static_cast<std::size_t>(n)] = default_nominal(n);
    p.reads = 0;
    state.ResumeTiming();
    switch (w) {
      case Walk::History:
        items = history::gather_postings(r).size();
        break;
      case Walk::VatReport: {
        vat::VatTotals totals;
        std::vector<vat::DetailItem> detail;
        vat::gather_vat(k, s, vat::DateRange{}, totals, &detail);
        items = detail.size();
        break;
      }
      case Walk::VatReturn:
        items = vat::build_return(k, s, nominals, vat::FiledBooks{}, vat::DateRange{500101, 491231})
                    .lines.size();
        break;
      case Walk::DataCheck: {
        check::Books b;
        check::load_books(k, s, b);
        items = b.trans.size();
        break;
      }
      case Walk::YearEnd: {
        yearend::ClosingBooks b;
        yearend::read_books(k, s, b);
        items = 0;
        for (const auto& pages : b.pages)
          for (const auto& sides : pages) items += sides[0].size() + sides[1].size();
        break;
      }
    }
    state.PauseTiming();
    reads = p.reads;
    close_all_files(k);
    state.ResumeTiming();
  }
  state.counters["reads"] = static_cast<double>(reads);
  state.counters["items"] = static_cast<double>(items);
}

struct WalkName {
  const char* name;
  Walk walk;
};
constexpr WalkName kWalks[] = {{"history_walk", Walk::History},
                               {"vat_report_walk", Walk::VatReport},
                               {"vat_return_walk", Walk::VatReturn},
                               {"data_check_read", Walk::DataCheck},
                               {"year_end_read", Walk::YearEnd}};

// Writes what each walk gathers on company `c` to DIR/SIZE_WALK.txt, one
// item a line, for comparing the walks between builds.
bool keep_walks(const std::string& dir, const std::string& size, const Company& c) {
  for (const WalkName& wn : kWalks) {
    BenchPlatform p(c.dir);
    history::Run r(p);
    Kit& k = r.k;
    SharedState& s = r.s;
    set_company_extension(s, 1);
    s.data_drive = s.control_drive = "C:";
    s.control_rec_count = 3;
    s.next_free_page = c.control.next_free_page;
    s.next_free_tran = c.control.next_free_tran;
    const int control = FIL25(k, "C:CONTROL.001", ControlRecord::kSize);
    s.control_file = static_cast<std::int16_t>(control > 0 ? control : 0);
    if (wn.walk != Walk::YearEnd && open_page_files(k, s) != 0) return false;
    vat::NominalTable nominals(501);
    for (int n = 1; n <= 500; ++n) nominals[static_cast<std::size_t>(n)] = default_nominal(n);
    std::ofstream out(dir + "/" + size + "_" + wn.name + ".txt", std::ios::binary | std::ios::trunc);
    auto rec = [&](const auto& record) {
      const auto b = record.pack();
      for (std::uint8_t x : b) out << static_cast<int>(x) << ' ';
      out << '\n';
    };
    switch (wn.walk) {
      case Walk::History:
        for (const history::Posting& x : history::gather_postings(r))
          out << x.nominal << ' ' << x.account << ' ' << x.page_no << ' ' << x.side << ' ' << x.date
              << ' ' << x.tran_no << '|' << x.details << '|' << x.reference << ' ' << x.total << ' '
              << x.vat << '\n';
        break;
      case Walk::VatReport: {
        vat::VatTotals totals;
        std::vector<vat::DetailItem> detail;
        vat::gather_vat(k, s, vat::DateRange{}, totals, &detail);
        for (const vat::RateTotals& t : totals.rate)
          out << t.out_gross << ' ' << t.out_vat << ' ' << t.in_gross << ' ' << t.in_vat << ' '
              << t.items << '\n';
        for (const vat::DetailItem& d : detail)
          out << d.date << ' ' << d.account_type << d.account_no << ' ' << d.page_no << ' ' << d.side
              << ' ' << d.details << '|' << d.tran_no << '|' << d.reference << ' ' << d.nominal << ' '
              << d.total << ' ' << d.vat << ' ' << d.vat_code << '\n';
        break;
      }
      case Walk::VatReturn: {
        const vat::VatReturn v =
            vat::build_return(k, s, nominals, vat::FiledBooks{}, vat::DateRange{500101, 491231});
        for (std::int64_t b : v.boxes) out << b << ' ';
        out << '\n';
        for (const vat::ReturnLine& l : v.lines)
          out << l.item.date << ' ' << l.item.page_no << ' ' << l.item.details << ' ' << l.item.total
              << ' ' << l.item.vat << ' ' << l.scope << l.late << '\n';
        break;
      }
      case Walk::DataCheck: {
        check::Books b;
        check::load_books(k, s, b);
        for (const PageRecord& x : b.pages) rec(x);
        for (const PageRecord& x : b.ups) rec(x);
        for (const TranRecord& x : b.trans) rec(x);
        for (const NominalRecord& x : b.nominals) rec(x);
        break;
      }
      case Walk::YearEnd: {
        yearend::ClosingBooks b;
        yearend::read_books(k, s, b);
        for (std::int32_t x : b.closing) out << x << '\n';
        for (const auto& pages : b.pages)
          for (const auto& sides : pages)
            for (const auto& lines : sides)
              for (const yearend::CarriedLine& l : lines) {
                rec(l.line);
                if (l.line.analysis_rec > 0)
                  for (const TranRecord& a : l.analysis) rec(a);
              }
        for (const PageRecord& x : b.up) rec(x);
        for (const NominalRecord& x : b.nominal) rec(x);
        break;
      }
    }
    close_all_files(k);
    if (!out.good()) return false;
  }
  return true;
}

}  // namespace
}  // namespace torv

// --write=NAME:DIR puts the pages and lines of company NAME into the company
// the menu made in DIR (PAGE.001, TRAN.001 and the counters of its
// CONTROL.001), for trying the programs on such books by hand.
int write_into(const std::string& arg) {
  using namespace torv;
  using namespace torv::bench;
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
  using namespace torv::bench;
  if (argc == 2 && std::string(argv[1]).rfind("--write=", 0) == 0) return write_into(argv[1] + 8);
  const std::string root = bench_root();
  std::vector<Company> companies;
  companies.reserve(std::size(kSizes));
  for (const Size& s : kSizes)
    companies.push_back(make_company(root + "/" + s.name, s.pages, s.lines, s.analysed));
  if (argc == 2 && std::string(argv[1]).rfind("--printed=", 0) == 0) {
    bool ok = true;
    for (std::size_t i = 0; i < std::size(kSizes); ++i)
      ok = ok && keep_printouts(argv[1] + 10, kSizes[i].name, companies[i]) &&
           keep_walks(argv[1] + 10, kSizes[i].name, companies[i]);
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
    for (const WalkName& wn : kWalks) {
      const Walk wk = wn.walk;
      benchmark::RegisterBenchmark((size + "/" + wn.name).c_str(),
                                   [c, wk](benchmark::State& st) { walk(st, *c, wk); })
          ->Unit(benchmark::kMillisecond);
    }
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
