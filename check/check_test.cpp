// torvchck on a company created through the main menu, with lines saved
// through the page store as posting saves them: the check of clean and of
// damaged books, the repair and the check after it, the screens of both
// functions, and reconciliation marks written to TRAN.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "check/books.h"
#include "check/check.h"
#include "company/company.h"
#include "company/control.h"
#include "company/money_date.h"
#include "company/nominal.h"
#include "company/pages.h"
#include "company/session.h"
#include "console/screen.h"
#include "menu/menu_test_support.h"
#include "services/files.h"
#include "services/journal.h"
#include "statement/statement.h"

namespace torv {
namespace {

using check::Books;
using check::CheckResult;
using testing::read_bytes;
using testing::record;
using testing::write_bytes;

constexpr int kDown = 80;
constexpr int kEnd = 79;

class CheckSuite : public menu_testing::MenuSuite {
 protected:
  std::vector<std::uint8_t> block;  // what the menu hands to torvchck for item 4

  void SetUp() override {
    MenuSuite::SetUp();
    p.installed_programs.push_back("torvchck");
    create_books();
    p.keys("x\r").keys("8\r4\r");  // disclaimer, run date, utility menu, data check
    RunOutcome o = suite();
    ASSERT_TRUE(o.handed_over) << picture();
    ASSERT_EQ(o.program, "torvchck");
    block = o.block;
  }

  std::vector<std::uint8_t> with_selector(const std::string& selector) const {
    SharedState s = state_of_block();
    s.selector = selector;
    return pack_shared_state(s);
  }
  SharedState state_of_block() const {
    SharedState s;
    EXPECT_TRUE(unpack_shared_state(block, s));
    return s;
  }

  // Runs `body` with the company's files open as torvchck opens them.
  void with_books(const std::function<void(Kit&, SharedState&)>& body) {
    const RunOutcome o = p.run([&] {
      Kit k(p);
      SCR00(k);
      k.program_name = "TORVTEST";
      SharedState s = state_of_block();
      const int c = FIL25(k, s.control_drive + kControlStem + s.extension_text, 512);
      s.control_file = static_cast<std::int16_t>(c);
      read_control(k, s, 1);
      const ControlRecord rec = ControlRecord::unpack(s.control_record.data());
      s.next_free_page = rec.next_free_page;
      s.next_free_tran = rec.next_free_tran;
      open_page_files(k, s);
      s.nominal_file = static_cast<std::int16_t>(FIL25(k, company_file_name(s, "NOMINAL"), 64));
      body(k, s);
      close_all_files(k);
    });
    ASSERT_FALSE(o.ended) << "stopped with status " << o.status << "\n" << picture();
  }

  static void post(Kit& k, SharedState& s, int nominal, const TranRecord& t) {
    if (nominal < 1) return;
    NominalRecord r;
    read_nominal(k, s, nominal, r);
    r.total += t.total;
    r.vat += t.vat;
    write_nominal(k, s, nominal, r);
  }

  // Saves a line after the last one of side `side` of page `page_rec`, with
  // its nominal postings made as posting makes them.
  static void save(Kit& k, SharedState& s, int page_rec, char side, const char* details,
                   int nominal, std::int32_t total, std::int32_t vat, char marker = '\0',
                   const std::vector<std::pair<int, std::int32_t>>& split = {}) {
    PageSide ps;
    load_side(k, s, page_rec, side, ps);
    TranRecord line;
    line.details = details;
    line.date = 261201;
    line.tran_no = "00001";
    line.total = total;
    line.vat = vat;
    line.nominal = static_cast<std::int16_t>(split.empty() ? nominal : -1);
    line.vat_code = static_cast<std::int16_t>(split.empty() ? 1 : -1);
    line.block_marker = marker;
    AnalysisBlock a{};
    for (std::size_t i = 0; i < split.size(); ++i) {
      a[i].details = "part";
      a[i].nominal = static_cast<std::int16_t>(split[i].first);
      a[i].total = split[i].second;
      a[i].vat_code = 10;
    }
    const bool unpresented = page_rec < 0;
    save_line(k, s, ps, ps.count + 1, false, TranRecord{}, line, split.empty() ? nullptr : &a,
              [&] {
                if (unpresented) return;
                if (split.empty()) post(k, s, nominal, line);
                for (const auto& part : a) post(k, s, part.nominal, part);
              });
  }

  // Bank 1 page 1: three receipts and a payment; Cash 1 page 1: a payment
  // analysed over two accounts; then page 2 of every account, with a
  // receipt on Bank 1; an unpresented cheque on Bank 1.
  void post_sample_books() {
    with_books([&](Kit& k, SharedState& s) {
      save(k, s, 1, 'R', "Sales one", 1, 11500, 1500);   // TRAN 1
      save(k, s, 1, 'R', "Sales two", 1, 2300, 300);     // TRAN 2
      save(k, s, 1, 'R', "Grant", 142, 1000, 0);         // TRAN 3
      save(k, s, 1, 'P', "Stock", 151, 5750, 750);       // TRAN 4
      save(k, s, 6, 'P', "Bills", 0, 9000, 0, '\0', {{201, 6000}, {205, 3000}});  // 5, block 6..11
      int new_rec = 0;
      ASSERT_EQ(new_page_block(k, s, 1, new_rec), 0);
      ASSERT_EQ(new_rec, 11);
      save(k, s, 11, 'R', "Sales three", 1, 4600, 600);  // TRAN 12
      save(k, s, -1, 'P', "Old cheque", 499, 2500, 0);    // TRAN 13
    });
  }

