// SPDX-License-Identifier: GPL-3.0-or-later
// One session per company: two memory platforms on one books directory stand
// for two terminals. The second is told who holds the books and may open them
// read-only; read-only refuses every change and still prints the reports;
// the lock goes with the hand-overs of one run and is gone when it ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>

#include "check/check.h"
#include "company/session.h"
#include "menu/menu_test_support.h"
#include "posting/posting.h"
#include "reports/reports.h"
#include "tabs/tabs.h"
#include "vat/vat.h"
#include "yearend/yearend.h"

namespace torv::menu_testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Snapshot = std::map<std::string, Bytes>;

const std::map<std::string, std::function<void(Platform&)>> kPrograms = {
    {"torvalen", torvalen_program}, {"torvinit", torvinit_program},
    {"torvpost", torvpost_program}, {"torv01", torv01_program},
    {"torvtabs", torvtabs_program}, {"torv03", torv03_program},
    {"torv04", torv04_program},     {"torvchck", torvchck_program},
};

class Sessions : public MenuSuite {
 protected:
  void SetUp() override {
    MenuSuite::SetUp();
    create_books();
    other.share_dir = TORV_SHARE;
    other.installed_programs = {"torvalen", "torvpost", "torv01", "torvinit", "torvtabs",
                                "torv03",   "torv04",   "torvchck"};
    p.installed_programs = other.installed_programs;
  }

  // The books on disk apart from the lock files.
  Snapshot books_now() const {
    Snapshot s;
    for (const auto& e : std::filesystem::directory_iterator(books.path())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("LOCK.", 0) != 0) s[name] = testing::read_bytes(e.path().string());
    }
    return s;
  }

  // The first session: the menu hands over to the posting program and the
  // run goes on there, holding the books.
  void first_session_posting() {
    p.keys("x\r1\r");
    const RunOutcome o = suite();
    ASSERT_TRUE(o.handed_over) << picture();
    ASSERT_EQ(o.program, "torvpost");
    ASSERT_TRUE(p.lock_held("C:LOCK.001"));
    posting_block = o.block;
  }

  // The posting program on the first terminal with the menu's last block,
  // then the suite as it follows on.
  RunOutcome suite_from_posting() {
    p.incoming_block = posting_block;
    const RunOutcome o = p.run([&] { torvpost_program(p); });
    return o;
  }
  Bytes posting_block;

  // One program on the other terminal.
  RunOutcome run_other(const std::string& program, const Bytes& block) {
    other.incoming_block = block;
    return other.run([&] { kPrograms.at(program)(other); });
  }
  std::string other_row(int r) { return other.row_text(r); }
  bool other_shows(const std::string& text) {
    return other.dump_text().find(text) != std::string::npos;
  }

  MemoryPlatform other{books.path(), {{'D', d_drive.path()}}};
};

TEST_F(Sessions, TheSecondIsToldWhoHoldsTheBooksAndGoesBackOnEsc) {
  first_session_posting();
  const Snapshot before = books_now();
  other.keys("x");
  RunOutcome o = run_other("torvalen", {});
  ASSERT_TRUE(o.script_exhausted) << other.dump_text();
  EXPECT_TRUE(other_shows("Company 001: the books are open in another session")) << other.dump_text();
  EXPECT_TRUE(other_shows("(process " + std::to_string(::getpid()))) << other.dump_text();
  EXPECT_TRUE(other_shows("R    open them read-only, for viewing and reports")) << other.dump_text();
  EXPECT_NE(other_row(25).find("Press R to open the books read-only, Esc to go back"),
            std::string::npos);

  other.keys("x\x1b");
  o = run_other("torvalen", {});
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(books_now(), before) << "nothing read-write happened";
  EXPECT_TRUE(p.lock_held("C:LOCK.001"));
}

