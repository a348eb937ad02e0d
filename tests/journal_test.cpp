// SPDX-License-Identifier: GPL-3.0-or-later
// Multi-record updates: writes held in a unit and seen by its reads, one
// journal per outermost commit, the journal's byte form, replay of whole and
// torn journals, failures while completing, and a crash at every write of a
// saved line followed by the data check.
#include "services/journal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "check/books.h"
#include "company/company.h"
#include "company/control.h"
#include "company/nominal.h"
#include "company/pages.h"
#include "company/session.h"
#include "company/test_support.h"
#include "console/screen.h"
#include "menu/menu_test_support.h"
#include "platform/memory/memory_platform.h"
#include "posting/posting.h"
#include "services/fault_platform.h"
#include "services/kill_sweep.h"
#include "services/files.h"

namespace torv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FaultPlatform;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

Bytes filled(char c, std::size_t n) { return Bytes(n, static_cast<std::uint8_t>(c)); }
Bytes joined(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// How many journals were put in place.
int journal_saves(const FaultPlatform& p) {
  int n = 0;
  for (const std::string& to : p.renamed_to) n += to.find(kJournalStem) != std::string::npos;
  return n;
}

SharedState company_one() {
  SharedState s;
  s.data_drive = "C:";
  s.control_drive = "C:";
  set_company_extension(s, 1);
  return s;
}

class JournalTest : public ::testing::Test {
 protected:
  TempDir dir;
  FaultPlatform p{dir.path()};
  Kit k{p};
  SharedState s = company_one();

  void SetUp() override {
    p.share_dir = TORV_SHARE;
    SCR00(k);
    k.program_name = "TORVTEST";
  }
  void run(const std::function<void()>& body) {
    const RunOutcome o = p.run(body);
    ASSERT_FALSE(o.ended) << "ended with status " << o.status << "\n" << p.dump_text();
  }
  Bytes disk(const char* name) const { return read_bytes(dir.file(name)); }
  Bytes record_of(int n, int r) {
    Bytes b(16);
    EXPECT_EQ(read_record(k, n, r, b.data(), b.size()), 0);
    return b;
  }
};

TEST_F(JournalTest, HeldWritesAreReadBackAndReachTheFileAtTheOutermostCommitOnly) {
  write_bytes(dir.file("TRAN.001"), filled('a', 16));
  const Bytes xy = {'x', 'y'};
  run([&] {
    const int n = FIL25(k, "C:TRAN.001", 16);
    ASSERT_GT(n, 0);
    begin_update(k, s);
    EXPECT_EQ(write_record(k, n, 2, filled('b', 16).data(), 16), 0);
    begin_update(k, s);  // the store's own bracket inside the caller's
    EXPECT_EQ(write_record(k, n, 1, filled('c', 16).data(), 16), 0);
    EXPECT_EQ(commit_update(k, s), 0);
    EXPECT_EQ(disk("TRAN.001"), filled('a', 16));
    EXPECT_EQ(journal_saves(p), 0);

    EXPECT_EQ(record_of(n, 1), filled('c', 16));
    EXPECT_EQ(record_of(n, 2), filled('b', 16));
    EXPECT_EQ(record_of(n, 3), filled('\0', 16));  // past the end, as before
    // Half a record: the rest is what the unit holds, not what the file holds.
    EXPECT_EQ(write_record(k, n, 2, xy.data(), 2), 0);
    EXPECT_EQ(record_of(n, 2), joined(xy, filled('b', 14)));

    EXPECT_EQ(commit_update(k, s), 0);
    EXPECT_EQ(commit_update(k, s), 0);  // one commit too many changes nothing
  });
  EXPECT_EQ(disk("TRAN.001"), joined(filled('c', 16), joined(xy, filled('b', 14))));
  EXPECT_EQ(journal_saves(p), 1);
  EXPECT_FALSE(dir.has("JOURNAL.001"));
  EXPECT_FALSE(dir.has("JOURNEW.001"));
}

TEST(JournalTrace, LinesAreTheSameWhetherTheWritesAreHeldOrNot) {
  std::vector<std::string> logs;
  for (bool held : {false, true}) {
    TempDir dir;
    MemoryPlatform p(dir.path());
    Kit k(p);
    SharedState s = company_one();
    const RunOutcome o = p.run([&] {
      SCR00(k);
      ASSERT_GT(open_trace(k, "C:TRACE.LOG"), 0);
      int n = FIL25(k, "C:PAGE.001", 16);
      if (held) begin_update(k, s);
      // A failure shows in what the test compares.
      (void)write_record(k, n, 3, filled('p', 16).data(), 16);
      Bytes back(16);
      // A failure shows in what the test compares.
      (void)read_record(k, n, 3, back.data(), back.size());
      EXPECT_EQ(back, filled('p', 16));
      if (held) {
        EXPECT_EQ(commit_update(k, s), 0);
      }
      FIL30(k, n);
      close_all_files(k);
      int t = k.trace_file;
      FIL30(k, t);
    });
    ASSERT_FALSE(o.ended);
    const Bytes log = read_bytes(dir.file("TRACE.LOG"));
    logs.emplace_back(log.begin(), log.end());
  }
  EXPECT_NE(logs[0].find("PUT record #3 into file 'C:PAGE.001"), std::string::npos) << logs[0];
  EXPECT_EQ(logs[1], logs[0]);
}

TEST(JournalBytes, RoundTripAndEveryCutOrFlippedBitIsTorn) {
  const std::vector<KeptWrite> writes = {
      {"C:TRAN.001", 3 * 128, filled('t', 128)},
      {"C:\\BOOKS\\CONTROL", 0, filled('h', 512)},
      {"C:PAGE.001", 64, {}},
  };
  const Bytes bytes = journal_bytes(writes);
  std::vector<KeptWrite> back;
  ASSERT_TRUE(parse_journal(bytes, back));
  EXPECT_EQ(back, writes);
  ASSERT_TRUE(parse_journal(journal_bytes({}), back));
  EXPECT_TRUE(back.empty());

  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    ASSERT_FALSE(parse_journal(Bytes(bytes.begin(), bytes.begin() + cut), back)) << cut;
    EXPECT_TRUE(back.empty());
  }
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    Bytes damaged = bytes;
    damaged[at] ^= static_cast<std::uint8_t>(1u << (at % 8));
    ASSERT_FALSE(parse_journal(damaged, back)) << at;
  }
  EXPECT_FALSE(parse_journal(joined(bytes, {0}), back));
}