  CheckResult check_now() {
    CheckResult res;
    with_books([&](Kit& k, SharedState& s) {
      Books b;
      EXPECT_EQ(check::load_books(k, s, b), 0);
      res = check::check_books(b);
    });
    return res;
  }

  void repair_now() {
    with_books([&](Kit& k, SharedState& s) {
      Books b;
      check::load_books(k, s, b);
      const CheckResult res = check::check_books(b);
      EXPECT_EQ(check::write_repairs(k, s, b, res.repaired), 0);
    });
  }

  // ---- the files on disk (public: the damage table's lambdas use them) ----
 public:
  template <typename R>
  R disk(const std::string& name, int rec) const {
    auto b = record(read_bytes(books.file(name)), R::kSize, static_cast<std::size_t>(rec));
    b.resize(R::kSize, 0);
    return R::unpack(b.data());
  }
  template <typename R>
  void change(const std::string& name, int rec, const std::function<void(R&)>& f) {
    auto bytes = read_bytes(books.file(name));
    R r = disk<R>(name, rec);
    f(r);
    const auto packed = r.pack();
    std::copy(packed.begin(), packed.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>((rec - 1) * R::kSize));
    write_bytes(books.file(name), bytes);
  }
  PageRecord page(int rec) const { return disk<PageRecord>("PAGE.001", rec); }
  TranRecord tran(int rec) const { return disk<TranRecord>("TRAN.001", rec); }
  NominalRecord nominal(int n) const { return disk<NominalRecord>("NOMINAL.001", n); }
  ControlRecord control() const { return disk<ControlRecord>("CONTROL.001", 1); }

