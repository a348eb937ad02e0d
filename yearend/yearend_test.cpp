// SPDX-License-Identifier: GPL-3.0-or-later
// The year end program on the memory platform: a company made through the
// main menu with lines written through the page store, torv04 run on the
// block the menu hands over with item 7, and every file checked on disk:
// the archive copies, the balances carried, the nominal accumulators, the
// unpresented items carried with their links, and the runs that must change
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "check/books.h"
#include "company/archive.h"
#include "company/company.h"
#include "company/control.h"
#include "company/mtd_vat.h"
#include "company/nominal.h"
#include "company/defaults.h"
#include "company/pages.h"
#include "records/records.h"
#include "company/session.h"
#include "company/vat_filed.h"
#include "company/vat_history.h"
#include "console/screen.h"
#include "menu/menu_test_support.h"
#include "services/fault_platform.h"
#include "services/kill_sweep.h"
#include "services/files.h"
#include "services/journal.h"
#include "reports/reports.h"
#include "vat/vat.h"
#include "yearend/archives.h"
#include "yearend/yearend.h"

namespace torv::yearend_testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, Bytes>;

const char* const kCompanyFiles[] = {"CONTROL.001", "NOMINAL.001", "VATRATE.001", "VATCONT.001",
                                     "PAGE.001",    "UP.001",      "TRAN.001"};
// Files books made before them do not have: taken into a Files map only
// where they exist.
const char* const kOptionalFiles[] = {"VATFILED.001", "VATADJ.001", "VATHIST.001", "STMT.001",
                                      "VATREG.001",   "VATRCPT.001"};

TranRecord line(std::int32_t date, const char* details, std::int32_t total, std::int32_t vat) {
  TranRecord t;
  t.date = date;
  t.details = details;
  t.total = total;
  t.vat = vat;
  t.vat_code = 1;
  t.nominal = 1;
  return t;
}

class YearEndSuite : public menu_testing::MenuSuite {
 protected:
  SharedState from_menu;  // the block the menu hands over with item 7

  void SetUp() override {
    MenuSuite::SetUp();
    p.installed_programs.push_back("torv04");
    create_books();
    p.keys("x\r7\r");  // disclaimer, run date (20.12.26), item 7
    RunOutcome o = suite();
    ASSERT_TRUE(o.handed_over) << p.dump_text();
    ASSERT_EQ(o.program, "torv04");
    from_menu = state_of(o);
    ASSERT_EQ(from_menu.selector, "7");
  }

  // Runs `body` with the company's control, page and nominal files open as
  // the page store needs them (numbers in s), and closes them after.
  void on_books(SharedState& s, const std::function<void(Kit&)>& body) {
    const RunOutcome o = p.run([&] {
      Kit k(p);
      SCR00(k);
      s.control_file = static_cast<std::int16_t>(
          FIL25(k, s.control_drive + kControlStem + s.extension_text, ControlRecord::kSize));
      ASSERT_EQ(open_page_files(k, s), 0);
      s.nominal_file = static_cast<std::int16_t>(FIL25(k, "C:NOMINAL.001", NominalRecord::kSize));
      body(k);
      close_all_files(k);
    });
    ASSERT_FALSE(o.ended) << p.dump_text();
    s.control_file = s.tran_file = s.page_file = s.nominal_file = 0;
  }

  // Bank 1: page 1 receipts 100.00, payments 30.00, then page 2 (every
  // account moves on) with receipts 50.00 and payments 5.00: 115.00 to
  // carry. Cash 2: a payment of 12.34 on page 1, carried to its page 2.
  // UP of bank 1: one banking left of two (the other deleted), one cheque;
  // UP of bank 3: an analysed cheque over two nominal accounts.
  // Nominal 1 and 151 hold totals, nominal 201 bytes in its unused area.
  void seed_books() {
    SharedState& s = from_menu;
    on_books(s, [&](Kit& k) {
      add(k, s, 1, 'R', line(260105, "Takings", 10000, 0));
      add(k, s, 1, 'P', line(260110, "Rent", 3000, 0));
      add(k, s, 7, 'P', line(260115, "Petty cash", 1234, 0));
      int rec = 0, page_no = 0, new_rec = 0;
      ASSERT_EQ(find_last_page(k, s, 1, rec, page_no), 0);
      ASSERT_EQ(new_page_block(k, s, rec, new_rec), 0);
      add(k, s, new_rec, 'R', line(260601, "More takings", 5000, 0));
      add(k, s, new_rec, 'P', line(260602, "Stamps", 500, 0));
      add(k, s, -1, 'R', line(261201, "Wrong banking", 999, 0));
      add(k, s, -1, 'R', line(261215, "Banking in transit", 20000, 0));
      add(k, s, -1, 'P', line(261210, "Cheque 100123", 4500, 0));
      PageSide up1;
      ASSERT_EQ(load_side(k, s, -1, 'R', up1), 0);
      ASSERT_EQ(delete_line(k, s, up1, 1), 0);
      AnalysisBlock parts{};
      parts[0] = line(0, "Paper", 1150, 150);
      parts[1] = line(0, "Books", 2000, 0);
      TranRecord analysed = line(261218, "Mixed supplier", 3150, 150);
      analysed.nominal = analysed.vat_code = -1;
      add(k, s, -3, 'P', analysed, &parts);
    });
    if (HasFatalFailure()) return;

    Bytes nominal = file("NOMINAL.001");
    auto put32 = [&](int rec, int off, std::int32_t v) {
      for (int i = 0; i < 4; ++i)
        nominal[static_cast<std::size_t>((rec - 1) * 64 + off + i)] =
            static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
    };
    put32(1, 32, 15000);
    put32(1, 36, 2000);
    put32(151, 32, -3500);
    put32(151, 36, 7);
    for (int i = 42; i < 64; ++i) nominal[static_cast<std::size_t>(200 * 64 + i)] = 0xA5;
    testing::write_bytes(books.file("NOMINAL.001"), nominal);
  }

  static void add(Kit& k, SharedState& s, int page_rec, char side, TranRecord t,
                  const AnalysisBlock* parts = nullptr) {
    PageSide ps;
    ASSERT_EQ(load_side(k, s, page_rec, side, ps), 0);
    ASSERT_EQ(save_line(k, s, ps, ps.count + 1, false, TranRecord{}, t, parts), 0);
  }

  // One run of torv04 on `platform`. The company lock it hands on is let go
  // of, as the programs after it would, so that any platform can run next.
  template <typename P>
  RunOutcome year_end(P& platform, const std::string& keys) {
    platform.incoming_block = pack_shared_state(from_menu);
    platform.keys(keys);
    const RunOutcome o = platform.run([&] { torv04_program(platform); });
    platform.lock_release(company_lock_name(from_menu));
    return o;
  }
  RunOutcome year_end(const std::string& keys) { return year_end(p, keys); }

  Bytes file(const std::string& name) const { return testing::read_bytes(books.file(name)); }
  Files company_files(const std::string& dir = "") const {
    Files f;
    const auto path = [&](const char* name) { return dir.empty() ? name : dir + "/" + name; };
    for (const char* name : kCompanyFiles) f[name] = testing::read_bytes(books.file(path(name)));
    for (const char* name : kOptionalFiles)
      if (books.has(path(name))) f[name] = testing::read_bytes(books.file(path(name)));
    return f;
  }
  std::vector<std::string> archives() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(books.path()))
      if (e.is_directory()) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  template <typename R>
  R rec(const std::string& name, int n) const {
    Bytes b = testing::record(file(name), R::kSize, static_cast<std::size_t>(n));
    b.resize(R::kSize, 0);
    return R::unpack(b.data());
  }
};

TEST_F(YearEndSuite, StartedByHandHandsOverToTheMenuAtOnce) {
  const Files before = company_files();
  p.incoming_block.clear();
  const RunOutcome o = p.run([&] { torv04_program(p); });
  ASSERT_TRUE(o.handed_over);
  EXPECT_EQ(o.program, "torvalen");
  EXPECT_EQ(company_files(), before);
  EXPECT_TRUE(archives().empty());
}

