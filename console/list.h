// SPDX-License-Identifier: GPL-3.0-or-later
// The one list loop of the suite: a window of rows over a list whose rows a
// callback draws, the highlighted entry, and a table of the keys that move
// them; every other key goes back to the caller. Used by posting's pick
// lists, nominal and VAT maintenance, the archive list and the
// reconciliation.
#pragma once

#include <functional>
#include <span>

#include "console/kit.h"

namespace torv {

// Where a list is and what it shows: entries 0..size-1, `rows` of them
// from `first` on screen, `current` highlighted (-1: none, as in an empty
// list).
struct ListWindow {
  int size = 0;
  int rows = 1;
  int first = 0;
  int current = -1;
};

// What a movement key does to the highlight.
enum class ListMove { kUp, kDown, kPageUp, kPageDown, kHome, kEnd };

struct ListKey {
  Text key;  // key notation
  ListMove move;
};

// The movement keys of a list: all six, or without the page keys.
extern const ListKey kListMoves[6];
inline std::span<const ListKey> list_moves(bool paging) {
  return paging ? std::span<const ListKey>(kListMoves) : std::span<const ListKey>(kListMoves).first(4);
}

// How the window follows the highlight.
enum class ListScroll {
  kLeast,   // as little as keeps the highlight in view
  kFill,    // as little, and never blank rows below while the list is longer than the window
  kCentre,  // the highlight on the middle row, except near the ends
};

// What PgUp and PgDn do.
enum class ListPage {
  kCursor,  // the highlight a window's rows on; the window follows
  kWindow,  // the window and the highlight both a window's rows on
  kTens,    // the highlight to the previous or next entry numbered a multiple of
            // ten (entry i is numbered i + 1), never into the first or last ten
};

struct ListRules {
  std::span<const ListKey> keys;
  ListScroll scroll = ListScroll::kLeast;
  ListPage page = ListPage::kCursor;
  bool wrap = false;  // Up on the first entry goes to the last, Down on the last to the first
  // Up and Down stop only on the entries this accepts (every entry when
  // empty); with none further on, the highlight stays.
  std::function<bool(int)> stops = {};
};

// Moves the window to show the highlight as the rules say (after a change
// of size or highlight by the caller): `current` is kept inside the list,
// -1 only for an empty one.
void list_follow(ListWindow& w, const ListRules& r);

// The movement of one key: true when the key is in r.keys (the window then
// follows), false with nothing changed for any other key.
bool list_move(ListWindow& w, const ListRules& r, const Text& key);

// How a list is drawn and read.
struct ListView {
  int top = 1;  // the screen row of the window's first row
  // Draws entry `entry` (-1: a row past the list's end) on screen row
  // `row`, highlighted or not.
  std::function<void(int entry, int row, bool highlighted)> row;
  std::function<void()> before;  // drawn before the rows (the frame), optional
  std::function<void()> after;   // drawn after the rows (totals, a line about the entry), optional
  std::function<void()> moved;   // after a movement key has been drawn (the prompt), optional
  bool hide_cursor = true;       // SCR15 before each key
  bool upper_keys = false;       // the key is taken in upper case, movement keys too
};

// Draws the window: before, each row, after.
void draw_list(const ListWindow& w, const ListView& v);

// The list loop: draws the window (unless `drawn` says the screen shows it
// already), reads a key (KEY70), moves and draws again for a movement key,
// and returns the first other key (in upper case with v.upper_keys).
Text run_list(Kit& k, ListWindow& w, const ListRules& r, const ListView& v, bool drawn = false);

}  // namespace torv