  RunOutcome torvchck(const std::vector<std::uint8_t>& in) {
    p.incoming_block = in;
    return p.run([&] { torvchck_program(p); });
  }
};

std::string texts(const CheckResult& r) {
  std::string out;
  for (const auto& f : r.findings) out += (f.repairable ? "* " : "  ") + f.text + "\n";
  return out;
}

bool has_finding(const CheckResult& r, const std::string& part, bool repairable) {
  for (const auto& f : r.findings)
    if (f.text.find(part) != std::string::npos && f.repairable == repairable) return true;
  return false;
}

TEST_F(CheckSuite, BooksWrittenByTheStoreAreClean) {
  EXPECT_TRUE(check_now().clean()) << texts(check_now());  // the new company
  post_sample_books();
  const CheckResult res = check_now();
  EXPECT_TRUE(res.clean()) << texts(res);
  // The sample did reach the files the check read.
  EXPECT_EQ(page(1).receipts_count, 3);
  EXPECT_EQ(nominal(201).total, 6000);
  EXPECT_EQ(page(11).opening_balance, 11500 + 2300 + 1000 - 5750);
}

// Each damage is found and marked repairable; the repair puts it right on
// disk and a second check finds nothing.
TEST_F(CheckSuite, DamageIsFoundRepairedAndTheSecondCheckIsClean) {
  struct Case {
    const char* name;
    std::function<void(CheckSuite&)> damage;
    const char* finding;
    std::function<void(CheckSuite&)> verify;
  };
  const Case cases[] = {
      {"count one too high",
       [](CheckSuite& t) { t.change<PageRecord>("PAGE.001", 1, [](PageRecord& p) { p.receipts_count = 4; }); },
       "Bank 1 page 1 receipts: count 4, the list holds 3 lines",
       [](CheckSuite& t) { EXPECT_EQ(t.page(1).receipts_count, 3); }},
      {"broken next link",
       [](CheckSuite& t) { t.change<TranRecord>("TRAN.001", 1, [](TranRecord& x) { x.next_tran_rec = 0; }); },
       "Bank 1 page 1 receipts: count 3, the list holds 1 line",
       [](CheckSuite& t) {
         EXPECT_EQ(t.tran(1).next_tran_rec, 2);
         EXPECT_EQ(t.tran(2).next_tran_rec, 3);
         EXPECT_EQ(t.page(1).receipts_last, 3);
       }},
      {"line left off its list",
       [](CheckSuite& t) {
         t.change<TranRecord>("TRAN.001", 2, [](TranRecord& x) { x.next_tran_rec = 0; });
         t.change<PageRecord>("PAGE.001", 1, [](PageRecord& p) {
           p.receipts_count = 2;
           p.receipts_last = 2;
         });
       },
       "line 3 belongs here but is not on the list",
       [](CheckSuite& t) {
         EXPECT_EQ(t.page(1).receipts_count, 3);
         EXPECT_EQ(t.tran(3).prev_tran_rec, 2);
       }},
      {"first line field past the first line",
       [](CheckSuite& t) { t.change<PageRecord>("PAGE.001", 1, [](PageRecord& p) { p.receipts_first = 2; }); },
       "Bank 1 page 1 receipts: line 2 links back to 1, should be 0",
       [](CheckSuite& t) {
         EXPECT_EQ(t.page(1).receipts_first, 1);  // the list's own order kept
         EXPECT_EQ(t.tran(1).next_tran_rec, 2);
       }},
      {"wrong page total",
       [](CheckSuite& t) {
         t.change<PageRecord>("PAGE.001", 1, [](PageRecord& p) { p.receipts_total += 100; });
       },
       "Bank 1 page 1 receipts: total 149.00 VAT 18.00, the lines add up to 148.00 VAT 18.00",
       [](CheckSuite& t) {
         EXPECT_EQ(t.page(1).receipts_total, 14800);
         EXPECT_EQ(t.page(1).closing_balance, 14800 - 5750);
         EXPECT_EQ(t.page(11).opening_balance, 14800 - 5750);
       }},
      {"balance not carried forward",
       [](CheckSuite& t) {
         t.change<PageRecord>("PAGE.001", 11, [](PageRecord& p) { p.opening_balance = 0; });
       },
       "Bank 1 page 2: opening balance 0.00, the page before closes at 90.50",
       [](CheckSuite& t) {
         EXPECT_EQ(t.page(11).opening_balance, 9050);
         EXPECT_EQ(t.page(11).closing_balance, 9050 + 4600);
       }},
      {"wrong nominal accumulator",
       [](CheckSuite& t) {
         t.change<NominalRecord>("NOMINAL.001", 1, [](NominalRecord& n) { n.total = 0; });
       },
       "Nominal 1 SRS: total 0.00 VAT 24.00, its lines add up to 184.00 VAT 24.00",
       [](CheckSuite& t) { EXPECT_EQ(t.nominal(1).total, 18400); }},
      {"analysed accumulator",
       [](CheckSuite& t) {
         t.change<NominalRecord>("NOMINAL.001", 205, [](NominalRecord& n) { n.total = 1; });
       },
       "Nominal 205 REN: total 0.01",
       [](CheckSuite& t) { EXPECT_EQ(t.nominal(205).total, 3000); }},
      {"analysis link broken",
       [](CheckSuite& t) { t.change<TranRecord>("TRAN.001", 8, [](TranRecord& x) { x.prev_tran_rec = 0; }); },
       "analysis record 8 is linked 0/9, should be 7/9",
       [](CheckSuite& t) { EXPECT_EQ(t.tran(8).prev_tran_rec, 7); }},
      {"transaction counter too low",
       [](CheckSuite& t) {
         t.change<ControlRecord>("CONTROL.001", 1, [](ControlRecord& c) { c.next_free_tran = 5; });
       },
       "Next free transaction record is 5, but record 13 is in use",
       [](CheckSuite& t) { EXPECT_EQ(t.control().next_free_tran, 14); }},
      {"page counter too low",
       [](CheckSuite& t) {
         t.change<ControlRecord>("CONTROL.001", 1, [](ControlRecord& c) { c.next_free_page = 11; });
       },
       "Next free page record is 11, but record 20 is in use",
       [](CheckSuite& t) { EXPECT_EQ(t.control().next_free_page, 21); }},
  };
  post_sample_books();
  const auto page_file = read_bytes(books.file("PAGE.001"));
  const auto tran_file = read_bytes(books.file("TRAN.001"));
  const auto nominal_file = read_bytes(books.file("NOMINAL.001"));
  const auto control_file = read_bytes(books.file("CONTROL.001"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(books.file("PAGE.001"), page_file);
    write_bytes(books.file("TRAN.001"), tran_file);
    write_bytes(books.file("NOMINAL.001"), nominal_file);
    write_bytes(books.file("CONTROL.001"), control_file);
    c.damage(*this);
    const CheckResult found = check_now();
    EXPECT_TRUE(has_finding(found, c.finding, true)) << texts(found);
    repair_now();
    c.verify(*this);
    const CheckResult again = check_now();
    EXPECT_TRUE(again.clean()) << texts(again);
    // No record was added or taken away.
    EXPECT_EQ(read_bytes(books.file("TRAN.001")).size(), tran_file.size());
    EXPECT_EQ(read_bytes(books.file("PAGE.001")).size(), page_file.size());
  }
}

TEST_F(CheckSuite, DamageTheRepairCannotJudgeIsReportedAndLeftAlone) {
  post_sample_books();
  // Bank 2's chain leads outside the file; a line still on its list names
  // a page that does not exist, another line on no list does as well.
  change<PageRecord>("PAGE.001", 2, [](PageRecord& p) { p.next_page_rec = 400; });
  change<TranRecord>("TRAN.001", 13, [](TranRecord& x) { x.page_no = 7; });
  change<TranRecord>("TRAN.001", 12, [](TranRecord& x) {
    x.page_no = 8;
    x.prev_tran_rec = x.next_tran_rec = 0;
  });
  change<PageRecord>("PAGE.001", 11, [](PageRecord& p) {
    p.receipts_first = p.receipts_last = p.receipts_count = 0;
  });
  const auto pages_before = read_bytes(books.file("PAGE.001"));
  const CheckResult res = check_now();
  EXPECT_TRUE(has_finding(res, "Bank 2 page record 2: next page link 400 is outside the PAGE file",
                          false))
      << texts(res);
  EXPECT_TRUE(has_finding(res, "Line 12 names B1 page 8, which does not exist, and no list reaches it",
                          false))
      << texts(res);
  EXPECT_TRUE(has_finding(res, "unpresented items payments: line 13 on the list names B1 page 7", true))
      << texts(res);
  repair_now();
  EXPECT_EQ(page(2).next_page_rec, 400);
  EXPECT_EQ(tran(12).page_no, 8);  // never deleted or moved
  // The line its list still holds keeps its place and takes the list's page.
  EXPECT_EQ(tran(13).page_no, 9999);
  EXPECT_EQ(disk<PageRecord>("UP.001", 1).payments_count, 1);
  EXPECT_EQ(disk<PageRecord>("UP.001", 1).payments_total, 2500);
  const CheckResult again = check_now();
  EXPECT_TRUE(has_finding(again, "next page link 400", false)) << texts(again);
  EXPECT_FALSE(again.any_repairable()) << texts(again);
  EXPECT_EQ(read_bytes(books.file("PAGE.001")).size(), pages_before.size());
}

TEST_F(CheckSuite, CleanCompanyThroughTheProgramAndBackToTheMenu) {
  post_sample_books();
  p.keys("\r");
  const RunOutcome o = torvchck(block);
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_EQ(o.program, "torvalen");
  EXPECT_TRUE(row_has(4, "DATA INTEGRITY CHECK"));
  EXPECT_TRUE(row_has(5, "No problems were found in the page and transaction files.")) << picture();
  EXPECT_TRUE(row_has(25, "Returning To Main Menu - Please Wait"));
  // The block goes back as it came, apart from the files it closed.
  SharedState back;
  ASSERT_TRUE(unpack_shared_state(o.block, back));
  EXPECT_EQ(back.selector, "4");
  EXPECT_EQ(back.run_date, state_of_block().run_date);
  EXPECT_EQ(back.page_file, 0);
}

TEST_F(CheckSuite, ProgramRepairsOnlyAfterYesWithTheBackupWarning) {
  post_sample_books();
  change<PageRecord>("PAGE.001", 1, [](PageRecord& p) { p.receipts_count = 2; });
  p.advance(0.01);  // the findings screen
  RunOutcome o = torvchck(block);
  EXPECT_TRUE(o.script_exhausted);
  EXPECT_TRUE(screen_has("  * Bank 1 page 1 receipts: count 2, the list holds 3 lines")) << picture();
  EXPECT_TRUE(row_has(5, "1 problem found, 1 of them (marked *) can be repaired here.")) << picture();

  p.keys("\r").advance(0.01);
  o = torvchck(block);
  EXPECT_TRUE(screen_has("keep a backup copy")) << picture();
  EXPECT_TRUE(row_has(25, "Repair the problems marked * now [Y/N]?"));

  // No: nothing is written.
  p.keys("\r").keys("N");
  o = torvchck(block);
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_EQ(page(1).receipts_count, 2);

  p.keys("\r").keys("Y").keys("\r");
  o = torvchck(block);
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_EQ(page(1).receipts_count, 3);
  EXPECT_TRUE(row_has(4, "DATA INTEGRITY CHECK AFTER REPAIR")) << picture();
  EXPECT_TRUE(row_has(5, "No problems were found")) << picture();
}

TEST_F(CheckSuite, ReadOnlyTheCheckFindsButDoesNotRepair) {
  post_sample_books();
  change<PageRecord>("PAGE.001", 1, [](PageRecord& p) { p.receipts_count = 2; });
  const auto files = read_bytes(books.file("PAGE.001"));
  SharedState s;
  ASSERT_TRUE(unpack_shared_state(block, s));
  s.unused[0] = static_cast<std::uint8_t>(ReadOnly::kOtherSession);
  p.advance(0.01).keys("\r");
  RunOutcome o = torvchck(pack_shared_state(s));
  EXPECT_TRUE(o.script_exhausted);
  EXPECT_TRUE(screen_has("  * Bank 1 page 1 receipts: count 2, the list holds 3 lines")) << picture();
  EXPECT_TRUE(row_has(25, "Read-only: the books are open in another session - no repair")) << picture();
  EXPECT_FALSE(screen_has("keep a backup copy"));

  p.advance(0.01).keys("\r").keys("\r");
  o = torvchck(pack_shared_state(s));
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_EQ(read_bytes(books.file("PAGE.001")), files);
}

TEST_F(CheckSuite, LongFindingsScrollAndStopAtTheirEnd) {
  for (int n = 1; n <= 20; ++n)
    change<NominalRecord>("NOMINAL.001", n, [](NominalRecord& r) { r.total = 1; });
  p.ext(81).ext(81).advance(0.01);  // PgDn twice: no further than the last page
  torvchck(block);
  EXPECT_TRUE(row_has(7, "  * Nominal 4 ")) << picture();
  EXPECT_TRUE(row_has(23, "  * Nominal 20 ")) << picture();
  p.ext(81).ext(72).advance(0.01);  // PgDn, Up
  torvchck(block);
  EXPECT_TRUE(row_has(7, "  * Nominal 3 ")) << picture();
}

TEST_F(CheckSuite, FindingsGoToThePrinterWhenPrintoutsDoAndNotOtherwise) {
  post_sample_books();
  change<NominalRecord>("NOMINAL.001", 151, [](NominalRecord& n) { n.vat = 0; });
  SharedState s = state_of_block();
  s.printout_dest = -1;
  // Keys after P wait for the print to end (the print looks for Esc as it goes).
  p.keys("P").advance(0.01).keys("\r").advance(0.01).keys("N");
  RunOutcome o = torvchck(pack_shared_state(s));
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_NE(p.printed.find("DATA INTEGRITY CHECK"), std::string::npos) << p.printed;
  EXPECT_NE(p.printed.find("1 problem found, 1 of them (marked *) can be repaired here."),
            std::string::npos)
      << p.printed;
  EXPECT_NE(p.printed.find("  * Nominal 151 SRP: total 57.50 VAT 0.00, its lines add up to 57.50 "
                           "VAT 7.50"),
            std::string::npos)
      << p.printed;

  // Printouts to the screen: P is no key of the findings screen.
  p.printed.clear();
  s.printout_dest = 0;
  p.keys("P").keys("\r").keys("N");
  o = torvchck(pack_shared_state(s));
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_TRUE(p.printed.empty());
}

TEST_F(CheckSuite, ReconciliationSendsADamagedListToTheCheck) {
  post_sample_books();
  change<PageRecord>("PAGE.001", 1, [](PageRecord& p) { p.receipts_count = 5; });
  p.keys("1").keys("1\r");
  const RunOutcome o = torvchck(with_selector("7"));
  EXPECT_TRUE(o.script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "The line list of page 1 is damaged - run the Data Integrity check"))
      << picture();
  EXPECT_GT(p.beep_count(), 0);
}

TEST_F(CheckSuite, StartedByHandGoesStraightToTheMenu) {
  SharedState s = state_of_block();
  s.started = "";
  const RunOutcome o = torvchck(pack_shared_state(s));
  ASSERT_TRUE(o.handed_over);
  EXPECT_EQ(o.program, "torvalen");
}

TEST_F(CheckSuite, ReconciliationWritesStatusAtOnceAndKeepsHandMarks) {
  with_books([&](Kit& k, SharedState& s) {
    save(k, s, -1, 'R', "In transit", 498, 3000, 0);  // TRAN 1
    save(k, s, 1, 'R', "Cheque A", 1, 1000, 0, 'B');  // TRAN 2
    save(k, s, 1, 'R', "Cheque B", 1, 2000, 0, 'E');  // TRAN 3
    save(k, s, 1, 'P', "Rent", 205, 500, 0);          // TRAN 4
  });
  change<TranRecord>("TRAN.001", 4, [](TranRecord& t) { t.status = 'M'; });
  change<PageRecord>("PAGE.001", 1, [](PageRecord& p) {
    p.opening_balance = 10000;
    p.closing_balance = 10000 + 3000 - 500;
  });
  // Bank 1, every page; the cursor starts on the unpresented receipt.
  p.keys("1").keys("0\r");
  p.keys(" ");      // unpresented receipt reconciled
  p.keys("B");      // cheques A and B together, as one banking
  p.ext(kDown).ext(kDown);
  p.keys("  ");     // the payment, marked by hand, reconciled and taken back
  p.advance(0.01);  // the list is looked at
  RunOutcome o = torvchck(with_selector("7"));
  EXPECT_TRUE(o.script_exhausted) << picture();
  EXPECT_EQ(tran(1).status, 'Y');
  EXPECT_EQ(tran(2).status, 'Y');
  EXPECT_EQ(tran(3).status, 'Y');
  EXPECT_EQ(tran(4).status, 'M');  // its hand mark is back
  EXPECT_TRUE(row_has(5, "Bank Account 1")) << picture();
  EXPECT_TRUE(row_has(7, " UPI R 01.12.26 In transit")) << picture();
  // The bank opened at 100.00 less 30.00 in transit; the receipts are through.
  EXPECT_TRUE(row_has(21, "Reconciled      130.00")) << picture();

  // A later run: the payment reconciled, a statement balance typed.
  p.keys("1").keys("0\r");
  p.ext(kDown).ext(kDown).ext(kDown).keys(" ");
  p.keys("S").keys("120\r");
  p.advance(0.01);
  o = torvchck(with_selector("7"));
  EXPECT_EQ(tran(4).status, 'Y');
  EXPECT_TRUE(row_has(21, "Statement --.--.--      120.00")) << picture();
  EXPECT_TRUE(row_has(21, "Reconciled      125.00  Difference       -5.00")) << picture();

  // The statement is remembered; leaving with a difference says so, and
  // Esc at the account question brings the menu back.
  p.keys("1").keys("\r").keys("\x1b");
  o = torvchck(with_selector("7"));
  EXPECT_TRUE(row_has(25, "Left with a difference of       -5.00 - the ticks are kept")) << picture();
  p.keys("1").keys("\r").keys("\x1b").keys(" ").keys("\x1b");
  o = torvchck(with_selector("7"));
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_EQ(o.program, "torvalen");
}


// ---- the statement import ----

// Generated books on Bank 1 and a statement CSV written from their lines:
// two amounts altered, two bank-only lines, a block banking as one credit,
// a cheque and a receipt the bank has not yet seen, a receipt after the
// statement date.
class StatementImport : public CheckSuite {
 protected:
  struct BookLine {
    char side;
    const char* details;
    std::int32_t total;
    std::int32_t date;
    std::string ref;
    char marker = '\0';
    int tran = 0;             // its TRAN record
    bool on_statement = true;
    std::int32_t bank_total = 0;  // the statement's amount when it differs
  };
  std::vector<BookLine> lines;
  std::int64_t closing = 0;