TEST_F(YearEndSuite, AnythingButYAndYesChangesNothing) {
  seed_books();
  const Files before = company_files();
  struct Case {
    const char* what;
    std::string keys;
  } cases[] = {
      {"Esc at the question", "\x1bx"},
      {"N at the question", "Nx"},
      {"Esc at the date", "Y\x1bx"},
      {"Esc at the word", "Y\rYE\x1bx"},
      {"another word", "Y\rYEP\rx"},
      {"only part of the word", "Y\rYE\rx"},
      {"R without archives", "Rx"},
      {"V without archives", "Vx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunOutcome o = year_end(c.keys);
    ASSERT_TRUE(o.handed_over) << picture();
    EXPECT_EQ(o.program, "torvalen");
    EXPECT_EQ(company_files(), before);
    EXPECT_TRUE(archives().empty());
    EXPECT_EQ(state_of(o).control_record, from_menu.control_record);
  }
}

TEST_F(YearEndSuite, AMissingFileStopsItBeforeAnythingIsWritten) {
  seed_books();
  std::filesystem::remove(books.file("UP.001"));
  const Files before = company_files();
  ASSERT_TRUE(year_end("Y").script_exhausted) << picture();  // at the message
  EXPECT_TRUE(row_has(25, "THE FILE C:UP.001 IS MISSING")) << picture();
  EXPECT_FALSE(books.has("UP.001"));  // not created empty by the attempt
  EXPECT_EQ(company_files(), before);
  EXPECT_TRUE(archives().empty());
}

TEST_F(YearEndSuite, ShowsWhatItWillDoInTheSuiteFrame) {
  ASSERT_TRUE(year_end("").script_exhausted);
  EXPECT_TRUE(row_has(4, "YEAR END PROCESSING")) << picture();
  EXPECT_TRUE(row_has(2, "Acme Trading"));
  EXPECT_TRUE(screen_has("copied to the new directory YE261220")) << picture();
  EXPECT_TRUE(screen_has("Run the year end, restore or report on an archive [Y/R/V/N] ?"));
}

// One whole year end on the seeded books, Y and YES, a key at the summary.
class YearEndRun : public YearEndSuite {
 protected:
  Files before;
  RunOutcome outcome;
  SharedState back;  // the block handed back to the menu
  std::string summary;

  void SetUp() override {
    YearEndSuite::SetUp();
    if (HasFatalFailure()) return;
    seed_books();
    before = company_files();
    outcome = year_end("Y\rYES\rx");
    summary = p.dump_text();
    ASSERT_TRUE(outcome.handed_over) << picture();
    ASSERT_EQ(outcome.program, "torvalen");
    back = state_of(outcome);
  }
};

TEST_F(YearEndRun, ArchivesEveryFileByteForByteThenHandsBack) {
  EXPECT_TRUE(row_has(25, "Returning To Main Menu"));
  ASSERT_EQ(archives(), std::vector<std::string>{"YE261220"});
  EXPECT_EQ(company_files("YE261220"), before);
  EXPECT_EQ(file("VATRATE.001"), before.at("VATRATE.001"));
  EXPECT_EQ(file("VATCONT.001"), before.at("VATCONT.001"));
  for (const auto& e : std::filesystem::directory_iterator(books.path()))
    EXPECT_EQ(e.path().filename().string().find(".NEW"), std::string::npos) << e.path();

  // A second year end on the same day gets an archive of its own, holding
  // the files the first one left.
  const Files after_first = company_files();
  ASSERT_TRUE(year_end("Y\rYES\rx").handed_over) << picture();
  EXPECT_EQ(archives(), (std::vector<std::string>{"YE261220", "YE261220-2"}));
  EXPECT_EQ(company_files("YE261220-2"), after_first);
  EXPECT_EQ(company_files("YE261220"), before);
}

TEST_F(YearEndRun, CarriesEachAccountsLastClosingBalanceToANewFirstPage) {
  std::array<std::int32_t, 10> want{};
  want[0] = 11500;  // bank 1: page 2's closing, not page 1's 70.00
  want[6] = -1234;  // cash 2, through its page 2
  const ControlRecord c = rec<ControlRecord>("CONTROL.001", 1);
  ASSERT_EQ(file("PAGE.001").size(), 10u * 64);
  for (int a = 1; a <= 10; ++a) {
    SCOPED_TRACE(a);
    const std::int32_t balance = want[static_cast<std::size_t>(a - 1)];
    const AccountSlot& slot = a <= 5 ? c.bank[static_cast<std::size_t>(a - 1)]
                                     : c.cash[static_cast<std::size_t>(a - 6)];
    EXPECT_EQ(slot.opening, balance);
    PageRecord page = default_page(a);
    page.opening_balance = page.closing_balance = balance;
    EXPECT_EQ(rec<PageRecord>("PAGE.001", a), page);
    const AccountSlot& handed = a <= 5 ? back.bank[static_cast<std::size_t>(a - 1)]
                                       : back.cash[static_cast<std::size_t>(a - 6)];
    EXPECT_EQ(handed, slot);
  }
  EXPECT_NE(summary.find("Bank Account 1.                   115.00"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Cash Account 2.                   -12.34"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Unpresented items carried forward: 7"), std::string::npos) << summary;
}

TEST_F(YearEndRun, KeepsTheControlRecordApartFromBalancesAndCounters) {
  ControlRecord old = ControlRecord::unpack(testing::record(before.at("CONTROL.001"), 512, 1).data());
  const ControlRecord now = rec<ControlRecord>("CONTROL.001", 1);
  EXPECT_EQ(now.next_free_page, 11);
  EXPECT_EQ(now.next_free_tran, 14);  // seven lines and one analysis block of six
  old.bank = now.bank;
  old.cash = now.cash;
  old.next_free_page = now.next_free_page;
  old.next_free_tran = now.next_free_tran;
  EXPECT_EQ(now, old);
  EXPECT_EQ(file("CONTROL.001").size(), before.at("CONTROL.001").size());
  // The block handed back describes the new year.
  EXPECT_EQ(back.control_record, now.pack());
  EXPECT_EQ(back.next_free_page, 11);
  EXPECT_EQ(back.next_free_tran, 14);
  EXPECT_EQ(back.control_file, 0);
  EXPECT_EQ(back.page_file, 0);
  EXPECT_EQ(back.run_date, from_menu.run_date);
  EXPECT_EQ(back.extension_text, ".001");
}

TEST_F(YearEndRun, ZeroesOnlyTheNominalAccumulators) {
  Bytes want = before.at("NOMINAL.001");
  ASSERT_EQ(want.size(), 500u * 64);
  for (std::size_t r = 0; r < 500; ++r)
    for (std::size_t i = 32; i < 40; ++i) want[r * 64 + i] = 0;
  EXPECT_EQ(file("NOMINAL.001"), want);
  EXPECT_EQ(rec<NominalRecord>("NOMINAL.001", 1).total, 0);
  EXPECT_EQ(file("NOMINAL.001")[200 * 64 + 50], 0xA5);  // unused area kept
}

// At the default date (a year from the first line) nothing is later: every
// bank line not reconciled, of the UP page and of both pages, is carried.
TEST_F(YearEndRun, CarriesEveryOpenBankLineWithItsLinksAndTotals) {
  ASSERT_EQ(file("TRAN.001").size(), 13u * 128);
  const char* const want[] = {"Banking in transit", "Takings", "More takings",
                              "Cheque 100123",      "Rent",    "Stamps"};
  for (int r = 1; r <= 6; ++r) {
    SCOPED_TRACE(r);
    const TranRecord t = rec<TranRecord>("TRAN.001", r);
    EXPECT_EQ(trim_right(t.details), want[r - 1]);
    EXPECT_EQ(t.page_no, 9999);
    EXPECT_EQ(t.side, r <= 3 ? 'R' : 'P');
    EXPECT_EQ(t.account_type, 'B');
    EXPECT_EQ(t.account_no, '1');
    EXPECT_EQ(t.prev_tran_rec, r == 1 || r == 4 ? 0 : r - 1);
    EXPECT_EQ(t.next_tran_rec, r == 3 || r == 6 ? 0 : r + 1);
    EXPECT_EQ(t.analysis_rec, 0);
  }
  EXPECT_EQ(rec<TranRecord>("TRAN.001", 4).total, 4500);

  PageRecord up1 = default_unpresented_page(1);
  up1.receipts_first = 1;
  up1.receipts_last = 3;
  up1.receipts_count = 3;
  up1.payments_first = 4;
  up1.payments_last = 6;
  up1.payments_count = 3;
  up1.first_date = 260105;
  up1.last_date = 261215;
  up1.receipts_total = 35000;
  up1.payments_total = 8000;
  up1.closing_balance = 27000;
  EXPECT_EQ(rec<PageRecord>("UP.001", 1), up1);
  EXPECT_EQ(rec<PageRecord>("UP.001", 2), default_unpresented_page(2));

  const TranRecord mixed = rec<TranRecord>("TRAN.001", 7);
  EXPECT_EQ(trim_right(mixed.details), "Mixed supplier");
  EXPECT_EQ(mixed.account_no, '3');
  EXPECT_EQ(mixed.analysis_rec, 8);
  EXPECT_EQ(mixed.nominal, -1);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const TranRecord part = rec<TranRecord>("TRAN.001", 8 + i);
    EXPECT_EQ(part.analysis_rec, -1);
    EXPECT_EQ(part.prev_tran_rec, 7 + i);
    EXPECT_EQ(part.next_tran_rec, i == 5 ? 0 : 9 + i);
  }
  EXPECT_EQ(trim_right(rec<TranRecord>("TRAN.001", 8).details), "Paper");
  EXPECT_EQ(rec<TranRecord>("TRAN.001", 9).total, 2000);
  const PageRecord up3 = rec<PageRecord>("UP.001", 3);
  EXPECT_EQ(up3.payments_first, 7);
  EXPECT_EQ(up3.payments_last, 7);
  EXPECT_EQ(up3.payments_count, 1);
  EXPECT_EQ(up3.payments_total, 3150);
  EXPECT_EQ(up3.payments_vat, 150);
  EXPECT_EQ(up3.receipts_count, 0);
}

// The page store reads the new year as posting would: every UP side walks
// to its count, the last page of each account is page 1.
TEST_F(YearEndRun, TheNewFilesReadBackThroughThePageStore) {
  SharedState s = back;
  on_books(s, [&](Kit& k) {
    for (int u = 1; u <= 5; ++u)
      for (char side : {'R', 'P'}) {
        PageSide ps;
        EXPECT_EQ(load_side(k, s, -u, side, ps), 0);
      }
    for (int a = 1; a <= 10; ++a) {
      int rec_no = 0, page_no = 0;
      ASSERT_EQ(find_last_page(k, s, a, rec_no, page_no), 0);
      EXPECT_EQ(rec_no, a);
      EXPECT_EQ(page_no, 1);
    }
  });
}

