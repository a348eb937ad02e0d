// SPDX-License-Identifier: GPL-3.0-or-later
// The main menu loop on the memory platform: the highlight and cursor keys,
// the printout toggle, the dispatch table with its selectors, and the disk
// prompt for a program that is not there.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "menu/menu_test_support.h"

namespace torv {
namespace {

using menu_testing::kHighlightedItem;
using menu_testing::kNormalItem;
using menu_testing::MenuSuite;

class MainMenu : public MenuSuite {
 protected:
  void SetUp() override {
    MenuSuite::SetUp();
    create_books();
  }
  // A cold start to the menu, then `keys`.
  RunOutcome at_menu(const std::string& keys) {
    p.keys("x\r").keys(keys);
    return suite();
  }
  int highlighted_row() {
    int found = 0;
    for (int r = 7; r <= 15; ++r)
      if (p.attr_at(r, 26) == kHighlightedItem) found = found ? -1 : r;
    return found;
  }
};

constexpr int kUp = 72;
constexpr int kDown = 80;

TEST_F(MainMenu, CursorKeysMoveTheHighlightWithoutWrapping) {
  p.keys("x\r").ext(kUp);
  suite();
  EXPECT_EQ(highlighted_row(), 7);
  EXPECT_EQ(p.row_text(20)[50], '1');

  p.keys("x\r");
  for (int i = 0; i < 3; ++i) p.ext(kDown);
  suite();
  EXPECT_EQ(highlighted_row(), 10);
  EXPECT_EQ(p.attr_at(7, 26), kNormalItem);
  EXPECT_EQ(p.row_text(20)[50], '4');

  p.keys("x\r");
  for (int i = 0; i < 12; ++i) p.ext(kDown);
  suite();
  EXPECT_EQ(highlighted_row(), 15);
  EXPECT_EQ(p.row_text(20)[50], '9');

  // Enter on a highlighted item runs it.
  p.keys("x\r").ext(kDown).ext(kDown).ext(kDown).keys("\r");
  RunOutcome o = suite();
  ASSERT_TRUE(o.handed_over);
  EXPECT_EQ(o.program, "torv01");
  EXPECT_EQ(state_of(o).selector, "4");
}

TEST_F(MainMenu, ItemsHandOverWithTheirSelectors) {
  p.installed_programs = {"torvalen", "torvpost", "torv01", "torvinit", "torvtabs",
                          "torvchck", "torv02",   "torv03", "torv04"};
  const std::map<std::string, std::pair<std::string, std::string>> table = {
      {"1", {"torvpost", "1"}}, {"2", {"torv03", "2"}}, {"3", {"torvtabs", "3"}},
      {"4", {"torv01", "4"}},   {"5", {"torv03", "5"}}, {"7", {"torv04", "7"}},
  };
  for (const auto& [typed, expected] : table) {
    SCOPED_TRACE(typed);
    RunOutcome o = at_menu(typed + "\r");
    ASSERT_TRUE(o.handed_over);
    EXPECT_EQ(o.program, expected.first);
    SharedState s = state_of(o);
    EXPECT_EQ(s.selector, expected.second);
    EXPECT_EQ(s.started, "Y");
    EXPECT_EQ(s.extension_text, ".001");
    EXPECT_EQ(s.data_drive, "C:");
    EXPECT_EQ(s.company_name, "Acme Trading");
  }
}

TEST_F(MainMenu, EveryFileIsClosedBeforeTheHandOver) {
  const std::string trace = books.file("trace.log");
  p.settings["TORV_TRACE"] = trace;
  RunOutcome o = at_menu("1\r");
  ASSERT_TRUE(o.handed_over);
  std::ifstream in(trace);
  std::map<int, int> open;  // file number -> opens not yet closed
  std::string line;
  int opened = 0;
  while (std::getline(in, line)) {
    std::size_t at = line.rfind(" as #");
    if (line.rfind("Opened ", 0) == 0 && at != std::string::npos) {
      if (line.find("trace.log") != std::string::npos) continue;  // the log itself
      ++open[std::stoi(line.substr(at + 5))];
      ++opened;
    } else if (line.rfind("CLOSED file #", 0) == 0) {
      --open[std::stoi(line.substr(13))];
    }
  }
  EXPECT_GT(opened, 2);
  for (const auto& [number, count] : open) EXPECT_LE(count, 0) << "file #" << number;
}

TEST_F(MainMenu, MissingProgramShowsTheDiskPrompt) {
  RunOutcome o = at_menu("2\r");
  ASSERT_TRUE(o.script_exhausted);
  EXPECT_TRUE(row_has(12, "Please insert PROGRAM DISK 2 into"));
  // The highlight moved to item 2 first (the prompt box covers rows 11-14).
  EXPECT_EQ(p.attr_at(8, 26), kHighlightedItem);
  EXPECT_EQ(p.attr_at(7, 26), kNormalItem);

  o = at_menu("2\r\x1b");
  EXPECT_TRUE(o.ended);
}

TEST_F(MainMenu, PrintoutDestinationToggles) {
  // One P: screen; the message stays about five seconds.
  p.keys("x\r").keys("P\r").advance(9);
  const double before = p.now;  // nothing before the P waits
  RunOutcome o = suite();
  ASSERT_TRUE(o.script_exhausted);
  EXPECT_TRUE(row_has(25, "Type number or use cursor keys to select program"));
  EXPECT_GE(p.now - before, 4.0);
  EXPECT_LE(p.now - before, 9.0);

  o = at_menu("P\r");
  EXPECT_TRUE(row_has(25, "PRINTOUTS TO SCREEN - Press any key"));

  o = at_menu("P\rxP\r");
  EXPECT_TRUE(row_has(25, "PRINTOUTS TO PRINTER - Press any key"));

  o = at_menu("P\rx1\r");
  ASSERT_TRUE(o.handed_over);
  EXPECT_EQ(state_of(o).printout_dest, 0);
  o = at_menu("P\rxP\rx1\r");
  ASSERT_TRUE(o.handed_over);
  EXPECT_EQ(state_of(o).printout_dest, -1);
}

TEST_F(MainMenu, ZeroOrAnEmptiedFieldDoesNothing) {
  // Ctrl+Backspace empties the field; then Enter.
  RunOutcome o = at_menu(std::string("0\r") + "\x7f\r");
  ASSERT_TRUE(o.script_exhausted);
  EXPECT_EQ(highlighted_row(), 7);
  EXPECT_EQ(p.row_text(20)[50], '1');
}

TEST_F(MainMenu, SubMenuReturnsWithItemOneHighlighted) {
  p.keys("x\r").ext(kDown).ext(kDown).keys("6\r").ext(kDown).keys("\x1b");
  RunOutcome o = suite();
  ASSERT_TRUE(o.script_exhausted);
  EXPECT_TRUE(row_has(4, "TORVALEN MAIN MENU"));
  EXPECT_EQ(p.row_text(12).substr(25, 29), "[6] ... PRINT NOMINAL REPORTS");
  EXPECT_EQ(highlighted_row(), 7);
  EXPECT_EQ(p.row_text(20)[50], '1');
}

// Alt+H over the main menu and over a sub-menu: the keys of that menu in a
// box; the key that closes it puts every cell and the cursor back and is
// not taken as a choice.
TEST_F(MainMenu, AltHListsTheMenusKeysAndPutsTheMenuBack) {
  constexpr int kAltH = 35;
  struct Case {
    const char* what;
    std::string to_menu;  // keys after the run date
    const char* title;
    const char* key_text;
  };
  const Case cases[] = {
      {"main menu", "", "M A I N   M E N U   K E Y S", "printouts to the printer or to the screen"},
      {"nominal report menu", "6\r", "M E N U   K E Y S", "back to the main menu"},
  };
  for (const Case& c : cases) {
    p.keys("x\r").keys(c.to_menu);
    ASSERT_TRUE(suite().script_exhausted) << c.what;
    const Shot menu = shot();
    p.keys("x\r").keys(c.to_menu).ext(kAltH);
    suite();
    EXPECT_TRUE(screen_has(c.title)) << c.what << "\n" << picture();
    EXPECT_TRUE(screen_has(c.key_text)) << c.what << "\n" << picture();
    EXPECT_TRUE(screen_has("Alt+H")) << c.what;
    p.keys("x\r").keys(c.to_menu).ext(kAltH).keys("2");
    suite();
    EXPECT_TRUE(shot() == menu) << c.what << "\n" << picture();
  }
}

}  // namespace
}  // namespace torv