  static void save_dated(Kit& k, SharedState& s, BookLine& b) {
    PageSide ps;
    load_side(k, s, 1, b.side, ps);
    TranRecord line;
    line.details = b.details;
    line.date = b.date;
    line.tran_no = "00001";
    line.total = b.total;
    line.reference = b.ref;
    line.nominal = static_cast<std::int16_t>(b.side == 'R' ? 1 : 205);
    line.vat_code = 1;
    line.block_marker = b.marker;
    save_line(k, s, ps, ps.count + 1, false, TranRecord{}, line, nullptr,
              [&] { post(k, s, line.nominal, line); });
    PageSide after;
    load_side(k, s, 1, b.side, after);
    b.tran = after.last;
  }

  void generate() {
    std::mt19937 rng(2026);
    std::int32_t amount = 1000;
    const auto next = [&] { return amount += 100 + static_cast<std::int32_t>(rng() % 900); };
    for (int i = 0; i < 6; ++i)
      lines.push_back({'R', "Sales", next(), 261201 + 3 * i, ""});
    for (int i = 0; i < 8; ++i)
      lines.push_back({'P', "Supplier", next(), 261202 + 3 * i, std::to_string(100101 + i)});
    lines.push_back({'R', "Cheque A", next(), 261210, "PAYIN7", 'B'});
    lines.push_back({'R', "Cheque B", next(), 261210, "", '\0'});
    lines.push_back({'R', "Cheque C", next(), 261210, "", 'E'});
    lines[1].bank_total = lines[1].total - 10;   // altered amounts
    lines[9].bank_total = lines[9].total + 100;
    lines.push_back({'P', "Late cheque", next(), 261226, "100199"});
    lines.back().on_statement = false;             // not yet presented
    lines.push_back({'R', "Late banking", next(), 261227, ""});
    lines.back().on_statement = false;             // not yet credited
    lines.push_back({'R', "After statement", next(), 261230, ""});
    lines.back().on_statement = false;
    with_books([&](Kit& k, SharedState& s) {
      for (BookLine& b : lines) save_dated(k, s, b);
    });
  }

