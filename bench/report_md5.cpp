// SPDX-License-Identifier: GPL-3.0-or-later
// The MD5 of every printout and written file of the suite's reports on the
// bench companies, one line per output ("MD5  COMPANY/OUTPUT"), for telling
// whether a change to the code changed any byte a user gets. Each output is
// made in a fresh copy of the company: the books made by the menu and
// torvinit, the bench pages and lines written into them, the hand-over
// taken from the menu as a user's keys give it, then the program run with
// the keys that print or write the output. Printer bytes are named
// ".prn"; a file the run wrote beside the books is named by its file name.
//
//   report_md5 [--all]      the small companies; --all the big ones too
//   report_md5 --keep=DIR   the outputs kept as files in DIR too
//   report_md5 --books=NAME:DIR  only the company NAME made in DIR (for the
//                           real programs, bench/real_runs.py)
//   report_md5 --expect=FILE  compared with FILE (lines of the companies
//                           run): the lines that differ shown, status 1
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_books.h"
#include "check/check.h"
#include "create/create.h"
#include "export/export.h"
#include "history/history.h"
#include "menu/torvalen.h"
#include "platform/host_files.h"
#include "platform/memory/memory_platform.h"
#include "records/records.h"
#include "records/shared_state.h"
#include "reports/reports.h"
#include "vat/vat.h"

namespace torv {
namespace {

namespace fs = std::filesystem;
using namespace bench;

// ---- MD5 (RFC 1321) ----
std::string md5_hex(const std::string& data) {
  static constexpr std::array<std::uint32_t, 64> k = [] {
    std::array<std::uint32_t, 64> t{};
    const std::uint32_t v[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
        0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
        0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
        0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
        0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
        0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
        0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
        0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
        0xeb86d391};
    for (int i = 0; i < 64; ++i) t[static_cast<std::size_t>(i)] = v[i];
    return t;
  }();
  static constexpr int shift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
  std::string m = data;
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  m.push_back(static_cast<char>(0x80));
  while (m.size() % 64 != 56) m.push_back('\0');
  for (int i = 0; i < 8; ++i) m.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
  std::uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  for (std::size_t at = 0; at < m.size(); at += 64) {
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i) {
      w[i] = 0;
      for (int b = 0; b < 4; ++b)
        w[i] |= static_cast<std::uint32_t>(static_cast<unsigned char>(m[at + 4 * i + b])) << (8 * b);
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; ++i) {
      std::uint32_t f;
      int g;
      if (i < 16) {
        f = (b & c) | (~b & d);
        g = i;
      } else if (i < 32) {
        f = (d & b) | (~d & c);
        g = (5 * i + 1) % 16;
      } else if (i < 48) {
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
      } else {
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
      }
      const std::uint32_t sum = a + f + k[static_cast<std::size_t>(i)] + w[g];
      a = d;
      d = c;
      c = b;
      b = b + ((sum << shift[i]) | (sum >> (32 - shift[i])));
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
  }
  std::string out;
  char buf[3];
  for (std::uint32_t v : h)
    for (int i = 0; i < 4; ++i) {
      std::snprintf(buf, sizeof buf, "%02x", (v >> (8 * i)) & 0xff);
      out += buf;
    }
  return out;
}

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A platform for one output's run, with every program of the suite.
struct Run {
  explicit Run(const std::string& dir) : p(dir) {
    p.share_dir = TORV_SHARE;
    p.installed_programs = {"torvalen", "torvpost", "torv01", "torvinit", "torvtabs",
                            "torvchck", "torv02",   "torv03", "torv04"};
  }
  MemoryPlatform p;

