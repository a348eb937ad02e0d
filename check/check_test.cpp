// SPDX-License-Identifier: GPL-3.0-or-later
// torvchck on a company created through the main menu, with lines saved
// through the page store as posting saves them: the check of clean and of
// damaged books, the repair and the check after it, the screens of both
// functions, and reconciliation marks written to TRAN.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "company/books_check.h"
#include "check/check.h"
#include "company/archive.h"
#include "company/company.h"
#include "company/control.h"
#include "records/money_date.h"
#include "company/nominal.h"
#include "company/pages.h"
#include "company/session.h"
#include "company/posted_lines.h"
#include "console/screen.h"
#include "menu/menu_test_support.h"
#include "posting/posting.h"
#include "services/fault_platform.h"
#include "services/kill_sweep.h"
#include "services/files.h"
#include "services/journal.h"
#include "services/printed_test_support.h"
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

  // Runs `body` with the company's files open as torvchck opens them; with
  // `recover`, after the start-up's journal replay.
  void with_books(const std::function<void(Kit&, SharedState&)>& body, bool recover = false) {
    testing::run_on_books(p, state_of_block(), body, recover);
  }

  static void save(Kit& k, SharedState& s, int page_rec, char side, const char* details,
                   int nominal, std::int32_t total, std::int32_t vat, char marker = '\0',
                   const std::vector<std::pair<int, std::int32_t>>& split = {}) {
    testing::save_posted_line(k, s, page_rec, side, details, nominal, total, vat, marker, split);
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

  CheckResult check_now(bool recover = false) {
    CheckResult res;
    with_books(
        [&](Kit& k, SharedState& s) {
          Books b;
          EXPECT_EQ(check::load_books(k, s, b), 0);
          res = check::check_books(b);
        },
        recover);
    return res;
  }

  // The company's files as they are on disk (absent ones left out).
  using Snapshot = std::map<std::string, std::vector<std::uint8_t>>;
  static constexpr const char* kFiles[] = {"CONTROL.001", "NOMINAL.001", "VATRATE.001",
                                           "VATCONT.001", "PAGE.001",    "UP.001",
                                           "TRAN.001",    "VATFILED.001", "VATADJ.001",
                                           "VATHIST.001", "STMT.001"};
  Snapshot snapshot(const std::string& dir = "") const {
    Snapshot out;
    for (const char* f : kFiles) {
      const std::string name = dir.empty() ? f : dir + "/" + f;
      if (books.has(name)) out[f] = read_bytes(books.file(name));
    }
    return out;
  }
  void restore(const Snapshot& snap) const {
    for (const char* f : kFiles) std::filesystem::remove(books.file(f));
    for (const auto& [name, bytes] : snap) write_bytes(books.file(name), bytes);
  }
  // The backup directories beside the data, by name.
  std::vector<std::string> backups() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(books.path()))
      if (e.is_directory() && e.path().filename().string().rfind("CHK", 0) == 0)
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  void remove_backups() const {
    for (const std::string& d : backups()) std::filesystem::remove_all(books.file(d));
  }
  std::string backup_name() {
    return archive_base_name(kCheckBackupPrefix, copy_date(p, state_of_block()));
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
  CheckResult check_again() { return check_now(); }
  // Page 3 of every account, with a receipt on Bank 1 page 3 (TRAN 14).
  void add_third_pages() {
    with_books([&](Kit& k, SharedState& s) {
      int new_rec = 0;
      ASSERT_EQ(new_page_block(k, s, 11, new_rec), 0);
      ASSERT_EQ(new_rec, 21);
      save(k, s, 21, 'R', "Sales four", 2, 700, 0);
    });
  }
  void cut_file(const std::string& name, std::size_t size) const {
    auto bytes = read_bytes(books.file(name));
    bytes.resize(size);
    write_bytes(books.file(name), bytes);
  }
  void remove_file(const std::string& name) const { std::filesystem::remove(books.file(name)); }
  std::size_t file_size(const std::string& name) const { return read_bytes(books.file(name)).size(); }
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

  RunOutcome torvchck(const std::vector<std::uint8_t>& in) { return torvchck_on(p, in); }
  static RunOutcome torvchck_on(MemoryPlatform& on, const std::vector<std::uint8_t>& in) {
    on.incoming_block = in;
    return on.run([&] { torvchck_program(on); });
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
  // Bank 2's chain leads outside the file and its second page carries
  // another page number, so the block layout cannot relink it either; a
  // line still on its list names a page that does not exist, another line
  // on no list does as well.
  change<PageRecord>("PAGE.001", 2, [](PageRecord& p) { p.next_page_rec = 400; });
  change<PageRecord>("PAGE.001", 12, [](PageRecord& p) { p.page_no = 5; });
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

// A marker without its partner is found, and the repair removes it and
// nothing else; a side whose blocks pair is clean.
TEST_F(CheckSuite, BlockMarkersThatDoNotPairAreRemovedByTheRepair) {
  post_sample_books();
  std::vector<int> lines;  // Bank 1 page 1 receipts, in list order
  for (int rec = page(1).receipts_first; rec != 0; rec = tran(rec).next_tran_rec)
    lines.push_back(rec);
  ASSERT_EQ(lines.size(), 3u);
  const Snapshot sample = snapshot();
  struct Case {
    const char* markers;  // of the three lines
    const char* finding;  // "" when the blocks pair
    std::size_t count;    // findings in all
    const char* after;    // the markers once repaired
  } cases[] = {
      {"BE ", "", 0, "BE "},
      {"B E", "", 0, "B E"},
      {"B  ", "receipts: the block started on line 1 has no end marker; the marker is removed", 1,
       "   "},
      {" BB", "receipts: the block started on line 2 has no end marker", 2, "   "},
      {"BBE", "receipts: the block started on line 1 has no end marker", 1, " BE"},
      {"  E", "receipts: the block end marker on line 3 has no start marker; the marker is removed",
       1, "   "},
      {"BEE", "receipts: the block end marker on line 3 has no start marker", 1, "BE "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markers);
    restore(sample);
    for (std::size_t i = 0; i < lines.size(); ++i)
      change<TranRecord>("TRAN.001", lines[i],
                         [&](TranRecord& t) { t.block_marker = c.markers[i]; });
    const Snapshot marked = snapshot();
    const CheckResult res = check_now();
    if (*c.finding == '\0') {
      EXPECT_TRUE(res.clean()) << texts(res);
      continue;
    }
    EXPECT_TRUE(has_finding(res, c.finding, true)) << texts(res);
    EXPECT_EQ(res.findings.size(), c.count) << texts(res);
    repair_now();
    std::string after;
    for (int rec : lines) after.push_back(tran(rec).block_marker);
    EXPECT_EQ(after, c.after);
    EXPECT_TRUE(check_now().clean());
    // Only the markers changed: every other byte is as marked.
    Snapshot expected = marked;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      auto& f = expected["TRAN.001"];
      const auto at = f.begin() + static_cast<std::ptrdiff_t>((lines[i] - 1) * TranRecord::kSize);
      TranRecord t = TranRecord::unpack(&*at);
      t.block_marker = c.after[i];
      const auto packed = t.pack();
      std::copy(packed.begin(), packed.end(), at);
    }
    EXPECT_TRUE(snapshot() == expected);
  }
}

// Damage planted in generated books, with the finding the check must make
// and whether its repair puts the books right whole.
struct PlantedDamage {
  const char* name;
  std::function<void(CheckSuite&)> damage;
  const char* finding;
  bool repaired;  // true: ends clean; false: the statement stands, files untouched
  std::function<void(CheckSuite&)> verify;
};

std::vector<PlantedDamage> planted_damage() {
  return {
      {"page chain running back, and a nominal total wrong",
       [](CheckSuite& t) {
         t.change<PageRecord>("PAGE.001", 11, [](PageRecord& p) { p.next_page_rec = 1; });
         t.change<NominalRecord>("NOMINAL.001", 1, [](NominalRecord& n) { n.total = 0; });
       },
       "Bank 1 page record 11: next page link 1 leads back into a chain already followed; the "
       "chain is relinked by the blocks of ten: 2 pages, records 1 to 11",
       true,
       [](CheckSuite& t) {
         EXPECT_EQ(t.page(11).next_page_rec, 0);
         EXPECT_EQ(t.nominal(1).total, 18400);  // summed over the whole chain
       }},
      {"third page linking back to the second",
       [](CheckSuite& t) {
         t.add_third_pages();
         t.change<PageRecord>("PAGE.001", 21, [](PageRecord& p) { p.next_page_rec = 11; });
         t.change<NominalRecord>("NOMINAL.001", 2, [](NominalRecord& n) { n.total = 5; });
       },
       "Bank 1 page record 21: next page link 11 leads back into a chain already followed; the "
       "chain is relinked by the blocks of ten: 3 pages, records 1 to 21",
       true,
       [](CheckSuite& t) {
         EXPECT_EQ(t.page(21).next_page_rec, 0);
         EXPECT_EQ(t.page(21).prev_page_rec, 11);
         EXPECT_EQ(t.nominal(2).total, 700);
         EXPECT_EQ(t.page(21).closing_balance, 9050 + 4600 + 700);
       }},
      {"a receipts list running back into its first line",
       [](CheckSuite& t) { t.change<TranRecord>("TRAN.001", 3, [](TranRecord& x) { x.next_tran_rec = 1; }); },
       "Bank 1 page 1 receipts: the list runs back into line 1", true,
       [](CheckSuite& t) { EXPECT_EQ(t.tran(3).next_tran_rec, 0); }},
      {"a receipts list leading outside the TRAN file",
       [](CheckSuite& t) { t.change<TranRecord>("TRAN.001", 2, [](TranRecord& x) { x.next_tran_rec = 900; }); },
       "Bank 1 page 1 receipts: link 900 is outside the TRAN file", true,
       [](CheckSuite& t) { EXPECT_EQ(t.tran(2).next_tran_rec, 3); }},
      {"page chain leading outside the file",
       [](CheckSuite& t) { t.change<PageRecord>("PAGE.001", 6, [](PageRecord& p) { p.next_page_rec = 900; }); },
       "Cash 1 page record 6: next page link 900 is outside the PAGE file; the chain is relinked",
       true, [](CheckSuite& t) { EXPECT_EQ(t.page(6).next_page_rec, 16); }},
      {"page chain leading into another account's first page",
       [](CheckSuite& t) { t.change<PageRecord>("PAGE.001", 12, [](PageRecord& p) { p.next_page_rec = 3; }); },
       "Bank 2 page record 3 is marked for another account; the chain is relinked by the blocks "
       "of ten: 2 pages, records 2 to 12",
       true,
       [](CheckSuite& t) {
         EXPECT_EQ(t.page(12).next_page_rec, 0);
         EXPECT_EQ(t.page(3).prev_page_rec, 0);  // Bank 3's first page stays its own
       }},
      {"page chain leading into a stray record whose list is wrong",
       [](CheckSuite& t) {
         // Cash 2's second page overwritten by a record of no account: the
         // layout cannot relink past it, and mending its count would let it.
         t.change<PageRecord>("PAGE.001", 17, [](PageRecord& p) {
           p = {};
           p.payments_count = 93;
         });
       },
       "Cash 2 page record 17 is marked for another account", false,
       [](CheckSuite& t) {
         EXPECT_TRUE(has_finding(t.check_again(), "Cash 2 page 0 payments: count 93, the list holds 0 "
                                                  "lines",
                                 false));
       }},
      {"page chain leading into another account's first page, page counter too low",
       [](CheckSuite& t) {
         t.change<PageRecord>("PAGE.001", 2, [](PageRecord& p) { p.next_page_rec = 3; });
         t.change<ControlRecord>("CONTROL.001", 1, [](ControlRecord& c) { c.next_free_page = 11; });
       },
       "Bank 2 page record 3 is marked for another account; the chain is relinked by the blocks "
       "of ten: 2 pages, records 2 to 12",
       true,
       [](CheckSuite& t) {
         EXPECT_EQ(t.page(2).next_page_rec, 12);
         EXPECT_EQ(t.control().next_free_page, 21);
       }},
      {"line of another account's page on the list of a page left as stored",
       [](CheckSuite& t) {
         // Bank 1's first page marked for an account there is none of: its
         // chain cannot be relinked and its lists stay as they are; the
         // first line on them names Bank 2's first page.
         t.change<PageRecord>("PAGE.001", 1, [](PageRecord& p) { p.account_no = '9'; });
         t.change<TranRecord>("TRAN.001", 1, [](TranRecord& x) { x.account_no = '2'; });
       },
       "Bank 2 page 1 receipts: line 1 belongs here but is held on a list that is left as stored",
       false,
       [](CheckSuite& t) {
         // Still on Bank 1's list only, not taken onto a second.
         EXPECT_EQ(t.page(1).receipts_first, 1);
         EXPECT_EQ(t.page(2).receipts_count, 0);
         EXPECT_FALSE(has_finding(t.check_again(), "is on two lists", true));
       }},
      {"PAGE file short by ten records",
       [](CheckSuite& t) { t.cut_file("PAGE.001", 10 * PageRecord::kSize); },
       "The PAGE file ends at record 10, but the books use records to 20: pages were lost - "
       "restore a backup",
       false, {}},
      {"TRAN file short by a record and 50 bytes",
       [](CheckSuite& t) { t.cut_file("TRAN.001", 12 * TranRecord::kSize - 50); },
       "Bank 1 page 2 receipts: its list goes on to line 12, past the end of the TRAN file: 1 line "
       "was lost - restore a backup",
       false,
       [](CheckSuite& t) {
         const CheckResult r = t.check_again();
         EXPECT_TRUE(has_finding(r, "The TRAN file ends at record 11 and part of the next, but the "
                                    "books use records to 13: lines were lost",
                                 false))
             << texts(r);
         EXPECT_TRUE(has_finding(r, "unpresented items payments: its list goes on to line 13",
                                 false))
             << texts(r);
         EXPECT_TRUE(has_finding(r, "are not repaired while lines or pages cannot be reached",
                                 false))
             << texts(r);
       }},
      {"TRAN file cut short under a side whose count and first line are wrong",
       [](CheckSuite& t) {
         t.cut_file("TRAN.001", 12 * TranRecord::kSize - 50);
         t.change<PageRecord>("PAGE.001", 1, [](PageRecord& p) {
           p.receipts_count = 5000;
           p.receipts_last = 12;
         });
         t.change<TranRecord>("TRAN.001", 3, [](TranRecord& x) { x.next_tran_rec = 12; });
         t.change<TranRecord>("TRAN.001", 1, [](TranRecord& x) { x.prev_tran_rec = 7; });
       },
       "Bank 1 page 1 receipts: line count 5000 is outside 0 to 999", false,
       [](CheckSuite& t) {
         const CheckResult r = t.check_again();
         EXPECT_TRUE(has_finding(r, "Bank 1 page 1 receipts: line 1 links back to 7, should be 0", false))
             << texts(r);
       }},
      {"UP file missing",
       [](CheckSuite& t) { t.remove_file("UP.001"); },
       "The UP file (unpresented items) is missing: its five records are made again", true,
       [](CheckSuite& t) {
         for (int u = 1; u <= 5; ++u) {
           const PageRecord up = t.disk<PageRecord>("UP.001", u);
           EXPECT_EQ(up.account_no, '0' + u);
           EXPECT_EQ(up.payments_count, u == 1 ? 1 : 0);  // the cheque's line found again
         }
         EXPECT_EQ(t.disk<PageRecord>("UP.001", 1).payments_total, 2500);
       }},
      {"UP file cut inside its second record",
       [](CheckSuite& t) { t.cut_file("UP.001", PageRecord::kSize + 30); },
       "The UP file (unpresented items) holds 1 of its five records: the others are made again",
       true,
       [](CheckSuite& t) {
         EXPECT_EQ(t.disk<PageRecord>("UP.001", 1).payments_count, 1);
         EXPECT_EQ(t.disk<PageRecord>("UP.001", 2).account_no, '2');
         EXPECT_EQ(t.file_size("UP.001"), 5 * PageRecord::kSize);
       }},
      {"VAT code outside 1 to 10",
       [](CheckSuite& t) { t.change<TranRecord>("TRAN.001", 1, [](TranRecord& x) { x.vat_code = 12; }); },
       "Line 1 (Bank 1 page 1 receipts) has VAT code 12, outside 1 to 10", false, {}},
      {"line on a nominal number not created",
       [](CheckSuite& t) { t.change<NominalRecord>("NOMINAL.001", 142, [](NominalRecord& n) { n = {}; }); },
       "Line 3 (Bank 1 page 1 receipts) is posted to nominal 142, which has no account", false, {}},
      {"analysis slot on a nominal number not created",
       [](CheckSuite& t) { t.change<NominalRecord>("NOMINAL.001", 205, [](NominalRecord& n) { n = {}; }); },
       "Line 5 (Cash 1 page 1 payments) analysis 2 is posted to nominal 205, which has no account",
       false, {}},
      {"date that is not a date",
       [](CheckSuite& t) { t.change<TranRecord>("TRAN.001", 2, [](TranRecord& x) { x.date = 261340; }); },
       "Line 2 (Bank 1 page 1 receipts) has the date 261340, which is not a valid date", false, {}},
      {"balances not carried to the third page",
       [](CheckSuite& t) {
         t.add_third_pages();
         t.change<PageRecord>("PAGE.001", 21, [](PageRecord& p) { p.opening_balance = 0; });
         t.change<PageRecord>("PAGE.001", 23, [](PageRecord& p) { p.closing_balance = 5; });
       },
       "Bank 1 page 3: opening balance 0.00, the page before closes at 136.50", true,
       [](CheckSuite& t) {
         EXPECT_EQ(t.page(21).opening_balance, 9050 + 4600);
         EXPECT_EQ(t.page(21).closing_balance, 9050 + 4600 + 700);
         EXPECT_EQ(t.page(23).closing_balance, 0);
       }},
  };
}

// Either the repair puts it right whole and a second check is clean, or the
// check says what it cannot repair and the repair leaves every file as it was.
TEST_F(CheckSuite, PlantedDamageEndsCleanOrIsStatedAndLeftAlone) {
  post_sample_books();
  const Snapshot sample = snapshot();
  for (const PlantedDamage& c : planted_damage()) {
    SCOPED_TRACE(c.name);
    restore(sample);
    c.damage(*this);
    const Snapshot damaged = snapshot();
    const CheckResult found = check_now();
    EXPECT_TRUE(has_finding(found, c.finding, c.repaired)) << texts(found);
    EXPECT_EQ(found.any_repairable(), c.repaired) << texts(found);
    repair_now();
    if (c.repaired) {
      const CheckResult again = check_now();
      EXPECT_TRUE(again.clean()) << texts(again);
    } else {
      EXPECT_EQ(snapshot(), damaged);
      EXPECT_TRUE(has_finding(check_now(), c.finding, false));
    }
    if (c.verify) c.verify(*this);
  }
}

// The same damage met by the start of the main menu and of the posting
// program, every question answered Y: the books stay byte for byte as
// planted, or are exactly what the data check's repair makes of them, with
// the data check's copy of them made first. A start that finds balances out
// of step beside other damage names the data check and writes nothing.
TEST_F(CheckSuite, PlantedDamageThroughTheStartsIsLeftOrRepairedAsTheCheckWould) {
  post_sample_books();
  const Snapshot sample = snapshot();
  int repaired_at_start = 0;
  std::set<std::string> refused;  // the cases a start named as damaged
  for (const PlantedDamage& c : planted_damage()) {
    SCOPED_TRACE(c.name);
    restore(sample);
    remove_backups();
    c.damage(*this);
    const Snapshot damaged = snapshot();
    repair_now();
    const Snapshot repaired = snapshot();
    restore(damaged);

    // The main menu's cold start, stopped at what it says, then answered.
    p.keys("x");
    ASSERT_TRUE(suite().script_exhausted) << picture();
    const bool asked = row_has(25, "repair [Y/N]");
    if (row_has(25, "The books are damaged - run the Data Integrity check (utility 4)"))
      refused.insert(c.name);
    p.keys("x").keys("Y");
    ASSERT_TRUE(suite().script_exhausted) << picture();
    const std::string said = p.row_text(25);
    const Snapshot after_menu = snapshot();
    EXPECT_EQ(asked, after_menu != damaged);
    if (after_menu == repaired && repaired != damaged) {
      ++repaired_at_start;
      EXPECT_NE(said.find("Balances carried forward repaired - the books as they were are in C:" +
                          backup_name()),
                std::string::npos)
          << picture();
      EXPECT_EQ(snapshot(backup_name()), damaged);
      EXPECT_TRUE(check_now().clean());
    } else {
      EXPECT_TRUE(after_menu == damaged);
      EXPECT_TRUE(backups().empty());
    }
    // Then through to the posting program, and its own start on the books
    // as planted.
    p.keys("x").keys("Y").advance(4).keys("\r1\r");
    const RunOutcome menu = suite();
    ASSERT_TRUE(menu.handed_over) << picture();
    ASSERT_EQ(menu.program, "torvpost");
    p.keys("Y").advance(4);
    p.incoming_block = menu.block;
    EXPECT_TRUE(p.run([&] { torvpost_program(p); }).script_exhausted) << picture();
    EXPECT_TRUE(snapshot() == after_menu);
    restore(damaged);
    remove_backups();
    p.keys("Y").advance(4);
    p.incoming_block = menu.block;
    EXPECT_TRUE(p.run([&] { torvpost_program(p); }).script_exhausted) << picture();
    EXPECT_TRUE(snapshot() == after_menu);
  }
  // The table holds both kinds: a start that repairs, and starts that refuse
  // where the old carry went round a loop or padded a short file.
  EXPECT_EQ(repaired_at_start, 1);
  EXPECT_EQ(refused.count("third page linking back to the second"), 1u);
  EXPECT_EQ(refused.count("PAGE file short by ten records"), 1u);
}

// A crash at any write of the start's copy and repair leaves, after the next
// start's replay, the books as they were or as repaired, never a mixture.
TEST_F(CheckSuite, EveryCrashOfTheStartsRepairLeavesBooksBeforeOrAfter) {
  post_sample_books();
  add_third_pages();
  p.keys("x\r1\r");  // disclaimer, run date, item 1: the block posting starts with
  const RunOutcome menu = suite();
  ASSERT_TRUE(menu.handed_over) << picture();
  p.lock_release("C:LOCK.001");  // the runs below are on platforms of their own
  const std::vector<std::uint8_t> to_post = menu.block;
  change<PageRecord>("PAGE.001", 21, [](PageRecord& pg) { pg.opening_balance = 0; });
  const Snapshot stale = snapshot();
  auto start_posting = [&](testing::FaultPlatform& on) {
    on.share_dir = p.share_dir;
    on.installed_programs = p.installed_programs;
    on.keys("Y").advance(4);
    on.incoming_block = to_post;
    return on.run([&] { torvpost_program(on); });
  };
  testing::FaultPlatform whole(books.path());
  ASSERT_TRUE(start_posting(whole).script_exhausted) << whole.dump_text();
  whole.lock_release("C:LOCK.001");
  const Snapshot repaired = snapshot();
  ASSERT_TRUE(repaired != stale) << whole.dump_text();
  ASSERT_TRUE(check_now().clean()) << texts(check_now());
  ASSERT_EQ(snapshot(backup_name()), stale);
  ASSERT_GT(whole.made(testing::kWrite), 7);  // the copies, the journal, the records

  testing::kill_sweep(
      [&] {
        restore(stale);
        remove_backups();
      },
      [&](const testing::FaultPlan& plan) {
        testing::FaultPlatform cut(books.path());
        cut.arm(plan);
        return testing::crashed(cut, start_posting(cut));
      },
      [&](const testing::CrashPoint&) {
        check_now(true);  // the next start's replay
        const Snapshot now = snapshot();
        EXPECT_TRUE(now == stale || now == repaired);
        EXPECT_FALSE(books.has("JOURNAL.001"));
        return now == repaired;
      });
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
  EXPECT_TRUE(screen_has("copied to a new directory " + backup_name())) << picture();
  EXPECT_TRUE(row_has(25, "Repair the problems marked * now [Y/N]?"));

  // No: nothing is written, nothing copied.
  p.keys("\r").keys("N");
  o = torvchck(block);
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_EQ(page(1).receipts_count, 2);
  EXPECT_TRUE(backups().empty());

  // Yes: the books as they were go to CHK<date> first, then the repair;
  // the files beside the books too, a missing one left out.
  write_bytes(books.file("VATHIST.001"), std::vector<std::uint8_t>(64, 3));
  write_bytes(books.file("STMT.001"), std::vector<std::uint8_t>(640, 7));
  const Snapshot damaged = snapshot();
  ASSERT_EQ(damaged.size(), 9u);
  p.keys("\r").keys("Y").advance(0.01);
  o = torvchck(block);
  EXPECT_EQ(page(1).receipts_count, 3);
  EXPECT_TRUE(row_has(4, "DATA INTEGRITY CHECK AFTER REPAIR")) << picture();
  EXPECT_TRUE(row_has(5, "No problems were found")) << picture();
  EXPECT_TRUE(row_has(6, "The books as they were are in C:" + backup_name())) << picture();
  ASSERT_EQ(backups(), std::vector<std::string>{backup_name()});
  EXPECT_EQ(snapshot(backup_name()), damaged);

  // A second repair on the same day takes the next free name.
  restore(damaged);
  p.keys("\r").keys("Y").keys("\r");
  o = torvchck(block);
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_EQ(backups(), (std::vector<std::string>{backup_name(), backup_name() + "-2"}));
  EXPECT_EQ(snapshot(backup_name() + "-2"), damaged);
}

TEST_F(CheckSuite, NoRepairWhenTheBackupCannotBeMade) {
  post_sample_books();
  change<PageRecord>("PAGE.001", 1, [](PageRecord& p) { p.receipts_count = 2; });
  const Snapshot damaged = snapshot();
  testing::FaultPlatform no_dirs(books.path());
  no_dirs.share_dir = p.share_dir;
  no_dirs.installed_programs = p.installed_programs;
  no_dirs.arm(testing::failing("", true, EACCES, testing::kMakeDirectory));
  no_dirs.keys("\r").keys("Y").advance(0.01);
  const RunOutcome o = torvchck_on(no_dirs, block);
  EXPECT_TRUE(o.script_exhausted);
  const std::string screen = no_dirs.dump_text();
  EXPECT_NE(screen.find("THE BACKUP COPY FAILED - NOTHING WAS REPAIRED"), std::string::npos)
      << screen;
  // The copy is made under its unfinished name first.
  EXPECT_NE(screen.find("cannot create the directory C:CHKNEW.001"), std::string::npos) << screen;
  EXPECT_EQ(snapshot(), damaged);
}

// A crash at any write of the backup or the repair leaves, after the next
// start's replay, the damaged books or the whole repair, never a mixture.
TEST_F(CheckSuite, EveryCrashDuringBackupAndRepairLeavesBooksBeforeOrAfter) {
  struct Case {
    const char* name;
    std::function<void(CheckSuite&)> damage;
    const char* finding;  // what the damaged books still show
  };
  // The UP file's finding reads "holds 0 of its five records" once it is
  // there but empty; both start the same way.
  const Case cases[] = {
      {"a page total, the balances it carries and a nominal total",
       [](CheckSuite& t) {
         t.change<PageRecord>("PAGE.001", 1, [](PageRecord& p) { p.receipts_total += 100; });
         t.change<NominalRecord>("NOMINAL.001", 1, [](NominalRecord& n) { n.total = 0; });
       },
       "Bank 1 page 1 receipts: total 149.00"},
      {"the UP file made again", [](CheckSuite& t) { t.remove_file("UP.001"); },
       "The UP file (unpresented items) "},
  };
  post_sample_books();
  const Snapshot sample = snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restore(sample);
    remove_backups();
    c.damage(*this);
    const Snapshot damaged = snapshot();
    auto run_repair = [&](testing::FaultPlatform& on) {
      on.share_dir = p.share_dir;
      on.installed_programs = p.installed_programs;
      on.keys("\r").keys("Y").keys("\r");
      return torvchck_on(on, block);
    };
    testing::FaultPlatform whole(books.path());
    ASSERT_TRUE(run_repair(whole).handed_over) << whole.dump_text();
    whole.lock_release("C:LOCK.001");  // each crash below runs as a session of its own
    const Snapshot repaired = snapshot();
    ASSERT_NE(repaired, damaged);
    ASSERT_TRUE(check_now().clean());
    ASSERT_GT(whole.made(testing::kWrite), 7);  // the copies, the journal, the records

    testing::kill_sweep(
        [&] {
          restore(damaged);
          remove_backups();
        },
        [&](const testing::FaultPlan& plan) {
          testing::FaultPlatform cut(books.path());
          cut.arm(plan);
          return testing::crashed(cut, run_repair(cut));
        },
        [&](const testing::CrashPoint&) {
          const CheckResult after = check_now(true);
          Snapshot now = snapshot();
          // Opening the UP file for the update makes it, empty, before the
          // journal is in place; an empty UP file is judged as a missing one.
          if (damaged.count("UP.001") == 0 && now.count("UP.001") != 0 && now.at("UP.001").empty())
            now.erase("UP.001");
          EXPECT_TRUE(now == damaged || now == repaired);
          if (now == repaired) {
            EXPECT_TRUE(after.clean()) << texts(after);
          } else {
            EXPECT_TRUE(has_finding(after, c.finding, true)) << texts(after);
          }
          EXPECT_FALSE(books.has("JOURNAL.001"));
          return now == repaired;
        });
  }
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

// The reconciliation walks the lists and chains under the walks' guards: a
// list that is not whole sends the user to the check, a chain that loops
// ends at the page before the loop.
TEST_F(CheckSuite, ReconciliationSendsADamagedListToTheCheck) {
  post_sample_books();
  const Snapshot sound = snapshot();
  const struct {
    const char* what;
    std::function<void()> damage;  // of Bank 1 page 1's receipts, TRAN 1 -> 2 -> 3
  } cases[] = {
      {"count too high", [&] { change<PageRecord>("PAGE.001", 1, [](PageRecord& p) { p.receipts_count = 5; }); }},
      {"count too low", [&] { change<PageRecord>("PAGE.001", 1, [](PageRecord& p) { p.receipts_count = 2; }); }},
      {"loops back", [&] { change<TranRecord>("TRAN.001", 2, [](TranRecord& t) { t.next_tran_rec = 1; }); }},
      {"leaves the file", [&] {
         change<TranRecord>("TRAN.001", 3, [](TranRecord& t) { t.next_tran_rec = 30000; });
         change<PageRecord>("PAGE.001", 1, [](PageRecord& p) { p.receipts_count = 4; });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restore(sound);
    c.damage();
    p.keys("1").keys("1\r");
    const RunOutcome o = torvchck(with_selector("7"));
    EXPECT_TRUE(o.script_exhausted) << picture();
    EXPECT_TRUE(row_has(25, "The line list of page 1 is damaged - run the Data Integrity check"))
        << picture();
    EXPECT_GT(p.beep_count(), 0);
  }

  // Page 2's next link back to page 1: every page of the account, each once.
  restore(sound);
  change<PageRecord>("PAGE.001", 11, [](PageRecord& p) { p.next_page_rec = 1; });
  p.keys("1").keys("0\r");
  p.advance(0.01);
  const RunOutcome o = torvchck(with_selector("7"));
  EXPECT_TRUE(o.script_exhausted) << picture();
  const std::string shown = picture();
  for (const char* line : {"Sales one", "Sales three", "Stock"}) {
    SCOPED_TRACE(line);
    const auto at = shown.find(line);
    ASSERT_NE(at, std::string::npos) << shown;
    EXPECT_EQ(shown.find(line, at + 1), std::string::npos) << shown;
  }
  EXPECT_FALSE(row_has(25, "damaged")) << shown;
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

// B ticks a whole block banking in one update: a crash at any step leaves
// every line of the block ticked or none.
TEST_F(CheckSuite, EveryCrashOfABlockTickLeavesTheWholeBlockOrNone) {
  with_books([&](Kit& k, SharedState& s) {
    save(k, s, 1, 'R', "Cheque A", 1, 1000, 0, 'B');  // TRAN 1
    save(k, s, 1, 'R', "Cheque B", 1, 2000, 0);       // TRAN 2
    save(k, s, 1, 'R', "Cheque C", 1, 4000, 0, 'E');  // TRAN 3
  });
  const auto tick_block = [&](testing::FaultPlatform& on) {
    on.share_dir = p.share_dir;
    on.installed_programs = p.installed_programs;
    on.keys("1").keys("0\r").keys("B");
    on.advance(0.01);
    return torvchck_on(on, with_selector("7"));
  };
  const Snapshot before = snapshot();
  testing::FaultPlatform whole(books.path());
  EXPECT_TRUE(tick_block(whole).script_exhausted) << whole.dump_text();
  whole.lock_release("C:LOCK.001");  // each crash below runs as a session of its own
  const Snapshot after = snapshot();
  for (int rec = 1; rec <= 3; ++rec) ASSERT_EQ(tran(rec).status, 'Y') << rec;

  testing::kill_sweep(
      [&] { restore(before); },
      [&](const testing::FaultPlan& plan) {
        testing::FaultPlatform cut(books.path());
        cut.arm(plan);
        return testing::crashed(cut, tick_block(cut));
      },
      [&](const testing::CrashPoint&) {
        const CheckResult res = check_now(true);  // the next start finishes or drops the update
        const Snapshot now = snapshot();
        EXPECT_TRUE(now == before || now == after);
        EXPECT_TRUE(res.clean()) << texts(res);
        return now == after;
      });
}


TEST_F(CheckSuite, TheStatementFieldAndALongAccountNameKeepToTheirPlaces) {
  post_sample_books();
  change<ControlRecord>("CONTROL.001", 1,
                        [](ControlRecord& c) { c.bank[0].name = "The Longest Bank Account Name."; });
  SharedState s = state_of_block();
  s.selector = "7";
  // A negative balance typed, then the field opened again.
  p.keys("1").keys("0\r").keys("S").keys("-3764.71\r").keys("S");
  RunOutcome o = torvchck(pack_shared_state(s));
  ASSERT_TRUE(o.script_exhausted) << picture();
  EXPECT_TRUE(row_has(21, "Statement --.--.--    -3764.71  Reconciled")) << picture();
  EXPECT_FALSE(row_has(21, "3764.7100")) << picture();

  // The account question's box keeps its border; bank 2 starts with no statement.
  p.keys("2");
  o = torvchck(pack_shared_state(s));
  p.keys("1");
  o = torvchck(pack_shared_state(s));
  EXPECT_EQ(p.screen().ch(10, 65), 179) << picture();  // │
  EXPECT_EQ(p.screen().ch(10, 64), ' ') << picture();
  EXPECT_TRUE(row_has(10, "1  The Longest B")) << picture();
  p.keys("2").keys("\r");
  o = torvchck(pack_shared_state(s));
  EXPECT_TRUE(row_has(21, "Statement --.--.--        0.00")) << picture();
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
              [&] { testing::post_to_nominal(k, s, line.nominal, line); });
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
                [&] { testing::post_to_nominal(k, s, line.nominal, change); });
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


TEST_F(StatementImport, TwoLinesThatFitAreTheUsersChoiceAndOfxReadsAsCsvDoes) {
  lines = {{'P', "Window cleaner", 2000, 261205, ""}, {'P', "Window cleaner", 2000, 261212, ""},
           {'R', "Takings", 5000, 261206, ""}};
  with_books([&](Kit& k, SharedState& s) {
    for (BookLine& b : lines) save_dated(k, s, b);
  });
  write_bytes(books.file("ONE.CSV"),
              {'D', 'a', 't', 'e', ';', 'P', 'a', 'i', 'd', ' ', 'o', 'u', 't', ';', 'P', 'a', 'i',
               'd', ' ', 'i', 'n', '\n', '2', '0', '2', '6', '-', '1', '2', '-', '0', '9', ';', '2',
               '0', '.', '0', '0', ';', '\n'});
  // Semicolons, ISO dates, paid out in a column of its own: proposed from
  // the heading. The statement line fits both cheques: nothing is ticked
  // until Space picks one.
  const auto preview = [&] { p.keys("1").keys("\r").keys("I").keys("ONE.CSV\r").keys("\r\r\r\r\r\r\r\r\r"); };
  preview();
  RunOutcome o = torvchck(with_selector("7"));
  EXPECT_TRUE(row_has(7, "-20.00                    CHOOSE 2 lines fit: [Space] picks one")) << picture();
  preview();
  p.keys(" ").advance(0.01);
  o = torvchck(with_selector("7"));
  EXPECT_TRUE(row_has(7, "PICKED 1 05.12.26 Window clean")) << picture();
  preview();
  p.keys(" T");
  o = torvchck(with_selector("7"));
  EXPECT_EQ(tran(lines[0].tran).status, 'Y');
  EXPECT_EQ(tran(lines[1].tran).status, '\0');
  const statement::CsvMapping m = stored_statement(1).mapping;
  EXPECT_EQ(m.separator, ';');
  EXPECT_EQ(m.date_format, 'I');
  EXPECT_EQ(m.paid_out, 2);
  EXPECT_EQ(m.paid_in, 3);

  // The same account from an OFX file: the receipt and the ledger balance.
  if (!statement::ofx_available()) GTEST_SKIP() << "built without OFX";
  const std::string ofx =
      "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
      "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n"
      "<OFX><BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS>"
      "<STMTRS><CURDEF>GBP<BANKACCTFROM><BANKID>1<ACCTID>2<ACCTTYPE>CHECKING</BANKACCTFROM>"
      "<BANKTRANLIST><DTSTART>20261201<DTEND>20261231<STMTTRN><TRNTYPE>CREDIT"
      "<DTPOSTED>20261207120000<TRNAMT>50.00<FITID>A1<NAME>TAKINGS</STMTTRN></BANKTRANLIST>"
      "<LEDGERBAL><BALAMT>30.00<DTASOF>20261231120000</LEDGERBAL></STMTRS></STMTTRNRS>"
      "</BANKMSGSRSV1></OFX>\n";
  write_bytes(books.file("DEC.OFX"), std::vector<std::uint8_t>(ofx.begin(), ofx.end()));
  p.keys("1").keys("\r").keys("I").keys("DEC.OFX\r");
  o = torvchck(with_selector("7"));
  EXPECT_TRUE(row_has(7, "50.00 TAKINGS            MATCH  1 06.12.26 Takings")) << picture();
  EXPECT_TRUE(row_has(21, "Closing balance       30.00 at 31.12.26")) << picture();
  p.keys("1").keys("\r").keys("I").keys("DEC.OFX\rT");
  o = torvchck(with_selector("7"));
  EXPECT_EQ(tran(lines[2].tran).status, 'Y');
  EXPECT_EQ(stored_statement(1).balance, 3000);
  EXPECT_EQ(stored_statement(1).mapping, m);  // an OFX import leaves the columns alone
}

TEST_F(StatementImport, FindHideAndTheLinesAfterTheStatementDate) {
  generate();
  const auto row_of = [&](const std::string& text) {
    for (int r = 7; r <= 19; ++r)
      if (row_has(r, text)) return r;
    return 0;
  };
  // D sets the statement date: the receipt after it is marked and left out.
  p.keys("1").keys("\r").keys("D").keys("281226\r").advance(0.01);
  RunOutcome o = torvchck(with_selector("7"));
  EXPECT_TRUE(row_has(22, "> after the statement date")) << picture();
  const int late = row_of("After statement");
  ASSERT_GT(late, 0) << picture();
  EXPECT_EQ(p.row_text(late).substr(77, 1), ">");
  EXPECT_EQ(stored_statement(1).date, 261228);
  EXPECT_EQ(stored_statement(2).date, 0);

  // F by cheque number, then Space ticks the line found; F by amount.
  const std::string amount = trim_right(format_money(lines[3].total, 10)).substr(
      format_money(lines[3].total, 10).find_first_not_of(' '));
  p.keys("1").keys("\r").keys("F").keys("100103\r").keys(" ");
  p.keys("F").keys(amount + "\r").keys(" ").advance(0.01);
  o = torvchck(with_selector("7"));
  EXPECT_EQ(tran(lines[8].tran).status, 'Y') << picture();  // cheque 100103
  EXPECT_EQ(tran(lines[3].tran).status, 'Y') << picture();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const BookLine& b) { return tran(b.tran).status == 'Y'; }), 2);

  // The lines still open leave out what an earlier run ticked.
  p.keys("1").keys("\r").advance(0.01);
  o = torvchck(with_selector("7"));
  EXPECT_EQ(row_of("100103"), 0) << picture();
  EXPECT_GT(row_of("100102"), 0) << picture();

  // Every page: H hides the ticked lines, L the later ones; both come back
  // with the key again.
  p.keys("1").keys("0\r").ext(kEnd).advance(0.01);
  o = torvchck(with_selector("7"));
  EXPECT_GT(row_of("100103"), 0) << picture();
  p.keys("1").keys("0\r").keys("H").keys("L").ext(kEnd).advance(0.01);
  o = torvchck(with_selector("7"));
  EXPECT_EQ(row_of("100103"), 0) << picture();
  EXPECT_EQ(row_of("After statement"), 0) << picture();
  EXPECT_GT(row_of("100102"), 0) << picture();
  EXPECT_TRUE(row_has(5, "All pages*")) << picture();
  p.keys("1").keys("0\r").keys("H").keys("L").keys("H").keys("L").ext(kEnd).advance(0.01);
  o = torvchck(with_selector("7"));
  EXPECT_GT(row_of("100103"), 0) << picture();
  EXPECT_GT(row_of("After statement"), 0) << picture();
}

