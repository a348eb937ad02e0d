// SPDX-License-Identifier: GPL-3.0-or-later
// Undo through the change log: U in the grid after each kind of change
// leaves the books as before it, the refusals and their reasons, the utility
// menu's item, and a crash at every write of an undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "company/books_check.h"
#include "company/change_log.h"
#include "company/posted_lines.h"
#include "company/session.h"
#include "company/undo.h"
#include "company/vat_filed.h"
#include "console/screen.h"
#include "posting/posting_test_support.h"
#include "services/fault_platform.h"
#include "services/journal.h"
#include "services/kill_sweep.h"

namespace torv::posting_testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Books = std::map<std::string, Bytes>;

const std::vector<std::string> kBookFiles = {"CONTROL.001", "PAGE.001",   "UP.001",
                                             "TRAN.001",    "NOMINAL.001", "VATADJ.001"};

class Undo : public PostingSuite {
 protected:
  // Bank 1 page 1 receipts: lines A and B, saved in a run of their own.
  void SetUp() override {
    PostingSuite::SetUp();
    choose('B', '1', "", 'R');
    line_keys("Sale A", "1", "115");
    line_keys("Sale B", "1", "230");
    leave_all();
    ASSERT_TRUE(post().handed_over) << picture();
  }

  Books books_now() const {
    Books b;
    for (const std::string& n : kBookFiles) b[n] = books.has(n) ? file(n) : Bytes{};
    return b;
  }
  void put_books(const Books& b) {
    for (const auto& [n, bytes] : b) {
      if (bytes.empty())
        std::filesystem::remove(books.file(n));
      else
        testing::write_bytes(books.file(n), bytes);
    }
  }
  // Every file as in `was`; TRAN may end in zero records, those the undone
  // change made (a record file is never cut).
  void expect_books(const Books& was) const {
    const Books now = books_now();
    for (const auto& [n, bytes] : was) {
      const Bytes& b = now.at(n);
      if (n == "TRAN.001" && b.size() > bytes.size()) {
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), b.begin())) << n;
        EXPECT_TRUE(std::all_of(b.begin() + static_cast<std::ptrdiff_t>(bytes.size()), b.end(),
                                [](std::uint8_t c) { return c == 0; }))
            << n;
      } else {
        EXPECT_EQ(b, bytes) << n;
      }
    }
  }
  std::vector<ChangeEntry> entries() const {
    const ChangeLogReading r = read_change_log(file("CHANGES.001"));
    EXPECT_EQ(r.fault, "");
    return r.entries;
  }
  SharedState state() const {
    SharedState s;
    EXPECT_TRUE(unpack_shared_state(block, s));
    return s;
  }
  check::CheckResult data_check() {
    check::CheckResult res;
    testing::run_on_books(p, state(), [&](Kit& k, SharedState& s) {
      check::Books b;
      EXPECT_EQ(check::load_books(k, s, b), 0);
      res = check::check_books(b);
    });
    return res;
  }
  // Runs `body` in a kit whose updates are logged, as a program's are.
  void logged(const std::function<void(Kit&, SharedState&)>& body) {
    testing::run_on_books(p, state(), [&](Kit& k, SharedState& s) {
      start_change_log(k, s);
      body(k, s);
    });
  }
  UndoPlan plan_for_b1_receipts() {
    UndoPlan plan;
    testing::run_on_books(p, state(), [&](Kit& k, SharedState& s) {
      plan = plan_undo(k, s, [&](const ChangeEntry& e) {
        return entry_on_side(s, e, 'B', '1', 1, 'R');
      });
    });
    return plan;
  }
};

