// SPDX-License-Identifier: GPL-3.0-or-later
// Finding lines across the books: the criteria over a small company of two
// bank pages, a cash page and unpresented items; the selector that hands a
// line found to posting.
#include "company/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "company/pages.h"
#include "company/search_screen.h"

namespace torv {
namespace {

// Books built line by line: page records 1..10 (the accounts' first pages)
// and 11 (bank 1's second page), the five UP pages, and TRAN as appended.
class Books {
 public:
  Books() {
    for (int a = 1; a <= 10; ++a) {
      pages_[a].page_no = 1;
      pages_[a].account_type = a <= 5 ? 'B' : 'C';
      pages_[a].account_no = static_cast<char>('0' + (a - 1) % 5 + 1);
    }
    pages_[11] = pages_[1];
    pages_[11].page_no = 2;
    pages_[1].next_page_rec = 11;
    pages_[11].prev_page_rec = 1;
  }
  // Appends a line to side `side` of page record `rec` (-k: UP page k);
  // `parts` (nominal, total, details) make it an analysed line. Its TRAN record.
  int line(int rec, char side, const char* details, std::int32_t total, std::int32_t date,
           const char* reference = "", int nominal = 1,
           const std::vector<std::tuple<int, std::int32_t, const char*>>& parts = {}) {
    PageRecord& p = rec < 0 ? ups_[static_cast<std::size_t>(-rec - 1)] : pages_[rec];
    TranRecord t;
    t.page_no = rec < 0 ? kUnpresentedPageNo : p.page_no;
    t.side = side;
    t.details = pad(details, 20);
    t.reference = pad(reference, 9);
    t.total = total;
    t.date = date;
    t.nominal = static_cast<std::int16_t>(parts.empty() ? nominal : -1);
    std::int16_t& first = side == 'R' ? p.receipts_first : p.payments_first;
    std::int16_t& last = side == 'R' ? p.receipts_last : p.payments_last;
    std::int16_t& count = side == 'R' ? p.receipts_count : p.payments_count;
    t.prev_tran_rec = last;
    trans_.push_back(t);
    const int n = static_cast<int>(trans_.size());
    if (last != 0) trans_[static_cast<std::size_t>(last - 1)].next_tran_rec = static_cast<std::int16_t>(n);
    if (first == 0) first = static_cast<std::int16_t>(n);
    last = static_cast<std::int16_t>(n);
    ++count;
    if (!parts.empty()) {
      trans_[static_cast<std::size_t>(n - 1)].analysis_rec = static_cast<std::int16_t>(n + 1);
      for (int i = 0; i < kAnalysisRecords; ++i) {
        TranRecord part;
        if (i < static_cast<int>(parts.size())) {
          part.nominal = static_cast<std::int16_t>(std::get<0>(parts[static_cast<std::size_t>(i)]));
          part.total = std::get<1>(parts[static_cast<std::size_t>(i)]);
          part.details = pad(std::get<2>(parts[static_cast<std::size_t>(i)]), 20);
        }
        trans_.push_back(part);
      }
    }
    return n;
  }
  // A record no list holds (a line taken off a list).
  void stray(const char* details, std::int32_t total) {
    TranRecord t;
    t.page_no = 1;
    t.details = pad(details, 20);
    t.total = total;
    t.date = 261201;
    trans_.push_back(t);
  }
  PageRecord& page(int rec) { return pages_[rec]; }
  BookWalk walk() const {
    BookWalk b;
    b.next_free_page = 12;
    b.next_free_tran = static_cast<int>(trans_.size());
    for (int rec = 1; rec <= 11; ++rec) {
      const auto bytes = pages_[rec].pack();
      b.pages.insert(b.pages.end(), bytes.begin(), bytes.end());
    }
    for (const TranRecord& t : trans_) {
      const auto bytes = t.pack();
      b.trans.insert(b.trans.end(), bytes.begin(), bytes.end());
    }
    b.ups = ups_;
    return b;
  }

