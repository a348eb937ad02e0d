// SPDX-License-Identifier: GPL-3.0-or-later
// The nominal report, utility and bank reconciliation menus: their items,
// cursor rules over blank slots, accepted keys, hand-overs with their
// selectors, and the limit of 100 companies.
#include <gtest/gtest.h>

#include <map>

#include "menu/menu_test_support.h"
#include "records/records.h"

namespace torv {
namespace {

using menu_testing::kHighlightedItem;
using menu_testing::kNormalItem;
using menu_testing::MenuSuite;
using testing::read_bytes;
using testing::write_bytes;

// Drives the sub-menus with scripted keys from a cold start and checks the screen, the beeps and
// the program handed over to. The fixture creates one company's books for each test, and in_menu
// plays the keys up to an open sub-menu. A run that uses up its script leaves its last screen to
// be examined. Tests of a hand-over run torvalen alone through p.run, so that the next program
// does not start.
constexpr int kUp = 72;
constexpr int kDown = 80;

// Several tests run the program more than once on the same books, so each key script begins again
// with the disclaimer and the run date.
class SubMenus : public MenuSuite {
 protected:
  void SetUp() override {
    MenuSuite::SetUp();
    create_books();
    p.installed_programs = {"torvalen", "torvpost", "torv01", "torvinit", "torvtabs",
                            "torvchck", "torv02",   "torv03", "torv04"};
  }
  // Cold start to the main menu, open sub-menu `item`, then `keys`.
  RunOutcome in_menu(char item, const std::string& keys = "") {
    // The x answers the disclaimer and the first Enter takes today's date as the run date; the
    // digit and Enter then open the sub-menu.
    p.keys("x\r").keys(std::string(1, item) + "\r").keys(keys);
    return suite();
  }
  // Gives 0 when no item is lit and -1 when more than one is, so expecting row 7 also proves that
  // the old highlight was removed.
  int highlighted_row() {
    int found = 0;
    for (int r = 7; r <= 15; ++r)
      if (p.attr_at(r, 26) == kHighlightedItem) found = found ? -1 : r;
    return found;
  }
  // Sets the record count of the system control file's header.
  void set_record_count(int count) {
    std::vector<std::uint8_t> control = read_bytes(books.file("CONTROL"));
    // The file gets one record of 512 bytes fewer than the count: 102 gives 101 records. Growth is
    // filled with zeros, and a smaller count cuts records off the end.
    control.resize(static_cast<std::size_t>(count - 1) * 512, 0);
    // Low byte first, so 102 is stored as 102, 0.
    control[0] = static_cast<std::uint8_t>(count & 0xFF);
    control[1] = static_cast<std::uint8_t>(count >> 8);
    write_bytes(books.file("CONTROL"), control);
  }
};

TEST_F(SubMenus, ItemsAndExitSlotAreDrawnInTheMainMenuFrame) {
  in_menu('9');
  EXPECT_TRUE(row_has(4, "BANK RECONCILIATION MENU"));
  EXPECT_EQ(p.row_text(7).substr(25, 29), "[1] . UNPRESENTED ITEMS B/FWD");
  EXPECT_EQ(p.row_text(9).substr(25, 29), "[3] .. RECONCILE BANK ENTRIES");
  EXPECT_EQ(p.row_text(10).substr(25, 29), "[4] .............. BANK RULES");
  for (int r = 11; r <= 14; ++r) EXPECT_EQ(p.row_text(r).substr(25, 29), std::string(29, ' '));
  EXPECT_EQ(p.row_text(15).substr(25, 29), "[E], [ESC] ........ MAIN MENU");
  EXPECT_EQ(highlighted_row(), 7);
  EXPECT_TRUE(row_has(25, "Type number or use cursor keys to select program"));

  in_menu('6');
  EXPECT_TRUE(row_has(4, "NOMINAL REPORT MENU"));
  EXPECT_EQ(p.row_text(10).substr(25, 29), "[4] .. NOMINAL HISTORY REPORT");
  in_menu('8');
  EXPECT_TRUE(row_has(4, "UTILITY PROGRAMS MENU"));
  EXPECT_EQ(p.row_text(8).substr(25, 29), "[2] ...... CREATE NEW COMPANY");
}

TEST_F(SubMenus, CursorSkipsTheBlankSlots) {
  p.keys("x\r9\r").ext(kDown).ext(kDown).ext(kDown).ext(kDown);
  suite();
  EXPECT_EQ(highlighted_row(), 15);  // from item 4 straight to the exit item
  EXPECT_EQ(p.row_text(20)[50], 'E');
  EXPECT_EQ(p.attr_at(10, 26), kNormalItem);

  p.keys("x\r9\r").ext(kDown).ext(kDown).ext(kDown).ext(kDown).ext(kDown).ext(kUp);
  suite();
  EXPECT_EQ(highlighted_row(), 10);  // back up to item 4
  EXPECT_EQ(p.row_text(20)[50], '4');

  p.keys("x\r9\r").ext(kUp);
  suite();
  EXPECT_EQ(highlighted_row(), 7);

  // Enter on the exit item leaves the menu.
  p.keys("x\r9\r").ext(kDown).ext(kDown).ext(kDown).ext(kDown).keys("\r");
  suite();
  EXPECT_TRUE(row_has(4, "TORVALEN MAIN MENU"));
}

TEST_F(SubMenus, OnlyTheItemDigitsAndEAreAccepted) {
  p.beeps.clear();
  in_menu('6', "5");
  EXPECT_EQ(p.beep_count(), 2);  // one beep
  EXPECT_EQ(p.row_text(20)[50], '1');
  p.beeps.clear();
  in_menu('9', "5");
  EXPECT_EQ(p.beep_count(), 2);
}

TEST_F(SubMenus, LeavingWithEscOrEShowsTheMainMenuOnItemOne) {
  for (const std::string keys : {"\x1b", "E\r", "e\r"}) {
    SCOPED_TRACE(keys);
    // Down first moves to item 2, so the check for item 1 shows that the main menu resets the
    // highlight and the field. Esc acts without Enter.
    p.keys("x\r8\r").ext(kDown).keys(keys);
    RunOutcome o = suite();
    ASSERT_TRUE(o.script_exhausted);
    EXPECT_TRUE(row_has(4, "TORVALEN MAIN MENU"));
    // Slot 8 is blank in the utility menu, so this text shows that the main menu's items were put
    // back.
    EXPECT_EQ(p.row_text(14).substr(25, 29), "[8] ........ UTILITY PROGRAMS");
    EXPECT_EQ(highlighted_row(), 7);
    EXPECT_EQ(p.row_text(20)[50], '1');
  }
}

TEST_F(SubMenus, ItemsHandOverWithTheirSelectors) {
  struct Case {
    char menu, item;
    const char* program;
    const char* selector;
  } cases[] = {
      {'6', '1', "torv01", "N1"},  {'6', '2', "torv01", "N2"},  {'6', '3', "torv01", "N3"},
      {'6', '4', "torv02", "4"},   {'9', '1', "torvpost", "6"}, {'9', '2', "torv01", "2"},
      {'9', '3', "torvchck", "7"}, {'9', '4', "torvchck", "9"}, {'8', '4', "torvchck", "4"}, {'8', '2', "torvinit", "2"},
      {'8', '6', "torv01", "U6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.menu) + c.item);
    p.keys("x\r").keys(std::string(1, c.menu) + "\r" + c.item + "\r");
    // Follow no hand-over: run torvalen alone.
    p.incoming_block.clear();
    RunOutcome o = p.run([&] { torvalen_program(p); });
    ASSERT_TRUE(o.handed_over) << picture();
    EXPECT_EQ(o.program, c.program);
    EXPECT_EQ(state_of(o).selector, c.selector);
    EXPECT_EQ(state_of(o).extension_text, ".001");
  }
}

TEST_F(SubMenus, HundredCompaniesAreTheLimitEvenWithSomeDeleted) {
  // 100 companies ever created, the last ones deleted: record count 102.
  std::vector<std::uint8_t> control = read_bytes(books.file("CONTROL"));
  set_record_count(102);
  control = read_bytes(books.file("CONTROL"));
  // Fills records 3 to 101 with copies of the first company in record 2; the last copy ends
  // exactly at the end of the file.
  for (int r = 3; r <= 101; ++r) {
    std::copy(control.begin() + 512, control.begin() + 1024, control.begin() + (r - 1) * 512);
    // Marks records 91 to 101 as deleted, eleven companies that still count towards the limit.
    control[static_cast<std::size_t>((r - 1) * 512 + ControlRecord::kDriveOffset)] =
        r > 90 ? '!' : 'C';
  }
  write_bytes(books.file("CONTROL"), control);
  p.beeps.clear();
  RunOutcome o = in_menu('8', "2\r");
  ASSERT_TRUE(o.script_exhausted);
  EXPECT_TRUE(row_has(25, "Cannot create more than 100 company profiles"));
  EXPECT_EQ(p.beep_count(), 2);
  EXPECT_TRUE(row_has(4, "UTILITY PROGRAMS MENU"));

  set_record_count(101);  // 99 created: one more may be
  // Not played through in_menu, as that runs the whole suite and would go on into torvinit.
  p.keys("x\r8\r2\r");
  p.incoming_block.clear();
  o = p.run([&] { torvalen_program(p); });
  ASSERT_TRUE(o.handed_over);
  EXPECT_EQ(o.program, "torvinit");
}

}  // namespace
}  // namespace torv