// ---- a year end at a chosen date on books with open and reconciled items ----

// Books that the data check finds clean, posted through the page store
// with their nominal postings, year end 30.06.26:
// Bank 1 page 1 receipts: 05.01.26 10000 reconciled, 10.02.26 2000 open,
//   01.08.26 3000 (VAT 500) reconciled; payments: 10.01.26 3000 open and a
//   block of 100 and 200, both open.
// Bank 1 page 2: receipt 01.06.26 5000 open; payment 01.07.26 500 (VAT 50)
//   analysed 300 (VAT 50) to nominal 151 and 200 to 152.
// Bank 1 UP: receipts 999 reconciled and 20000 open; payment 4500 marked M.
// Bank 2 page 1: receipt 31.12.99 500 open (last century: before the date),
//   receipt 15.09.26 800; payments 20.06.26 50 opening a block that
//   07.07.26 60 closes, across the date.
// Cash 2: payment 15.01.26 1234 on page 1, 01.09.26 700 to nominal 151 on page 2.
class YearEndAtDate : public YearEndSuite {
 protected:
  Files before;

  static TranRecord marked(TranRecord t, char status, char marker = ' ') {
    t.status = status;
    t.block_marker = marker;
    return t;
  }

  static void posted(Kit& k, SharedState& s, int page_rec, char side, TranRecord t,
                     const AnalysisBlock* parts = nullptr) {
    PageSide ps;
    ASSERT_EQ(load_side(k, s, page_rec, side, ps), 0);
    const auto post = [&](const TranRecord& x) {
      if (page_rec < 0 || x.nominal < 1) return;
      NominalRecord n;
      ASSERT_EQ(read_nominal(k, s, x.nominal, n), 0);
      n.total += x.total;
      n.vat += x.vat;
      ASSERT_EQ(write_nominal(k, s, x.nominal, n), 0);
    };
    ASSERT_EQ(save_line(k, s, ps, ps.count + 1, false, TranRecord{}, t, parts,
                        [&] {
                          if (parts == nullptr) return post(t);
                          for (const TranRecord& x : *parts) post(x);
                        }),
              0);
  }

  void seed_generated() {
    SharedState& s = from_menu;
    on_books(s, [&](Kit& k) {
      posted(k, s, 1, 'R', marked(line(260105, "Takings Jan", 10000, 0), 'Y'));
      posted(k, s, 1, 'R', line(260210, "Sales Feb", 2000, 0));
      posted(k, s, 1, 'R', marked(line(260801, "Sales Aug", 3000, 500), 'Y'));
      posted(k, s, 1, 'P', line(260110, "Rent", 3000, 0));
      posted(k, s, 1, 'P', marked(line(260115, "Cheque A", 100, 0), 'N', 'B'));
      posted(k, s, 1, 'P', marked(line(260116, "Cheque B", 200, 0), 'N', 'E'));
      posted(k, s, 2, 'R', line(991231, "Last century", 500, 0));
      posted(k, s, 2, 'R', line(260915, "Grant", 800, 0));
      posted(k, s, 2, 'P', marked(line(260620, "Fee June", 50, 0), 'N', 'B'));
      posted(k, s, 2, 'P', marked(line(260707, "Fee July", 60, 0), 'N', 'E'));
      posted(k, s, 7, 'P', line(260115, "Petty cash", 1234, 0));
      int rec = 0, page_no = 0, new_rec = 0;
      ASSERT_EQ(find_last_page(k, s, 1, rec, page_no), 0);
      ASSERT_EQ(new_page_block(k, s, rec, new_rec), 0);
      ASSERT_EQ(write_counters(k, s), 0);
      posted(k, s, new_rec, 'R', line(260601, "Sales Jun", 5000, 0));
      AnalysisBlock parts{};
      parts[0] = line(0, "Paper", 300, 50);
      parts[0].nominal = 151;
      parts[1] = line(0, "Ink", 200, 0);
      parts[1].nominal = 152;
      TranRecord supplies = line(260701, "Supplies", 500, 50);
      supplies.nominal = supplies.vat_code = -1;
      posted(k, s, new_rec, 'P', supplies, &parts);
      TranRecord taxi = line(260901, "Taxi", 700, 0);
      taxi.nominal = 151;
      posted(k, s, new_rec + 6, 'P', taxi);
      posted(k, s, -1, 'R', marked(line(251201, "Old banking", 999, 0), 'Y'));
      posted(k, s, -1, 'R', line(251215, "Banking in transit", 20000, 0));
      posted(k, s, -1, 'P', marked(line(251210, "Cheque 100123", 4500, 0), 'M'));
    });
  }

  void SetUp() override {
    YearEndSuite::SetUp();
    if (HasFatalFailure()) return;
    seed_generated();
    if (HasFatalFailure()) return;
    before = company_files();
    const Checked c = checked(p);
    ASSERT_TRUE(c.result.clean()) << c.result.findings.front().text;
  }

  struct Checked {
    check::Books books;
    check::CheckResult result;
  };
  // The books on disk as the data check reads them, after the start-up's recovery.
  Checked checked(MemoryPlatform& platform) {
    Checked c;
    SharedState s = from_menu;
    const RunOutcome o = platform.run([&] {
      Kit k(platform);
      SCR00(k);
      ASSERT_EQ(recover_journal(k, s), 0);
      s.control_file = static_cast<std::int16_t>(FIL25(k, "C:CONTROL.001", ControlRecord::kSize));
      s.control_rec_count = 2;
      ASSERT_EQ(read_control(k, s, 1), 0);
      unpack_account_slots(s);
      ASSERT_EQ(check::load_books(k, s, c.books), 0);
      c.result = check::check_books(c.books);
      close_all_files(k);
    });
    EXPECT_FALSE(o.ended) << platform.dump_text();
    return c;
  }

  // The balance the reconciliation shows for bank account `a`: where the
  // account started at the bank (page 1's opening less every unpresented
  // item) and every reconciled line of the account since.
  static std::int64_t reconciled_balance(const check::Books& b, int a) {
    std::int64_t balance = b.pages[static_cast<std::size_t>(a - 1)].opening_balance;
    for (const TranRecord& t : b.trans) {
      if (t.page_no == 0 || t.analysis_rec < 0 || t.account_type != 'B' ||
          t.account_no != '0' + a)
        continue;
      const std::int64_t amount = t.side == 'P' ? -std::int64_t{t.total} : t.total;
      if (t.page_no == 9999) balance -= amount;
      if (t.status == 'Y') balance += amount;
    }
    return balance;
  }

  // The lines of one side of page `rec` (negative: UP) as their details.
  static std::vector<std::string> details(const check::Books& b, int rec, char side) {
    const PageRecord& pg = rec < 0 ? b.ups[static_cast<std::size_t>(-rec - 1)]
                                   : b.pages[static_cast<std::size_t>(rec - 1)];
    std::vector<std::string> out;
    for (int r = side == 'R' ? pg.receipts_first : pg.payments_first; r != 0;
         r = b.trans[static_cast<std::size_t>(r - 1)].next_tran_rec)
    {
      const TranRecord& t = b.trans[static_cast<std::size_t>(r - 1)];
      out.push_back(trim_right(t.details) + (t.block_marker == 'B'   ? " [" :
                                             t.block_marker == 'E' ? " ]" : ""));
    }
    return out;
  }

  static constexpr const char* kRunAtDate = "Y300626\rYES\rx";
};

TEST_F(YearEndAtDate, OffersADateAYearFromTheFirstLine) {
  ASSERT_TRUE(year_end("Y").script_exhausted) << picture();
  // The first line is 31.12.99: a year on, less a day.
  EXPECT_TRUE(row_has(20, "Last day of the financial year (DDMMYY) :       301200")) << picture();
}