 private:
  static Text pad(const char* text, std::size_t width) {
    Text t = text;
    t.resize(width, ' ');
    return t;
  }
  std::array<PageRecord, 12> pages_{};
  std::array<PageRecord, kUpRecords> ups_{};
  std::vector<TranRecord> trans_;
};

std::vector<std::string> details_of(const SearchResult& r) {
  std::vector<std::string> out;
  for (const FoundLine& f : r.lines) out.push_back(trim_right(f.t.details));
  return out;
}

class SmallBooks : public ::testing::Test {
 protected:
  void SetUp() override {
    b.line(1, 'R', "Takings", 5000, 261201, "", 1);
    b.line(1, 'R', "Refund to Smith", -1250, 261203, "", 1);
    b.line(1, 'P', "Rent", 40000, 261205, "100101", 201);
    b.line(11, 'P', "Supplies", 6000, 261210, "100102", 0,
           {{202, 2000, "Paper"}, {203, 4000, "Printer ink"}});
    b.line(11, 'R', "Takings", 5001, 270105, "", 1);
    b.line(6, 'R', "Cash sale", 1250, 261231, "", 2);
    b.line(6, 'P', "Old stamp", 300, 990115, "", 204);  // 15.01.99: 1999
    b.line(-2, 'P', "Old cheque", 7500, 251120, "99001", 201);
    b.stray("Takings", 5000);
  }
  Books b;
};

TEST_F(SmallBooks, EachCriterionAloneAndTogether) {
  auto amount = [](std::int64_t from, std::int64_t to = -1) {
    SearchCriteria c;
    c.amount_from = from;
    c.amount_to = to;
    return c;
  };
  auto text = [](const char* reference, const char* details) {
    SearchCriteria c;
    c.reference = reference;
    c.details = details;
    return c;
  };
  auto nominal = [](int n) {
    SearchCriteria c;
    c.nominal = n;
    return c;
  };
  auto dates = [](std::int32_t from, std::int32_t to) {
    SearchCriteria c;
    c.date_from = from;
    c.date_to = to;
    return c;
  };
  struct Case {
    const char* what;
    SearchCriteria c;
    std::vector<std::string> found;
  };
  SearchCriteria takings_in_2026 = text("", "takings");
  takings_in_2026.date_to = 261231;
  SearchCriteria rent_by_cheque = amount(40000);
  rent_by_cheque.reference = "1001";
  rent_by_cheque.nominal = 202;  // rent went to 201: nothing
  const Case cases[] = {
      {"exact amount", amount(5000), {"Takings"}},
      {"a refund by its size", amount(1250), {"Refund to Smith", "Cash sale"}},
      {"amount from-to, both ends in", amount(5000, 6000), {"Takings", "Takings", "Supplies"}},
      {"to below from is exact", amount(5001, 10), {"Takings"}},
      {"unpresented item by amount", amount(7500), {"Old cheque"}},
      {"cheque number, part of it", text("1001", ""), {"Rent", "Supplies"}},
      {"cheque on the unpresented page", text("99001", ""), {"Old cheque"}},
      {"details in any case", text("", "TAKINGS"), {"Takings", "Takings"}},
      {"details of an analysis slot", text("", "ink"), {"Supplies"}},
      {"nominal of the line", nominal(201), {"Rent", "Old cheque"}},
      {"nominal of an analysis slot", nominal(203), {"Supplies"}},
      {"date range by the calendar", dates(261201, 261205), {"Takings", "Refund to Smith", "Rent"}},
      {"open start, across the century", dates(0, 251231), {"Old cheque", "Old stamp"}},
      {"from 1999 to 2025", dates(990101, 251231), {"Old cheque", "Old stamp"}},
      {"open end", dates(261231, 0), {"Takings", "Cash sale"}},
      {"details and date together", takings_in_2026, {"Takings"}},
      {"one criterion failing leaves none", rent_by_cheque, {}},
      {"nothing asked: every listed line", SearchCriteria{},
       {"Takings", "Refund to Smith", "Rent", "Takings", "Supplies", "Old cheque", "Cash sale",
        "Old stamp"}},
  };
  const BookWalk walk = b.walk();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SearchResult r = search_books(walk, c.c);
    EXPECT_EQ(details_of(r), c.found);
    EXPECT_TRUE(r.complete);
    EXPECT_FALSE(r.damaged);
  }
}

TEST_F(SmallBooks, EachLineFoundSaysWhereItIs) {
  SearchCriteria c;
  c.amount_from = 0;
  c.amount_to = 100000;
  const SearchResult r = search_books(b.walk(), c);
  struct Where {
    int account, page_rec, page_no;
    char side;
    int line, tran_rec;
    bool operator==(const Where&) const = default;
  };
  std::vector<Where> got;
  for (const FoundLine& f : r.lines) got.push_back({f.account, f.page_rec, f.page_no, f.side, f.line, f.tran_rec});
  const std::vector<Where> want = {
      {1, 1, 1, 'R', 1, 1},  {1, 1, 1, 'R', 2, 2}, {1, 1, 1, 'P', 1, 3},
      {1, 11, 2, 'R', 1, 11}, {1, 11, 2, 'P', 1, 4}, {2, -2, kUnpresentedPageNo, 'P', 1, 14},
      {6, 6, 1, 'R', 1, 12},  {6, 6, 1, 'P', 1, 13}};
  EXPECT_TRUE(got == want);
  for (const FoundLine& f : r.lines) EXPECT_EQ(f.t.page_no, f.page_no) << f.tran_rec;
}

TEST_F(SmallBooks, DamagedLinksAndIgnoredReadsAreSaid) {
  // Page 2 of bank 1 linking back to page 1: each line still found once.
  b.page(11).next_page_rec = 1;
  BookWalk walk = b.walk();
  SearchCriteria takings;
  takings.details = "takings";
  SearchResult r = search_books(walk, takings);
  EXPECT_EQ(details_of(r), (std::vector<std::string>{"Takings", "Takings"}));
  EXPECT_TRUE(r.damaged);
  EXPECT_TRUE(r.complete);

  // A count above what the list holds.
  b.page(11).next_page_rec = 0;
  b.page(6).receipts_count = 3;
  walk = b.walk();
  EXPECT_TRUE(search_books(walk, takings).damaged);

  walk.complete = false;  // as read_book_walk leaves it after an Ignore
  EXPECT_FALSE(search_books(walk, takings).complete);
}

TEST(FoundSelector, CarriesThePlaceAndRefusesWhatIsOutOfRange) {
  FoundLine f;
  f.account = 3;
  f.page_rec = -3;
  f.page_no = kUnpresentedPageNo;
  f.side = 'P';
  f.line = 999;
  EXPECT_EQ(found_selector(f), "93,-3,9999,P,999");
  FoundLine back;
  ASSERT_TRUE(parse_found_selector(found_selector(f), back));
  EXPECT_EQ(back.account, 3);
  EXPECT_EQ(back.page_rec, -3);
  EXPECT_EQ(back.page_no, kUnpresentedPageNo);
  EXPECT_EQ(back.side, 'P');
  EXPECT_EQ(back.line, 999);
  for (const char* bad : {"9", "8", "7", "911,11,2,R,1", "90,1,1,R,1", "91,0,1,R,1", "96,-1,9999,R,1",
                          "92,-1,9999,R,1", "91,1,1,X,1", "91,1,1,R,0", "91,1,1,R,1000", "91,1,1,R,1,",
                          "91,1,1,R", "91,,1,R,1", "91,1,1,R,1x", "91,1234567,1,R,1"}) {
    EXPECT_FALSE(parse_found_selector(bad, back)) << bad;
  }
  ASSERT_TRUE(parse_found_selector("910,7,12,R,4", back));
  EXPECT_EQ(back.account, 10);
  EXPECT_EQ(back.page_rec, 7);
  EXPECT_EQ(back.page_no, 12);
}

}  // namespace
}  // namespace torv