  // torvalen from `block`, following its hand-overs to torvinit and back.
  RunOutcome menu(const std::vector<std::uint8_t>& block = {}) {
    p.incoming_block = block;
    RunOutcome o = p.run([&] { torvalen_program(p); });
    for (int n = 0; n < 20 && o.handed_over && (o.program == "torvalen" || o.program == "torvinit");
         ++n) {
      p.incoming_block = o.block;
      o = o.program == "torvinit" ? p.run([&] { torvinit_program(p); })
                                  : p.run([&] { torvalen_program(p); });
    }
    return o;
  }
};

// The company of `size` in `dir`: made by the menu and torvinit as a new
// user makes one, then its pages and lines replaced by the bench's.
struct Books {
  const char* name;
  int pages, lines, analysed, unpresented;
  bool small;  // in the default run (and the test); the others with --all
};
// The bench companies (see bench_books.h), each with 4 lines on the
// unpresented page of every bank account, and one of 10,000 lines.
constexpr Books kBooks[] = {
    {"maximal_tenth", 4, 3000, 46, 4, true},
    {"stress_tenth", 328, 656, 0, 4, true},
    {"lines10k", 14, 10000, 153, 4, false},
    {"maximal", 40, 30000, 459, 2, false},
    {"stress", 3276, 6552, 0, 4, false},
};

bool make_books(const std::string& dir, const Books& size) {
  fs::create_directories(dir);
  {
    Run r(dir);
    r.p.keys("x");                           // disclaimer
    r.p.keys("Bench Trading\r").keys("\r");  // name, proposed drive C
    r.p.keys("\r");                          // run date: today
    r.p.keys("\x1bY");                       // leave the suite
    if (!r.menu().ended) return false;
  }
  const std::string made = dir + ".bench";
  const Company c = make_company(made, size.pages, size.lines, size.analysed, size.unpresented);
  // The chart and VAT rates too: the bench companies stand for books made
  // before a new company got today's rates and its income-tax mapping, so
  // that their outputs stay comparable with every earlier build's.
  for (const char* f : {"PAGE.001", "TRAN.001", "UP.001", "NOMINAL.001", "VATRATE.001"})
    fs::copy_file(made + "/" + f, dir + "/" + f, fs::copy_options::overwrite_existing);
  fs::remove(dir + "/VATHIST.001");
  std::fstream control(dir + "/CONTROL.001", std::ios::in | std::ios::out | std::ios::binary);
  std::vector<std::uint8_t> b(ControlRecord::kSize);
  control.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  ControlRecord rec = ControlRecord::unpack(b.data());
  rec.next_free_page = c.control.next_free_page;
  rec.next_free_tran = c.control.next_free_tran;
  const auto packed = rec.pack();
  control.seekp(0);
  control.write(reinterpret_cast<const char*>(packed.data()),
                static_cast<std::streamsize>(packed.size()));
  fs::remove_all(made);
  return control.good();
}

// One output: the menu keys after the disclaimer and run date that hand
// over to `program`, the printer, the accounts taken, and the keys of the
// program's run.
struct Output {
  std::string name;
  const char* menu_keys;
  const char* program;
  const char* printer;  // printer code: "1" plain, "2" with print codes, "S" files
  bool bank1_only;      // only bank account 1 included (else all ten)
  std::function<void(MemoryPlatform&)> keys;
};

void later(MemoryPlatform& p, const std::string& key) { p.advance(0.01).keys(key); }

const std::vector<Output>& outputs() {
  static const std::vector<Output> all = [] {
    std::vector<Output> o;
    for (const char* printer : {"1", "2", "S"}) {
      const std::string sfx = std::string("_printer") + printer;
      const bool file = std::string(printer) == "S";
      // A file's message waits for a key before the report goes on.
      auto then = [file](MemoryPlatform& p, const char* k, bool esc) {
        p.keys(k);
        if (file) later(p, " ");
        if (esc) later(p, "\x1b");
      };
      auto add = [&](const std::string& name, const char* menu, const char* program, bool bank1,
                     std::function<void(MemoryPlatform&)> keys) {
        o.push_back({name + sfx, menu, program, printer, bank1, std::move(keys)});
      };
      add("cash_book", "4\r", "torv01", true, [then](MemoryPlatform& p) { then(p, "P\r", true); });
      add("items_brought_forward", "9\r2\r", "torv01", false,
          [then](MemoryPlatform& p) { then(p, "P", true); });
      add("nominal_summary", "6\r1\r", "torv01", false,
          [then](MemoryPlatform& p) { then(p, "P", true); });
      add("code_list", "6\r2\r", "torv01", false, [then](MemoryPlatform& p) { then(p, "", false); });
      add("trial_balance", "6\r3\r", "torv01", false,
          [then](MemoryPlatform& p) { then(p, "P", true); });
      add("nominal_history", "6\r4\r", "torv02", false,
          [then](MemoryPlatform& p) { then(p, "1\r500\r\r\r\rP", true); });
    }
    auto one = [&](const char* name, const char* menu, const char* program,
                   std::function<void(MemoryPlatform&)> keys) {
      o.push_back({name, menu, program, "1", false, std::move(keys)});
    };
    // The VAT report of January without and with its list of lines, and the
    // return of the quarter (its CSV and JSON files written, not filed).
    one("vat_report", "5\r", "torv03", [](MemoryPlatform& p) { p.keys("1010126\r310126\r\r"); });
    one("vat_report_lines", "5\r", "torv03", [](MemoryPlatform& p) { p.keys("1010126\r310126\rY"); });
    one("vat_return", "5\r", "torv03", [](MemoryPlatform& p) {
      p.keys("2010126\r310326\rP");
      later(p, "D");
    });
    // The return filed (VATFILED.001 written), then printed again from the
    // list of returns filed.
    one("vat_return_filed", "5\r", "torv03", [](MemoryPlatform& p) {
      p.keys("2010126\r310326\rFY");
      later(p, "\x1b");  // the return left
      later(p, "\x1b");  // the next period's question left
      later(p, "3");
      later(p, "\r");
    });
    // The data check's findings printed; no repair.
    one("data_check", "8\r4\r", "torvchck", [](MemoryPlatform& p) {
      p.keys("P").advance(0.01).keys("\r").advance(0.01).keys("N");
    });
    // The reconciliation of bank account 1 printed.
    // The reconciliation list of bank account 1, all pages, printed; then
    // left (a key for the difference message) and the account question left.
    one("reconciliation", "9\r3\r", "torvchck", [](MemoryPlatform& p) {
      p.keys("1").keys("0\r").keys("P");
      later(p, "\x1b");
      later(p, " ");
      later(p, "\x1b");
    });
    return o;
  }();
  return all;
}

// Every output of the programs on the company in `books`, as name and bytes.
std::vector<std::pair<std::string, std::string>> run_outputs(const std::string& books,
                                                             const std::string& work) {
  std::vector<std::pair<std::string, std::string>> got;
  std::set<std::string> before;
  for (const auto& f : fs::directory_iterator(books)) before.insert(f.path().filename().string());
  auto fresh_copy = [&] {
    fs::remove_all(work);
    fs::copy(books, work, fs::copy_options::recursive);
  };
  // Files the run made or changed (the lock aside, and the change log: it
  // records who changed what, which its own tests check, not a report).
  auto written = [&](const std::string& name) {
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(work)) {
      const std::string n = f.path().filename().string();
      if (!before.count(n) || file_bytes(f.path()) != file_bytes(books + "/" + n))
        names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
      if (n.rfind("LOCK", 0) != 0 && n.rfind("CHANGES", 0) != 0) got.emplace_back(name + ":" + n, file_bytes(work + "/" + n));
  };
  for (const Output& out : outputs()) {
    fresh_copy();
    Run r(work);
    r.p.keys("x\r").keys(out.menu_keys);
    const RunOutcome m = r.menu();
    if (!m.handed_over || m.program != out.program) {
      got.emplace_back(out.name + ".prn", "(no hand-over to " + std::string(out.program) + ")");
      continue;
    }
    SharedState s;
    unpack_shared_state(m.block, s);
    s.printer_code = out.printer;
    s.printout_dest = -1;
    s.auto_printer_test = "N";
    for (int a = 1; a <= kAccounts; ++a) {
      AccountSlot& slot = a <= 5 ? s.bank[static_cast<std::size_t>(a - 1)]
                                 : s.cash[static_cast<std::size_t>(a - 6)];
      slot.include = out.bank1_only && a != 1 ? 'N' : 'Y';
      slot.range = 'A';
    }
    r.p.incoming_block = pack_shared_state(s);
    out.keys(r.p);
    const std::string prog = out.program;
    r.p.run([&] {
      if (prog == "torv01") torv01_program(r.p);
      else if (prog == "torv02") torv02_program(r.p);
      else if (prog == "torv03") torv03_program(r.p);
      else torvchck_program(r.p);
    });
    if (std::getenv("REPORT_MD5_SCREENS"))  // the last screen of each run, for new outputs
      std::cerr << out.name << "\n" << r.p.dump_text() << "\n";
    got.emplace_back(out.name + ".prn", r.p.printed);
    written(out.name);
  }
  // torvexport, each format, to standard output.
  const std::vector<std::pair<std::string, std::vector<std::string>>> exports = {
      {"export_csv", {"--format", "csv"}},
      {"export_ledger", {"--format", "ledger"}},
      {"export_beancount", {"--format", "beancount"}},
      {"export_vat_return", {"--format", "vat-return", "--from", "010126", "--to", "310326"}},
  };
  for (const auto& [name, args] : exports) {
    fresh_copy();
    HostFiles files{work, {}};
    HostFiles here{work, {}};
    const exporting::ExportRun e = exporting::run_export(args, files, here);
    got.emplace_back(name + ".out", "status " + std::to_string(e.status) + "\n" + e.out);
    got.emplace_back(name + ".err", e.err);
  }
  fs::remove_all(work);
  return got;
}

}  // namespace
}  // namespace torv