TEST_F(StatementImport, ABankLineGoesToPostingFilledInAndBack) {
  p.installed_programs.push_back("torvpost");
  generate();
  write_statement();
  // The last statement line, interest, is not in the cash book: P posts it.
  import_keys(true);
  p.ext(kEnd).keys("P");
  RunOutcome o = torvchck(with_selector("7"));
  ASSERT_TRUE(o.handed_over) << picture();
  ASSERT_EQ(o.program, "torvpost");
  SharedState handed;
  ASSERT_TRUE(unpack_shared_state(o.block, handed));
  EXPECT_EQ(handed.selector, "8");
  EXPECT_EQ(stored_statement(1).pending_date, 261228);

  // On a chain that leaves the PAGE file posting shows the books-damaged
  // message, posts nothing and goes back to the reconciliation.
  const Snapshot handed_books = snapshot();
  change<PageRecord>("PAGE.001", 1, [](PageRecord& pg) { pg.next_page_rec = 32000; });
  const Snapshot damaged = snapshot();
  p.incoming_block = o.block;
  EXPECT_TRUE(p.run([&] { torvpost_program(p); }).script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "The books are damaged - run the Data Integrity check (utility 4)"))
      << picture();
  restore(damaged);
  p.incoming_block = o.block;
  p.keys(" ");
  const RunOutcome refused = p.run([&] { torvpost_program(p); });
  ASSERT_TRUE(refused.handed_over) << picture();
  EXPECT_EQ(refused.program, "torvchck");
  for (const char* f : {"PAGE.001", "TRAN.001", "CONTROL.001", "NOMINAL.001"})
    EXPECT_EQ(snapshot()[f], damaged.at(f)) << f;
  restore(handed_books);

  // Posting opens the receipts of bank 1's last page on a new line with the
  // statement's date, details and amount; nominal 142 and the rest as offered.
  // Saved as offered (amount, VAT, code, no reference or comment), the page
  // left: the line is in the books and the reconciliation is back.
  p.incoming_block = o.block;
  p.keys("\r\r\r").keys("142\r").keys("\r\r").advance(0.01).keys("\r\r\r").advance(0.01);
  p.keys("\x1b\x1b\x1b");
  o = p.run([&] { torvpost_program(p); });
  EXPECT_EQ(stored_statement(1).pending_date, 0);  // taken: never posted twice
  PageRecord page1 = page(1);
  const TranRecord posted = tran(page1.receipts_last);
  EXPECT_EQ(posted.date, 261228);
  EXPECT_EQ(trim_right(posted.details), "INTEREST");
  EXPECT_EQ(posted.total, 37);
  EXPECT_EQ(posted.nominal, 142);
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_EQ(o.program, "torvchck");
  SharedState back;
  ASSERT_TRUE(unpack_shared_state(o.block, back));
  EXPECT_EQ(back.selector, "7");
  p.keys("1").keys("\r").keys("I").keys("\r").ext(kEnd).advance(0.01);
  o = torvchck(o.block);
  EXPECT_TRUE(row_has(20, "14 to tick, 0 to choose, 3 not in the cash book")) << picture();
  EXPECT_TRUE(screen_has("0.37 INTEREST           MATCH  1 28.12.26 INTEREST")) << picture();
}