  static std::string dmy(std::int32_t yymmdd) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/20%02d", yymmdd % 100, yymmdd / 100 % 100,
                  yymmdd / 10000);
    return buf;
  }
  static std::string amount_text(std::int64_t pence) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", pence < 0 ? "-" : "",
                  static_cast<long long>(std::llabs(pence) / 100),
                  static_cast<long long>(std::llabs(pence) % 100));
    return buf;
  }

  // The statement: one row a line, the block as one credit, then the bank's own.
  void write_statement() {
    std::string csv = "Date,Description,Reference,Amount,Balance\r\n";
    std::int64_t balance = 0;
    const auto row = [&](std::int32_t date, const std::string& desc, const std::string& ref,
                         std::int64_t amount) {
      balance += amount;
      csv += dmy(date) + ",\"" + desc + "\"," + ref + "," + amount_text(amount) + "," +
             amount_text(balance) + "\r\n";
    };
    std::int64_t block = 0;
    for (const BookLine& b : lines) {
      if (!b.on_statement) continue;
      const std::int64_t v = (b.bank_total != 0 ? b.bank_total : b.total) * (b.side == 'P' ? -1 : 1);
      if (b.marker != '\0' || block != 0) {
        block += v;
        if (b.marker == 'E') {
          row(b.date + 1, "PAYING IN", "", block);
          block = 0;
        }
        continue;
      }
      row(b.date + 2, b.side == 'P' ? "CHEQUE" : "CREDIT", b.ref, v);
    }
    row(261227, "BANK CHARGES", "", -250);
    row(261228, "INTEREST", "", 37);
    closing = balance;
    write_bytes(books.file("BANK1.CSV"), std::vector<std::uint8_t>(csv.begin(), csv.end()));
  }

  std::vector<char> statuses() {
    std::vector<char> out;
    for (const BookLine& b : lines) out.push_back(tran(b.tran).status);
    return out;
  }
  statement::AccountStatement stored_statement(int account) {
    auto bytes = testing::record(read_bytes(books.file("STMT.001")), 128, static_cast<std::size_t>(account));
    bytes.resize(128, 0);
    return statement::AccountStatement::unpack(bytes.data());
  }

  // Account 1, the open lines, I, the file; with `columns` the mapping's
  // nine proposals taken as they are.
  void import_keys(bool columns, const char* file = "BANK1.CSV\r") {
    p.keys("1").keys("\r").keys("I").keys(file);
    if (columns) p.keys("\r\r\r\r\r\r\r\r\r");
  }
};