int main(int argc, char** argv) {
  using namespace torv;
  namespace fs = std::filesystem;
  bool all = false;
  std::string keep, expect;
  std::vector<std::string> lines;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--all") all = true;
    else if (a.rfind("--keep=", 0) == 0) keep = a.substr(7);
    else if (a.rfind("--expect=", 0) == 0) expect = a.substr(9);
    else if (a.rfind("--books=", 0) == 0) {
      const std::string v = a.substr(8);
      const std::size_t colon = v.find(':');
      for (const Books& b : kBooks)
        if (colon != std::string::npos && v.substr(0, colon) == b.name)
          return make_books(v.substr(colon + 1), b) ? 0 : 1;
      std::cerr << "report_md5: no company " << v.substr(0, colon) << "\n";
      return 2;
    }
    else {
      std::cerr << "usage: report_md5 [--all] [--keep=DIR] [--expect=FILE] | --books=NAME:DIR\n";
      return 2;
    }
  }
  const std::string root = bench::bench_root();
  int status = 0;
  for (const Books& size : kBooks) {
    const std::string name = size.name;
    if (!size.small && !all) continue;
    const std::string books = root + "/" + name;
    if (!make_books(books, size)) {
      std::cerr << "report_md5: the company " << name << " could not be made\n";
      status = 1;
      continue;
    }
    for (const auto& [out, bytes] : run_outputs(books, root + "/work")) {
      lines.push_back(md5_hex(bytes) + "  " + name + "/" + out);
      if (expect.empty()) std::cout << lines.back() << "\n";
      if (!keep.empty()) {
        fs::create_directories(keep);
        std::ofstream f(keep + "/" + name + "_" + out, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      }
    }
    fs::remove_all(books);
  }
  fs::remove_all(root);
  if (!expect.empty()) {
    // The expected lines of the companies run, against the lines made now.
    std::set<std::string> companies;
    for (const std::string& l : lines) companies.insert(l.substr(34, l.find('/') - 34));
    std::ifstream in(expect);
    if (!in) {
      std::cerr << "report_md5: cannot read " << expect << "\n";
      return 2;
    }
    std::set<std::string> want, have(lines.begin(), lines.end());
    for (std::string l; std::getline(in, l);)
      if (l.size() > 34 && companies.count(l.substr(34, l.find('/') - 34))) want.insert(l);
    int differ = 0;
    for (const std::string& l : want)
      if (!have.count(l)) std::cout << "expected " << l << "\n", ++differ;
    for (const std::string& l : have)
      if (!want.count(l)) std::cout << "now      " << l << "\n", ++differ;
    std::cout << have.size() << " outputs, " << differ << " lines differ\n";
    if (differ != 0) status = 1;
  }
  return status;
}
