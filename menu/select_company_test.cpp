// SPDX-License-Identifier: GPL-3.0-or-later
// Company selection run through the utility menu on the memory platform:
// the pick list's window, selecting (and the restart on the new company),
// deleting and moving with their protections, and company creation from
// the menu.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "company/session.h"
#include "menu/menu_test_support.h"
#include "records/records.h"

namespace torv {
namespace {

using menu_testing::MenuSuite;
using testing::read_bytes;
using testing::record;

constexpr int kUp = 72;
constexpr int kDown = 80;
constexpr int kHome = 71;
constexpr int kEnd = 79;
constexpr std::uint8_t kHighlightedRow = 0x0E;  // letter q: yellow on black

// Starts each test with company 1's books in place. The helpers queue keys and suite() then runs
// them; when the keys run out the run stops where it was waiting, so a test leaves a message on
// screen by giving no key after it.
class SelectCompany : public MenuSuite {
 protected:
  void SetUp() override {
    MenuSuite::SetUp();
    create_books();
  }
  // A further company made from the utility menu (on drive C unless told).
  void add_company(const std::string& name, const std::string& drive = "") {
    // x passes the disclaimer and Enter the run date; then item 8 is the utility menu and 2
    // company creation.
    p.keys("x\r8\r2\r");
    p.keys(name + "\r").keys(drive + "\r");
    p.keys("\r");  // its run date
    // Leaves the suite properly, so that the new company's lock is let go before the next cold
    // start.
    p.keys("\x1bY");
    RunOutcome o = suite();
    ASSERT_TRUE(o.ended) << picture();
  }
  // Queues a cold start into company selection (utility menu item 1).
  void to_list() { p.keys("x\r8\r1\r"); }
  // Window row i is on screen row 15 + i, and its text starts at column 24, which is index 23 of
  // the string. The 38 characters are number 3, name 30 and drive 2, with a blank after each.
  std::string list_row(int i) { return p.row_text(15 + i).substr(23, 38); }
  // The colour of the first text column stands for the whole row; 0 means that no row is
  // highlighted.
  int highlighted() {
    for (int i = 1; i <= 7; ++i)
      if (p.attr_at(15 + i, 24) == kHighlightedRow) return i;
    return 0;
  }
  static std::string record_number(int n) {
    char b[8];
    std::snprintf(b, sizeof b, "%03d", n);
    return b;
  }
  // Company n has record n + 1 of CONTROL, so company 2 is in record 3. Reading the file on disk
  // shows what was really written, not what the program holds in memory.
  char profile_drive(int company) {
    return static_cast<char>(
        record(read_bytes(books.file("CONTROL")), 512, company + 1)[ControlRecord::kDriveOffset]);
  }
};

TEST_F(SelectCompany, OneCompanyOnlyIsSaidSo) {
  // Only the beeps of this refusal are to be counted.
  p.beeps.clear();
  to_list();
  RunOutcome o = suite();
  ASSERT_TRUE(o.script_exhausted);
  EXPECT_TRUE(row_has(25, "Only one company has been created"));
  EXPECT_EQ(p.beep_count(), 2);
  // The selection returned before it drew its list, so the utility menu is still there.
  EXPECT_TRUE(row_has(4, "UTILITY PROGRAMS MENU"));
}

TEST_F(SelectCompany, CreatedFromTheMenuTheNewCompanyBecomesCurrent) {
  p.keys("x\r8\r2\r").keys("Second Shop\r").keys("D\r").keys("\r");
  RunOutcome o = suite();
  ASSERT_TRUE(o.script_exhausted);
  EXPECT_EQ(started, (std::vector<std::string>{"torvalen", "torvinit", "torvalen"}));
  EXPECT_TRUE(row_has(4, "TORVALEN MAIN MENU"));
  EXPECT_TRUE(row_has(2, "Second Shop"));
  EXPECT_TRUE(d_drive.has("CONTROL.002"));
}

TEST_F(SelectCompany, WindowFollowsTheCursorOverTenCompanies) {
  for (int i = 2; i <= 10; ++i) add_company("Company " + std::to_string(i));
  to_list();
  suite();
  EXPECT_TRUE(row_has(15, " S E L E C T   C O M P A N Y "));
  EXPECT_TRUE(row_has(25, "<Enter> to select; 'D' to delete; 'C' to change data drive"));
  EXPECT_EQ(list_row(1), "001 Acme Trading                   C: ");
  EXPECT_EQ(highlighted(), 1);

  // With ten entries the highlight stays on row 4 except near the ends. Entry 5 is on row 4, so
  // row 1 shows 5 - 4 + 1 = 2; entry 10 is past 10 - 3, so it is on row 7 and row 1 shows 4; entry
  // 2 is below 4 and keeps its own row.
  struct Case {
    int entry, first, last, row;
  } cases[] = {{10, 4, 10, 7}, {5, 2, 8, 4}, {2, 1, 7, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    to_list();
    // End and then Home put the cursor on entry 1 from the far end, so entry 10 takes nine Downs.
    p.ext(kEnd).ext(kHome);
    for (int i = 1; i < c.entry; ++i) p.ext(kDown);
    suite();
    EXPECT_EQ(list_row(1).substr(0, 3), record_number(c.first));
    EXPECT_EQ(list_row(7).substr(0, 3), record_number(c.last));
    EXPECT_EQ(highlighted(), c.row);
    EXPECT_EQ(list_row(c.row).substr(0, 3), record_number(c.entry));
  }
  // Cursor keys stop at the ends.
  to_list();
  p.ext(kUp).ext(kEnd).ext(kDown);
  suite();
  EXPECT_EQ(list_row(7).substr(0, 3), "010");
  EXPECT_EQ(highlighted(), 7);
}

TEST_F(SelectCompany, SelectingRestartsTheMenuOnTheChosenCompany) {
  add_company("Second Shop", "D");
  // Without its own control file, company 2 can only be opened by making the file again from its
  // profile, record 3 of CONTROL, which the test compares with the result.
  std::filesystem::remove(d_drive.file("CONTROL.002"));
  const std::vector<std::uint8_t> profile = record(read_bytes(books.file("CONTROL")), 512, 3);
  p.keys("x").keys("150603\r").keys("8\r1\r").ext(kDown).keys("\r");
  RunOutcome o = suite();
  ASSERT_TRUE(o.script_exhausted);
  EXPECT_EQ(started, (std::vector<std::string>{"torvalen", "torvalen"}));
  EXPECT_TRUE(row_has(4, "TORVALEN MAIN MENU"));
  EXPECT_TRUE(row_has(2, "Second Shop"));
  EXPECT_TRUE(row_has(2, "15.06.03"));  // the run date is kept
  EXPECT_EQ(read_bytes(d_drive.file("CONTROL.002")), profile);

  // The current company chosen again restarts on it; Esc keeps it too.
  p.keys("x\r8\r1\r").ext(kDown).keys("\r");  // company 2 becomes current
  p.keys("8\r1\r").ext(kDown).keys("\r");     // ... and is chosen again
  // Posting is chosen only for its hand-over, whose block shows the company the session is on.
  p.keys("1\r");
  o = suite();
  ASSERT_TRUE(o.handed_over);
  // One cold start and one restart for each of the two choices, even though the second choice
  // changed nothing.
  EXPECT_EQ(started, (std::vector<std::string>{"torvalen", "torvalen", "torvalen"}));
  EXPECT_EQ(o.program, "torvpost");
  EXPECT_EQ(state_of(o).extension_text, ".002");
  EXPECT_EQ(state_of(o).data_drive, "D:");
  // The first Esc closes the list and the second the utility menu. The literal is split because a
  // hex escape takes in every hex digit that follows, so "\x1b1" would not be Esc and then 1.
  p.keys("x\r8\r1\r\x1b")
      .keys(
          "\x1b"
          "1\r");
  o = suite();
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_EQ(state_of(o).extension_text, ".001");
  EXPECT_EQ(state_of(o).company_name, "Acme Trading");
}

TEST_F(SelectCompany, DeletingAsksAndMarksTheProfile) {
  add_company("Second Shop");
  add_company("Third Shop");
  add_company("Fourth Shop");
  const std::vector<std::uint8_t> before = read_bytes(books.file("CONTROL"));

  // Anything but Y keeps the company.
  to_list();
  // No answer is queued, so the run stops at the question and its cursor can be checked.
  p.ext(kEnd).keys("D");
  suite();
  EXPECT_TRUE(row_has(25, "This will PERMANENTLY delete company 004. Are you sure [Y/N] ?"));
  EXPECT_EQ(p.screen().col, 70);
  EXPECT_TRUE(p.screen().cursor_visible);
  to_list();
  p.ext(kEnd).keys("Dn");
  suite();
  EXPECT_TRUE(row_has(25, "<Enter> to select; 'D' to delete; 'C' to change data drive"));
  EXPECT_EQ(read_bytes(books.file("CONTROL")), before);

  // Lower-case y deletes; the list ends and the company is no longer listed.
  to_list();
  p.ext(kEnd).keys("Dy");
  suite();
  EXPECT_TRUE(row_has(25, "Remember to delete files *.004 - Press any key"));
  // The profile record stays in its place; only its drive letter is overwritten by the deletion
  // mark.
  EXPECT_EQ(profile_drive(4), '!');
  to_list();
  p.ext(kEnd);
  suite();
  EXPECT_EQ(list_row(3).substr(0, 3), "003");
  // Three entries are left for seven rows; the rows past the last entry are drawn blank, and End
  // stops on row 3.
  EXPECT_EQ(list_row(4), std::string(38, ' '));
  EXPECT_EQ(highlighted(), 3);
}

TEST_F(SelectCompany, OriginalAndCurrentCompanyAreProtected) {
  add_company("Second Shop");
  add_company("Third Shop");
  const std::vector<std::uint8_t> before = read_bytes(books.file("CONTROL"));
  struct Case {
    std::string keys;
    const char* message;
  } cases[] = {
      {"D", "Cannot delete original company - Press any key"},
      {"C", "Cannot change drive of original company - Press any key"},
  };
  // The list opens on entry 1, the original company, so no cursor key is needed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    p.beeps.clear();
    to_list();
    p.keys(c.keys);
    suite();
    EXPECT_TRUE(row_has(25, c.message));
    EXPECT_EQ(p.beep_count(), 2);
  }
  // Company 3 made current, then D and C on it.
  p.keys("x\r8\r1\r").ext(kEnd).keys("\r");
  // The restart keeps the run date and asks for no disclaimer, so the keys go straight to item 8.
  // The x answers the message for D, which lets C be tried in the same list.
  p.keys("8\r1\r").ext(kEnd).keys("D").keys("x").keys("C");
  suite();
  EXPECT_TRUE(row_has(25, "Cannot change drive of current company - Press any key"));
  // The message for C has replaced the one for D on row 25, so a second run stops at D to see it.
  p.keys("x\r8\r1\r").ext(kEnd).keys("\r");
  p.keys("8\r1\r").ext(kEnd).keys("D");
  suite();
  EXPECT_TRUE(row_has(25, "Cannot delete current company - Press any key"));
  EXPECT_EQ(read_bytes(books.file("CONTROL")), before);
}

TEST_F(SelectCompany, ChangingTheDriveTakesOnlyALetter) {
  add_company("Second Shop");
  add_company("Third Shop");
  const std::vector<std::uint8_t> before = read_bytes(books.file("CONTROL"));
  // Each of these falls below 'A' in the range test, which gives up before a lock is taken or the
  // profile is read.
  for (const std::string refused : {"5", ":", "\r"}) {
    to_list();
    p.ext(kEnd).keys("C").keys(refused);
    suite();
    EXPECT_TRUE(row_has(25, "<Enter> to select; 'D' to delete; 'C' to change data drive"));
    EXPECT_EQ(read_bytes(books.file("CONTROL")), before);
  }
  to_list();
  p.ext(kEnd).keys("C");
  suite();
  EXPECT_TRUE(row_has(25, "Enter new data drive letter:"));
  EXPECT_EQ(p.screen().col, 52);

  to_list();
  // The lower-case letter is raised before it is tested and stored, so the profile gets 'D'.
  p.ext(kEnd).keys("Cd");
  suite();
  EXPECT_TRUE(row_has(25, "Remember to move *.003 files BEFORE use - Press any key"));
  EXPECT_EQ(profile_drive(3), 'D');
  p.keys("x\r8\r1\r").ext(kEnd).keys("Cdx");  // the list stays open
  suite();
  EXPECT_EQ(list_row(3), "003 Third Shop                     D: ");
  EXPECT_TRUE(row_has(25, "<Enter> to select; 'D' to delete; 'C' to change data drive"));
}

// Another session holds company 2 (here: its lock taken on a second
// platform on the same books, as a second terminal would).
class SelectLockedCompany : public SelectCompany {
 protected:
  void SetUp() override {
    SelectCompany::SetUp();
    add_company("Second Shop", "D");
    std::string holder;
    // Taken only now, since creating company 2 needs its lock free. The lock file is on the
    // company's data drive, hence D: and not C:.
    ASSERT_TRUE(other.lock_take("D:LOCK.002", holder).ok());
  }
  MemoryPlatform other{books.path(), {{'D', d_drive.path()}}};
};

TEST_F(SelectLockedCompany, GoingBackAtTheBoxKeepsTheCurrentCompanyAndItsLock) {
  to_list();
  p.ext(kDown).keys("\r");
  RunOutcome o = suite();
  ASSERT_TRUE(o.script_exhausted);
  EXPECT_TRUE(screen_has("Company 002: the books are open in another session")) << picture();

  // Esc at the box: the list again; Esc there: the menu on company 1, whose
  // lock goes on with the next hand-over.
  to_list();
  p.ext(kDown).keys("\r\x1b");
  o = suite();
  ASSERT_TRUE(o.script_exhausted);
  EXPECT_TRUE(row_has(25, "<Enter> to select; 'D' to delete; 'C' to change data drive"));
  to_list();
  // The three Escs close the box, the list and the utility menu in turn; item 1 then hands over so
  // that the block can be read.
  p.ext(kDown).keys("\r\x1b\x1b\x1b").advance(1).keys("1\r");
  o = suite();
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_EQ(o.program, "torvpost");
  EXPECT_EQ(state_of(o).extension_text, ".001");
  // The current company's lock is given up only once another company has been opened, so backing
  // out leaves it held.
  EXPECT_TRUE(p.lock_held("C:LOCK.001"));
  EXPECT_FALSE(p.lock_held("D:LOCK.002"));
}

TEST_F(SelectLockedCompany, ReadOnlyAtTheBoxMovesTheSessionToTheChosenCompany) {
  to_list();
  p.ext(kDown).keys("\rR");
  // Runs a single program, so the block can be examined before the restarted menu acts on it.
  RunOutcome o = run_one("torvalen", {});
  ASSERT_TRUE(o.handed_over) << picture();
  const SharedState s = state_of(o);
  EXPECT_EQ(s.extension_text, ".002");
  EXPECT_EQ(read_only_reason(s), ReadOnly::kOtherSession);
  EXPECT_FALSE(p.lock_held("C:LOCK.001")) << "company 1 is free for others now";
  std::string holder;
  // Taking the lock from the second platform proves that it is free; it is given back at once.
  EXPECT_EQ(other.lock_take("C:LOCK.001", holder).error, 0);
  other.lock_release("C:LOCK.001");

  o = run_one("torvalen", o.block);
  ASSERT_TRUE(o.script_exhausted);
  EXPECT_TRUE(row_has(4, "TORVALEN MAIN MENU - READ-ONLY")) << picture();
  EXPECT_TRUE(row_has(2, "Second Shop"));
}

TEST_F(SelectLockedCompany, ACompanyOpenElsewhereIsNeitherDeletedNorMoved) {
  const std::vector<std::uint8_t> before = read_bytes(books.file("CONTROL"));
  // Both scripts answer their question validly (E is the new drive letter), so it is the company's
  // lock that stops them, before the profile is written.
  for (const std::string keys : {"Dy", "CE"}) {
    SCOPED_TRACE(keys);
    to_list();
    p.ext(kDown).keys(keys);
    const RunOutcome o = suite();
    ASSERT_TRUE(o.script_exhausted);
    EXPECT_TRUE(row_has(25, "Company 002: the books are open in another session - Press any key"))
        << picture();
    EXPECT_EQ(read_bytes(books.file("CONTROL")), before);
  }
  // Once the other session has gone, deletion goes ahead.
  other.lock_release("D:LOCK.002");
  to_list();
  p.ext(kDown).keys("Dy");
  suite();
  EXPECT_TRUE(row_has(25, "Remember to delete files *.002 - Press any key"));
  EXPECT_EQ(profile_drive(2), '!');
}

}  // namespace
}  // namespace torv