TEST_F(StatementImport, TicksWhatMatchesListsTheRestAndNeverTwice) {
  generate();
  write_statement();
  const std::vector<char> before = statuses();

  // The preview, before anything is ticked.
  import_keys(true);
  RunOutcome o = torvchck(with_selector("7"));
  ASSERT_TRUE(o.script_exhausted) << picture();
  EXPECT_TRUE(row_has(20, "13 to tick, 0 to choose, 4 not in the cash book")) << picture();
  EXPECT_TRUE(screen_has("-51.87 CHEQUE             BANK   not in the cash book")) << picture();
  EXPECT_TRUE(screen_has("-42.48 CHEQUE             MATCH  1 02.12.26 Supplier     100101"))
      << picture();
  import_keys(true);
  p.ext(kEnd);  // the last lines: the block as one credit, the bank's own
  o = torvchck(with_selector("7"));
  EXPECT_TRUE(screen_has("PAYING IN          MATCH  1 10.12.26 Block of 3   PAYIN7")) << picture();
  EXPECT_TRUE(screen_has("-2.50 BANK CHARGES       BANK")) << picture();
  EXPECT_EQ(statuses(), before);

  // T ticks them: exactly the lines whose amount the bank shows.
  import_keys(true);
  p.keys("T").keys("\x1b").keys(" ");
  o = torvchck(with_selector("7"));
  std::vector<char> want;
  for (const BookLine& b : lines) want.push_back(b.on_statement && b.bank_total == 0 ? 'Y' : '\0');
  EXPECT_EQ(statuses(), want) << picture();
  statement::AccountStatement st = stored_statement(1);
  EXPECT_EQ(st.balance, closing);
  EXPECT_EQ(st.date, 261228);
  EXPECT_EQ(st.mapping.amount, 4);
  EXPECT_EQ(st.import_name, "BANK1.CSV");
  EXPECT_EQ(st.reconciled_date, 0);

  // A second import of the same file ticks nothing: the name and the
  // columns are remembered, what was ticked shows as done.
  p.keys("1").keys("\r").keys("I").keys("\r");
  o = torvchck(with_selector("7"));
  EXPECT_TRUE(row_has(20, "0 to tick, 0 to choose, 4 not in the cash book")) << picture();
  EXPECT_TRUE(screen_has("DONE")) << picture();
  p.keys("1").keys("\r").keys("I").keys("\rT").keys("\x1b").keys(" ");
  o = torvchck(with_selector("7"));
  EXPECT_EQ(statuses(), want);

  // The bank-only lines posted and the two wrong amounts put right: the
  // next import ticks them, the difference is nil, the statement is
  // recorded as reconciled and its print adds up.
  with_books([&](Kit& k, SharedState& s) {
    for (int i : {1, 9}) {
      BookLine& b = lines[static_cast<std::size_t>(i)];
      PageSide ps;
      load_side(k, s, 1, b.side, ps);
      int n = 1;
      while (ps.rec_of(n) != b.tran) ++n;
      TranRecord stored = tran(b.tran);
      TranRecord line = stored;
      line.total = b.bank_total;
      TranRecord change = line;
      change.total = line.total - stored.total;
      save_line(k, s, ps, n, false, stored, line, nullptr,
                [&] { post(k, s, line.nominal, change); });
      b.total = b.bank_total;
    }
    lines.push_back({'P', "Bank charges", 250, 261227, ""});
    save_dated(k, s, lines.back());
    lines.push_back({'R', "Interest", 37, 261228, ""});
    save_dated(k, s, lines.back());
  });
  SharedState printing = state_of_block();
  printing.printout_dest = -1;
  printing.selector = "7";
  p.keys("1").keys("\r").keys("I").keys("\r");
  p.keys("T").advance(0.01);
  o = torvchck(pack_shared_state(printing));
  EXPECT_TRUE(row_has(21, "Statement 28.12.26")) << picture();
  EXPECT_TRUE(row_has(21, "Difference        0.00")) << picture();
  EXPECT_TRUE(row_has(22, "> after the statement date")) << picture();
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(tran(lines[i].tran).status, lines[i].on_statement || i >= lines.size() - 2 ? 'Y' : '\0')
        << lines[i].details;

  p.keys("1").keys("\r").keys("\x1b").keys("P").advance(0.01).keys("\x1b");
  o = torvchck(pack_shared_state(printing));
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_EQ(stored_statement(1).reconciled_date, 261228);
  EXPECT_EQ(stored_statement(1).reconciled_balance, closing);
  const std::string& out = p.printed;
  // statement - not yet presented + not yet credited = the cash book at the date
  std::int64_t book = 0;
  for (const BookLine& b : lines)
    if (b.date <= 261228) book += b.side == 'P' ? -b.total : b.total;
  const std::int64_t late_cheque = lines[17].total, late_banking = lines[18].total;
  EXPECT_EQ(closing - late_cheque + late_banking, book);
  const auto has = [&](const std::string& label, std::int64_t v) {
    const std::string money = format_money(static_cast<std::int32_t>(v), 12);
    const std::size_t at = out.find(label);
    return at != std::string::npos && out.find(money, at) < out.find('\n', at);
  };
  EXPECT_TRUE(has("Balance per bank statement at 28.12.26", closing)) << out;
  EXPECT_TRUE(has("100199", late_cheque)) << out;
  EXPECT_TRUE(has("Total not yet presented", -late_cheque)) << out;
  EXPECT_TRUE(has("Late banking", late_banking)) << out;
  EXPECT_TRUE(has("Equals: balance per cash book at 28.12.26", book)) << out;
  EXPECT_TRUE(has("Cash book balance at 28.12.26", book)) << out;
  EXPECT_NE(out.find("The statement and the cash book agree."), std::string::npos) << out;
  EXPECT_EQ(out.find("After statement"), std::string::npos) << out;

  // Bank 2 has its own statement: none.
  p.keys("2").keys("\r");
  o = torvchck(with_selector("7"));
  EXPECT_TRUE(row_has(21, "Statement --.--.--        0.00")) << picture();
  EXPECT_TRUE(row_has(5, "Bank Account 2")) << picture();
  EXPECT_TRUE(check_now().clean()) << texts(check_now());
}