TEST_F(Undo, EachKindOfChangeIsUndoneToTheBooksAsBefore) {
  struct Case {
    const char* name;
    const char* kind;  // the entry the change writes
    std::function<void()> keys;
  };
  const Case cases[] = {
      {"save", "posting save", [&] { line_keys("Sale C", "1", "57.50"); }},
      {"amend", "posting save",
       [&] { p.ext(kUp).keys("\r\rSale B amended\r143\r99\r\r\r\r\r"); }},
      {"delete", "posting delete", [&] { p.ext(kUp).keys("D\rY"); }},
      {"insert", "posting insert",
       [&] { p.ext(kUp).keys("I\rX1\r\rInserted\r1\r5\r\r\r\r\r"); }},
      {"marker", "block marker", [&] { p.ext(kUp).ext(kF3); }},
  };
  const Books start = books_now();
  const Bytes start_log = file("CHANGES.001");
  const std::size_t base = entries().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put_books(start);
    testing::write_bytes(books.file("CHANGES.001"), start_log);
    choose('B', '1', "", 'R');
    c.keys();
    p.keys("U\rY");  // typed over the entry line's offered number
    leave_all();
    ASSERT_TRUE(post().handed_over) << picture();
    expect_books(start);
    const std::vector<ChangeEntry> log = entries();
    ASSERT_EQ(log.size(), base + 2);  // the change, and the undo as an entry of its own
    EXPECT_EQ(log[base].kind, c.kind);
    EXPECT_FALSE(log[base].records.empty());
    EXPECT_EQ(log.back().kind, "undo");
    ASSERT_EQ(log.back().records.size(), log[base].records.size());
    for (std::size_t i = 0; i < log.back().records.size(); ++i) {
      EXPECT_EQ(log.back().records[i].file, log[base].records[i].file);
      EXPECT_EQ(log.back().records[i].record, log[base].records[i].record);
    }
    EXPECT_TRUE(data_check().clean());
  }
}

TEST_F(Undo, TheGridShowsTheLineBeforeAndAfter) {
  choose('B', '1', "", 'R');
  p.ext(kUp).keys("D\rY");
  p.keys("U\r");
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_TRUE(row_has(25, "Undo this change [Y/N]?")) << picture();
  EXPECT_TRUE(screen_has("Undo the posting delete")) << picture();
  EXPECT_TRUE(screen_has("Now: (none)")) << picture();
  EXPECT_TRUE(screen_has("Was: 20.12.26 Sale B")) << picture();
  EXPECT_TRUE(screen_has("230.00")) << picture();
}

TEST_F(Undo, RefusalsSayWhyAndChangeNothing) {
  struct Case {
    const char* name;
    std::function<void()> setup;  // after A and B were saved
    const char* reason;
  };
  const Case cases[] = {
      {"a later change on the same page record",
       [&] {
         choose('B', '2', "", 'R');  // the same nominal account and control record
         line_keys("Sale elsewhere", "1", "10");
         leave_all();
         ASSERT_TRUE(post().handed_over) << picture();
       },
       "touched the same records - undo that first"},
      {"the line reconciled",
       [&] {
         logged([](Kit& k, SharedState& s) {
           UpdateScope unit(k, s, "reconciliation tick");
           TranRecord t;
           ASSERT_EQ(read_tran(k, s, 2, t), 0);
           t.status = 'Y';
           ASSERT_EQ(write_tran(k, s, 2, t), 0);
           ASSERT_EQ(unit.commit(), 0);
         });
       },
       "The line is reconciled"},
      {"its VAT period filed",
       [&] {
         vat::FiledReturn f;
         f.from = 261201;
         f.to = 261231;
         f.filed_on = 261231;
         const auto b = f.pack();
         testing::write_bytes(books.file("VATFILED.001"), Bytes(b.begin(), b.end()));
       },
       "Its VAT period is filed - correct it with a new line"},
      {"changed since outside the programs",
       [&] {
         Bytes t = file("TRAN.001");
         t[TranRecord::kSize + 14] = 'Z';  // line B's details
         testing::write_bytes(books.file("TRAN.001"), t);
       },
       "The books have changed since"},
  };
  const Books start = books_now();
  const Bytes start_log = file("CHANGES.001");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put_books(start);
    testing::write_bytes(books.file("CHANGES.001"), start_log);
    std::filesystem::remove(books.file("VATFILED.001"));
    c.setup();
    const Books set = books_now();
    const std::size_t logged_before = entries().size();

    const UndoPlan plan = plan_for_b1_receipts();
    ASSERT_TRUE(plan.found);
    EXPECT_NE(plan.refusal.find(c.reason), std::string::npos) << plan.refusal;

    choose('B', '1', "", 'R');
    p.keys("U\r");
    ASSERT_TRUE(post().script_exhausted);
    EXPECT_TRUE(row_has(25, c.reason)) << picture();
    expect_books(set);
    EXPECT_EQ(entries().size(), logged_before);
  }
}

