// SPDX-License-Identifier: GPL-3.0-or-later
// A company's files read from outside bytes. The input is split into the
// files of company 1 (DATAPATH.TRV, the system control file, CONTROL, PAGE,
// UP, TRAN, NOMINAL, VATRATE, VATCONT; see Pieces); then
//  1. the main menu starts on them (disclaimer, run date, posting item) and
//     the posting program shows bank account 1's last receipts page and
//     saves a line on it;
//  2. the company is opened as the menu opens it and walked: the last page
//     of every account, and both sides of every page and unpresented page;
//  3. the data check loads the books, checks them and repairs them.
// A damaged-list stop, an error stop or an I/O dialog waiting for a key is
// an acceptable end of a step; a crash or a hang is not. A data path that
// leads out of the books directory is turned away by the platform.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "check/books.h"
#include "company/company.h"
#include "company/pages.h"
#include "console/screen.h"
#include "fuzz/fuzz_support.h"
#include "menu/torvalen.h"
#include "posting/posting.h"
#include "services/files.h"

namespace {

using namespace torv;

using fuzz::step;

void run_programs(fuzz::Env& e) {
  // Disclaimer, run date, posting.
  const RunOutcome menu = fuzz::menu_run(e, "x\r1\r", torvalen_program);
  if (!menu.handed_over || menu.program != "torvpost") return;
  e.p.incoming_block = menu.block;
  e.p.keys("B1\rR");                     // bank 1, last page, receipts
  e.p.keys("\r\rFuzz\r1\r1\r\r\r\r\r");  // one line saved on it
  e.p.keys("\x1b\x1b\x1b");               // leave
  step(e, [&] { torvpost_program(e.p); });
  e.p.close_all();
}

void walk_company(fuzz::Env& e, std::size_t page_file_bytes) {
  Kit k(e.p);
  SharedState s;
  const bool open = step(e, [&] {
    SCR00(k);
    k.program_name = "TORVFUZZ";
    set_company_extension(s, 1);
    if (read_data_path(k, s) < 0) return;
    SystemHeader h;
    if (open_system_control(k, s, h) < 0) return;
    CompanyList list;
    build_company_list(k, s, list);
    int control = s.control_file;
    FIL30(k, control);
    s.control_file = 0;
    if (open_system_control(k, s, h) < 0) return;
    if (open_current_company(k, s, h) < 0) return;
    open_page_files(k, s);
  });
  if (!open || s.page_file == 0) return;

  for (int account = 1; account <= kStoreAccounts; ++account) {
    step(e, [&] {
      int rec = 0, page_no = 0;
      find_last_page(k, s, account, rec, page_no);
    });
  }
  // Every page the counter admits, but no further than the file reaches.
  const int pages =
      std::min<int>(s.next_free_page - 1, static_cast<int>(page_file_bytes / PageRecord::kSize) + 1);
  for (int rec = -kUpRecords; rec <= pages; ++rec) {
    if (rec == 0) continue;
    for (char side : {'R', 'P'}) {
      step(e, [&] {
        PageSide out;
        load_side(k, s, rec, side, out);
      });
    }
  }
  // The data check and its repair: books it has repaired check again with
  // nothing more to repair.
  step(e, [&] {
    check::Books b;
    if (check::load_books(k, s, b) < 0) return;
    const check::CheckResult result = check::check_books(b);
    if (!result.any_repairable()) return;
    if (check::write_repairs(k, s, b, result.repaired) < 0) return;
    check::Books after;
    if (check::load_books(k, s, after) < 0) return;
    const check::CheckResult again = check::check_books(after);
    if (again.any_repairable()) {
      for (const check::Finding& f : result.findings) std::fprintf(stderr, "found: %s\n", f.text.c_str());
      for (const check::Finding& f : again.findings)
        std::fprintf(stderr, "after repair: %s%s\n", f.text.c_str(), f.repairable ? " (repairable)" : "");
      std::abort();
    }
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Env& e = fuzz::env();
  e.reset();
  fuzz::Pieces pieces(data, size);
  const auto sizes = fuzz::put_books(e, pieces);
  const auto page = sizes.find("PAGE.001");
  const std::size_t page_bytes = page == sizes.end() ? 0 : page->second;
  run_programs(e);
  walk_company(e, page_bytes);
  e.p.close_all();
  return 0;
}