// Ends the program part-way through a write, as a crash or a power cut would.
class CrashPlatform : public MemoryPlatform {
 public:
  using MemoryPlatform::MemoryPlatform;
  int crash_at = 0;  // 0: never
  int writes = 0;
  Status file_write(int fd, const std::uint8_t* buf, std::size_t n) override {
    if (++writes == crash_at) {
      MemoryPlatform::file_write(fd, buf, n / 2);
      end_program(99);
    }
    return MemoryPlatform::file_write(fd, buf, n);
  }
  Status file_pwrite(int fd, std::uint64_t off, const std::uint8_t* buf, std::size_t n) override {
    if (++writes == crash_at) {
      MemoryPlatform::file_pwrite(fd, off, buf, n / 2);
      end_program(99);
    }
    return MemoryPlatform::file_pwrite(fd, off, buf, n);
  }
};

TEST_F(StatementImport, EveryCrashLeavesTheTicksAndTheStatementWholeOrNone) {
  generate();
  write_statement();
  const auto snapshot = [&] {
    std::map<std::string, std::vector<std::uint8_t>> out;
    for (const char* f : {"TRAN.001", "STMT.001", "PAGE.001", "CONTROL.001"})
      out[f] = books.has(f) ? read_bytes(books.file(f)) : std::vector<std::uint8_t>{};
    return out;
  };
  const auto restore = [&](const std::map<std::string, std::vector<std::uint8_t>>& snap) {
    for (const auto& [name, bytes] : snap) {
      if (bytes.empty()) std::filesystem::remove(books.file(name));
      else write_bytes(books.file(name), bytes);
    }
  };
  const auto import_on = [&](CrashPlatform& cp) {
    cp.keys("1").keys("\r").keys("I").keys("BANK1.CSV\r").keys("\r\r\r\r\r\r\r\r\r").keys("T");
    cp.incoming_block = with_selector("7");
    return cp.run([&] { torvchck_program(cp); });
  };
  const auto before = snapshot();
  CrashPlatform whole(books.path());
  import_on(whole);
  const auto after = snapshot();
  ASSERT_NE(after.at("TRAN.001"), before.at("TRAN.001"));
  ASSERT_FALSE(after.at("STMT.001").empty());
  ASSERT_GT(whole.writes, 3);

  int finished = 0, dropped = 0;
  for (int crash = 1; crash <= whole.writes; ++crash) {
    SCOPED_TRACE("crash at write " + std::to_string(crash));
    restore(before);
    CrashPlatform cut(books.path());
    cut.crash_at = crash;
    const RunOutcome o = import_on(cut);
    ASSERT_TRUE(o.ended);
    ASSERT_EQ(o.status, 99);
    // The next start finishes or drops the update.
    const RunOutcome r = p.run([&] {
      Kit k(p);
      SCR00(k);
      SharedState st = state_of_block();
      EXPECT_EQ(recover_journal(k, st), 0);
      close_all_files(k);
    });
    ASSERT_FALSE(r.ended);
    const auto now = snapshot();
    EXPECT_TRUE(now == before || now == after);
    (now == after ? finished : dropped) += 1;
    EXPECT_FALSE(books.has("JOURNAL.001"));
    const CheckResult res = check_now();
    EXPECT_TRUE(res.clean()) << texts(res);
  }
  // A torn journal is dropped, a whole one finished.
  EXPECT_GT(dropped, 0);
  EXPECT_GT(finished, 0);
}

}  // namespace
}  // namespace torv
