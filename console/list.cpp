// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/list.h"

#include <algorithm>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/text.h"

namespace torv {

const ListKey kListMoves[6] = {
    {kKeyUp, ListMove::kUp},         {kKeyDown, ListMove::kDown},
    {kKeyHome, ListMove::kHome},     {kKeyEnd, ListMove::kEnd},
    {kKeyPgUp, ListMove::kPageUp},   {kKeyPgDn, ListMove::kPageDown},
};

namespace {

int last_first(const ListWindow& w) { return std::max(0, w.size - w.rows); }

// One step up (-1) or down (+1), to the next entry the rules stop on.
void step(ListWindow& w, const ListRules& r, int by) {
  if (r.wrap) {
    w.current = (w.current + by + w.size) % w.size;
    return;
  }
  for (int n = w.current + by; n >= 0 && n < w.size; n += by) {
    if (!r.stops || r.stops(n)) {
      w.current = n;
      return;
    }
  }
}

void page(ListWindow& w, const ListRules& r, int by) {
  switch (r.page) {
    case ListPage::kCursor:
      w.current = std::clamp(w.current + by * w.rows, 0, w.size - 1);
      break;
    case ListPage::kWindow:
      w.first = std::clamp(w.first + by * w.rows, 0, last_first(w));
      w.current = std::clamp(w.current + by * w.rows, 0, w.size - 1);
      break;
    case ListPage::kTens: {
      const int n = w.current + 1;  // numbered from 1
      if (by < 0 && n > 10) w.current = ((n - 1) / 10) * 10 - 1;
      if (by > 0 && n < w.size - 10) w.current = ((n + 10) / 10) * 10 - 1;
      break;
    }
  }
}

}  // namespace

void list_follow(ListWindow& w, const ListRules& r) {
  if (w.size <= 0) {
    w.current = -1;
    return;
  }
  w.current = std::clamp(w.current, 0, w.size - 1);
  switch (r.scroll) {
    case ListScroll::kLeast:
      w.first = std::clamp(w.first, std::max(0, w.current - w.rows + 1), w.current);
      break;
    case ListScroll::kFill:
      w.first = std::clamp(w.first, std::max(0, w.current - w.rows + 1), w.current);
      w.first = std::clamp(w.first, 0, last_first(w));
      break;
    case ListScroll::kCentre:
      w.first = std::clamp(w.current - (w.rows - 1) / 2, 0, last_first(w));
      break;
  }
}

bool list_move(ListWindow& w, const ListRules& r, const Text& key) {
  const auto it = std::find_if(r.keys.begin(), r.keys.end(),
                               [&](const ListKey& m) { return m.key == key; });
  if (it == r.keys.end()) return false;
  if (w.size <= 0) return true;
  switch (it->move) {
    case ListMove::kUp: step(w, r, -1); break;
    case ListMove::kDown: step(w, r, +1); break;
    case ListMove::kPageUp: page(w, r, -1); break;
    case ListMove::kPageDown: page(w, r, +1); break;
    case ListMove::kHome: w.current = 0; break;
    case ListMove::kEnd: w.current = w.size - 1; break;
  }
  list_follow(w, r);
  return true;
}

void draw_list(const ListWindow& w, const ListView& v) {
  if (v.before) v.before();
  for (int i = 0; i < w.rows; ++i) {
    const int entry = w.first + i;
    const bool in = entry >= 0 && entry < w.size;
    v.row(in ? entry : -1, v.top + i, in && entry == w.current);
  }
  if (v.after) v.after();
}

Text run_list(Kit& k, ListWindow& w, const ListRules& r, const ListView& v, bool drawn) {
  bool moved = false;
  for (;;) {
    if (!drawn) {
      list_follow(w, r);
      draw_list(w, v);
    }
    if (moved && v.moved) v.moved();
    drawn = moved = false;
    if (v.hide_cursor) SCR15(k);
    Text key = KEY70(k);
    if (v.upper_keys) key = upper(key);
    if (!list_move(w, r, key)) return key;
    moved = true;
  }
}

}  // namespace torv