TEST_F(YearEndAtDate, KeepsEveryOpenItemAndEveryLaterLine) {
  const Checked old = checked(p);
  const RunOutcome o = year_end(kRunAtDate);
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_NE(p.dump_text().find("Lines moved to the new page 1:     5"), std::string::npos)
      << picture();
  const Checked now = checked(p);
  for (const check::Finding& f : now.result.findings) ADD_FAILURE() << f.text;
  const check::Books& b = now.books;

  // The open items of each bank account, reconciled ones left behind; a
  // block split by the date loses its markers.
  using V = std::vector<std::string>;
  EXPECT_EQ(details(b, -1, 'R'), (V{"Banking in transit", "Sales Feb", "Sales Jun"}));
  EXPECT_EQ(details(b, -1, 'P'), (V{"Cheque 100123", "Rent", "Cheque A [", "Cheque B ]"}));
  EXPECT_EQ(details(b, -2, 'R'), (V{"Last century"}));
  EXPECT_EQ(details(b, -2, 'P'), (V{"Fee June"}));
  struct Up {
    int bank;
    std::int32_t receipts, payments;
  } ups[] = {{1, 27000, 7800}, {2, 500, 50}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}};
  for (const Up& u : ups) {
    SCOPED_TRACE(u.bank);
    const PageRecord& up = b.ups[static_cast<std::size_t>(u.bank - 1)];
    EXPECT_EQ(up.receipts_total, u.receipts);
    EXPECT_EQ(up.payments_total, u.payments);
    EXPECT_EQ(reconciled_balance(b, u.bank), reconciled_balance(old.books, u.bank));
  }
  EXPECT_EQ(reconciled_balance(b, 1), -2500);

  // The lines after the date, posted on page 1 at the balance of the date.
  EXPECT_EQ(details(b, 1, 'R'), (V{"Sales Aug"}));
  EXPECT_EQ(details(b, 1, 'P'), (V{"Supplies"}));
  EXPECT_EQ(details(b, 2, 'R'), (V{"Grant"}));
  EXPECT_EQ(details(b, 2, 'P'), (V{"Fee July"}));
  EXPECT_EQ(details(b, 7, 'P'), (V{"Taxi"}));
  struct Account {
    int a;
    std::int32_t opening, closing;
  } accounts[] = {{1, 13700, 16200}, {2, 450, 1190}, {7, -1234, -1934}, {3, 0, 0}};
  for (const Account& x : accounts) {
    SCOPED_TRACE(x.a);
    const PageRecord& pg = b.pages[static_cast<std::size_t>(x.a - 1)];
    EXPECT_EQ(pg.page_no, 1);
    EXPECT_EQ(pg.opening_balance, x.opening);
    EXPECT_EQ(pg.closing_balance, x.closing);
    EXPECT_EQ(b.slot_opening[static_cast<std::size_t>(x.a - 1)], x.opening);
  }
  EXPECT_EQ(b.pages.size(), 10u);
  const TranRecord& aug = b.trans[static_cast<std::size_t>(b.pages[0].receipts_first - 1)];
  EXPECT_EQ(aug.status, 'Y');
  EXPECT_EQ(aug.page_no, 1);
  struct Nominal {
    int n;
    std::int32_t total, vat;
  } nominals[] = {{1, 3860, 500}, {151, 1000, 50}, {152, 200, 0}, {2, 0, 0}};
  for (const Nominal& x : nominals) {
    SCOPED_TRACE(x.n);
    EXPECT_EQ(b.nominals[static_cast<std::size_t>(x.n - 1)].total, x.total);
    EXPECT_EQ(b.nominals[static_cast<std::size_t>(x.n - 1)].vat, x.vat);
  }
  EXPECT_EQ(company_files("YE261220"), before);
}

TEST_F(YearEndAtDate, ARestoreBringsBackTheOldYearByteForByte) {
  ASSERT_TRUE(year_end(kRunAtDate).handed_over) << picture();
  const Files closed = company_files();
  ASSERT_NE(closed, before);

  const RunOutcome o = year_end("R1\rYES\rx");
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_EQ(company_files(), before);
  EXPECT_EQ(archives(), (std::vector<std::string>{"YE261220", "YE261220-2"}));
  EXPECT_EQ(company_files("YE261220-2"), closed);  // the books it replaced
  const SharedState back = state_of(o);
  EXPECT_TRUE(std::equal(back.control_record.begin(), back.control_record.end(),
                         before.at("CONTROL.001").begin()));
  EXPECT_EQ(back.bank[0].opening, 0);
  EXPECT_TRUE(checked(p).result.clean());
}

// V: a report program started on a copy of the archive as the data drive;
// it prints the old year, the archive stays as it was, and the menu that
// gets the block back works on the company's own books again.
TEST_F(YearEndAtDate, AClosedYearIsReportedOnFromACopyOfItsArchive) {
  ASSERT_TRUE(year_end(kRunAtDate).handed_over) << picture();
  const Files closed = company_files();
  const RunOutcome o = year_end("V1\r1");
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_EQ(o.program, "torv01");
  const SharedState view = state_of(o);
  EXPECT_EQ(view.selector, "4");
  EXPECT_EQ(view.data_drive, "C:YEVIEW\\");
  EXPECT_EQ(view.control_drive, "C:YEVIEW\\");
  EXPECT_EQ(view.bank[0].opening, 0);  // the old year's, not the new year's 137.00
  EXPECT_EQ(company_files("YEVIEW"), before);

  // The cash book of the old year, every account, to the printer.
  SharedState report = view;
  report.printout_dest = -1;
  for (auto& slot : report.bank) slot.include = 'Y';
  p.incoming_block = pack_shared_state(report);
  p.keys("P\r");
  p.advance(0.01).keys("\x1b");
  const RunOutcome printed = p.run([&] { torv01_program(p); });
  ASSERT_TRUE(printed.handed_over) << picture();
  // The new year has no page 2.
  EXPECT_NE(p.printed.find("RECEIPTS FOR PAGE 2"), std::string::npos) << p.printed;
  EXPECT_NE(p.printed.find("Sales Jun"), std::string::npos) << p.printed;
  EXPECT_EQ(company_files("YE261220"), before);
  EXPECT_EQ(company_files(), closed);

  // Back at the menu the drive is the company's own again.
  p.keys("7\r");
  const RunOutcome menu = suite(printed.block);
  ASSERT_TRUE(menu.handed_over) << picture();
  EXPECT_EQ(state_of(menu).data_drive, "C:");
  EXPECT_EQ(state_of(menu).bank[0].opening, 13700);
}

