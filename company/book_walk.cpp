// SPDX-License-Identifier: GPL-3.0-or-later
// The books read whole for a walk, and the records of the walk from them.
#include "company/book_walk.h"

#include <algorithm>

namespace torv {

PageRecord BookWalk::page(int rec) const {
  if (rec <= -1 && rec >= -kUpRecords) return ups[static_cast<std::size_t>(-rec - 1)];
  const std::size_t at = static_cast<std::size_t>(rec - 1) * PageRecord::kSize;
  if (rec < 1 || rec >= next_free_page || at + PageRecord::kSize > pages.size()) return {};
  return PageRecord::unpack(pages.data() + at);
}

void BookWalk::tran(int rec, TranRecord& into) const {
  const std::size_t at = static_cast<std::size_t>(rec - 1) * TranRecord::kSize;
  if (rec < 1 || rec > next_free_tran || at + TranRecord::kSize > trans.size()) {
    into = TranRecord{};
    return;
  }
  TranRecord::unpack(trans.data() + at, into);
}

TranRecord BookWalk::tran(int rec) const {
  TranRecord t;
  tran(rec, t);
  return t;
}

const AnalysisBlock& BookWalk::analysis(int first) const {
  for (int i = 0; i < kAnalysisRecords; ++i) tran(first + i, block_[static_cast<std::size_t>(i)]);
  return block_;
}

int read_book_walk(Kit& k, SharedState& s, BookWalk& b, bool with_up) {
  int first_error = 0;
  auto note = [&](int r) {
    if (first_error == 0 && r < 0) first_error = r;
  };
  b.next_free_page = s.next_free_page;
  b.next_free_tran = s.next_free_tran;
  note(read_records(k, s.page_file, 1, std::max(s.next_free_page - 1, 0), b.pages));
  note(read_records(k, s.tran_file, 1, std::max<int>(s.next_free_tran, 0), b.trans));
  b.ups = {};
  if (with_up)
    for (int u = 1; u <= kUpRecords; ++u) note(read_page(k, s, -u, b.ups[static_cast<std::size_t>(u - 1)]));
  b.complete = first_error == 0;
  return first_error;
}

}  // namespace torv