TEST_F(StatementImport, TheReconciliationAsACsvFileHoldsEachFigure) {
  generate();
  SharedState s = state_of_block();
  s.selector = "7";
  s.printout_dest = -1;
  s.printer_code = "S";  // the CSV file entry of the printer list
  p.keys("1").keys("\r").keys("S").keys("100\r").keys("D").keys("281226\r").keys("P");
  p.advance(0.01).keys(" ");  // the message naming the file
  p.keys("\x1b").keys(" ").keys("\x1b");  // leaving says the difference
  const RunOutcome o = torvchck(pack_shared_state(s));
  ASSERT_TRUE(o.handed_over) << picture();
  std::string name;
  for (const auto& f : std::filesystem::directory_iterator(books.path()))
    if (f.path().extension() == ".csv") name = f.path().string();
  ASSERT_EQ(std::filesystem::path(name).filename().string().rfind("bank-reconciliation-", 0), 0u)
      << name << picture();
  const auto bytes = read_bytes(name);
  const auto rows = testing::parse_csv(std::string(bytes.begin(), bytes.end()));
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"item", "date", "reference", "details", "amount"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"statement balance", "2026-12-28", "", "", "100.00"}));
  // Every line up to the date is outstanding: the cheques, then the receipts.
  std::int64_t book = 0, outstanding = 0;
  int listed = 0;
  for (const BookLine& b : lines)
    if (b.date <= 261228) book += b.side == 'P' ? -b.total : b.total;
  for (const auto& row : rows) {
    if (row[0] != "not yet presented" && row[0] != "not yet credited") continue;
    ++listed;
    const double v = std::stod(row[4]);
    outstanding += std::llround(v * 100) * (row[0] == "not yet presented" ? -1 : 1);
  }
  EXPECT_EQ(listed, 9 + 8);  // 9 cheques; 6 sales, the block as one, the late banking
  EXPECT_NE(std::find(rows.begin(), rows.end(),
                      std::vector<std::string>{"not yet credited", "2026-12-10", "PAYIN7",
                                               "Block banking, 3 items",
                                               amount_text(lines[14].total + lines[15].total +
                                                          lines[16].total)}),
            rows.end());
  // The totals and the adjusted balance are rows too, and add up to it.
  std::map<std::string, std::int64_t> figure;
  for (const auto& row : rows)
    if (row.size() == 5 && (row[0].rfind("total", 0) == 0 || row[0] == "adjusted statement balance"))
      figure[row[0]] = std::llround(std::stod(row[4]) * 100);
  EXPECT_EQ(figure["total not yet presented"] + figure["total not yet credited"], outstanding);
  EXPECT_EQ(figure["adjusted statement balance"], 10000 + outstanding);
  EXPECT_EQ(rows[rows.size() - 2][0], "cash book balance");
  EXPECT_EQ(std::llround(std::stod(rows[rows.size() - 2][4]) * 100), book);
  EXPECT_EQ(rows.back()[0], "difference");
  EXPECT_EQ(std::llround(std::stod(rows.back()[4]) * 100), 10000 + outstanding - book);
}