TEST_F(Undo, AnEntryWithoutRecordsIsRefused) {
  logged([](Kit& k, SharedState& s) { ASSERT_EQ(log_change(k, s, "restore"), 0); });
  UndoPlan plan;
  testing::run_on_books(p, state(), [&](Kit& k, SharedState& s) { plan = plan_undo(k, s); });
  ASSERT_TRUE(plan.found);
  EXPECT_EQ(plan.entry.kind, "restore");
  EXPECT_EQ(plan.refusal, "The restore wrote no records to put back: it cannot be undone");
  // The grid looks past it for the side's own last change.
  EXPECT_EQ(plan_for_b1_receipts().entry.kind, "posting save");
  EXPECT_EQ(plan_for_b1_receipts().refusal, "");
}

TEST_F(Undo, TheUtilityMenuUndoesTheLatestChange) {
  const Books start = books_now();
  choose('B', '1', "", 'R');
  line_keys("Sale C", "1", "57.50");
  leave_all();
  ASSERT_TRUE(post().handed_over) << picture();

  p.keys("x\r8\r");  // disclaimer, run date, utilities
  ASSERT_TRUE(suite().script_exhausted) << picture();
  EXPECT_TRUE(row_has(11, "[5] .... UNDO THE LAST CHANGE")) << picture();
  p.keys("x\r8\r5\r");
  ASSERT_TRUE(suite().script_exhausted) << picture();
  EXPECT_TRUE(screen_has("posting save")) << picture();
  EXPECT_TRUE(screen_has("Undo entry " + std::to_string(entries().back().seq) + ": posting save"))
      << picture();
  EXPECT_TRUE(screen_has("Now: 20.12.26 Sale C")) << picture();
  EXPECT_TRUE(screen_has("Was: (none)")) << picture();
  EXPECT_TRUE(row_has(25, "Undo this change [Y/N]?")) << picture();

  p.keys("x\r8\r5\rY");
  ASSERT_TRUE(suite().script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "The change is undone")) << picture();
  expect_books(start);
  EXPECT_EQ(entries().back().kind, "undo");
  EXPECT_TRUE(data_check().clean());

  // The undo itself is now the latest: undoing it puts the line back.
  p.keys("x\r8\r5\r");
  ASSERT_TRUE(suite().script_exhausted) << picture();
  EXPECT_TRUE(screen_has("Undo entry " + std::to_string(entries().back().seq) + ": undo"))
      << picture();
}

// A crash at each write of an undo: after the start-up's replay the books
// and the log are both as before it or both as after.
TEST_F(Undo, EveryCrashLeavesTheUndoWholeOrNotAtAll) {
  choose('B', '1', "", 'R');
  line_keys("Sale C", "1", "57.50");
  leave_all();
  ASSERT_TRUE(post().handed_over) << picture();
  const Books changed = books_now();
  const Bytes changed_log = file("CHANGES.001");
  const std::size_t logged_before = entries().size();
  put_books(changed);
  auto run = [&](testing::FaultPlatform& f) {
    f.share_dir = TORV_SHARE;
    f.incoming_block = block;
    f.keys("B1\rR");
    f.keys("U\rY");
    return f.run([&] { torvpost_program(f); });
  };
  testing::FaultPlatform whole(books.path());
  p.lock_release("C:LOCK.001");  // the runs below are on platforms of their own
  ASSERT_TRUE(run(whole).script_exhausted) << whole.dump_text();
  ASSERT_EQ(entries().size(), logged_before + 1);
  const Books undone = books_now();
  ASSERT_NE(undone, changed);
  testing::kill_sweep(
      [&] {
        put_books(changed);
        testing::write_bytes(books.file("CHANGES.001"), changed_log);
        std::filesystem::remove(books.file("JOURNAL.001"));
        std::filesystem::remove(books.file("JOURNEW.001"));
      },
      [&](const testing::FaultPlan& plan) {
        testing::FaultPlatform cut(books.path());
        cut.arm(plan);
        return testing::crashed(cut, run(cut));
      },
      [&](const testing::CrashPoint&) {
        p.run([&] {
          Kit k(p);
          SCR00(k);
          SharedState s = state();
          ASSERT_EQ(recover_journal(k, s), 0);
        });
        EXPECT_FALSE(books.has("JOURNAL.001"));
        const bool after = entries().size() == logged_before + 1;
        EXPECT_EQ(books_now(), after ? undone : changed);
        if (after) {
          EXPECT_EQ(entries().back().kind, "undo");
        }
        EXPECT_TRUE(data_check().clean());
        return after;
      });
}

}  // namespace
}  // namespace torv::posting_testing