TEST_F(Sessions, AReadOnlySessionMarksTheMenuAndItsHandOvers) {
  first_session_posting();
  other.keys("xR\r");  // read-only, run date
  RunOutcome o = run_other("torvalen", {});
  ASSERT_TRUE(o.script_exhausted) << other.dump_text();
  EXPECT_TRUE(other_shows("TORVALEN MAIN MENU - READ-ONLY")) << other.dump_text();
  EXPECT_FALSE(other.lock_held("C:LOCK.001"));

  other.keys("xR\r4\r");
  o = run_other("torvalen", {});
  ASSERT_TRUE(o.handed_over);
  SharedState s;
  ASSERT_TRUE(unpack_shared_state(o.block, s));
  EXPECT_EQ(read_only_reason(s), ReadOnly::kOtherSession);
}

// Every way to change the books, from the read-only menu: the message, the
// menu stays, no hand-over, nothing on disk changes.
TEST_F(Sessions, ReadOnlyRefusesEveryChangeFromTheMenu) {
  first_session_posting();
  const Snapshot before = books_now();
  const struct {
    const char* what;
    std::string keys;
  } cases[] = {
      {"posting", "1\r"},
      {"VAT maintenance", "2\r"},
      {"nominal maintenance", "3\r"},
      {"year end", "7\r"},
      {"company creation", "8\r2\r"},
      {"opening balances", "8\r3\r"},
      {"unpresented items", "9\r1\r"},
      {"reconciliation", "9\r3\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    other.keys("xR\r" + c.keys);
    const RunOutcome o = run_other("torvalen", {});
    ASSERT_TRUE(o.script_exhausted) << other.dump_text();
    EXPECT_NE(other_row(25).find("Read-only: the books are open in another session - Press any key"),
              std::string::npos)
        << other.dump_text();
    EXPECT_EQ(books_now(), before);
  }
}

// The programs that change the books refuse a read-only block at their start
// and hand back without touching a file.
TEST_F(Sessions, ProgramsThatChangeTheBooksRefuseAReadOnlyStart) {
  first_session_posting();
  other.keys("xR\r4\r");
  const RunOutcome menu = run_other("torvalen", {});
  ASSERT_TRUE(menu.handed_over);
  SharedState s;
  ASSERT_TRUE(unpack_shared_state(menu.block, s));
  const Snapshot before = books_now();
  const struct {
    const char* program;
    const char* selector;
  } cases[] = {{"torvpost", "1"}, {"torvpost", "6"}, {"torvtabs", "3"}, {"torv03", "2"},
               {"torv04", "7"},   {"torvinit", "2"}, {"torvchck", "7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.selector);
    s.selector = c.selector;
    other.keys("x");
    const RunOutcome o = run_other(c.program, pack_shared_state(s));
    ASSERT_TRUE(o.handed_over) << other.dump_text();
    EXPECT_EQ(o.program, "torvalen");
    EXPECT_EQ(books_now(), before);
  }
}

TEST_F(Sessions, ReportsPrintInAReadOnlySession) {
  first_session_posting();
  const Snapshot before = books_now();
  other.keys("xR\r6\r2\r");  // nominal reports, code list
  RunOutcome o = run_other("torvalen", {});
  ASSERT_TRUE(o.handed_over) << other.dump_text();
  ASSERT_EQ(o.program, "torv01");
  o = run_other("torv01", o.block);
  ASSERT_TRUE(o.handed_over) << other.dump_text();
  EXPECT_EQ(o.program, "torvalen");
  EXPECT_NE(other.printed.find("NOMINAL CODE LISTING"), std::string::npos);
  EXPECT_EQ(books_now(), before);
}

TEST_F(Sessions, TheLockGoesWithTheHandOversAndIsGoneWhenTheRunEnds) {
  first_session_posting();
  // Posting, handed the menu's block, goes on under the lock it inherited.
  p.keys("\x1b");
  RunOutcome o = suite_from_posting();
  ASSERT_TRUE(o.handed_over) << picture();
  ASSERT_EQ(o.program, "torvalen");
  std::string holder;
  EXPECT_EQ(other.lock_take("C:LOCK.001", holder).error, EWOULDBLOCK);

  p.keys("\x1bY");  // back in the menu: leave the suite
  o = suite(o.block);
  ASSERT_TRUE(o.ended) << picture();
  EXPECT_FALSE(p.lock_held("C:LOCK.001"));
  // The books are free: a new session opens them without the box.
  other.keys("x\r");
  o = run_other("torvalen", {});
  ASSERT_TRUE(o.script_exhausted);
  EXPECT_FALSE(other_shows("another session")) << other.dump_text();
  EXPECT_TRUE(other_shows("TORVALEN MAIN MENU")) << other.dump_text();
}

// A program handed a block without the lock while another session holds the
// books: told, back to the menu, nothing read or printed.
TEST_F(Sessions, AProgramStartedWithoutTheLockRefusesWhileAnotherHoldsIt) {
  first_session_posting();
  other.keys("xR\r6\r2\r");
  RunOutcome o = run_other("torvalen", {});
  ASSERT_TRUE(o.handed_over);
  SharedState s;
  ASSERT_TRUE(unpack_shared_state(o.block, s));
  s.unused[0] = 0;  // as if it were a normal session
  o = run_other("torv01", pack_shared_state(s));
  ASSERT_TRUE(o.script_exhausted);
  EXPECT_NE(other_row(25).find("The books are open in another session - Press any key"),
            std::string::npos)
      << other.dump_text();
  other.keys("x");
  o = run_other("torv01", pack_shared_state(s));
  ASSERT_TRUE(o.handed_over) << other.dump_text();
  EXPECT_EQ(o.program, "torvalen");
  EXPECT_TRUE(other.printed.empty());
}

TEST_F(Sessions, AJournalFoundReadOnlyIsToldAndLeftForTheOtherSession) {
  first_session_posting();
  // Whatever they hold, they are not touched: a journal, or the list of a
  // year end's files being replaced with one of the new files.
  for (const char* left : {"JOURNAL.001", "SWAP.001"}) {
    SCOPED_TRACE(left);
    const Bytes bytes = {1, 2, 3};
    testing::write_bytes(books.file(left), bytes);
    testing::write_bytes(books.file("PAGE.001.NEW"), bytes);
    const Snapshot before = books_now();
    other.keys("xR");
    const RunOutcome o = run_other("torvalen", {});
    ASSERT_TRUE(o.script_exhausted);
    EXPECT_NE(other_row(25).find("Read-only: unfinished update - needs the other session or the data check"),
              std::string::npos)
        << other.dump_text();
    EXPECT_EQ(books_now(), before);
    EXPECT_EQ(testing::read_bytes(books.file(left)), bytes);
    EXPECT_EQ(testing::read_bytes(books.file("PAGE.001.NEW")), bytes);
    std::filesystem::remove(books.file(left));
  }
}

// A read-only directory or mount, through the platform seam (the tests may
// run as root, whom file modes do not stop): every open for writing and the
// lock file fail as the kernel would. Not the fault layer: it refuses by
// open mode and takes the lock too, where the fault layer counts calls.
class ReadOnlyDisk : public MemoryPlatform {
 public:
  using MemoryPlatform::MemoryPlatform;
  int write_opens = 0;
  Status file_open(const std::string& name, OpenMode mode, int& fd) override {
    if (mode != OpenMode::Input && name.rfind("LPT1:", 0) != 0) {
      ++write_opens;
      return Status::Errno(EROFS);
    }
    return MemoryPlatform::file_open(name, mode, fd);
  }
  Status lock_take(const std::string&, std::string& holder) override {
    holder.clear();
    return Status::Errno(EROFS);
  }
};

// One file of the books that this user may not write (the directory and
// the lock file can be): opens for writing of it fail as the kernel's would.
// Not the fault layer: the refusal is by open mode, every time.
class OneFileUnwritable : public MemoryPlatform {
 public:
  using MemoryPlatform::MemoryPlatform;
  std::string refused;
  Status file_open(const std::string& name, OpenMode mode, int& fd) override {
    if (mode != OpenMode::Input && name == refused && find_first(name) == -1)
      return Status::Errno(EACCES);
    return MemoryPlatform::file_open(name, mode, fd);
  }
};

// Whether the books can be changed is found by opening each data file for
// writing: one that cannot be makes the session read-only, one that is not
// there counts for nothing and is not made.
TEST_F(Sessions, EachBooksFileIsProbedForWritingAndAMissingOneIsNotMade) {
  struct Case {
    const char* refused;  // the file that cannot be written
    const char* removed;  // the file taken away first
    bool read_only;
  };
  for (const Case c : {Case{"C:TRAN.001", "", true}, Case{"C:CONTROL", "", true},
                       Case{"C:VATCONT.001", "VATCONT.001", false}}) {
    if (*c.removed) {
      ASSERT_TRUE(std::filesystem::remove(books.file(c.removed))) << c.removed;
    }
    OneFileUnwritable disk{books.path(), {{'D', d_drive.path()}}};
    disk.share_dir = TORV_SHARE;
    disk.refused = c.refused;
    disk.keys("x").keys("x").keys("\r");  // disclaimer, the message if any, run date
    const RunOutcome o = disk.run([&] { torvalen_program(disk); });
    ASSERT_TRUE(o.script_exhausted) << disk.dump_text();
    EXPECT_NE(disk.row_text(4).find("TORVALEN MAIN MENU"), std::string::npos) << disk.dump_text();
    EXPECT_EQ(disk.row_text(4).find("READ-ONLY") != std::string::npos, c.read_only)
        << c.refused << "\n" << disk.dump_text();
    if (*c.removed) {
      EXPECT_FALSE(std::filesystem::exists(books.file(c.removed))) << c.removed;
    }
  }
}

TEST_F(Sessions, BooksOnAReadOnlyDiskOpenReadOnlyAndPrintTheirReports) {
  ReadOnlyDisk disk{books.path(), {{'D', d_drive.path()}}};
  disk.share_dir = TORV_SHARE;
  const Snapshot before = books_now();
  disk.keys("x");
  RunOutcome o = disk.run([&] { torvalen_program(disk); });
  ASSERT_TRUE(o.script_exhausted);
  EXPECT_NE(disk.row_text(25).find("Read-only: the books are on a read-only disk - Press any key"),
            std::string::npos)
      << disk.dump_text();

  disk.keys("x").keys("x").keys("\r1\r");  // disclaimer, the message, run date, posting
  o = disk.run([&] { torvalen_program(disk); });
  ASSERT_TRUE(o.script_exhausted);
  EXPECT_NE(disk.row_text(25).find("Read-only: the books are on a read-only disk - Press any key"),
            std::string::npos)
      << disk.dump_text();
  EXPECT_NE(disk.dump_text().find("TORVALEN MAIN MENU - READ-ONLY"), std::string::npos);

  disk.keys("xx\r6\r2\r");
  o = disk.run([&] { torvalen_program(disk); });
  ASSERT_TRUE(o.handed_over) << disk.dump_text();
  disk.incoming_block = o.block;
  o = disk.run([&] { torv01_program(disk); });
  ASSERT_TRUE(o.handed_over) << disk.dump_text();
  EXPECT_EQ(o.program, "torvalen");
  EXPECT_NE(disk.printed.find("NOMINAL CODE LISTING"), std::string::npos);
  // The probes that found the disk read-only are the only opens for writing.
  EXPECT_LE(disk.write_opens, 3) << disk.write_opens;
  EXPECT_EQ(books_now(), before);
}

}  // namespace
}  // namespace torv::menu_testing
