// SPDX-License-Identifier: GPL-3.0-or-later
// Block banking markers: the check that every start marker of a page side
// has its end marker, the block table with each block's total, and the
// block that holds a line.
#include <cmath>

#include "posting/post.h"

namespace torv::post {

Text check_blocks(Post& m, bool with_totals, int& at) {
  m.blocks = {};
  int b = 1;
  double running = 0;  // may pass what a money field holds
  at = 0;
  for (int line = 1; line <= m.lines.count; ++line) {
    TranRecord t;
    // An ignored read gives the zero record: no marker.
    (void)read_tran(m.k, m.s, m.lines.rec_of(line), t);
    Block& entry = m.blocks[static_cast<std::size_t>(b)];
    bool closed = false;
    if (t.block_marker == 'B') {
      if (entry.start != 0) {
        at = line;
        return "Missing END block marker~B~";
      }
      entry.start = static_cast<std::int16_t>(line);
      running = 0;
    } else if (t.block_marker == 'E') {
      if (entry.start == 0) {
        at = line;
        return "Missing START block marker~B~";
      }
      entry.end = static_cast<std::int16_t>(line);
      running += t.total;
      entry.total = running > 999999999.0 ? 999999999 : static_cast<std::int32_t>(std::trunc(running));
      closed = true;
      if (b < kMaxBlocks) ++b;
    }
    if (!closed && m.blocks[static_cast<std::size_t>(b)].start != 0) running += t.total;
  }
  const Block& open = m.blocks[static_cast<std::size_t>(b)];
  if (open.start != 0 && open.end == 0) {
    at = open.start;
    return "Missing END block marker~B~";
  }
  if (with_totals && b == 1) {
    at = m.cur_line;
    return "No block entries found~B~";
  }
  return "";
}

bool keep_markers_on_delete(Post& m, int line) {
  TranRecord here;
  // An ignored read gives the zero record: no marker.
  (void)read_tran(m.k, m.s, m.lines.rec_of(line), here);
  if (here.block_marker != 'B' && here.block_marker != 'E') return false;
  const bool end = here.block_marker == 'E';
  const int near = end ? line - 1 : line + 1;
  const int rec = m.lines.rec_of(near);
  if (rec == 0) return true;  // no line on that side: the marker had no block
  TranRecord t;
  (void)read_tran(m.k, m.s, rec, t);  // an ignored read gives the zero record: no marker
  const char other = end ? 'B' : 'E';
  if (t.block_marker == other) {
    t.block_marker = ' ';
  } else if (t.block_marker == here.block_marker) {
    return true;  // the neighbour is in another block's place: leave it to the check
  } else {
    t.block_marker = here.block_marker;
  }
  (void)write_tran(m.k, m.s, rec, t);  // inside the deletion's update unit: its commit tells
  return true;
}

int block_of(const Post& m, int line) {
  for (int b = 1; b <= kMaxBlocks; ++b) {
    const Block& e = m.blocks[static_cast<std::size_t>(b)];
    if (e.start == 0) break;  // entries are filled from 1 without gaps
    if (e.start <= line && e.end >= line) return b;
  }
  return 0;
}

}  // namespace torv::post
