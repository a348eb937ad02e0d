// SPDX-License-Identifier: GPL-3.0-or-later
// The list loop: what each movement key does to the highlight and the
// window under each set of rules, as a table; then the loop on the memory
// platform: the rows it draws, the keys it hands back, the prompt hook.
#include "console/list.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"
#include "platform/memory/memory_platform.h"

namespace torv {
namespace {

// The rules of the suite's lists.
const ListRules kLines{.keys = list_moves(true)};  // reconciliation
const ListRules kPages{.keys = list_moves(true), .scroll = ListScroll::kFill, .page = ListPage::kWindow};
const ListRules kRound{.keys = list_moves(false), .wrap = true};  // VAT maintenance
// The nominal pick list: entries 3 and 4 (numbered 4 and 5) are not stopped on.
const ListRules kPick{.keys = list_moves(true),
                      .scroll = ListScroll::kCentre,
                      .page = ListPage::kTens,
                      .stops = [](int i) { return i != 3 && i != 4; }};

TEST(ListMove, KeysMoveTheHighlightAndTheWindowAsTheRulesSay) {
  struct Case {
    const char* name;
    const ListRules* rules;
    ListWindow before;  // size, rows, first, current
    Text key;
    bool handled;
    int first, current;  // after
  };
  const Case cases[] = {
      // Least scrolling, the cursor paging.
      {"down inside the window", &kLines, {20, 5, 0, 2}, kKeyDown, true, 0, 3},
      {"down off the bottom scrolls one", &kLines, {20, 5, 0, 4}, kKeyDown, true, 1, 5},
      {"down on the last stays", &kLines, {20, 5, 15, 19}, kKeyDown, true, 15, 19},
      {"up on the first stays", &kLines, {20, 5, 0, 0}, kKeyUp, true, 0, 0},
      {"up off the top scrolls one", &kLines, {20, 5, 6, 6}, kKeyUp, true, 5, 5},
      {"pgdn moves the cursor a window", &kLines, {20, 5, 0, 1}, kKeyPgDn, true, 2, 6},
      {"pgdn stops at the last", &kLines, {20, 5, 12, 17}, kKeyPgDn, true, 15, 19},
      {"pgup stops at the first", &kLines, {20, 5, 2, 3}, kKeyPgUp, true, 0, 0},
      {"home", &kLines, {20, 5, 10, 12}, kKeyHome, true, 0, 0},
      {"end", &kLines, {20, 5, 0, 1}, kKeyEnd, true, 15, 19},
      {"a short list keeps its blank rows", &kLines, {3, 5, 0, 0}, kKeyEnd, true, 0, 2},
      {"an empty list takes the key, nothing moves", &kLines, {0, 5, 0, -1}, kKeyDown, true, 0, -1},
      {"another key is handed back unchanged", &kLines, {20, 5, 3, 4}, "x", false, 3, 4},
      {"enter is handed back", &kLines, {20, 5, 3, 4}, kKeyEnter, false, 3, 4},
      // The window pages with the highlight and never leaves blank rows.
      {"pgdn turns the window a page", &kPages, {40, 15, 0, 3}, kKeyPgDn, true, 15, 18},
      {"pgdn near the end fills the window", &kPages, {40, 15, 20, 22}, kKeyPgDn, true, 25, 37},
      {"pgup turns the window back a page", &kPages, {40, 15, 20, 30}, kKeyPgUp, true, 5, 15},
      {"pgup at the top goes to the first", &kPages, {40, 15, 3, 10}, kKeyPgUp, true, 0, 0},
      {"a window past the end is pulled back", &kPages, {20, 15, 10, 12}, kKeyUp, true, 5, 11},
      // Round: Up and Down go round, no page keys.
      {"down on the last goes to the first", &kRound, {10, 10, 0, 9}, kKeyDown, true, 0, 0},
      {"up on the first goes to the last", &kRound, {10, 10, 0, 0}, kKeyUp, true, 0, 9},
      {"pgdn is not a key of the list", &kRound, {10, 10, 0, 4}, kKeyPgDn, false, 0, 4},
      // Centred, by tens, with entries not stopped on.
      {"down skips the entries not stopped on", &kPick, {500, 7, 0, 2}, kKeyDown, true, 2, 5},
      {"up skips them too", &kPick, {500, 7, 2, 5}, kKeyUp, true, 0, 2},
      {"home goes to the first", &kPick, {500, 7, 100, 103}, kKeyHome, true, 0, 0},
      {"the highlight on the middle row", &kPick, {500, 7, 0, 9}, kKeyDown, true, 7, 10},
      {"near the end the window stops", &kPick, {500, 7, 493, 497}, kKeyEnd, true, 493, 499},
      {"pgdn to the next ten", &kPick, {500, 7, 0, 0}, kKeyPgDn, true, 6, 9},
      {"pgdn from a ten to the next", &kPick, {500, 7, 6, 9}, kKeyPgDn, true, 16, 19},
      {"pgdn not into the last ten", &kPick, {500, 7, 486, 489}, kKeyPgDn, true, 486, 489},
      {"pgup to the ten below", &kPick, {500, 7, 11, 14}, kKeyPgUp, true, 6, 9},
      {"pgup from a ten to the one below", &kPick, {500, 7, 16, 19}, kKeyPgUp, true, 6, 9},
      {"pgup not within the first ten", &kPick, {500, 7, 2, 5}, kKeyPgUp, true, 2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListWindow w = c.before;
    EXPECT_EQ(list_move(w, *c.rules, c.key), c.handled);
    EXPECT_EQ(w.first, c.first);
    EXPECT_EQ(w.current, c.current);
    EXPECT_EQ(w.size, c.before.size);
  }
}

TEST(ListMove, FollowKeepsTheHighlightInsideAListThatChanged) {
  ListWindow w{4, 5, 3, 9};  // the list shrank under the highlight
  list_follow(w, kLines);
  EXPECT_EQ(w.current, 3);
  EXPECT_EQ(w.first, 3);
  w.size = 0;
  list_follow(w, kLines);
  EXPECT_EQ(w.current, -1);
}

class ListLoop : public ::testing::Test {
 protected:
  ListLoop() : p("/tmp"), k(p) {
    SCR00(k);
    view.top = 3;
    view.row = [this](int i, int row, bool highlighted) {
      SCR95(k, highlighted ? "z" : "g");
      SCR30(k, row, 1, i < 0 ? Text("    ") : "#" + std::to_string(i) + "  ");
      ++rows_drawn;
    };
    view.moved = [this] { ++moves; };
  }
  MemoryPlatform p;
  Kit k;
  ListView view;
  int rows_drawn = 0, moves = 0;
};

TEST_F(ListLoop, MovesAndDrawsUntilAKeyOfTheCaller) {
  ListWindow w{6, 4, 0, 0};
  p.ext(80).ext(80).ext(81).keys("x");  // Down, Down, PgDn, x
  EXPECT_EQ(run_list(k, w, kLines, view), "x");
  EXPECT_EQ(w.current, 5);
  EXPECT_EQ(w.first, 2);
  EXPECT_EQ(moves, 3);
  EXPECT_EQ(rows_drawn, 4 * 4);  // the first drawing and one after each movement
  EXPECT_EQ(p.row_text(3).substr(0, 4), "#2  ");
  EXPECT_EQ(p.row_text(6).substr(0, 4), "#5  ");
  EXPECT_NE(p.attr_at(6, 1), p.attr_at(5, 1));  // the highlight on the last row
  EXPECT_FALSE(p.screen().cursor_visible);
}

TEST_F(ListLoop, AScreenAlreadyDrawnIsNotDrawnAgainAndKeysMayBeUpperCase) {
  ListWindow w{2, 4, 0, 0};
  view.upper_keys = true;
  p.keys("q");
  EXPECT_EQ(run_list(k, w, kLines, view, true), "Q");
  EXPECT_EQ(rows_drawn, 0);
  EXPECT_EQ(moves, 0);
  // Rows past the end are drawn as such.
  draw_list(w, view);
  EXPECT_EQ(p.row_text(5).substr(0, 4), "    ");
  EXPECT_EQ(rows_drawn, 4);
}

}  // namespace
}  // namespace torv
