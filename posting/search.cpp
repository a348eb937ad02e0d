// SPDX-License-Identifier: GPL-3.0-or-later
// F5 in the posting program: the find over the books from the questions and
// the grid's first field, and the grid opened on the line chosen.
#include <algorithm>

#include "console/editors.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "posting/post.h"

namespace torv::post {

FindKey::FindKey(Kit& k) : k_(k), before_(k.hot_keys[kHotV].key) { k.hot_keys[kHotV].key = kKeyF5; }
FindKey::~FindKey() { k_.hot_keys[kHotV].key = before_; }

Text find_keys(Text enable) {
  if (enable.size() < kHotV) enable.resize(kHotV, 'N');
  enable[kHotV - 1] = 'Y';
  return enable;
}

bool find_line(Post& m) {
  m.jump = run_find(m.k, m.s, m.find, m.found);
  return m.jump;
}

Text answer_or_find(Post& m, const Text& allowed) {
  Kit& k = m.k;
  for (;;) {
    SCR20(k);  // as INP30 shows it while waiting
    const Text key = KEY70(k);
    if (key == kKeyF5) return key;
    if (key.size() == 1 || key == kKeyEsc || key == kKeyEnter) {
      k.pending_keys.insert(0, Text(1, key.back()));  // INP30 takes it as typed
      return INP30(k, allowed);
    }
    VAR05(k);  // INP30 refuses every other key so
  }
}

void cursor_to_found(Post& m) {
  const int line = m.open_at_line;
  m.open_at_line = 0;
  if (line < 1 || line > m.count) return;
  m.cur_line = line;
  m.cur_row = std::min(line, 7);
}

void run_found(Post& m) {
  const bool unpresented = m.unpresented;
  const char type = m.account_type, no = m.account_no, side = m.side;
  const std::int16_t page_rec = m.current_page_rec, page_no = m.page_no;
  while (m.jump) {
    m.jump = false;
    const FoundLine& f = m.found;
    m.unpresented = f.page_rec < 0;
    m.account_type = f.account <= 5 ? 'B' : 'C';
    m.account_no = static_cast<char>('0' + (f.account - 1) % 5 + 1);
    m.current_page_rec = static_cast<std::int16_t>(f.page_rec);
    m.page_no = static_cast<std::int16_t>(f.page_no);
    m.side = f.side;
    m.allowed_groups = m.side == 'R' ? "TIOIOR" : "TPOPEX";
    m.open_at_line = f.line;
    run_grid(m);
  }
  m.unpresented = unpresented;
  m.account_type = type;
  m.account_no = no;
  m.side = side;
  m.allowed_groups = m.side == 'R' ? "TIOIOR" : "TPOPEX";
  m.current_page_rec = page_rec;
  m.page_no = page_no;
}

void run_grids(Post& m) {
  run_grid(m);
  run_found(m);
}

}  // namespace torv::post