TEST_F(StatementImport, EveryCrashLeavesTheTicksAndTheStatementWholeOrNone) {
  generate();
  write_statement();
  // The books with the statement file; an empty one (opened, nothing
  // written yet) is as none.
  const auto files = [&] {
    Snapshot out = snapshot();
    // An empty statement file holds what a missing one does.
    if (out.count("STMT.001") != 0 && out.at("STMT.001").empty()) out.erase("STMT.001");
    return out;
  };
  const auto put_back = [&](const Snapshot& snap) {
    restore(snap);
    std::filesystem::remove(books.file("STMT.001"));
    if (snap.count("STMT.001") != 0) write_bytes(books.file("STMT.001"), snap.at("STMT.001"));
  };
  const auto import_on = [&](testing::FaultPlatform& on) {
    on.share_dir = p.share_dir;
    on.installed_programs = p.installed_programs;
    on.keys("1").keys("\r").keys("I").keys("BANK1.CSV\r").keys("\r\r\r\r\r\r\r\r\r").keys("T");
    return torvchck_on(on, with_selector("7"));
  };
  const Snapshot before = files();
  testing::FaultPlatform whole(books.path());
  EXPECT_TRUE(import_on(whole).script_exhausted) << whole.dump_text();
  whole.lock_release("C:LOCK.001");  // each crash below runs as a session of its own
  const Snapshot after = files();
  ASSERT_NE(after.at("TRAN.001"), before.at("TRAN.001"));
  ASSERT_EQ(after.count("STMT.001"), 1u);
  ASSERT_GT(whole.made(testing::kWrite), 3);  // the journal, then the records

  testing::kill_sweep(
      [&] { put_back(before); },
      [&](const testing::FaultPlan& plan) {
        testing::FaultPlatform cut(books.path());
        cut.arm(plan);
        return testing::crashed(cut, import_on(cut));
      },
      [&](const testing::CrashPoint&) {
        const CheckResult res = check_now(true);  // the next start finishes or drops the update
        const Snapshot now = files();
        EXPECT_TRUE(now == before || now == after);
        EXPECT_TRUE(res.clean()) << texts(res);
        EXPECT_FALSE(books.has("JOURNAL.001"));
        return now == after;
      });
}

}  // namespace
}  // namespace torv