TEST_F(YearEndAtDate, EachReportOfAClosedYearGoesToItsProgram) {
  ASSERT_TRUE(year_end(kRunAtDate).handed_over) << picture();
  p.installed_programs.push_back("torv02");
  p.installed_programs.push_back("torv03");
  struct Case {
    const char* key;
    const char* program;
    const char* selector;
  } cases[] = {{"1", "torv01", "4"},  {"2", "torv01", "N1"}, {"3", "torv01", "N3"},
               {"4", "torv02", "4"},  {"5", "torv03", "5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const RunOutcome o = year_end(std::string("V1\r") + c.key);
    ASSERT_TRUE(o.handed_over) << picture();
    EXPECT_EQ(o.program, c.program);
    EXPECT_EQ(state_of(o).selector, c.selector);
    EXPECT_EQ(state_of(o).data_drive, "C:YEVIEW\\");
  }
  const RunOutcome esc = year_end("V1\r\x1bx");
  ASSERT_TRUE(esc.handed_over) << picture();
  EXPECT_EQ(esc.program, "torvalen");
  EXPECT_EQ(state_of(esc).data_drive, "C:");
}

TEST_F(YearEndAtDate, TheRestoreListsTheArchivesInDateOrder) {
  for (const char* dir : {"YE261220", "YE261220-2", "YE991231", "YE250101", "YEARLY"}) {
    std::filesystem::create_directory(books.file(dir));
    if (std::string(dir) == "YE250101") continue;  // left incomplete
    for (const auto& [name, bytes] : before) testing::write_bytes(books.file(std::string(dir) + "/" + name), bytes);
  }
  ASSERT_TRUE(year_end("R5\r").script_exhausted) << picture();
  const char* const rows[] = {"1  YE991231      31.12.99", "2  YE250101      01.01.25   incomplete",
                              "3  YE261220      20.12.26", "4  YE261220-2    20.12.26"};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(row_has(8 + i, rows[i])) << picture();
  EXPECT_FALSE(screen_has("YEARLY"));
  EXPECT_TRUE(row_has(25, "THERE IS NO ARCHIVE WITH THAT NUMBER")) << picture();
  ASSERT_TRUE(year_end("R2\r").script_exhausted);
  EXPECT_TRUE(row_has(25, "THAT ARCHIVE IS INCOMPLETE AND CANNOT BE USED")) << picture();
  testing::write_bytes(books.file("YE261220/CONTROL.001"), Bytes(100, 'C'));
  ASSERT_TRUE(year_end("R3\rYES\rx").handed_over) << picture();
  EXPECT_NE(p.dump_text().find("RESTORE FAILED: C:YE261220\\CONTROL.001 is shorter"), std::string::npos)
      << picture();
  EXPECT_EQ(company_files(), before);
  EXPECT_EQ(archives().size(), 5u);  // no archive of the current books either
}

// ---- the files beside the books: VAT returns filed, late adjustments, rate
// history, bank statements ----

Bytes filed_returns(std::initializer_list<std::pair<std::int32_t, std::int32_t>> periods) {
  Bytes out;
  for (const auto& [from, to] : periods) {
    vat::FiledReturn r;
    r.from = from;
    r.to = to;
    r.filed_on = to;
    r.boxes[1] = 12345;
    const auto b = r.pack();
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

Bytes late_line(int for_return) {
  vat::LateLine l;
  l.for_return = static_cast<std::int16_t>(for_return);
  l.kind = 'A';
  l.side = 'R';
  l.date = 260615;
  l.total = 1200;
  l.vat = 200;
  const auto b = l.pack();
  return {b.begin(), b.end()};
}

// HMRC's receipts, one record for each period given (from 0: a return filed
// by hand), each named by `key`.
Bytes receipts(std::initializer_list<std::tuple<std::int32_t, std::int32_t, const char*>> of) {
  Bytes out;
  for (const auto& [from, to, key] : of) {
    vat::Receipt r;
    if (from != 0) {
      r.from = from;
      r.to = to;
      r.period_key = key;
      r.form_bundle = std::string("FB") + key;
    }
    const auto b = r.pack();
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

Bytes registration(const char* vrn) {
  const auto b = vat::Registration{vrn}.pack();
  return {b.begin(), b.end()};
}

Bytes rate_history() {
  vat::RateHistory h;
  h.entries = {{0, 1750}, {260101, 2000}};
  const auto b = h.pack();
  return {b.begin(), b.end()};
}

// Five account records of a statement file, bank 1 with a statement date.
Bytes statement(std::uint8_t day) {
  Bytes b(5 * 128, 0);
  b[0] = day;
  b[1] = 0xF8;
  b[2] = 0x03;
  return b;
}

class YearEndBeside : public YearEndAtDate {
 protected:
  void put(const std::string& name, const Bytes& bytes) {
    testing::write_bytes(books.file(name), bytes);
  }
  // A run of the VAT reports and returns (main menu item 5) on `keys`.
  RunOutcome vat(const std::string& keys) {
    SharedState s = from_menu;
    s.selector = "5";
    s.printout_dest = -1;
    s.auto_printer_test = "N";
    p.incoming_block = pack_shared_state(s);
    p.keys(keys);
    const RunOutcome o = p.run([&] { torv03_program(p); });
    p.lock_release(company_lock_name(from_menu));
    return o;
  }
  // An archive as a year end made it before archives kept their list.
  void old_archive(const std::string& dir) {
    std::filesystem::create_directory(books.file(dir));
    for (const char* name : kCompanyFiles) put(dir + "/" + name, before.at(name));
  }
};

TEST_F(YearEndBeside, TheArchiveHoldsEveryFileThereIsAndARestorePutsBackExactlyThose) {
  put("VATFILED.001", filed_returns({{260101, 260331}, {260401, 260630}}));
  put("VATHIST.001", rate_history());
  put("STMT.001", statement(1));
  const Files closing = company_files();
  ASSERT_EQ(closing.size(), 10u);
  ASSERT_TRUE(year_end(kRunAtDate).handed_over) << picture();
  EXPECT_EQ(company_files("YE261220"), closing);
  EXPECT_FALSE(books.has("YE261220/VATADJ.001"));  // a missing file is not made empty
  const std::string list = "TORVARC1\nCONTROL\nNOMINAL\nVATRATE\nVATCONT\nPAGE\nUP\nTRAN\n"
                           "VATFILED\nVATHIST\nSTMT\n";
  EXPECT_EQ(file("YE261220/FILES.001"), Bytes(list.begin(), list.end()));
  // The year end leaves them as they are.
  for (const char* name : {"VATFILED.001", "VATHIST.001", "STMT.001"})
    EXPECT_EQ(file(name), closing.at(name)) << name;
  EXPECT_FALSE(books.has("VATADJ.001"));

  // The new year files a return, posts a late line, reconciles a statement.
  put("VATFILED.001", filed_returns({{260101, 260331}, {260401, 260630}, {260701, 260930}}));
  put("VATADJ.001", late_line(4));
  put("STMT.001", statement(9));
  const Files new_year = company_files();

  // Undone, the books are the archive's again, but for the return filed
  // since, which stays filed; the late line waiting for the next return was
  // made on the books replaced. What the new year had is in the archive of
  // the books replaced.
  ASSERT_TRUE(year_end("R1\rYES\rx").handed_over) << picture();
  Files expected = closing;
  expected["VATFILED.001"] = new_year.at("VATFILED.001");
  EXPECT_EQ(company_files(), expected);
  EXPECT_FALSE(books.has("VATADJ.001"));
  EXPECT_EQ(company_files("YE261220-2"), new_year);
  EXPECT_TRUE(row_has(22, "VAT return 3, filed since the archive was made, stays filed")) << picture();
  EXPECT_TRUE(row_has(23, "Filed VAT returns 1-3 cover 01.01.26 to 30.09.26 of the restored year"))
      << picture();
  EXPECT_TRUE(checked(p).result.clean());
}

// Filed 01.04.26 to 30.06.26, closed at 30.06.26, filed 01.07.26 to
// 30.09.26 in the new year, then the archive restored: the return filed
// since stays filed, the screen says which returns cover the restored
// year's dates, and the next return offered follows the last one filed.
TEST_F(YearEndBeside, ARestoreAfterAFiledReturnKeepsItFiled) {
  ASSERT_TRUE(vat("2010426\r300626\rFY").script_exhausted) << picture();
  ASSERT_TRUE(row_has(25, "VAT RETURN 1 IS FILED")) << picture();
  ASSERT_TRUE(year_end(kRunAtDate).handed_over) << picture();
  ASSERT_TRUE(vat("2\r\rFY").script_exhausted) << picture();
  ASSERT_TRUE(row_has(25, "VAT RETURN 2 IS FILED")) << picture();
  const Bytes filed = file("VATFILED.001");
  ASSERT_EQ(filed.size(), 2u * vat::FiledReturn::kSize);

  ASSERT_TRUE(year_end("R1\r").script_exhausted) << picture();
  // The first line on the books is 31.12.99: its year runs to 15.09.26.
  EXPECT_TRUE(row_has(23, "Filed VAT returns 1-2 cover 01.04.26 to 30.09.26 of the restored year"))
      << picture();
  ASSERT_TRUE(year_end("R1\rYES\rx").handed_over) << picture();
  EXPECT_TRUE(row_has(22, "VAT return 2, filed since the archive was made, stays filed")) << picture();
  EXPECT_EQ(file("VATFILED.001"), filed);
  Files expected = before;
  expected["VATFILED.001"] = filed;
  EXPECT_EQ(company_files(), expected);

  ASSERT_TRUE(vat("2").script_exhausted) << picture();
  EXPECT_TRUE(row_has(8, "011026")) << picture();
  EXPECT_TRUE(row_has(10, "31.12.26")) << picture();
  EXPECT_TRUE(row_has(17, "2  01.07.26 to 30.09.26   filed 20.12.26")) << picture();
}

// The VAT number and HMRC's receipts are the company's: a restore keeps
// them, each receipt with the return of its period, so one sent after the
// archive was made keeps its receipt.
TEST_F(YearEndBeside, ARestoreKeepsTheCompanysVatNumberAndTheReceiptsOfItsReturns) {
  // Return 1 was filed by hand, 2 and 3 sent.
  const Bytes q2 = receipts({{0, 0, ""}, {260401, 260630, "26A2"}});
  const Bytes q2q3 = receipts({{0, 0, ""}, {260401, 260630, "26A2"}, {260701, 260930, "26A3"}});
  struct Case {
    const char* what;
    Bytes archived_vrn, archived_receipts;  // empty: the file is missing
    Bytes own_vrn, own_receipts;
    Bytes vrn_after, receipts_after;        // empty: missing after the restore
  } cases[] = {
      {"a return sent and a number typed since", registration("123456782"), q2,
       registration("987654353"), q2q3, registration("987654353"), q2q3},
      {"none kept before the archive", {}, {}, registration("123456782"), q2q3,
       registration("123456782"), q2q3},
      // The company's receipts under other numbers than its returns now
      // have (written before an older restore): each goes to its period.
      {"receipts under other numbers", {}, q2, registration("123456782"),
       receipts({{260701, 260930, "26A3"}, {260401, 260630, "26A2"}}), registration("123456782"),
       q2q3},
      {"only the later return was sent", {}, {}, registration("123456782"),
       receipts({{0, 0, ""}, {0, 0, ""}, {260701, 260930, "26A3"}}), registration("123456782"),
       receipts({{0, 0, ""}, {0, 0, ""}, {260701, 260930, "26A3"}})},
      // The company's number was never typed again, or cleared: the
      // archive's is put back; its receipt fills what the company lacks.
      {"the company has no number or receipt of its own", registration("123456782"), q2, {},
       {}, registration("123456782"), q2},
      {"the company's number record is zero", registration("123456782"), {}, Bytes(32, 0), {},
       registration("123456782"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : std::filesystem::directory_iterator(books.path()))
      if (e.is_directory()) std::filesystem::remove_all(e.path());
    for (const auto& [name, bytes] : before) put(name, bytes);
    for (const char* name : {"VATREG.001", "VATRCPT.001"}) std::filesystem::remove(books.file(name));
    put("VATFILED.001", filed_returns({{260101, 260331}, {260401, 260630}}));
    if (!c.archived_vrn.empty()) put("VATREG.001", c.archived_vrn);
    if (!c.archived_receipts.empty()) put("VATRCPT.001", c.archived_receipts);
    ASSERT_TRUE(year_end(kRunAtDate).handed_over) << picture();

    put("VATFILED.001", filed_returns({{260101, 260331}, {260401, 260630}, {260701, 260930}}));
    std::filesystem::remove(books.file("VATREG.001"));
    std::filesystem::remove(books.file("VATRCPT.001"));
    if (!c.own_vrn.empty()) put("VATREG.001", c.own_vrn);
    if (!c.own_receipts.empty()) put("VATRCPT.001", c.own_receipts);
    ASSERT_TRUE(year_end("R1\rYES\rx").handed_over) << picture();
    ASSERT_TRUE(row_has(22, "VAT return 3, filed since the archive was made, stays filed"))
        << picture();
    const auto after = [&](const char* name) { return books.has(name) ? file(name) : Bytes{}; };
    EXPECT_EQ(after("VATREG.001"), c.vrn_after);
    EXPECT_EQ(after("VATRCPT.001"), c.receipts_after);
    EXPECT_TRUE(checked(p).result.clean());
  }
}

// The income-tax file (settings, receipts of the updates sent) is the
// company's as well: a restore keeps the company's own, and the archive's
// only comes back where the company has none.
TEST_F(YearEndBeside, ARestoreKeepsTheCompanysIncomeTaxFile) {
  const Bytes archived(2 * 512, 0x11), own(3 * 512, 0x22);
  struct Case {
    const char* what;
    Bytes archived, own, after;  // empty: the file is missing
  } cases[] = {
      {"a quarter sent since the archive", archived, own, own},
      {"none when the archive was made", {}, own, own},
      {"the company has none now", archived, {}, archived},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : std::filesystem::directory_iterator(books.path()))
      if (e.is_directory()) std::filesystem::remove_all(e.path());
    for (const auto& [name, bytes] : before) put(name, bytes);
    std::filesystem::remove(books.file("ITSA.001"));
    if (!c.archived.empty()) put("ITSA.001", c.archived);
    ASSERT_TRUE(year_end(kRunAtDate).handed_over) << picture();
    std::filesystem::remove(books.file("ITSA.001"));
    if (!c.own.empty()) put("ITSA.001", c.own);
    ASSERT_TRUE(year_end("R1\rYES\rx").handed_over) << picture();
    EXPECT_EQ(books.has("ITSA.001") ? file("ITSA.001") : Bytes{}, c.after);
  }
}

// A damaged receipts file, the company's or the archive's, is named and
// nothing is restored.
TEST_F(YearEndBeside, ARestoreWithADamagedReceiptsFileChangesNothing) {
  put("VATRCPT.001", receipts({{260101, 260331, "26A1"}}));
  ASSERT_TRUE(year_end(kRunAtDate).handed_over) << picture();
  put("VATRCPT.001", Bytes(10, 1));
  const Files start = company_files();
  ASSERT_TRUE(year_end("R1\r").script_exhausted) << picture();
  EXPECT_TRUE(screen_has("RESTORE FAILED: THE FILE C:VATRCPT.001 IS DAMAGED")) << picture();
  EXPECT_EQ(company_files(), start);
  EXPECT_EQ(archives(), std::vector<std::string>{"YE261220"});
}

TEST_F(YearEndBeside, AnArchiveWithoutItsListKeepsTheFilesItCannotSpeakFor) {
  ASSERT_TRUE(year_end(kRunAtDate).handed_over) << picture();
  old_archive("YE250101");
  put("VATFILED.001", filed_returns({{260701, 260930}}));
  const Bytes filed = file("VATFILED.001");
  // YE250101 is listed first: the oldest.
  ASSERT_TRUE(year_end("R1\rYES\rx").handed_over) << picture();
  EXPECT_TRUE(screen_has("Restored from C:YE250101")) << picture();
  Files expected = before;
  expected["VATFILED.001"] = filed;
  EXPECT_EQ(company_files(), expected);
  EXPECT_EQ(file("YE261220-2/VATFILED.001"), filed);
}

TEST_F(YearEndBeside, AReportOnAnArchiveSeesThatArchiveAloneNotAnEarlierOne) {
  put("VATHIST.001", rate_history());
  ASSERT_TRUE(year_end(kRunAtDate).handed_over) << picture();
  old_archive("YE250101");
  ASSERT_TRUE(year_end("V2\r1").handed_over) << picture();  // YE261220
  EXPECT_EQ(file("YEVIEW/VATHIST.001"), rate_history());
  ASSERT_TRUE(year_end("V1\r1").handed_over) << picture();  // YE250101, without a history
  EXPECT_FALSE(books.has("YEVIEW/VATHIST.001"));
  EXPECT_EQ(company_files("YEVIEW"), before);
  EXPECT_EQ(file("VATHIST.001"), rate_history());
}

TEST_F(YearEndBeside, AnArchiveMissingAFileItsListNamesOrWithADamagedListIsIncomplete) {
  put("VATFILED.001", filed_returns({{260101, 260331}, {260401, 260630}}));
  ASSERT_TRUE(year_end(kRunAtDate).handed_over) << picture();
  const Bytes list = file("YE261220/FILES.001");
  const auto list_of = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
  struct Case {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      {"a file it names is gone",
       [&] { std::filesystem::remove(books.file("YE261220/VATFILED.001")); }},
      {"a name that is not a company file",
       [&] { put("YE261220/FILES.001", list_of("TORVARC1\nJOURNAL\n")); }},
      {"cut short", [&] { put("YE261220/FILES.001", Bytes(list.begin(), list.end() - 1)); }},
      {"without the books themselves",
       [&] { put("YE261220/FILES.001", list_of("TORVARC1\n")); }},
  };
  const Bytes filed = file("YE261220/VATFILED.001");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("YE261220/FILES.001", list);
    put("YE261220/VATFILED.001", filed);
    c.damage();
    ASSERT_TRUE(year_end("R1\r").script_exhausted) << picture();
    EXPECT_TRUE(row_has(8, "1  YE261220      20.12.26   incomplete")) << picture();
    EXPECT_TRUE(row_has(25, "THAT ARCHIVE IS INCOMPLETE AND CANNOT BE USED")) << picture();
    // Nor does reading it give anything to put back.
    std::vector<NewContent> contents;
    std::string failure;
    EXPECT_FALSE(yearend::archived_contents(p, from_menu, "C:YE261220", contents, failure));
    EXPECT_EQ(failure, "the archive C:YE261220 is incomplete");
    EXPECT_TRUE(contents.empty());
  }
  EXPECT_EQ(archives(), std::vector<std::string>{"YE261220"});
}

// Lines dated after the last return filed and up to the year end would
// leave the books before any return counted their VAT.
TEST_F(YearEndBeside, ADateThatLeavesUnreturnedVatLinesBehindIsRefused) {
  put("VATFILED.001", filed_returns({{260101, 260331}}));
  const Files start = company_files();
  ASSERT_TRUE(year_end("Y300626\r").script_exhausted) << picture();
  // Sales Jun and Fee June; the unpresented items are in no return.
  EXPECT_TRUE(row_has(21, "VAT is returned to 31.03.26; 2 lines after it not returned yet"))
      << picture();
  EXPECT_TRUE(row_has(25, "THE YEAR END CANNOT BE RUN AT THIS DATE")) << picture();
  // The end of the last return is a date it can close at.
  ASSERT_TRUE(year_end("Y300626\r310326\r").script_exhausted) << picture();
  EXPECT_TRUE(row_has(21, "To carry:")) << picture();
  EXPECT_EQ(company_files(), start);
  EXPECT_TRUE(archives().empty());

  // Lines on an account outside the scope of VAT are in no return.
  Bytes nominal = file("NOMINAL.001");
  nominal[42] = static_cast<std::uint8_t>(NominalRecord::kScopeOutside);
  put("NOMINAL.001", nominal);
  ASSERT_TRUE(year_end("Y300626\r").script_exhausted) << picture();
  EXPECT_TRUE(row_has(21, "To carry:")) << picture();

  put("VATFILED.001", Bytes(10, 1));
  const RunOutcome damaged = year_end("Yx");
  ASSERT_TRUE(damaged.handed_over) << picture();
  EXPECT_TRUE(row_has(20, "THE FILE C:VATFILED.001 IS DAMAGED")) << picture();
  EXPECT_TRUE(archives().empty());
}

// Every prompt fits the message line: none leaves a character behind it
// on the screens after. A date refused for a reason, then one that is no
// date, leaves the reason of the first no longer shown.
TEST_F(YearEndBeside, PromptsFitTheMessageLineAndAnOldRefusalGoes) {
  // Past its 74 columns the message line shows what the menu left there.
  const std::string beyond = p.row_text(25).substr(74);
  ASSERT_TRUE(year_end("").script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "Y Year end")) << picture();
  EXPECT_EQ(p.row_text(25).substr(74), beyond) << picture();
  ASSERT_TRUE(year_end("\x1bx").handed_over) << picture();
  EXPECT_EQ(p.row_text(25).substr(74), beyond) << picture();

  put("VATFILED.001", filed_returns({{260101, 260331}}));
  ASSERT_TRUE(year_end("Y300626\r").script_exhausted) << picture();
  ASSERT_TRUE(row_has(21, "VAT is returned to 31.03.26")) << picture();
  ASSERT_TRUE(year_end("Y300626\r311326\r").script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "PLEASE ENTER A VALID DATE AS DDMMYY")) << picture();
  EXPECT_EQ(p.row_text(21).find_first_not_of(' '), std::string::npos) << picture();
}

// Two pages of bank 1, each with a reconciled receipt and payment of
// 15,000,000.00 in July: a year end before July would put both receipts on
// one page side, whose total does not fit its 32 bits.
TEST_F(YearEndSuite, ADateTheLayoutCannotHoldIsRefusedBeforeAnythingIsWritten) {
  SharedState& s = from_menu;
  on_books(s, [&](Kit& k) {
    int page = 1;
    for (int n = 0; n < 2; ++n) {
      for (char side : {'R', 'P'}) {
        TranRecord t = line(260701 + n, "Large", 1500000000, 0);
        t.status = 'Y';
        add(k, s, page, side, t);
      }
      int rec = 0, page_no = 0;
      ASSERT_EQ(find_last_page(k, s, 1, rec, page_no), 0);
      if (n == 0) {
        ASSERT_EQ(new_page_block(k, s, rec, page), 0);
      }
    }
  });
  const Files before = company_files();

  ASSERT_TRUE(year_end("Y300626\r").script_exhausted) << picture();
  EXPECT_TRUE(row_has(21, "Bank 1 page 1 receipts would total more than a page holds")) << picture();
  EXPECT_TRUE(row_has(25, "THE YEAR END CANNOT BE RUN AT THIS DATE")) << picture();
  EXPECT_EQ(company_files(), before);
  EXPECT_TRUE(archives().empty());

  // Another date is asked for; at the end of the year nothing moves.
  ASSERT_TRUE(year_end("Y300626\r311226\rYES\rx").handed_over) << picture();
  EXPECT_EQ(archives(), std::vector<std::string>{"YE261220"});
  EXPECT_EQ(file("TRAN.001").size(), 0u);  // reconciled, so nothing is carried
}

// The returns filed after a restore, from the archive's VATFILED and VATADJ
// and the company's: returns are never un-filed, each keeps the late lines
// it took, and a late line waits for the next return only as the books
// restored made it.
TEST(RestoreKeepsFiledReturns, ReturnsFiledSinceTheArchiveStayWithTheLateLinesTheyTook) {
  const auto late_of = [](std::initializer_list<int> returns) {
    Bytes out;
    for (int n : returns) {
      const Bytes one = late_line(n);
      out.insert(out.end(), one.begin(), one.end());
    }
    return out;
  };
  const Bytes q1 = filed_returns({{260101, 260331}});
  const Bytes q12 = filed_returns({{260101, 260331}, {260401, 260630}});
  const Bytes q123 = filed_returns({{260101, 260331}, {260401, 260630}, {260701, 260930}});
  const Bytes q13 = filed_returns({{260101, 260331}, {260701, 260930}});
  struct Case {
    const char* what;
    Bytes archived_filed, archived_late, current_filed, current_late;
    int kept;
    Bytes filed, late;  // when kept
  } cases[] = {
      {"nothing filed since: the archive's files", q1, late_of({2}), q1, late_of({2, 2}), 0, {}, {}},
      {"one filed since, with the line it took; the one waiting now goes", q1, late_of({2}), q12,
       late_of({2, 2, 3}), 1, q12, late_of({2, 2})},
      {"the archive had none filed", {}, {}, q12, late_of({2}), 2, q12, late_of({2})},
      {"the archive has more (books un-filed by an older restore)", q12, {}, q1, {}, 0, {}, {}},
      {"a return filed since takes the number after the archive's", q12, late_of({2}), q13,
       late_of({2, 2}), 1, q123, late_of({2, 3, 3})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vat::KeptReturns out;
    ASSERT_EQ(vat::keep_filed_returns({"A:VATFILED", "A:VATADJ", c.archived_filed, c.archived_late},
                                      {"C:VATFILED", "C:VATADJ", c.current_filed, c.current_late},
                                      out),
              "");
    EXPECT_EQ(out.kept, c.kept);
    if (c.kept == 0) {
      std::vector<vat::FiledReturn> archived;
      ASSERT_EQ(vat::parse_filed(c.archived_filed, archived), "");
      EXPECT_EQ(out.filed, archived);
      continue;
    }
    EXPECT_EQ(out.files.filed, c.filed);
    EXPECT_EQ(out.files.late, c.late);
    std::vector<vat::FiledReturn> back;
    ASSERT_EQ(vat::parse_filed(c.filed, back), "");
    EXPECT_EQ(out.filed, back);
  }
  vat::KeptReturns out;
  EXPECT_EQ(vat::keep_filed_returns({"A:VATFILED", "A:VATADJ", q1, {}},
                                    {"C:VATFILED", "C:VATADJ", Bytes(10, 1), {}}, out),
            "THE FILE C:VATFILED IS DAMAGED: its length is not a whole number of records");
  EXPECT_EQ(vat::keep_filed_returns({"A:VATFILED", "A:VATADJ", q1, late_of({3})},
                                    {"C:VATFILED", "C:VATADJ", q1, {}}, out),
            "THE FILE A:VATADJ IS DAMAGED: line 1 is for no return");
}

// ---- kills: after any of them and the next start, the books are whole ----

class YearEndKill : public YearEndAtDate {
 protected:
  // Puts the company's files back to `files`, and the books directory to
  // holding only the archives in `keep`.
  void reset(const Files& files, const std::set<std::string>& keep) {
    for (const auto& e : std::filesystem::directory_iterator(books.path())) {
      const std::string name = e.path().filename().string();
      const bool optional =
          std::count(std::begin(kOptionalFiles), std::end(kOptionalFiles), name) > 0;
      const bool left_by_a_run = name.rfind("SWAP", 0) == 0 ||
                                 name.find(".NEW") != std::string::npos ||
                                 (optional && files.count(name) == 0);
      if (e.is_directory() ? keep.count(name) == 0 : left_by_a_run) std::filesystem::remove_all(e.path());
    }
    for (const auto& [name, bytes] : files) testing::write_bytes(books.file(name), bytes);
  }

  // The regular files of the books directory.
  Files directory_files() const {
    Files f;
    for (const auto& e : std::filesystem::directory_iterator(books.path()))
      if (e.is_regular_file()) f[e.path().filename().string()] = testing::read_bytes(e.path());
    return f;
  }

  // With a list of files being replaced on disk: the start that finishes
  // it is killed at each of its steps in turn (losing what it did not sync
  // with `lose_unsynced`), and the next start still leaves the whole new books.
  void killed_finishes(const Files& end, bool lose_unsynced) {
    const Files left = directory_files();
    for (int crash = 1;; ++crash) {
      SCOPED_TRACE("the finish killed at step " + std::to_string(crash));
      for (const auto& [name, bytes] : directory_files())
        if (left.count(name) == 0) std::filesystem::remove(books.file(name));
      for (const auto& [name, bytes] : left) testing::write_bytes(books.file(name), bytes);
      testing::FaultPlatform cut{books.path(), {{'D', d_drive.path()}}};
      cut.share_dir = TORV_SHARE;
      testing::FaultPlan plan = testing::crash_at(crash);
      plan.lose_unsynced = lose_unsynced;
      cut.arm(plan);
      const RunOutcome o = cut.run([&] {
        Kit k(cut);
        SCR00(k);
        SharedState s = from_menu;
        recover_journal(k, s);
      });
      const bool killed = testing::crashed(cut, o);
      const Checked c = checked(p);
      EXPECT_TRUE(c.result.clean());
      EXPECT_EQ(company_files(), end);
      if (!killed) break;  // the finish ran whole: every step was tried
    }
  }

  // Runs `keys` once whole, then through the kill sweep: after each kill
  // and the next start the data check is clean and the company's files are
  // as at the start or as the whole run leaves them.
  void sweep(const std::string& keys, const std::set<std::string>& keep) {
    const Files start = company_files();
    testing::FaultPlatform whole{books.path(), {{'D', d_drive.path()}}};
    whole.share_dir = TORV_SHARE;
    whole.date = p.date;
    whole.installed_programs = p.installed_programs;
    ASSERT_TRUE(year_end(whole, keys).handed_over) << whole.dump_text();
    const Files end = company_files();
    ASSERT_NE(end, start);
    ASSERT_GT(whole.made(testing::kWrite) + whole.made(testing::kRename), 15);
    testing::kill_sweep(
        [&] { reset(start, keep); },
        [&](const testing::FaultPlan& plan) {
          testing::FaultPlatform cut{books.path(), {{'D', d_drive.path()}}};
          cut.share_dir = TORV_SHARE;
          cut.date = p.date;
          cut.installed_programs = p.installed_programs;
          cut.arm(plan);
          return testing::crashed(cut, year_end(cut, keys));
        },
        [&](const testing::CrashPoint& point) {
          if (books.has("SWAP.001")) killed_finishes(end, point.lose_unsynced);
          const Checked c = checked(p);
          for (const check::Finding& f : c.result.findings) ADD_FAILURE() << f.text;
          const Files now = company_files();
          EXPECT_TRUE(now == start || now == end);
          // A directory with an archive's name is a whole archive of the books
          // as they were: one the kill cut short has only the unfinished name.
          bool unfinished = false;
          for (const std::string& dir : archives()) {
            if (keep.count(dir) != 0 || dir == "YEVIEW") continue;
            if (dir == "YENEW.001") {
              unfinished = !std::filesystem::is_empty(books.file(dir));
              continue;
            }
            const ArchiveHolding held = archive_holding(p, from_menu, "C:" + dir);
            EXPECT_TRUE(held.listed && held.complete) << dir;
            EXPECT_EQ(company_files(dir), start) << dir;
          }
          for (const char* left : {"SWAP.001", "SWAPNEW.001", "TRAN.001.NEW", "CONTROL.001.NEW"})
            EXPECT_FALSE(books.has(left)) << left;
          // The next start of the year end removes what the unfinished copy left, and says so.
          EXPECT_TRUE(year_end("\x1bx").handed_over) << picture();
          EXPECT_EQ(row_has(17, "An unfinished copy of an interrupted run was removed"), unfinished)
              << picture();
          if (books.has("YENEW.001")) {
            EXPECT_TRUE(std::filesystem::is_empty(books.file("YENEW.001")));
          }
          EXPECT_EQ(company_files(), now);
          return now == end;
        });
  }
};

TEST_F(YearEndKill, AKilledYearEndLeavesTheOldYearOrTheWholeNewOne) {
  sweep(kRunAtDate, {});
}

TEST_F(YearEndKill, AKilledRestoreLeavesTheBooksItReplacedOrTheRestoredOnes) {
  ASSERT_TRUE(year_end(kRunAtDate).handed_over) << picture();
  sweep("R1\rYES\rx", {"YE261220"});
}

// The new year's late adjustment is not in the archive: the restore
// removes it in the same step as it renames the others.
TEST_F(YearEndKill, AKilledRestoreRemovesAFileTheArchiveDidNotHaveOnlyWithTheRest) {
  testing::write_bytes(books.file("VATFILED.001"), filed_returns({{260401, 260630}}));
  testing::write_bytes(books.file("STMT.001"), statement(1));
  ASSERT_TRUE(year_end(kRunAtDate).handed_over) << picture();
  testing::write_bytes(books.file("VATADJ.001"), late_line(2));
  testing::write_bytes(books.file("STMT.001"), statement(9));
  sweep("R1\rYES\rx", {"YE261220"});
}

// A return filed since the archive was made (with the late line it took)
// stays filed through the restore, whole or not at all.
TEST_F(YearEndKill, AKilledRestoreKeepsTheReturnsFiledSinceOrChangesNothing) {
  testing::write_bytes(books.file("VATFILED.001"), filed_returns({{260401, 260630}}));
  ASSERT_TRUE(year_end(kRunAtDate).handed_over) << picture();
  testing::write_bytes(books.file("VATFILED.001"),
                       filed_returns({{260401, 260630}, {260701, 260930}}));
  Bytes late = late_line(2);
  const Bytes waiting = late_line(3);
  late.insert(late.end(), waiting.begin(), waiting.end());
  testing::write_bytes(books.file("VATADJ.001"), late);
  // The number typed and the receipt of the return sent since stay too.
  testing::write_bytes(books.file("VATREG.001"), registration("123456782"));
  testing::write_bytes(books.file("VATRCPT.001"), receipts({{0, 0, ""}, {260701, 260930, "26A3"}}));
  sweep("R1\rYES\rx", {"YE261220"});
}

// Books on which more than 999 lines of one account are dated after the
// year end: bank 3's page 1 full of July receipts, five more on its page 2.
class YearEndBusy : public YearEndKill {
 protected:
  // The memory platform without the syncs, for seeding a thousand lines
  // quickly (no fault: the syncs are skipped, not failed).
  class Quick : public MemoryPlatform {
   public:
    using MemoryPlatform::MemoryPlatform;
    Status file_sync(int) override { return Status::Ok(); }
    Status directory_sync(const std::string&) override { return Status::Ok(); }
  };

  void SetUp() override {
    YearEndKill::SetUp();
    if (HasFatalFailure()) return;
    Quick q{books.path(), {{'D', d_drive.path()}}};
    q.share_dir = TORV_SHARE;
    SharedState& s = from_menu;
    const RunOutcome o = q.run([&] {
      Kit k(q);
      SCR00(k);
      s.control_file = static_cast<std::int16_t>(FIL25(k, "C:CONTROL.001", ControlRecord::kSize));
      ASSERT_EQ(open_page_files(k, s), 0);
      s.nominal_file = static_cast<std::int16_t>(FIL25(k, "C:NOMINAL.001", NominalRecord::kSize));
      for (const auto& [page_rec, count, date] : {std::tuple{3, 999, 260715}, {13, 5, 260720}}) {
        PageSide ps;
        ASSERT_EQ(load_side(k, s, page_rec, 'R', ps), 0);
        for (int i = 0; i < count; ++i) {
          TranRecord t = line(date, "Busy day", 100, 0);
          ASSERT_EQ(save_line(k, s, ps, ps.count + 1, false, TranRecord{}, t, nullptr,
                              [&] {
                                NominalRecord n;
                                ASSERT_EQ(read_nominal(k, s, 1, n), 0);
                                n.total += t.total;
                                ASSERT_EQ(write_nominal(k, s, 1, n), 0);
                              }),
                    0);
        }
      }
      close_all_files(k);
    });
    ASSERT_FALSE(o.ended) << q.dump_text();
    s.control_file = s.tran_file = s.page_file = s.nominal_file = 0;
    const Checked c = checked(p);
    ASSERT_TRUE(c.result.clean()) << c.result.findings.front().text;
  }
};

TEST_F(YearEndBusy, LinesPastASidesRoomAreCarriedOntoTheNextPages) {
  ASSERT_TRUE(year_end(kRunAtDate).handed_over) << picture();
  EXPECT_TRUE(screen_has("Lines moved to new pages 1-2:      1009")) << picture();
  const Checked now = checked(p);
  for (const check::Finding& f : now.result.findings) ADD_FAILURE() << f.text;
  const check::Books& b = now.books;
  ASSERT_EQ(b.pages.size(), 20u);
  EXPECT_EQ(rec<ControlRecord>("CONTROL.001", 1).next_free_page, 21);
  const PageRecord& first = b.pages[2];
  const PageRecord& second = b.pages[12];
  EXPECT_EQ(first.receipts_count, 999);
  EXPECT_EQ(second.receipts_count, 5);
  EXPECT_EQ(second.page_no, 2);
  EXPECT_EQ(first.opening_balance, 0);
  EXPECT_EQ(second.opening_balance, 99900);
  EXPECT_EQ(second.closing_balance, 100400);
  EXPECT_EQ(details(b, 13, 'R').size(), 5u);
  // Every other account moves on to its page 2 with it, at its balance.
  EXPECT_EQ(b.pages[10].opening_balance, b.pages[0].closing_balance);
  EXPECT_EQ(b.pages[10].page_no, 2);
}

TEST_F(YearEndBusy, AKilledYearEndOntoSeveralPagesLeavesTheOldYearOrTheWholeNewOne) {
  sweep(kRunAtDate, {});
}

// ---- failures: the company's files stay as they were ----

class YearEndFailure : public YearEndSuite {
 protected:
  testing::FaultPlatform fp{books.path(), {{'D', d_drive.path()}}};
  void SetUp() override {
    YearEndSuite::SetUp();
    if (HasFatalFailure()) return;
    fp.share_dir = TORV_SHARE;
    fp.date = p.date;
    fp.installed_programs = p.installed_programs;
    seed_books();
  }
};

TEST_F(YearEndFailure, AFailingArchiveCopyChangesNothing) {
  const Files before = company_files();
  fp.arm(testing::failing("YENEW.001\\TRAN", true));
  const RunOutcome o = year_end(fp, "Y\rYES\rx");
  ASSERT_TRUE(o.handed_over) << fp.dump_text();
  EXPECT_EQ(o.program, "torvalen");
  EXPECT_NE(fp.dump_text().find("ARCHIVE FAILED: cannot write C:YENEW.001\\TRAN.001"),
            std::string::npos)
      << fp.dump_text();
  EXPECT_EQ(company_files(), before);
  EXPECT_EQ(state_of(o).control_record, from_menu.control_record);
  // The copies made stay under the unfinished name, where no archive is
  // looked for; the next start says so and removes them.
  EXPECT_EQ(archives(), std::vector<std::string>{"YENEW.001"});
  EXPECT_TRUE(books.has("YENEW.001/CONTROL.001"));
  ASSERT_TRUE(year_end("").script_exhausted);
  EXPECT_TRUE(row_has(17, "An unfinished copy of an interrupted run was removed from C:YENEW.001"))
      << picture();
  EXPECT_FALSE(books.has("YENEW.001/CONTROL.001"));
  // A year end then archives whole and names the copy.
  ASSERT_TRUE(year_end("Y\rYES\rx").handed_over) << picture();
  EXPECT_EQ(archives(), std::vector<std::string>{"YE261220"});
  EXPECT_EQ(company_files("YE261220"), before);
}

TEST_F(YearEndFailure, AFailedRenameIsFinishedByTheNextStart) {
  // What a whole year end makes of these books.
  const Files before = company_files();
  ASSERT_TRUE(year_end("Y\rYES\rx").handed_over) << picture();
  const Files after = company_files();
  std::filesystem::remove_all(books.file("YE261220"));
  for (const auto& [name, bytes] : before) testing::write_bytes(books.file(name), bytes);

  fp.arm(testing::failing("PAGE.001", true, EIO, testing::kRename));  // after TRAN and UP were replaced
  const RunOutcome o = year_end(fp, "Y\rYES\rx");
  ASSERT_TRUE(o.handed_over) << fp.dump_text();
  EXPECT_NE(fp.dump_text().find("YEAR END NOT FINISHED: cannot replace C:PAGE.001"),
            std::string::npos)
      << fp.dump_text();
  EXPECT_TRUE(books.has("SWAP.001"));
  EXPECT_EQ(company_files("YE261220"), before);
  // The block handed back already describes the new year.
  const Bytes handed = testing::record(after.at("CONTROL.001"), 512, 1);
  ASSERT_EQ(handed.size(), 512u);
  EXPECT_TRUE(std::equal(handed.begin(), handed.end(), state_of(o).control_record.begin()));

  const RunOutcome start = p.run([&] {
    Kit k(p);
    SCR00(k);
    SharedState s = from_menu;
    EXPECT_EQ(recover_journal(k, s), 0);
  });
  ASSERT_FALSE(start.ended) << p.dump_text();
  EXPECT_EQ(company_files(), after);
  EXPECT_FALSE(books.has("SWAP.001"));
  EXPECT_FALSE(books.has("PAGE.001.NEW"));
}

}  // namespace
}  // namespace torv::yearend_testing