TEST_F(JournalTest, RecoveryAppliesAWholeJournalAndDropsATornOne) {
  const std::vector<KeptWrite> writes = {{"C:TRAN.001", 128, filled('n', 128)},
                                         {"c:page.001", 0, filled('q', 64)}};
  const Bytes whole = journal_bytes(writes);
  struct Case {
    const char* what;
    Bytes journal;
    bool applied;
  };
  const Case cases[] = {
      {"whole", whole, true},
      {"short", Bytes(whole.begin(), whole.end() - 3), false},
      {"bad checksum", joined(Bytes(whole.begin(), whole.end() - 1), {0}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(dir.file("TRAN.001"), filled('o', 256));
    write_bytes(dir.file("PAGE.001"), filled('o', 64));
    write_bytes(dir.file("JOURNAL.001"), c.journal);
    write_bytes(dir.file("JOURNEW.001"), whole);  // never put in place: not begun
    run([&] { EXPECT_EQ(recover_journal(k, s), 0); });
    EXPECT_EQ(disk("TRAN.001"),
              c.applied ? joined(filled('o', 128), filled('n', 128)) : filled('o', 256));
    EXPECT_EQ(disk("PAGE.001"), c.applied ? filled('q', 64) : filled('o', 64));
    EXPECT_FALSE(dir.has("JOURNAL.001"));
    EXPECT_FALSE(dir.has("JOURNEW.001"));
  }
  // Nothing to do without a journal, or without a company.
  run([&] {
    EXPECT_EQ(recover_journal(k, s), 0);
    SharedState none;
    EXPECT_EQ(recover_journal(k, none), 0);
  });
  EXPECT_EQ(p.made(testing::kWrite), 2);  // only the whole journal's two records were ever written
  EXPECT_FALSE(dir.has("JOURBAD.001"));
}

TEST_F(JournalTest, AJournalReachingPastTheCompanysRecordsIsSetAsideUnapplied) {
  TempDir outside;
  const std::string escape = outside.file("ESCAPE.001");
  struct Case {
    const char* what;
    KeptWrite write;
  };
  const Case cases[] = {
      {"absolute path", {escape, 0, filled('x', 64)}},
      {"parent directory", {"C:..\\PAGE.001", 0, filled('x', 64)}},
      {"another company's file", {"C:PAGE.002", 0, filled('x', 64)}},
      {"another drive", {"D:PAGE.001", 0, filled('x', 64)}},
      {"a file the company does not have", {"C:DATAPATH.TRV", 0, filled('x', 64)}},
      {"offset past the last record", {"C:UP.001", 5 * 64, filled('x', 64)}},
      {"offset past the record numbers", {"C:TRAN.001", std::uint64_t{32767} * 128, filled('x', 128)}},
      {"offset inside a record", {"C:PAGE.001", 32, filled('x', 64)}},
      {"wrong length", {"C:PAGE.001", 64, filled('x', 128)}},
      {"system file past its header", {"CONTROL", 512, filled('x', 512)}},
      // PAGE.001 holds two records: its third starts at its end, no later one.
      {"a record past the file's end", {"C:PAGE.001", 3 * 64, filled('x', 64)}},
      {"far past the file's end", {"C:PAGE.001", 66 * 64, filled('x', 64)}},
      {"past the end of a file the books lack", {"C:TRAN.001", 64 * 128, filled('x', 128)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(dir.file("PAGE.001"), filled('o', 128));
    // A sound write first: a refused journal applies none of its writes.
    const Bytes journal = journal_bytes({{"C:PAGE.001", 0, filled('n', 64)}, c.write});
    write_bytes(dir.file("JOURNAL.001"), journal);
    p.keys("\r");
    const int writes = p.made(testing::kWrite);
    run([&] { EXPECT_EQ(recover_journal(k, s), 0); });
    EXPECT_EQ(p.made(testing::kWrite), writes) << "nothing may be written";
    EXPECT_EQ(disk("PAGE.001"), filled('o', 128));
    EXPECT_FALSE(dir.has("JOURNAL.001"));
    EXPECT_EQ(disk("JOURBAD.001"), journal);
    EXPECT_FALSE(outside.has("ESCAPE.001"));
    EXPECT_NE(p.row_text(25).find("Update journal refused, kept as C:JOURBAD.001"), std::string::npos)
        << p.dump_text();
    EXPECT_TRUE(p.script_empty()) << "the message waits for a key";
  }
}

// A file grows only from its end as the replay reaches each write: a record
// cut short counts as one, and a write extends the file for the next.
TEST_F(JournalTest, AReplayedJournalGrowsAFileOnlyFromItsEnd) {
  const Bytes o = filled('o', 128), x = filled('x', 64), y = filled('y', 64);
  struct Case {
    const char* what;
    Bytes page;  // PAGE.001 before the replay
    std::vector<KeptWrite> writes;
    Bytes page_after, history_after;  // empty page_after: refused, nothing written
  };
  const Case cases[] = {
      {"at the end, then after it", o, {{"C:PAGE.001", 128, x}, {"C:PAGE.001", 192, y}},
       joined(o, joined(x, y)), {}},
      {"after a record cut short", filled('o', 100), {{"C:PAGE.001", 128, x}},
       joined(joined(filled('o', 100), filled('\0', 28)), x), {}},
      {"the later record first", o, {{"C:PAGE.001", 192, y}, {"C:PAGE.001", 128, x}}, {}, {}},
      {"a missing file from its first record", o, {{"C:VATHIST.001", 0, x}}, o, x},
      {"a missing file from its second", o, {{"C:VATHIST.001", 64, x}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.file("VATHIST.001"));
    std::filesystem::remove(dir.file("JOURBAD.001"));
    write_bytes(dir.file("PAGE.001"), c.page);
    write_bytes(dir.file("JOURNAL.001"), journal_bytes(c.writes));
    const bool applied = !c.page_after.empty();
    if (!applied) p.keys("\r");
    run([&] { EXPECT_EQ(recover_journal(k, s), 0); });
    EXPECT_EQ(dir.has("JOURBAD.001"), !applied);
    EXPECT_FALSE(dir.has("JOURNAL.001"));
    EXPECT_EQ(disk("PAGE.001"), applied ? c.page_after : c.page);
    EXPECT_EQ(dir.has("VATHIST.001"), !c.history_after.empty());
    if (!c.history_after.empty()) {
      EXPECT_EQ(disk("VATHIST.001"), c.history_after);
    }
  }
}

// An update that writes a record past its file's end (the first record of
// rate code 3's history, with no history file yet) saves the records before
// it as zero in its journal: killed once the journal is saved, the next
// start replays it, and the file is what the write alone leaves.
TEST_F(JournalTest, AWritePastItsFilesEndIsJournalledWithTheRecordsBeforeIt) {
  const Bytes h = filled('h', 64);
  p.arm(testing::crash_at(2, testing::kWrite));  // the journal is written; the first write to the file is cut short
  const RunOutcome o = p.run([&] {
    const int f = FIL25(k, "C:VATHIST.001", 64);
    begin_update(k, s);
    // Held in the unit: the replay is what is tested.
    (void)write_record(k, f, 3, h.data(), h.size());
    commit_update(k, s);
  });
  ASSERT_TRUE(o.ended);
  std::vector<KeptWrite> saved;
  ASSERT_TRUE(parse_journal(disk("JOURNAL.001"), saved));
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0], (KeptWrite{"C:VATHIST.001", 0, filled('\0', 64)}));
  EXPECT_EQ(saved[1], (KeptWrite{"C:VATHIST.001", 64, filled('\0', 64)}));
  EXPECT_EQ(saved[2], (KeptWrite{"C:VATHIST.001", 128, h}));
  MemoryPlatform next(dir.path());
  Kit fresh(next);
  ASSERT_FALSE(next.run([&] { EXPECT_EQ(recover_journal(fresh, s), 0); }).ended);
  EXPECT_FALSE(dir.has("JOURBAD.001"));
  EXPECT_FALSE(dir.has("JOURNAL.001"));
  EXPECT_EQ(disk("VATHIST.001"), joined(filled('\0', 128), h));
}

TEST_F(JournalTest, FailedCompletionRetriesOrWaitsForTheNextStart) {
  struct Case {
    const char* what;
    int failures;
    const char* keys;
    int result;
  };
  const Case cases[] = {
      {"retried", 1, "R", 0},
      {"ignored", -1, "I", -kErrDeviceIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(dir.file("TRAN.001"), {});
    write_bytes(dir.file("PAGE.001"), {});
    p.arm(testing::failing("PAGE", c.failures < 0));
    p.keys(c.keys);
    Kit kit(p);
    run([&] {
      SCR00(kit);
      const int tran = FIL25(kit, "C:TRAN.001", 128);
      const int page = FIL25(kit, "C:PAGE.001", 64);
      begin_update(kit, s);
      // Held in the unit: the commit is checked.
      (void)write_record(kit, tran, 1, filled('t', 128).data(), 128);
      // Held in the unit: the commit is checked.
      (void)write_record(kit, page, 1, filled('p', 64).data(), 64);
      EXPECT_EQ(commit_update(kit, s), c.result);
      if (c.result == 0) return;
      // The update is not lost: the journal waits, and reads see its writes.
      EXPECT_TRUE(dir.has("JOURNAL.001"));
      Bytes back(64);
      // A failure shows in what the test compares.
      (void)read_record(kit, page, 1, back.data(), back.size());
      EXPECT_EQ(back, filled('p', 64));
    });
    EXPECT_EQ(disk("PAGE.001"), c.result == 0 ? filled('p', 64) : Bytes{});
    if (c.result == 0) {
      EXPECT_EQ(disk("TRAN.001"), filled('t', 128));
      EXPECT_FALSE(dir.has("JOURNAL.001"));
      continue;
    }
    // The next start finishes it.
    MemoryPlatform next(dir.path());
    Kit fresh(next);
    ASSERT_FALSE(next.run([&] { EXPECT_EQ(recover_journal(fresh, s), 0); }).ended);
    EXPECT_EQ(disk("TRAN.001"), filled('t', 128));
    EXPECT_EQ(disk("PAGE.001"), filled('p', 64));
    EXPECT_FALSE(dir.has("JOURNAL.001"));
  }
}

TEST_F(JournalTest, WaitingWritesAreCompletedWithTheNextWrite) {
  write_bytes(dir.file("PAGE.001"), {});
  p.arm(testing::failing("PAGE", true));
  p.keys("I");
  run([&] {
    const int page = FIL25(k, "C:PAGE.001", 16);
    begin_update(k, s);
    // Held in the unit: the commit is checked.
    (void)write_record(k, page, 1, filled('1', 16).data(), 16);
    EXPECT_EQ(commit_update(k, s), -kErrDeviceIO);
    p.arm({});
    // A later single write must not overtake the waiting one, nor be
    // undone by replaying the old journal: both go together.
    EXPECT_EQ(write_record(k, page, 2, filled('2', 16).data(), 16), 0);
  });
  EXPECT_EQ(disk("PAGE.001"), joined(filled('1', 16), filled('2', 16)));
  EXPECT_FALSE(dir.has("JOURNAL.001"));
}

// A company made through the menu, one receipt on Bank 1 page 1, and an
// analysed receipt inserted before it: its TRAN record, the neighbour's
// link, six analysis records, two nominal accounts, the page and the
// control record's counters.
class SaveLineCrash : public menu_testing::MenuSuite {
 protected:
  static constexpr const char* kFiles[] = {"CONTROL.001", "PAGE.001", "UP.001", "TRAN.001",
                                           "NOMINAL.001"};
  using Snapshot = std::map<std::string, Bytes>;

  void SetUp() override {
    MenuSuite::SetUp();
    create_books();
    FaultPlatform clean(books.path());
    const RunOutcome o = on(clean, [&](Kit& k, SharedState& s) { save(k, s, false); });
    ASSERT_FALSE(o.ended) << clean.dump_text();
    before = snapshot();
  }

  Snapshot snapshot() const {
    Snapshot out;
    for (const char* f : kFiles) out[f] = read_bytes(books.file(f));
    return out;
  }
  void restore(const Snapshot& snap) const {
    for (const auto& [name, bytes] : snap) write_bytes(books.file(name), bytes);
  }

  // Runs `body` on `platform` with the company's files open as posting opens them.
  // With `recover`, the start-up's replay comes first.
  static RunOutcome on(MemoryPlatform& platform,
                       const std::function<void(Kit&, SharedState&)>& body,
                       bool recover = false) {
    return platform.run([&] {
      Kit k(platform);
      SCR00(k);
      k.program_name = "TORVTEST";
      SharedState s = company_one();
      if (recover) {
        ASSERT_EQ(recover_journal(k, s), 0);
      }
      s.control_file = static_cast<std::int16_t>(FIL25(k, company_file_name(s, "CONTROL"), 512));
      s.control_rec_count = 2;  // the company control file holds its working record
      (void)read_control(k, s, 1);  // a failure shows in what the test compares
      const ControlRecord rec = ControlRecord::unpack(s.control_record.data());
      s.next_free_page = rec.next_free_page;
      s.next_free_tran = rec.next_free_tran;
      open_page_files(k, s);
      s.nominal_file = static_cast<std::int16_t>(FIL25(k, company_file_name(s, "NOMINAL"), 64));
      body(k, s);
      close_all_files(k);
    });
  }

  static void post(Kit& k, SharedState& s, const TranRecord& t) {
    NominalRecord r;
    (void)read_nominal(k, s, t.nominal, r);  // a failure shows in what the test compares
    r.total += t.total;
    r.vat += t.vat;
    (void)write_nominal(k, s, t.nominal, r);  // a failure shows in what the test compares
  }

  // The first receipt, or the analysed one inserted before it.
  static void save(Kit& k, SharedState& s, bool analysed) {
    PageSide side;
    ASSERT_EQ(load_side(k, s, 1, 'R', side), 0);
    TranRecord line;
    line.details = analysed ? "Mixed takings" : "Takings";
    line.date = 261201;
    line.tran_no = "00001";
    line.total = analysed ? 9000 : 11500;
    line.vat = analysed ? 0 : 1500;
    line.nominal = analysed ? -1 : 1;
    line.vat_code = analysed ? -1 : 1;
    AnalysisBlock parts{};
    parts[0].details = "shop";
    parts[0].nominal = 1;
    parts[0].total = 6000;
    parts[0].vat_code = 10;
    parts[1].details = "grant";
    parts[1].nominal = 142;
    parts[1].total = 3000;
    parts[1].vat_code = 10;
    ASSERT_EQ(save_line(k, s, side, 1, analysed, TranRecord{}, line, analysed ? &parts : nullptr,
                        [&] {
                          if (!analysed) return post(k, s, line);
                          post(k, s, parts[0]);
                          post(k, s, parts[1]);
                        }),
              0);
  }

  // The data check of the books as they are on disk, after the start-up's recovery.
  check::CheckResult recovered_check() {
    check::CheckResult result;
    const RunOutcome o = on(
        p,
        [&](Kit& k, SharedState& s) {
          check::Books b;
          ASSERT_EQ(check::load_books(k, s, b), 0);
          result = check::check_books(b);
        },
        true);
    EXPECT_FALSE(o.ended) << p.dump_text();
    return result;
  }

  // torvpost on `f` with the menu's `block`, bank 1's last page of receipts
  // chosen; `keys` queues the rest.
  static RunOutcome posting_on(FaultPlatform& f, const Bytes& block,
                               const std::function<void()>& keys) {
    f.share_dir = TORV_SHARE;
    f.incoming_block = block;
    f.keys("B1\rR");
    keys();
    return f.run([&] { torvpost_program(f); });
  }

  // The kill sweep of `change` from `from`: after the start-up's recovery
  // the books are `from` or `to`, no journal is left, and the data check
  // finds nothing (in `from` only when `from_clean`).
  void sweep(const Snapshot& from, const Snapshot& to,
             const std::function<RunOutcome(FaultPlatform&)>& change, bool from_clean = true) {
    testing::kill_sweep(
        [&] { restore(from); },
        [&](const testing::FaultPlan& plan) {
          FaultPlatform cut(books.path());
          cut.arm(plan);
          return testing::crashed(cut, change(cut));
        },
        [&](const testing::CrashPoint&) {
          const check::CheckResult result = recovered_check();
          const Snapshot now = snapshot();
          if (now != from || from_clean) {
            for (const check::Finding& f : result.findings) ADD_FAILURE() << f.text;
          }
          EXPECT_TRUE(now == from || now == to);
          EXPECT_FALSE(books.has("JOURNAL.001"));
          EXPECT_FALSE(books.has("JOURNEW.001"));
          return now == to;
        });
  }

  Snapshot before;
};

TEST_F(SaveLineCrash, EveryCrashLeavesCheckedBooksWithTheWholeLineOrNone) {
  const auto change = [&](FaultPlatform& f) {
    return on(f, [&](Kit& k, SharedState& s) { save(k, s, true); });
  };
  FaultPlatform whole(books.path());
  ASSERT_FALSE(change(whole).ended);
  const Snapshot after = snapshot();
  ASSERT_NE(after, before);
  ASSERT_TRUE(recovered_check().clean());
  ASSERT_GT(whole.made(testing::kWrite), 10);  // the journal, then the records one by one
  // The journal in place is the point of no return: a torn one is dropped,
  // a whole one finished.
  sweep(before, after, change);
}

// A line saved or deleted on a page that has a later page: the later page's
// balances move in the same update, so every crash leaves the books before
// or after the whole change, with the chain carried.
class CarryForwardCrash : public SaveLineCrash {
 protected:
  void SetUp() override {
    SaveLineCrash::SetUp();
    FaultPlatform clean(books.path());
    const RunOutcome o = on(clean, [&](Kit& k, SharedState& s) {
      int new_rec = 0;
      ASSERT_EQ(new_page_block(k, s, 1, new_rec), 0);
      ASSERT_EQ(new_rec, 11);
    });
    ASSERT_FALSE(o.ended) << clean.dump_text();
    before = snapshot();
  }

  static void second_receipt(Kit& k, SharedState& s) {
    PageSide side;
    ASSERT_EQ(load_side(k, s, 1, 'R', side), 0);
    TranRecord line;
    line.details = "More takings";
    line.date = 261202;
    line.tran_no = "00002";
    line.total = 2300;
    line.vat = 300;
    line.nominal = 1;
    line.vat_code = 1;
    ASSERT_EQ(save_line(k, s, side, 2, false, TranRecord{}, line, nullptr,
                        [&] { post(k, s, line); }),
              0);
  }
  static void delete_first(Kit& k, SharedState& s) {
    PageSide side;
    ASSERT_EQ(load_side(k, s, 1, 'R', side), 0);
    TranRecord stored;
    (void)read_tran(k, s, side.rec_of(1), stored);  // a failure shows in what the test compares
    UpdateScope unit(k, s);
    stored.total = -stored.total;
    stored.vat = -stored.vat;
    post(k, s, stored);
    ASSERT_EQ(delete_line(k, s, side, 1), 0);
    ASSERT_EQ(unit.commit(), 0);
  }

  PageRecord page_on_disk(int rec) const {
    return PageRecord::unpack(testing::record(read_bytes(books.file("PAGE.001")), 64,
                                              static_cast<std::size_t>(rec)).data());
  }
};

TEST_F(CarryForwardCrash, EveryCrashLeavesTheLaterPageCarriedWithTheLineOrWithout) {
  using Change = void (*)(Kit&, SharedState&);
  struct Case {
    const char* what;
    Change change;
    std::int32_t carried;  // page 1's closing balance once the change is whole
  } cases[] = {{"save", &CarryForwardCrash::second_receipt, 11500 + 2300},
               {"delete", &CarryForwardCrash::delete_first, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restore(before);
    FaultPlatform whole(books.path());
    ASSERT_FALSE(on(whole, c.change).ended) << whole.dump_text();
    const Snapshot after = snapshot();
    EXPECT_EQ(page_on_disk(1).closing_balance, c.carried);
    EXPECT_EQ(page_on_disk(11).opening_balance, c.carried);
    EXPECT_EQ(page_on_disk(11).closing_balance, c.carried);
    ASSERT_GE(whole.made(testing::kWrite), 5);  // the journal, then the records one by one
    sweep(before, after, [&](FaultPlatform& cut) { return on(cut, c.change); });
  }
}

TEST_F(CarryForwardCrash, EveryCrashOfAChainRepairLeavesItStaleOrWhole) {
  // Page 2 of bank 1 and of bank 3 as an older session could leave them.
  Bytes pages = before.at("PAGE.001");
  for (int rec : {11, 13}) {
    PageRecord pg = page_on_disk(rec);
    pg.opening_balance = pg.closing_balance = 999;
    const auto b = pg.pack();
    std::copy(b.begin(), b.end(), pages.begin() + (rec - 1) * 64);
  }
  Snapshot stale = before;
  stale["PAGE.001"] = pages;
  auto repair = [](Kit& k, SharedState& s) {
    std::array<bool, kStoreAccounts> marked{};
    ASSERT_EQ(find_stale_chains(k, s, marked), 2);
    EXPECT_TRUE(marked[0] && marked[2]);
    ASSERT_EQ(repair_chains(k, s, marked), 0);
  };
  restore(stale);
  FaultPlatform whole(books.path());
  ASSERT_FALSE(on(whole, repair).ended) << whole.dump_text();
  EXPECT_EQ(snapshot(), before);  // the repair is the chain as it was carried
  ASSERT_GE(whole.made(testing::kWrite), 3);
  sweep(stale, before, [&](FaultPlatform& cut) { return on(cut, repair); }, false);
}

// Deleting the line that closes a block, in the posting program: the
// reversed postings, the block's start marker and the removal are one update.
TEST_F(SaveLineCrash, EveryCrashOfADeletedBlockEndLeavesTheBlockWholeOrGone) {
  p.keys("x\r1\r");  // disclaimer, run date, item 1: hand-over to posting
  const RunOutcome menu = suite();
  ASSERT_TRUE(menu.handed_over) << picture();
  p.lock_release("C:LOCK.001");  // the posting runs below are on platforms of their own
  constexpr int kUpKey = 72, kF3 = 61, kF4 = 62;
  auto posting = [&](FaultPlatform& f, const std::function<void()>& keys) {
    return posting_on(f, menu.block, keys);
  };
  {
    // A second line; the block runs from line 1 to line 2.
    FaultPlatform setup(books.path());
    const RunOutcome o = posting(setup, [&] {
      setup.keys("\r\rTill\r1\r23\r\r\r\r\r");
      setup.ext(kUpKey).ext(kF4).ext(kUpKey).ext(kF3);
      setup.keys("\x1b\x1b\x1b");
    });
    ASSERT_TRUE(o.handed_over) << setup.dump_text();
  }
  const Snapshot marked = snapshot();
  auto remove_end = [&](FaultPlatform& f) {
    return posting(f, [&] { f.ext(kUpKey).keys("D\rY"); });
  };
  FaultPlatform whole(books.path());
  ASSERT_TRUE(remove_end(whole).script_exhausted) << whole.dump_text();
  const Snapshot after = snapshot();
  ASSERT_NE(after, marked);
  const TranRecord first =
      TranRecord::unpack(testing::record(after.at("TRAN.001"), 128, 1).data());
  EXPECT_EQ(first.block_marker, ' ');  // a block of one line is no block
  ASSERT_GE(whole.made(testing::kWrite), 5);
  sweep(marked, after, remove_end);
}

// Ignore on a journal that could not be saved: the files never saw the
// line, so the grid does not show it as saved; the typed line is offered
// again and saved once when the disk works.
TEST_F(SaveLineCrash, AnIgnoredUpdateLeavesTheLineTypedAndNotShownAsSaved) {
  restore(before);
  p.keys("x\r1\r");  // disclaimer, run date, item 1: hand-over to posting
  const RunOutcome menu = suite();
  ASSERT_TRUE(menu.handed_over) << picture();
  p.lock_release("C:LOCK.001");  // the posting runs below are on platforms of their own
  const Snapshot start = snapshot();

  // Once to see the refusal, once more going on to save it.
  for (const bool go_on : {false, true}) {
    SCOPED_TRACE(go_on ? "saved again" : "refused");
    restore(start);
    FaultPlatform post(books.path());
    post.arm(testing::failing(kJournalDraftStem));
    const RunOutcome o = posting_on(post, menu.block, [&] {
      post.keys("\r\rTill\r1\r23\r\r\r\r\r");  // one line, saved with the last Enter
      post.keys("I");                                  // Ignore in the I/O error dialog
      if (go_on) {
        post.advance(4);
        post.keys("\r\r\r\r\r\r\r\r");  // every field as typed
        post.keys("\x1b\x1b\x1b");
      }
    });
    if (!go_on) {
      ASSERT_TRUE(o.script_exhausted) << post.dump_text();
      EXPECT_NE(post.row_text(25).find("The line was not saved"), std::string::npos)
          << post.dump_text();
      EXPECT_NE(post.row_text(9).find("Till"), std::string::npos) << post.dump_text();
      EXPECT_EQ(snapshot(), start);
      EXPECT_FALSE(books.has("JOURNAL.001"));
      continue;
    }
    ASSERT_TRUE(o.handed_over) << post.dump_text();
    const Bytes page = read_bytes(books.file("PAGE.001"));
    const PageRecord p1 = PageRecord::unpack(testing::record(page, 64, 1).data());
    EXPECT_EQ(p1.receipts_count, 2);  // the setup's line and this one, once
    EXPECT_EQ(p1.receipts_total, 11500 + 2300);
    const TranRecord t = TranRecord::unpack(
        testing::record(read_bytes(books.file("TRAN.001")), 128,
                        static_cast<std::size_t>(p1.receipts_last))
            .data());
    EXPECT_EQ(t.details, "Till                ");
  }

  // A delete that never reached the disk leaves the line on screen.
  {
    restore(start);
    FaultPlatform post(books.path());
    post.arm(testing::failing(kJournalDraftStem));
    // Up to line 1, delete, Ignore.
    const RunOutcome o = posting_on(post, menu.block, [&] { post.ext(72).keys("D\rYI"); });
    ASSERT_TRUE(o.script_exhausted);
    EXPECT_NE(post.row_text(25).find("The line was not deleted"), std::string::npos)
        << post.dump_text();
    EXPECT_NE(post.row_text(8).find("Takings"), std::string::npos) << post.dump_text();
    EXPECT_EQ(snapshot(), start);
  }

  // A journal that was saved finishes at the next start: the line stands.
  restore(start);
  FaultPlatform post(books.path());
  post.arm(testing::failing("PAGE"));
  ASSERT_TRUE(posting_on(post, menu.block, [&] {
                post.keys("\r\rTill\r1\r23\r\r\r\r\rI");
              }).script_exhausted)
      << post.dump_text();
  EXPECT_NE(post.row_text(25).find("The line is kept in the update journal until the next start"),
            std::string::npos)
      << post.dump_text();
  EXPECT_TRUE(books.has("JOURNAL.001"));
  EXPECT_TRUE(recovered_check().clean());
  EXPECT_EQ(PageRecord::unpack(testing::record(read_bytes(books.file("PAGE.001")), 64, 1).data())
                .receipts_count,
            2);
  EXPECT_TRUE(recovered_check().clean());
}

TEST_F(SaveLineCrash, TheMenuAndThePostingProgramFinishAJournalBeforeReadingTheBooks) {
  PageRecord changed = PageRecord::unpack(testing::record(before.at("PAGE.001"), 64, 2).data());
  changed.opening_balance = changed.closing_balance = 4242;
  const auto packed = changed.pack();
  const Bytes journal = journal_bytes({{"C:PAGE.001", 64, Bytes(packed.begin(), packed.end())}});

  // The menu: started by hand, it opens the current company.
  write_bytes(books.file("JOURNAL.001"), journal);
  p.keys("x\r1\r");  // disclaimer, run date, item 1: hand-over to posting
  const RunOutcome menu = suite();
  ASSERT_TRUE(menu.handed_over) << picture();
  ASSERT_EQ(menu.program, "torvpost");
  EXPECT_FALSE(books.has("JOURNAL.001"));
  EXPECT_EQ(testing::record(read_bytes(books.file("PAGE.001")), 64, 2),
            Bytes(packed.begin(), packed.end()));

  // The posting program, handed the menu's block, before it opens a file.
  restore(before);
  write_bytes(books.file("JOURNAL.001"), journal);
  p.incoming_block = menu.block;
  const RunOutcome post = p.run([&] { torvpost_program(p); });
  EXPECT_TRUE(post.script_exhausted) << picture();
  EXPECT_FALSE(books.has("JOURNAL.001"));
  EXPECT_EQ(testing::record(read_bytes(books.file("PAGE.001")), 64, 2),
            Bytes(packed.begin(), packed.end()));
}

}  // namespace
}  // namespace torv
