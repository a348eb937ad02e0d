// SPDX-License-Identifier: GPL-3.0-or-later
// The page and transaction store on a seeded company of the in-memory
// platform; every effect is checked in the files on the host.
#include "company/pages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

#include "company/company.h"
#include "company/control.h"
#include "company/defaults.h"
#include "company/test_support.h"
#include "console/screen.h"
#include "platform/memory/memory_platform.h"
#include "services/fault_platform.h"
#include "services/files.h"

namespace torv {
namespace {

using testing::read_bytes;
using testing::record;
using testing::TempDir;
using testing::write_bytes;

// Packs the records back to back with no header, so record n of the file starts at (n - 1) times
// the packed size. That is the 1-based numbering the tests use throughout.
template <typename R>
std::vector<std::uint8_t> file_of(const std::vector<R>& records) {
  std::vector<std::uint8_t> bytes;
  for (const R& r : records) {
    const auto b = r.pack();
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  return bytes;
}

// Builds an ordinary line, with nominal and VAT code both 1; an analysed line has -1 in both. The
// page, side, account and link fields stay at their defaults because save_line fills them in.
TranRecord line_of(const char* details, std::int32_t total, std::int32_t vat, std::int32_t date) {
  TranRecord t;
  t.details = details;
  t.total = total;
  t.vat = vat;
  t.date = date;
  t.nominal = 1;
  t.vat_code = 1;
  return t;
}

// Gives the record numbers in list order, which differs from numeric order once a line has been
// inserted. Lines count from 1, and an empty side gives an empty vector.
std::vector<std::int16_t> recs_of(const PageSide& side) {
  std::vector<std::int16_t> out;
  for (int n = 1; n <= side.count; ++n) out.push_back(side.rec_of(n));
  return out;
}

// A company with its first pages, its five UP pages, an empty TRAN file and
// its control record; the files open as the posting program opens them.
class PageStore : public ::testing::Test {
 protected:
  TempDir dir;
  testing::FaultPlatform p{dir.path()};
  Kit k{p};
  SharedState s;

  // Writes the four files on the host first and then sets the shared state to agree with them: ten
  // account pages make 11 the next free page, and an empty TRAN file makes 1 the next free
  // transaction. The store checks record numbers against these counters, so a test that changes
  // the files directly must keep them in step.
  void SetUp() override {
    p.share_dir = TORV_SHARE;
    SCR00(k);
    k.program_name = "TORVPOST";
    std::vector<PageRecord> pages, ups;
    for (int n = 1; n <= kAccountPages; ++n) pages.push_back(default_page(n));
    for (int n = 1; n <= kUnpresentedPages; ++n) ups.push_back(default_unpresented_page(n));
    write_bytes(dir.file("PAGE.001"), file_of(pages));
    write_bytes(dir.file("UP.001"), file_of(ups));
    write_bytes(dir.file("TRAN.001"), {});
    write_bytes(dir.file("CONTROL.001"), file_of(std::vector{new_control_record("Books", 'C')}));

    s.data_drive = "C:";
    s.control_drive = "C:";
    set_company_extension(s, 1);
    s.control_rec_count = 3;
    s.next_free_page = 11;
    s.next_free_tran = 1;
    // The control file is opened before read_control, which reads through the number kept in the
    // shared state. All of it goes inside run because a file error ends the program.
    run([&] {
      s.control_file = static_cast<std::int16_t>(FIL25(k, "C:CONTROL.001", 512));
      EXPECT_EQ(read_control(k, s, 1), 0);
      EXPECT_EQ(open_page_files(k, s), 0);
    });
  }
  // The kit's files stay open between store calls, so they are closed here. A slot with mode ' '
  // is free, and a negative fd has nothing to close on the platform.
  void TearDown() override {
    for (int n = 1; n <= kMaxFiles; ++n)
      if (k.files[n].mode != ' ' && k.files[n].fd >= 0) p.file_close(k.files[n].fd);
  }

  // Runs store calls as a program would; a stop fails the test.
  void run(const std::function<void()>& body) {
    // The platform returns a program stop as an outcome, so the test carries on after a failed run
    // and its later checks still report. A test that expects a stop calls p.run itself.
    const RunOutcome o = p.run(body);
    EXPECT_FALSE(o.ended) << "program ended with status " << o.status << "\n" << p.dump_text();
  }

  std::vector<std::uint8_t> bytes(const char* name) const { return read_bytes(dir.file(name)); }
  template <typename R>
  R disk(const char* name, int rec) const {
    // Reads the host file afresh on each call, so a check sees what was really written and not a
    // buffer of the store. The resize fills a short slice with zeros, so that unpack cannot run
    // past the end of the bytes.
    auto b = record(bytes(name), R::kSize, static_cast<std::size_t>(rec));
    b.resize(R::kSize, 0);
    return R::unpack(b.data());
  }
  PageRecord page(int rec) const { return disk<PageRecord>("PAGE.001", rec); }
  PageRecord up(int rec) const { return disk<PageRecord>("UP.001", rec); }
  TranRecord tran(int rec) const { return disk<TranRecord>("TRAN.001", rec); }
  ControlRecord control() const { return disk<ControlRecord>("CONTROL.001", 1); }

  void put_page(int rec, const PageRecord& pr) {
    // Changes the host file without going through the store, so neither the shared page buffer nor
    // the counters follow. The file grows when needed but never shrinks. Record 3 covers bytes 128
    // to 191, and the other records keep their bytes.
    auto all = bytes("PAGE.001");
    const auto b = pr.pack();
    all.resize(std::max(all.size(), static_cast<std::size_t>(rec) * 64), 0);
    std::copy(b.begin(), b.end(), all.begin() + (rec - 1) * 64);
    write_bytes(dir.file("PAGE.001"), all);
  }
  void put_tran(int rec, const TranRecord& t) {
    // The same for transactions, with 128-byte records: record 3 starts at byte 256. The next free
    // number is left alone, so a test must raise it itself before the store will read the new
    // record.
    auto all = bytes("TRAN.001");
    const auto b = t.pack();
    all.resize(std::max(all.size(), static_cast<std::size_t>(rec) * 128), 0);
    std::copy(b.begin(), b.end(), all.begin() + (rec - 1) * 128);
    write_bytes(dir.file("TRAN.001"), all);
  }

  // Every account moved on to page `pages`.
  void advance_all_to(int pages) {
    // One call of new_page_block moves all ten accounts on, so one call per page is enough. It
    // must be given a record of the newest block: 1 for page 2, 11 for page 3. Reaching page 3
    // leaves 30 records in the file.
    run([&] {
      for (int n = 2; n <= pages; ++n) {
        int rec = 0;
        EXPECT_EQ(new_page_block(k, s, 10 * (n - 2) + 1, rec), 0);
      }
    });
  }

  // Saves new lines after the last line of the side.
  void append(PageSide& side, const std::vector<TranRecord>& lines) {
    run([&] {
      // Each line is copied because save_line takes it by reference and may change it, as it does
      // with the analysis record number. The position is worked out anew each time round, since
      // the save before it has raised side.count.
      for (TranRecord t : lines)
        EXPECT_EQ(save_line(k, s, side, side.count + 1, false, TranRecord{}, t, nullptr), 0);
    });
  }
  // A positive page record is looked up in PAGE and a negative one in UP. The result is a
  // snapshot, and it stays correct as long as later saves and deletions are given this same
  // object.
  PageSide loaded(int page_rec, char side_letter) {
    PageSide side;
    run([&] { EXPECT_EQ(load_side(k, s, page_rec, side_letter, side), 0); });
    return side;
  }
};

// The call is given record 10, yet the whole block of records 1 to 10 must get new pages at 11 to
// 20. Each new page lies ten records after its old one.
TEST_F(PageStore, NewPageOnTheTenthAccountStartsPageTwoOfEveryAccount) {
  // Old pages with lines, dates, totals and a reserved byte that must all be
  // handled as the block rules say.
  for (int i = 1; i <= 10; ++i) {
    PageRecord pr = default_page(i);
    pr.receipts_first = 3;
    pr.receipts_last = 4;
    pr.receipts_count = 2;
    pr.payments_count = 0;
    pr.first_date = 890101;
    pr.last_date = 890131;
    // The balances do not add up on purpose of the check: account 1 opens at 100 and closes at
    // 1001 with receipts of 50. A new page opening at 1001 shows that the stored closing balance
    // is carried over, not worked out again.
    pr.opening_balance = 100 * i;
    pr.receipts_total = 50;
    pr.payments_vat = 7;
    pr.closing_balance = 1000 * i + 1;
    pr.reserved[5] = static_cast<std::uint8_t>(i);
    put_page(i, pr);
  }
  const auto control_before = control();

  int new_rec = 0;
  run([&] { EXPECT_EQ(new_page_block(k, s, 10, new_rec), 0); });

  EXPECT_EQ(new_rec, 20);
  EXPECT_EQ(s.last_page_no, 2);
  EXPECT_EQ(s.next_free_page, 21);
  EXPECT_EQ(bytes("PAGE.001").size(), 20u * 64);
  for (int i = 1; i <= 10; ++i) {
    SCOPED_TRACE(i);
    const PageRecord old = page(i);
    EXPECT_EQ(old.next_page_rec, 10 + i);
    EXPECT_EQ(old.receipts_count, 2);  // the old page keeps its lines
    const PageRecord n = page(10 + i);
    EXPECT_EQ(n.page_no, 2);
    // Within a block the first five records are type B, numbers 1 to 5, and the next five are type
    // C, numbers 1 to 5. Record 18, for example, is C3.
    EXPECT_EQ(n.account_type, i <= 5 ? 'B' : 'C');
    EXPECT_EQ(n.account_no, static_cast<char>('0' + (i <= 5 ? i : i - 5)));
    EXPECT_EQ(n.receipts_first + n.receipts_last + n.receipts_count, 0);
    EXPECT_EQ(n.first_date, 0);
    EXPECT_EQ(n.last_date, 0);
    EXPECT_EQ(n.opening_balance, 1000 * i + 1);
    // The new page has no lines yet, so its closing balance must equal its opening balance.
    EXPECT_EQ(n.closing_balance, 1000 * i + 1);
    EXPECT_EQ(n.receipts_total, 0);
    EXPECT_EQ(n.payments_vat, 0);
    EXPECT_EQ(n.prev_page_rec, i);
    EXPECT_EQ(n.next_page_rec, 0);
    // The reserved bytes go over to the new page, unlike the line pointers, dates and totals,
    // which start at zero.
    EXPECT_EQ(n.reserved[5], i);
  }
  // Only the next free page number of the control record changed.
  ControlRecord expected = control_before;
  expected.next_free_page = 21;
  // Comparing whole records also catches a change to a field that this test does not name.
  EXPECT_EQ(control(), expected);
}

TEST_F(PageStore, NewPageOnBankThreeWhenAllAreOnPageTwo) {
  advance_all_to(2);
  for (int i = 11; i <= 20; ++i) {
    PageRecord pr = page(i);
    // Gives each account its own negative balance, so a balance carried to the wrong account shows
    // up. Record 13 gets -65, which page 23 must open with.
    pr.closing_balance = -5 * i;
    put_page(i, pr);
  }
  // Treats the first ten 64-byte pages as one slice of 640 bytes. Adding page 3 must leave page 1
  // of every account alone, since those pages already link to page 2.
  const auto first_block = record(bytes("PAGE.001"), 640, 1);

  int new_rec = 0;
  run([&] { EXPECT_EQ(new_page_block(k, s, 13, new_rec), 0); });

  // Record 13 is third in the block 11 to 20, so its new page is third in the block 21 to 30.
  EXPECT_EQ(new_rec, 23);
  EXPECT_EQ(s.last_page_no, 3);
  EXPECT_EQ(control().next_free_page, 31);
  EXPECT_EQ(record(bytes("PAGE.001"), 640, 1), first_block);
  for (int i = 11; i <= 20; ++i) EXPECT_EQ(page(i).next_page_rec, i + 10);
  EXPECT_EQ(page(23).opening_balance, -65);
  EXPECT_EQ(page(23).prev_page_rec, 13);
  EXPECT_EQ(page(23).page_no, 3);
  EXPECT_EQ(page(30).account_type, 'C');
  EXPECT_EQ(page(30).account_no, '5');

  int last = 0, last_no = 0, found = 0;
  run([&] {
    // Follows the chain 8, 18, 28 to the end. The search for page 1 then starts from record 28,
    // which shows that a page can be found from the far end of its chain.
    EXPECT_EQ(find_last_page(k, s, 8, last, last_no), 0);
    EXPECT_EQ(find_page(k, s, last, 1, found), 0);
  });
  EXPECT_EQ(last, 28);
  EXPECT_EQ(last_no, 3);
  EXPECT_EQ(found, 8);
  // The account has three pages. Asking for a fourth gives record 0 and a normal return, not a
  // stop.
  run([&] { EXPECT_EQ(find_page(k, s, 28, 4, found), 0); });
  EXPECT_EQ(found, 0);
}

// Every walk of a chain takes each PAGE record once: a link that loops, or
// leads anywhere but a PAGE record (into UP too), is damage. The last page is
// the one before it, and every update that would carry a balance along it
// is refused with nothing written. Bank 2 is on records 2, 12, 22, with a
// receipt on page 2 saved while the chain was sound.
TEST_F(PageStore, ADamagedChainEndsTheWalksAndRefusesEveryCarryAlongIt) {
  advance_all_to(3);
  PageSide side = loaded(2, 'R');
  append(side, {line_of("before", 700, 0, 900101)});
  const PageSide sound_side = side;
  const auto sound_pages = bytes("PAGE.001");
  struct Case {
    const char* what;
    int rec;   // the page whose next link is damaged
    int link;  // what it links to
    int last;  // the last page the walk finds
  };
  for (const Case& c : {Case{"loops back", 22, 12, 22}, Case{"onto itself", 22, 22, 22},
                        Case{"to the first page", 12, 2, 12}, Case{"into UP", 12, -1, 12},
                        Case{"into the last UP", 12, -5, 12}, Case{"to the next free record", 12, 31, 12},
                        Case{"far past the end", 12, 32000, 12}}) {
    SCOPED_TRACE(c.what);
    write_bytes(dir.file("PAGE.001"), sound_pages);
    PageRecord damaged = page(c.rec);
    damaged.next_page_rec = static_cast<std::int16_t>(c.link);
    put_page(c.rec, damaged);
    const auto pages_before = bytes("PAGE.001");
    const auto tran_before = bytes("TRAN.001");
    const auto control_before = bytes("CONTROL.001");
    const auto ups_before = bytes("UP.001");

    int last = 0, last_no = 0, found = -1;
    run([&] {
      EXPECT_EQ(find_last_page(k, s, 2, last, last_no), kDamaged);
      EXPECT_EQ(later_pages_sound(k, s, 2), kDamaged);
      EXPECT_EQ(later_pages_sound(k, s, c.rec), kDamaged);
      EXPECT_EQ(later_pages_sound(k, s, -2), 0);  // UP has no chain
      EXPECT_EQ(find_page(k, s, last, 1, found), 0);  // the back links are sound
    });
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(last_no, page(c.last).page_no);
    EXPECT_EQ(found, 2);

    // Each refusal shows the message and waits for a key, as the start does.
    auto refused = [&](const std::function<int()>& update) {
      p.keys(" ");
      int r = -1;
      const RunOutcome o = p.run([&] { r = update(); });
      EXPECT_FALSE(o.ended);
      EXPECT_FALSE(o.script_exhausted);
      EXPECT_TRUE(p.script_empty());
      EXPECT_EQ(r, kDamaged);
      EXPECT_NE(p.row_text(25).find("The books are damaged - run the Data Integrity check (utility 4)"),
                std::string::npos)
          << p.dump_text();
      EXPECT_EQ(bytes("PAGE.001"), pages_before);
      EXPECT_EQ(bytes("TRAN.001"), tran_before);
      EXPECT_EQ(bytes("CONTROL.001"), control_before);
      EXPECT_EQ(bytes("UP.001"), ups_before);
    };
    bool posted = false;
    TranRecord t = line_of("refused", 50, 0, 900102);
    refused([&] {
      side = sound_side;
      return save_line(k, s, side, side.count + 1, false, TranRecord{}, t, nullptr,
                       [&] { posted = true; });
    });
    EXPECT_FALSE(posted);
    TranRecord changed = tran(1);
    changed.total = 900;
    refused([&] {
      side = sound_side;
      return save_line(k, s, side, 1, false, tran(1), changed, nullptr);
    });
    refused([&] {
      side = sound_side;
      return delete_line(k, s, side, 1);
    });
    PageRecord current;
    refused([&] { return balance_forward(k, s, 2, current); });
    // An unpresented line has no chain to carry along.
    PageSide up_side = loaded(-2, 'P');
    append(up_side, {line_of("cheque", 30, 0, 900103)});
    EXPECT_EQ(up(2).payments_count, 1);
    write_bytes(dir.file("UP.001"), ups_before);
  }
  // The back links are walked by the same rule.
  write_bytes(dir.file("PAGE.001"), sound_pages);
  for (const int link : {22, 12, -3, 31}) {
    SCOPED_TRACE(link);
    PageRecord damaged = page(12);
    damaged.prev_page_rec = static_cast<std::int16_t>(link);
    put_page(12, damaged);
    int found = -1;
    run([&] { EXPECT_EQ(find_page(k, s, 22, 1, found), kDamaged); });
    EXPECT_EQ(found, 0);
    run([&] { EXPECT_EQ(find_page(k, s, 22, 2, found), 0); });
    EXPECT_EQ(found, 12);
  }
}

// A refusal must come before the first write, because a block written in part would leave some
// accounts a page ahead of the others. Both files are compared byte for byte to prove it.
TEST_F(PageStore, NewPageIsRefusedWithoutTouchingTheFiles) {
  struct Case {
    const char* what;
    int next_free_page;
    int rec;  // the page of the block given these numbers
    std::int16_t page_no;
    std::int16_t next_page_rec;
    int result;
  };
  // A block needs ten numbers. Starting at 32760 it would end at 32769, above the 32767 that a
  // 16-bit record number can hold.
  const Case cases[] = {
      {"page file out of record numbers", 32760, 4, 1, 0, kNoRoom},
      {"last page number reached", 11, 4, 9999, 0, kNoRoom},
      {"a page of the block already has a next page", 11, 7, 1, 9, kNotLastPages},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageRecord damaged = default_page(c.rec);
    damaged.page_no = c.page_no;
    damaged.next_page_rec = c.next_page_rec;
    put_page(c.rec, damaged);
    s.next_free_page = static_cast<std::int16_t>(c.next_free_page);
    const auto pages_before = bytes("PAGE.001");
    const auto control_before = bytes("CONTROL.001");
    // Starts at -1 so that the check for 0 shows the refused call sets the result itself.
    int new_rec = -1;
    // The call always names record 4. In the last case the damaged page is record 7, so the
    // refusal proves that every page of the block is examined, not just the one asked for.
    run([&] { EXPECT_EQ(new_page_block(k, s, 4, new_rec), c.result); });
    EXPECT_EQ(new_rec, 0);
    EXPECT_EQ(s.next_free_page, c.next_free_page);
    EXPECT_EQ(bytes("PAGE.001"), pages_before);
    EXPECT_EQ(bytes("CONTROL.001"), control_before);
    // Takes the damage out again; otherwise the next case could be refused for the reason of this
    // one.
    for (int i = 1; i <= 10; ++i) put_page(i, default_page(i));
  }
}

TEST_F(PageStore, PageNumbersOutsideTheFileStopWithError250) {
  struct Case {
    const char* what;
    bool write;
    int rec;
  };
  const Case cases[] = {
      {"read 0", false, 0},       {"read next free", false, 11}, {"write next free", true, 11},
      {"write 0", true, 0},       {"read UP 6", false, -6},      {"write UP 6", true, -6},
      {"read far", false, 32767},
  };
  const auto pages_before = bytes("PAGE.001");
  const auto ups_before = bytes("UP.001");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto buffer_before = s.page_record;
    PageRecord pr = default_page(1);
    pr.receipts_total = 99;
    const RunOutcome o = p.run([&] {
      if (c.write)
        (void)write_page(k, s, c.rec, pr);  // run for its stop
      else
        (void)read_page(k, s, c.rec, pr);  // run for its stop
    });
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.status, 250);
    EXPECT_NE(p.row_text(1).find("Error 250"), std::string::npos);
    // The stop names the file and the record, and what to do.
    const std::string file = c.rec < 0 ? "C:UP.001" : "C:PAGE.001";
    EXPECT_EQ(p.row_text(2).substr(0, 40),
              ("Record " + std::to_string(c.rec) + " is outside the file " + file + "          ")
                  .substr(0, 40));
    EXPECT_NE(p.row_text(3).find("Please run Data Integrity check"), std::string::npos);
    EXPECT_EQ(s.page_record, buffer_before);
  }
  EXPECT_EQ(bytes("PAGE.001"), pages_before);
  EXPECT_EQ(bytes("UP.001"), ups_before);
}

// PAGE and UP share one file number in the shared state, and the sign of the record number chooses
// which file is open on it. Record -2 is therefore record 2 of UP.
TEST_F(PageStore, NegativeNumbersAddressUpThroughThePageFileNumber) {
  PageRecord pr;
  pr.account_type = 'B';
  pr.account_no = '2';
  pr.payments_first = 4;
  pr.payments_last = 4;
  pr.payments_count = 1;
  pr.payments_total = 1234;
  const auto pages_before = bytes("PAGE.001");
  PageRecord back, first;
  run([&] {
    EXPECT_EQ(write_page(k, s, -2, pr), 0);
    EXPECT_EQ(read_page(k, s, -2, back), 0);
    // The record number is kept with its sign, so later code can tell that the buffer holds an UP
    // page.
    EXPECT_EQ(s.page_rec_no, -2);
    EXPECT_EQ(read_page(k, s, 1, first), 0);  // PAGE is open again
  });
  EXPECT_EQ(up(2), pr);
  EXPECT_EQ(back, pr);
  EXPECT_EQ(up(1), default_unpresented_page(1));
  EXPECT_EQ(up(3), default_unpresented_page(3));
  EXPECT_EQ(first, default_page(1));
  EXPECT_EQ(bytes("PAGE.001"), pages_before);
  // Ends the test if no page file is open, as the number is used as an index just below.
  ASSERT_GT(s.page_file, 0);
  EXPECT_EQ(k.files[s.page_file].path, "C:PAGE.001");
  EXPECT_EQ(k.files[s.page_file].mode, 'R');
  // No slot may still hold UP after the switch back; a forgotten one would use up a file number on
  // each switch.
  for (int n = 1; n <= kMaxFiles; ++n) EXPECT_NE(k.files[n].path, "C:UP.001");
}

TEST_F(PageStore, TransactionNumbersOutsideTheRangeReadBlankAndAreNotWritten) {
  // Stores four records but then declares 3 the next free number. Record 4 exists on disk and is
  // still out of range, which shows that the counter sets the limit and not the file size.
  for (int r = 1; r <= 4; ++r) put_tran(r, line_of("stored", 100 * r, 0, 890101));
  s.next_free_tran = 3;
  run([&] { EXPECT_GT(open_trace(k, "C:TRACE.LOG"), 0); });

  TranRecord t;
  run([&] {
    EXPECT_EQ(read_tran(k, s, 3, t), 0);  // the next free number itself is in range
    EXPECT_EQ(t.total, 300);
    for (int rec : {0, -1, 4, 32767}) {
      // Puts a value in the record before each read, so a read that left it untouched could not
      // pass for a blank one.
      t.total = 1;
      EXPECT_EQ(read_tran(k, s, rec, t), 0);
      EXPECT_EQ(t, TranRecord{}) << rec;
    }
    // An ignored write returns 0 like a good one, so the caller learns nothing from the result.
    // The trace line is the sign that the record was dropped.
    EXPECT_EQ(write_tran(k, s, 4, line_of("lost", 1, 0, 1)), 0);
    EXPECT_EQ(write_tran(k, s, -2, line_of("lost", 1, 0, 1)), 0);
    EXPECT_EQ(write_tran(k, s, 3, line_of("kept", 7, 0, 1)), 0);
  });
  EXPECT_EQ(tran(4).total, 400);
  EXPECT_EQ(tran(3).total, 7);
  EXPECT_EQ(bytes("TRAN.001").size(), 4u * 128);

  // Both temporaries last until the end of this statement, by which time the string has copied the
  // bytes.
  std::istringstream log(std::string(reinterpret_cast<const char*>(bytes("TRACE.LOG").data()),
                                     bytes("TRACE.LOG").size()));
  std::vector<std::string> ignoring;
  for (std::string l; std::getline(log, l);)
    if (l.rfind("Ignoring", 0) == 0) ignoring.push_back(l);
  // The place before the number is a blank for positive values and the minus sign for negative
  // ones, so the two lines differ in spacing. The ignored reads add no such line.
  EXPECT_EQ(ignoring, (std::vector<std::string>{"Ignoring request to WRITE TRANSACTION RECORD 4",
                                                "Ignoring request to WRITE TRANSACTION RECORD-2"}));
}

TEST_F(PageStore, AllocationAdvancesTheCountersWithinRecordNumbers) {
  struct Case {
    std::int16_t next;
    bool analysis;
    int result;
    std::int16_t after;
  };
  // A single record moves the counter by one and an analysis block by six. The counter itself may
  // not pass 32767: a block at 32761 leaves it at exactly 32767, while one at 32762 would need
  // 32768 and gets 0 with the counter unchanged.
  const Case cases[] = {
      {1, false, 1, 2},
      {2, true, 2, 8},
      {32766, false, 32766, 32767},
      {32767, false, 0, 32767},
      {32761, true, 32761, 32767},
      {32762, true, 0, 32762},
  };
  for (const Case& c : cases) {
    s.next_free_tran = c.next;
    EXPECT_EQ(c.analysis ? allocate_analysis(s) : allocate_tran(s), c.result) << c.next;
    EXPECT_EQ(s.next_free_tran, c.after) << c.next;
  }
}

TEST_F(PageStore, SavedAndInsertedLinesAreLinkedCountedAndTotalled) {
  PageRecord first_page = page(1);
  // A balance brought forward, to show that the closing balance counts it: 500 + 6000 of receipts
  // gives 6500.
  first_page.opening_balance = 500;
  first_page.closing_balance = 500;
  put_page(1, first_page);

  PageSide receipts = loaded(1, 'R');
  EXPECT_EQ(receipts.count, 0);
  // 1 January 2000 is stored as 101 and sorts below every 1989 date.
  append(receipts, {line_of("one", 1000, 0, 891231), line_of("two", 2000, 100, 101),
                    line_of("three", 3000, 200, 900115)});

  for (int r = 1; r <= 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(tran(r).page_no, 1);
    EXPECT_EQ(tran(r).side, 'R');
    EXPECT_EQ(tran(r).account_type, 'B');
    EXPECT_EQ(tran(r).account_no, '1');
    // Links count from 1 and 0 ends the list, so the first line has 0 before it and the last has 0
    // after it.
    EXPECT_EQ(tran(r).prev_tran_rec, r - 1);
    EXPECT_EQ(tran(r).next_tran_rec, r == 3 ? 0 : r + 1);
  }
  PageRecord pr = page(1);
  EXPECT_EQ(pr.receipts_first, 1);
  EXPECT_EQ(pr.receipts_last, 3);
  EXPECT_EQ(pr.receipts_count, 3);
  EXPECT_EQ(pr.receipts_total, 6000);
  EXPECT_EQ(pr.receipts_vat, 300);
  EXPECT_EQ(pr.closing_balance, 6500);
  // Dates are compared as plain numbers, so the year 2000 date 101 becomes the first date although
  // it is the latest in time.
  EXPECT_EQ(pr.first_date, 101);
  EXPECT_EQ(pr.last_date, 900115);
  EXPECT_EQ(s.next_free_tran, 4);
  // The counter in the control record must follow the one in memory, or a restarted program would
  // give out the same numbers again.
  EXPECT_EQ(control().next_free_tran, 4);
  EXPECT_EQ(control().next_free_page, 11);

  // Inserted before line 2, then before line 1.
  TranRecord ins = line_of("inserted", 50, 0, 900101);
  TranRecord top = line_of("top", 5, 0, 900101);
  run([&] {
    EXPECT_EQ(save_line(k, s, receipts, 2, true, TranRecord{}, ins, nullptr), 0);
    EXPECT_EQ(save_line(k, s, receipts, 1, true, TranRecord{}, top, nullptr), 0);
  });
  EXPECT_EQ(recs_of(receipts), (std::vector<std::int16_t>{5, 1, 4, 2, 3}));
  EXPECT_EQ(tran(5).prev_tran_rec, 0);
  EXPECT_EQ(tran(5).next_tran_rec, 1);
  EXPECT_EQ(tran(1).prev_tran_rec, 5);
  EXPECT_EQ(tran(1).next_tran_rec, 4);
  EXPECT_EQ(tran(4).prev_tran_rec, 1);
  EXPECT_EQ(tran(4).next_tran_rec, 2);
  EXPECT_EQ(tran(2).prev_tran_rec, 4);
  pr = page(1);
  EXPECT_EQ(pr.receipts_first, 5);
  EXPECT_EQ(pr.receipts_last, 3);
  EXPECT_EQ(pr.receipts_count, 5);
  // 6000 + 50 + 5, so both insertions are added to the total.
  EXPECT_EQ(pr.receipts_total, 6055);
  // The index the save kept is the one the files give.
  const PageSide reloaded = loaded(1, 'R');
  // The side held in memory is updated by each save without a reload. It must match what a fresh
  // load gives, or the next save would link the wrong neighbours.
  EXPECT_EQ(reloaded.index, receipts.index);
  EXPECT_EQ(reloaded.first, 5);

  // Re-saving line 3 with a new total: its stored amount comes off, no new
  // record, its neighbours are not rewritten.
  const auto before = bytes("TRAN.001");
  const TranRecord stored = tran(4);
  TranRecord changed = stored;
  changed.total = 70;
  changed.vat = 3;
  run([&] { EXPECT_EQ(save_line(k, s, receipts, 3, false, stored, changed, nullptr), 0); });
  EXPECT_EQ(s.next_free_tran, 6);
  EXPECT_EQ(bytes("TRAN.001").size(), before.size());
  EXPECT_EQ(record(bytes("TRAN.001"), 128, 1), record(before, 128, 1));
  EXPECT_EQ(record(bytes("TRAN.001"), 128, 2), record(before, 128, 2));
  EXPECT_EQ(tran(4).total, 70);
  // 6055 - 50 + 70 gives 6075, and the VAT goes from 300 to 303. The count stays at 5 because no
  // line was added.
  EXPECT_EQ(page(1).receipts_total, 6075);
  EXPECT_EQ(page(1).receipts_vat, 303);
  EXPECT_EQ(page(1).receipts_count, 5);

  // The payments side is a list of its own.
  PageSide payments = loaded(1, 'P');
  append(payments, {line_of("paid", 1500, 0, 900102)});
  pr = page(1);
  EXPECT_EQ(tran(6).side, 'P');
  EXPECT_EQ(tran(6).prev_tran_rec, 0);
  EXPECT_EQ(tran(6).next_tran_rec, 0);
  EXPECT_EQ(pr.payments_first, 6);
  EXPECT_EQ(pr.payments_count, 1);
  EXPECT_EQ(pr.receipts_count, 5);
  // Payments are subtracted and receipts added, so the closing balance is 5075.
  EXPECT_EQ(pr.closing_balance, 500 - 1500 + 6075);
}

TEST_F(PageStore, DeletedLinesKeepTheirRecordsAndLeaveTheList) {
  PageSide side = loaded(1, 'R');
  append(side, {line_of("a", 10, 1, 900101), line_of("b", 20, 2, 900101),
                line_of("c", 30, 3, 900101), line_of("d", 40, 4, 900101)});

  run([&] { EXPECT_EQ(delete_line(k, s, side, 2), 0); });  // between two others
  // A page number of 0 marks the record as deleted while its other contents stay, which is why the
  // details can still be read. The neighbours are then linked to each other.
  EXPECT_EQ(tran(2).page_no, 0);
  EXPECT_EQ(trim_right(tran(2).details), "b");
  EXPECT_EQ(tran(1).next_tran_rec, 3);
  EXPECT_EQ(tran(3).prev_tran_rec, 1);
  EXPECT_EQ(page(1).receipts_count, 3);
  // 10 + 20 + 30 + 40 less the deleted 20 leaves 80, and the VAT goes from 10 to 8.
  EXPECT_EQ(page(1).receipts_total, 80);
  EXPECT_EQ(page(1).receipts_vat, 8);
  EXPECT_EQ(recs_of(loaded(1, 'R')), (std::vector<std::int16_t>{1, 3, 4}));

  run([&] { EXPECT_EQ(delete_line(k, s, side, 1), 0); });  // the first
  EXPECT_EQ(tran(3).prev_tran_rec, 0);
  EXPECT_EQ(page(1).receipts_first, 3);
  run([&] { EXPECT_EQ(delete_line(k, s, side, 2), 0); });  // the last
  EXPECT_EQ(tran(3).next_tran_rec, 0);
  EXPECT_EQ(page(1).receipts_last, 3);
  EXPECT_EQ(recs_of(side), (std::vector<std::int16_t>{3}));
  EXPECT_EQ(loaded(1, 'R').index, side.index);

  // The only line: the side empties and no other record is rewritten.
  const auto before = bytes("TRAN.001");
  run([&] { EXPECT_EQ(delete_line(k, s, side, 1), 0); });
  const auto after = bytes("TRAN.001");
  // With no neighbours left there are no links to mend, so the records deleted earlier and their
  // bytes stay as they were.
  for (int r : {1, 2, 4}) EXPECT_EQ(record(after, 128, r), record(before, 128, r)) << r;
  EXPECT_EQ(tran(3).page_no, 0);
  const PageRecord pr = page(1);
  EXPECT_EQ(pr.receipts_first, 0);
  EXPECT_EQ(pr.receipts_last, 0);
  EXPECT_EQ(pr.receipts_count, 0);
  EXPECT_EQ(pr.receipts_total, 0);
  EXPECT_EQ(pr.closing_balance, 0);
  EXPECT_EQ(pr.first_date, 900101);  // the earliest date ever saved stays
  EXPECT_EQ(loaded(1, 'R').count, 0);
  EXPECT_EQ(s.next_free_tran, 5);  // records are never reused
}

TEST_F(PageStore, AnalysisBlocksAreLinkedKeptOrphanedAndMarkedDeleted) {
  AnalysisBlock split{};
  // The two slots add up to the line posted below: 600 + 400 = 1000, with VAT of 60. The other
  // four slots of the block are empty.
  split[0] = line_of("sales", 600, 60, 0);
  split[0].nominal = 2;
  split[1] = line_of("rent", 400, 0, 0);
  split[1].nominal = 30;
  split[2].comment = "stray";  // an empty slot: only its split fields are kept
  split[2].page_no = 7;

  PageSide side = loaded(2, 'P');
  TranRecord line = line_of("split", 1000, 60, 900201);
  line.nominal = -1;
  line.vat_code = -1;
  int posted = 0;
  run([&] {
    // The line takes record 1 and its block records 2 to 7, which leaves 8 as the next free
    // number. The callback must run exactly once per save.
    EXPECT_EQ(save_line(k, s, side, 1, false, TranRecord{}, line, &split, [&] { ++posted; }), 0);
  });
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(side.rec_of(1), 1);
  // save_line also writes the number of the block into the caller's line, so the line in memory
  // agrees with the file.
  EXPECT_EQ(line.analysis_rec, 2);
  EXPECT_EQ(tran(1).analysis_rec, 2);
  EXPECT_EQ(s.next_free_tran, 8);
  EXPECT_EQ(control().next_free_tran, 8);
  for (int a = 2; a <= 7; ++a) {
    SCOPED_TRACE(a);
    const TranRecord t = tran(a);
    EXPECT_EQ(t.analysis_rec, kAnalysisLive);
    EXPECT_EQ(t.page_no, 0);
    // The first slot points back to the line that owns the block, the others to the slot before
    // them. The last slot ends the chain with 0.
    EXPECT_EQ(t.prev_tran_rec, a == 2 ? 1 : a - 1);
    EXPECT_EQ(t.next_tran_rec, a == 7 ? 0 : a + 1);
  }
  EXPECT_EQ(tran(2).nominal, 2);
  EXPECT_EQ(tran(3).total, 400);
  // The stray text and page number are dropped, and the empty slot holds zero bytes rather than
  // blanks.
  EXPECT_EQ(tran(4).comment, std::string(30, '\0'));
  EXPECT_EQ(tran(4).side, '\0');
  AnalysisBlock back{};
  run([&] { EXPECT_EQ(read_analysis(k, s, 2, back), 0); });
  EXPECT_EQ(trim_right(back[1].details), "rent");

  // Saved again as analysed: the same block.
  TranRecord again = tran(1);
  run([&] { EXPECT_EQ(save_line(k, s, side, 1, false, tran(1), again, &split), 0); });
  EXPECT_EQ(tran(1).analysis_rec, 2);
  EXPECT_EQ(s.next_free_tran, 8);

  // Saved as an ordinary line: the block stays, unreferenced.
  const auto block = bytes("TRAN.001");
  TranRecord plain = tran(1);
  plain.nominal = 151;
  plain.vat_code = 1;
  // Without a split the link to the block is cleared. Nothing on disk refers to records 2 to 7
  // after this, and their bytes do not change.
  run([&] { EXPECT_EQ(save_line(k, s, side, 1, false, tran(1), plain, nullptr), 0); });
  EXPECT_EQ(tran(1).analysis_rec, 0);
  for (int a = 2; a <= 7; ++a) EXPECT_EQ(record(bytes("TRAN.001"), 128, a), record(block, 128, a));

  // Analysed once more: a fresh block; deleting the line marks only that one.
  TranRecord reanalysed = tran(1);
  run([&] { EXPECT_EQ(save_line(k, s, side, 1, false, tran(1), reanalysed, &split), 0); });
  EXPECT_EQ(tran(1).analysis_rec, 8);
  EXPECT_EQ(s.next_free_tran, 14);
  run([&] { EXPECT_EQ(delete_line(k, s, side, 1), 0); });
  for (int a = 8; a <= 13; ++a) EXPECT_EQ(tran(a).analysis_rec, kAnalysisDeleted) << a;
  // The first block was already detached from the line, so the deletion cannot reach it and it
  // stays live.
  for (int a = 2; a <= 7; ++a) EXPECT_EQ(tran(a).analysis_rec, kAnalysisLive) << a;
  EXPECT_EQ(page(2).payments_count, 0);
}

TEST_F(PageStore, UnpresentedLinesGoOnTheUpPageAsPage9999) {
  const auto pages_before = bytes("PAGE.001");
  PageSide side = loaded(-3, 'P');
  EXPECT_EQ(side.account_no, '3');
  append(side, {line_of("cheque", 2500, 0, 890301), line_of("cheque", 700, 0, 890302)});
  // The lines carry 9999 while the UP page itself has page number 0. Code that compares the two
  // must allow for this difference, as load_side does when it reads the list back at the end.
  EXPECT_EQ(tran(1).page_no, kUnpresentedPageNo);
  EXPECT_EQ(tran(2).page_no, kUnpresentedPageNo);
  EXPECT_EQ(tran(1).account_no, '3');
  const PageRecord pr = up(3);
  EXPECT_EQ(pr.page_no, 0);
  EXPECT_EQ(pr.payments_first, 1);
  EXPECT_EQ(pr.payments_last, 2);
  EXPECT_EQ(pr.payments_count, 2);
  EXPECT_EQ(pr.payments_total, 3200);
  EXPECT_EQ(bytes("PAGE.001"), pages_before);
  EXPECT_EQ(recs_of(loaded(-3, 'P')), (std::vector<std::int16_t>{1, 2}));
}

TEST_F(PageStore, FullSideOrFullTransactionFileRefusesANewLine) {
  PageSide side = loaded(1, 'R');
  append(side, {line_of("a", 1, 0, 900101)});
  const auto tran_before = bytes("TRAN.001");
  const auto page_before = bytes("PAGE.001");

  s.next_free_tran = kMaxRecordNo;  // no number left to give
  TranRecord t = line_of("b", 1, 0, 900101);
  // Both refusals must come before anything is allocated or written. A number taken first would
  // move the counter, and the last check would see it.
  run([&] { EXPECT_EQ(save_line(k, s, side, 2, false, TranRecord{}, t, nullptr), kNoRoom); });
  s.next_free_tran = 2;
  side.count = kMaxLines;  // as a side of 999 lines
  // The count is raised in memory alone, as the page on disk still has one line. The refusal thus
  // comes from the side passed in.
  run([&] { EXPECT_EQ(save_line(k, s, side, 1, true, TranRecord{}, t, nullptr), kNoRoom); });
  EXPECT_EQ(bytes("TRAN.001"), tran_before);
  EXPECT_EQ(bytes("PAGE.001"), page_before);
  EXPECT_EQ(s.next_free_tran, 2);
}

TEST_F(PageStore, DamagedListStopsTheProgramAndWritesNothing) {
  struct Case {
    const char* what;
    std::int16_t count;
    std::vector<std::pair<std::int16_t, std::int16_t>> links;  // record: prev, next
  };
  // The walk must reach a next link of 0 after exactly as many lines as the page counts. In the
  // third case record 2 leads back to record 1 and never reaches 0, so a walk without a limit
  // would not end. The count of 1200 is above the 999 lines a side may have.
  const Case cases[] = {
      {"count above the list", 3, {{0, 2}, {1, 0}}},
      {"count below the list", 1, {{0, 2}, {1, 0}}},
      {"list that loops", 5, {{0, 2}, {1, 1}}},
      {"count beyond a side", 1200, {{0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::size_t i = 0; i < c.links.size(); ++i) {
      TranRecord t = line_of("x", 1, 0, 900101);
      t.page_no = 1;
      t.prev_tran_rec = c.links[i].first;
      t.next_tran_rec = c.links[i].second;
      put_tran(static_cast<int>(i) + 1, t);
    }
    // The records must be below the next free number, or read_tran would return them blank and the
    // load would fail for another reason than the damage.
    s.next_free_tran = static_cast<std::int16_t>(c.links.size() + 1);
    PageRecord pr = default_page(1);
    pr.receipts_first = 1;
    pr.receipts_count = c.count;
    put_page(1, pr);
    const auto tran_before = bytes("TRAN.001");
    const auto page_before = bytes("PAGE.001");
    const int beeps = p.beep_count();

    PageSide side;
    const RunOutcome o = p.run([&] { load_side(k, s, 1, 'R', side); });
    EXPECT_TRUE(o.ended);
    EXPECT_FALSE(o.handed_over);
    EXPECT_EQ(o.status, kDamagedListStatus);
    // The text is 31 characters, so 49 blanks fill the 80-column row and show that nothing of an
    // earlier screen is left on it.
    EXPECT_EQ(p.row_text(1), "Error found in transaction file" + std::string(49, ' '));
    EXPECT_EQ(p.row_text(2), "Please run Data Integrity check" + std::string(49, ' '));
    EXPECT_EQ(p.row_text(3), std::string(80, ' '));
    EXPECT_GT(p.beep_count(), beeps);
    EXPECT_EQ(bytes("TRAN.001"), tran_before);
    EXPECT_EQ(bytes("PAGE.001"), page_before);
  }
}

TEST_F(PageStore, BalanceForwardCarriesThroughTheLaterPages) {
  advance_all_to(3);  // bank 2 is on records 2, 12, 22
  auto set = [&](int rec, std::int32_t opening, std::int32_t receipts, std::int32_t payments) {
    PageRecord pr = page(rec);
    pr.opening_balance = opening;
    pr.receipts_total = receipts;
    pr.payments_total = payments;
    pr.closing_balance = opening - payments + receipts;
    put_page(rec, pr);
  };
  set(2, 1000, 500, 200);  // closing 1300
  set(12, 0, 100, 0);
  set(22, 0, 0, 450);
  const PageRecord bank1_page2 = page(11);

  PageRecord current;
  run([&] { EXPECT_EQ(balance_forward(k, s, 2, current), 0); });
  EXPECT_EQ(page(12).opening_balance, 1300);
  EXPECT_EQ(page(12).closing_balance, 1400);
  EXPECT_EQ(page(22).opening_balance, 1400);
  EXPECT_EQ(page(22).closing_balance, 950);
  EXPECT_EQ(current, page(2));
  EXPECT_EQ(s.page_rec_no, 2);
  EXPECT_EQ(PageRecord::unpack(s.page_record.data()), page(2));
  EXPECT_EQ(page(11), bank1_page2);

}

// A read the user ignores must never turn into a blank record written back:
// each read of an insertion in turn fails once and is ignored.
TEST_F(PageStore, IgnoredReadsNeverWriteBlankRecordsBack) {
  PageSide side = loaded(1, 'R');
  append(side, {line_of("first", 10, 0, 900101), line_of("second", 20, 0, 900102)});
  const PageSide loaded_side = side;
  const auto tran_before = bytes("TRAN.001");
  const auto page_before = bytes("PAGE.001");
  const auto control_before = bytes("CONTROL.001");
  const SharedState state_before = s;

  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    write_bytes(dir.file("TRAN.001"), tran_before);
    write_bytes(dir.file("PAGE.001"), page_before);
    write_bytes(dir.file("CONTROL.001"), control_before);
    s = state_before;
    side = loaded_side;
    testing::FaultPlan plan = testing::failing("", false, EIO, testing::kRead);
    plan.at = n;  // the Nth read fails once, as a bad sector would
    p.arm(plan);
    p.keys("I");
    TranRecord t = line_of("between", 5, 0, 900103);
    const RunOutcome o = p.run([&] { save_line(k, s, side, 2, true, TranRecord{}, t, nullptr); });
    ASSERT_FALSE(o.ended);
    for (int r = 1; r <= 2; ++r) {
      const TranRecord old = tran(r);
      EXPECT_EQ(old.page_no, 1) << r;
      EXPECT_EQ(old.total, 10 * r) << r;
    }
    EXPECT_EQ(page(1).account_type, 'B');
    EXPECT_EQ(page(1).page_no, 1);
    EXPECT_EQ(trim_right(control().name), "Books");
    EXPECT_EQ(trim_right(control().bank[0].name), "Bank Account 1.");
    EXPECT_EQ(control().next_free_tran, 4);  // the counter reaches the file whatever failed
    // The key still waiting: there was no Nth read, every read has had its turn.
    if (!p.script_empty()) break;
  }
}


// The start-up check of the balances carried forward, on three pages of
// every account (account a on records a, a + 10, a + 20).
TEST_F(PageStore, StaleChainCheckMarksTheAccountsWhoseBalancesAreOutOfStep) {
  advance_all_to(3);
  const auto in_step = bytes("PAGE.001");
  auto change = [&](int rec, const std::function<void(PageRecord&)>& f) {
    PageRecord pr = page(rec);
    f(pr);
    put_page(rec, pr);
  };
  struct Case {
    const char* name;
    std::function<void()> damage;
    std::vector<int> stale;  // accounts 1..10
  };
  const Case cases[] = {
      {"all in step", [] {}, {}},
      {"an opening balance not the closing before it", [&] {
         change(22, [](PageRecord& pr) { pr.opening_balance += 1; pr.closing_balance += 1; });
       }, {2}},
      {"a first page's closing not its own sum, on the last account", [&] {
         change(10, [](PageRecord& pr) { pr.receipts_total = 500; });
       }, {10}},
      {"the file's last record", [&] {
         change(30, [](PageRecord& pr) { pr.opening_balance -= 1; pr.closing_balance -= 1; });
       }, {10}},
      {"two accounts at once", [&] {
         change(21, [](PageRecord& pr) { pr.payments_total = 7; });
         change(16, [](PageRecord& pr) { pr.opening_balance = 3; pr.closing_balance = 3; });
       }, {1, 6}},
      {"a link out of the file ends the chain", [&] {
         change(15, [](PageRecord& pr) { pr.next_page_rec = 31; });
         change(25, [](PageRecord& pr) { pr.opening_balance = 9; pr.closing_balance = 9; });
       }, {}},
      {"a loop ends", [&] { change(23, [](PageRecord& pr) { pr.next_page_rec = 13; }); }, {}},
      {"a closing past 32 bits is the data check's", [&] {
         change(4, [](PageRecord& pr) {
           pr.opening_balance = 2'000'000'000;
           pr.receipts_total = 2'000'000'000;
         });
       }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir.file("PAGE.001"), in_step);
    c.damage();
    const std::int16_t held = s.page_file;
    std::array<bool, kStoreAccounts> stale{};
    stale.fill(true);
    int found = -1;
    run([&] { found = find_stale_chains(k, s, stale); });
    std::vector<int> marked;
    for (int a = 1; a <= kStoreAccounts; ++a)
      if (stale[static_cast<std::size_t>(a - 1)]) marked.push_back(a);
    EXPECT_EQ(marked, c.stale);
    EXPECT_EQ(found, static_cast<int>(c.stale.size()));
    // The program's own PAGE handle is left as it was, and works.
    EXPECT_EQ(s.page_file, held);
    PageRecord first;
    run([&] { EXPECT_EQ(read_page(k, s, 1, first), 0); });
  }

  // A read the user ignores: its error, nothing marked, one dialog.
  write_bytes(dir.file("PAGE.001"), in_step);
  change(22, [](PageRecord& pr) { pr.opening_balance += 1; pr.closing_balance += 1; });
  p.arm(testing::failing("", false, EIO, testing::kRead));  // the next read fails once
  p.keys("I");
  std::array<bool, kStoreAccounts> stale{};
  int found = 0;
  run([&] { found = find_stale_chains(k, s, stale); });
  EXPECT_LT(found, 0);
  EXPECT_EQ(stale, (std::array<bool, kStoreAccounts>{}));
  EXPECT_TRUE(p.script_empty());
}

}  // namespace
}  // namespace torv
