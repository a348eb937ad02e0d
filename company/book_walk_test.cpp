// SPDX-License-Identifier: GPL-3.0-or-later
// The walk's loop guard on books whose links are damaged: chains that loop
// or leave the file, lists longer or shorter than their count.
#include "company/book_walk.h"

#include <gtest/gtest.h>

#include <vector>

namespace torv {
namespace {

// PAGE records 1..pages and TRAN records 1..trans, all zero to begin with.
BookWalk books(int pages, int trans) {
  BookWalk b;
  b.next_free_page = pages + 1;
  b.next_free_tran = trans;
  b.pages.assign(static_cast<std::size_t>(pages) * PageRecord::kSize, 0);
  b.trans.assign(static_cast<std::size_t>(trans) * TranRecord::kSize, 0);
  return b;
}

void put_page(BookWalk& b, int rec, const PageRecord& p) {
  const auto bytes = p.pack();
  std::copy(bytes.begin(), bytes.end(), b.pages.begin() + (rec - 1) * PageRecord::kSize);
}

void put_tran(BookWalk& b, int rec, const TranRecord& t) {
  const auto bytes = t.pack();
  std::copy(bytes.begin(), bytes.end(), b.trans.begin() + (rec - 1) * TranRecord::kSize);
}

TEST(BookWalk, AChainVisitsEachRecordOnceAndEndsWhereItLeavesTheFile) {
  using End = BookWalk::ChainEnd;
  struct Case {
    const char* what;
    std::vector<int> next;  // next_page_rec of records 1..n
    std::vector<int> walked;
    End::Reason reason;
    int at;  // the link that ended the walk
  };
  for (const Case& c : {Case{"sound", {11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                             {1, 11, 21}, End::kLast, 0},
                        Case{"loops back", {2, 3, 1}, {1, 2, 3}, End::kLoop, 1},
                        Case{"onto itself", {1}, {1}, End::kLoop, 1},
                        Case{"past the file", {2, 9}, {1, 2}, End::kOutside, 9},
                        Case{"negative link", {-3}, {1}, End::kOutside, -3}}) {
    SCOPED_TRACE(c.what);
    BookWalk b = books(static_cast<int>(c.next.size()), 1);
    for (std::size_t i = 0; i < c.next.size(); ++i) {
      PageRecord p;
      p.page_no = static_cast<std::int16_t>(i + 1);
      p.next_page_rec = static_cast<std::int16_t>(c.next[i]);
      put_page(b, static_cast<int>(i + 1), p);
    }
    std::vector<int> walked;
    const End end = b.chain(1, [&](int rec, const PageRecord& p) {
      EXPECT_EQ(p.page_no, rec);
      walked.push_back(rec);
    });
    EXPECT_EQ(walked, c.walked);
    EXPECT_EQ(end.reason, c.reason);
    EXPECT_EQ(end.rec, c.at);
    // A take that says no ends the walk at its page.
    const End stopped = b.chain(1, [](int, const PageRecord&) { return false; });
    EXPECT_EQ(stopped.reason, End::kStopped);
    EXPECT_EQ(stopped.rec, 1);
  }
  // An account whose first record is not in the file.
  EXPECT_EQ(books(0, 1).chain(3, [](int, const PageRecord&) { ADD_FAILURE(); }).reason,
            BookWalk::ChainEnd::kOutside);
}

TEST(BookWalk, AListTakesAtMostItsCountAndIsWholeOnlyWhenItEndsThere) {
  struct Case {
    const char* what;
    int count;
    std::vector<int> next;  // next_tran_rec of TRAN records 1..n, the list from 1
    std::vector<int> walked;
    bool whole;
  };
  for (const Case& c : {Case{"sound", 3, {2, 3, 0}, {1, 2, 3}, true},
                        Case{"none counted but a first line", 0, {0}, {}, false},
                        Case{"longer than its count", 2, {2, 3, 0}, {1, 2}, false},
                        Case{"shorter than its count", 4, {2, 3, 0}, {1, 2, 3}, false},
                        Case{"loops", 5, {2, 1}, {1, 2, 1, 2, 1}, false},
                        Case{"a negative count", -1, {0}, {}, false},
                        // Past TRAN's records a line reads as zeros, as read_tran gives it.
                        Case{"a link outside TRAN", 2, {7, 0}, {1, 7}, true}}) {
    SCOPED_TRACE(c.what);
    BookWalk b = books(1, static_cast<int>(c.next.size()));
    for (std::size_t i = 0; i < c.next.size(); ++i) {
      TranRecord t;
      t.total = static_cast<std::int32_t>(i + 1);
      t.next_tran_rec = static_cast<std::int16_t>(c.next[i]);
      put_tran(b, static_cast<int>(i + 1), t);
    }
    PageRecord page;
    page.payments_first = 1;
    page.payments_count = static_cast<std::int16_t>(c.count);
    std::vector<int> walked;
    const bool whole = b.side(page, 'P', [&](int rec, const TranRecord& t) {
      // A record outside TRAN reads as zeros.
      EXPECT_EQ(t.total, rec <= static_cast<int>(c.next.size()) ? rec : 0);
      walked.push_back(rec);
    });
    EXPECT_EQ(walked, c.walked);
    EXPECT_EQ(whole, c.whole);
    // The receipts side is empty on this page.
    EXPECT_TRUE(b.side(page, 'R', [](int, const TranRecord&) { ADD_FAILURE(); }));
  }
}

TEST(BookWalk, ACountPastTheSidesRoomWalksNoMoreThanARoomfulAndIsNotWhole) {
  BookWalk b = books(1, 1);
  TranRecord t;
  t.next_tran_rec = 1;  // onto itself, for ever
  put_tran(b, 1, t);
  PageRecord page;
  page.receipts_first = 1;
  page.receipts_count = 2000;
  int walked = 0;
  EXPECT_FALSE(b.side(page, 'R', [&](int, const TranRecord&) { ++walked; }));
  EXPECT_EQ(walked, kMaxLines);
}

TEST(BookWalk, AnAnalysisBlockIsSixRecordsAndZeroPastTheFile) {
  BookWalk b = books(1, 8);
  for (int r = 1; r <= 8; ++r) {
    TranRecord t;
    t.total = r;
    put_tran(b, r, t);
  }
  std::vector<int> totals;
  for (const TranRecord& t : b.analysis(4)) totals.push_back(t.total);
  EXPECT_EQ(totals, (std::vector<int>{4, 5, 6, 7, 8, 0}));
  EXPECT_EQ(b.page(-1), PageRecord{});
  EXPECT_EQ(b.page(2), PageRecord{});
}

}  // namespace
}  // namespace torv
