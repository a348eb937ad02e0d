// SPDX-License-Identifier: GPL-3.0-or-later
// The quarterly income-tax figures: a small fixture for each rule, then
// generated books (VAT registered and not, analysed lines, refunds on the
// wrong side, lines outside the period, deleted lines and cleared slots)
// against an independent sum over the lines as they were generated.
#include "company/itsa_figures.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

namespace torv::itsa {
namespace {

// Books built line by line: pages chained per account, lines listed on
// their sides, analysed lines with their six records.
class Books {
 public:
  struct Slot {
    int nominal;
    std::int32_t total, vat;
    bool cleared = false;  // details empty: not in use
  };
  Books() {
    for (int a = 1; a <= kStoreAccounts; ++a) {
      PageRecord p;
      p.page_no = 1;
      p.account_type = a <= 5 ? 'B' : 'C';
      p.account_no = static_cast<char>('0' + (a <= 5 ? a : a - 5));
      pages_.push_back(p);
    }
  }
  // A second page after the last one of account a (1..10); lines go on it.
  void new_page(int a) {
    int rec = a;
    while (pages_[static_cast<std::size_t>(rec - 1)].next_page_rec != 0)
      rec = pages_[static_cast<std::size_t>(rec - 1)].next_page_rec;
    PageRecord p = pages_[static_cast<std::size_t>(a - 1)];
    p.receipts_first = p.receipts_last = p.receipts_count = 0;
    p.payments_first = p.payments_last = p.payments_count = 0;
    p.page_no = static_cast<std::int16_t>(pages_[static_cast<std::size_t>(rec - 1)].page_no + 1);
    p.prev_page_rec = static_cast<std::int16_t>(rec);
    p.next_page_rec = 0;
    pages_.push_back(p);
    pages_[static_cast<std::size_t>(rec - 1)].next_page_rec = static_cast<std::int16_t>(pages_.size());
    last_[a] = static_cast<int>(pages_.size());
  }
  // A line on the current page of account a; an analysed one when `slots`
  // is not empty (its nominal and amounts then come from them).
  void line(int a, char side, std::int32_t date, int nominal, std::int32_t total, std::int32_t vat,
            const std::vector<Slot>& slots = {}, bool deleted = false) {
    PageRecord& p = pages_[static_cast<std::size_t>(page_of(a) - 1)];
    TranRecord t;
    t.page_no = deleted ? 0 : p.page_no;
    t.side = side;
    t.account_type = p.account_type;
    t.account_no = p.account_no;
    t.tran_no = "00001";
    t.date = date;
    t.details = std::string("Line") + std::string(16, ' ');
    t.nominal = static_cast<std::int16_t>(slots.empty() ? nominal : -1);
    t.vat_code = static_cast<std::int16_t>(slots.empty() ? 1 : -1);
    t.total = total;
    t.vat = vat;
    trans_.push_back(t);
    const int rec = static_cast<int>(trans_.size());
    std::int16_t& first = side == 'R' ? p.receipts_first : p.payments_first;
    std::int16_t& last = side == 'R' ? p.receipts_last : p.payments_last;
    std::int16_t& count = side == 'R' ? p.receipts_count : p.payments_count;
    if (last != 0) trans_[static_cast<std::size_t>(last - 1)].next_tran_rec = static_cast<std::int16_t>(rec);
    if (first == 0) first = static_cast<std::int16_t>(rec);
    last = static_cast<std::int16_t>(rec);
    ++count;
    if (slots.empty()) return;
    trans_[static_cast<std::size_t>(rec - 1)].analysis_rec = static_cast<std::int16_t>(rec + 1);
    for (int i = 0; i < kAnalysisRecords; ++i) {
      TranRecord part;
      if (static_cast<std::size_t>(i) < slots.size()) {
        const Slot& s = slots[static_cast<std::size_t>(i)];
        part.nominal = static_cast<std::int16_t>(s.nominal);
        part.total = s.total;
        part.vat = s.vat;
        if (!s.cleared) part.details = "Slot" + std::string(16, ' ');
      }
      trans_.push_back(part);
    }
  }
  BookWalk walk() const {
    BookWalk b;
    b.next_free_page = static_cast<int>(pages_.size()) + 1;
    b.next_free_tran = static_cast<int>(trans_.size());
    for (const PageRecord& p : pages_) {
      const auto bytes = p.pack();
      b.pages.insert(b.pages.end(), bytes.begin(), bytes.end());
    }
    for (const TranRecord& t : trans_) {
      const auto bytes = t.pack();
      b.trans.insert(b.trans.end(), bytes.begin(), bytes.end());
    }
    return b;
  }

 private:
  int page_of(int a) { return last_.count(a) ? last_[a] : a; }
  std::vector<PageRecord> pages_;
  std::vector<TranRecord> trans_;
  std::map<int, int> last_;
};

std::vector<NominalRecord> chart_of(const std::map<int, std::uint8_t>& categories) {
  std::vector<NominalRecord> chart(501);
  for (const auto& [n, c] : categories) {
    NominalRecord& r = chart[static_cast<std::size_t>(n)];
    r.code = "A" + std::to_string(n % 100 / 10) + std::to_string(n % 10);
    r.group = "EX";
    r.set_itsa_category(c);
  }
  return chart;
}

constexpr std::int32_t kFrom = 20260406, kTo = 20260705;  // 2026-27, first quarter
const std::uint8_t kAdmin = expense(6, false), kAdminOut = expense(6, true);

TEST(ItsaFigures, EachRuleOnASmallBook) {
  const auto chart = chart_of({{1, kTurnover}, {2, kOtherIncome}, {20, kAdmin}, {21, kAdminOut},
                               {40, kNotForIncomeTax}});
  Books b;
  b.line(1, 'R', 260406, 1, 12000, 2000);  // the period's first day
  b.line(1, 'R', 260405, 1, 99999, 0);     // the day before: outside
  b.line(1, 'R', 260706, 1, 99999, 0);     // after the quarter: outside
  b.line(1, 'R', 0, 1, 99999, 0);          // no date: outside
  b.line(1, 'P', 260501, 1, 1200, 200);    // a refund to a customer
  b.line(1, 'R', 260502, 20, 600, 100);    // a refund from a supplier
  b.line(1, 'P', 260503, 20, 2400, 400);
  b.line(1, 'P', 260504, 21, 1200, 200);   // disallowable
  b.line(1, 'P', 260505, 40, 50000, 0);    // drawings
  b.line(1, 'R', 260506, 1, 5000, 0, {}, true);  // deleted
  b.new_page(6);
  b.line(6, 'R', 260705, 0, 3600, 300,
         {{1, 2400, 400}, {2, 1200, 0}, {20, 777, 0, true}});  // last day; a cleared slot
  const BookWalk w = b.walk();

  const QuarterFigures gross = quarter_figures(w, chart, false, kFrom, kTo);
  EXPECT_EQ(gross.turnover.pence, 12000 - 1200 + 2400);
  EXPECT_EQ(gross.turnover.lines, 3);
  EXPECT_EQ(gross.other.pence, 1200);
  EXPECT_EQ(gross.expenses[6].pence, 2400 - 600 + 1200);
  EXPECT_EQ(gross.disallowable[6].pence, 1200);
  EXPECT_EQ(gross.expenses[6].accounts.at(20).lines, 2);
  EXPECT_EQ(gross.expenses[6].accounts.at(21).pence, 1200);
  EXPECT_EQ(gross.not_for_income_tax, 1);
  EXPECT_EQ(gross.outside, 3);
  EXPECT_FALSE(gross.refused());

  const QuarterFigures net = quarter_figures(w, chart, true, kFrom, kTo);
  EXPECT_EQ(net.turnover.pence, 10000 - 1000 + 2000);
  EXPECT_EQ(net.other.pence, 1200);
  EXPECT_EQ(net.expenses[6].pence, 2000 - 500 + 1000);
  EXPECT_EQ(net.disallowable[6].pence, 1000);
}

TEST(ItsaFigures, AccountsWithoutACategoryAreListedAndRefuseTheUpdate) {
  std::map<int, std::uint8_t> cats{{1, kTurnover}, {50, kNotSet}, {51, 0x55}};
  Books b;
  b.line(2, 'R', 260601, 1, 1000, 0);
  b.line(2, 'R', 260602, 50, 2000, 0);
  b.line(2, 'P', 260603, 51, 3000, 0);
  b.line(2, 'P', 260604, 77, 4000, 0);  // a number with no account
  b.line(2, 'P', 270101, 50, 5000, 0);  // outside the period: not listed
  const QuarterFigures q = quarter_figures(b.walk(), chart_of(cats), false, kFrom, kTo);
  EXPECT_TRUE(q.refused());
  EXPECT_EQ(q.unset_accounts, (std::map<int, int>{{0, 1}, {50, 1}, {51, 1}}));
  ASSERT_EQ(q.unset.size(), 3u);
  EXPECT_EQ(q.unset[0].nominal, 50);
  EXPECT_EQ(q.unset[0].date, 260602);
  EXPECT_EQ(q.unset[0].account_type, 'B');
  EXPECT_EQ(q.unset[0].account_no, '2');
  EXPECT_EQ(q.unset[2].amount, 4000);
  EXPECT_EQ(q.turnover.pence, 1000);
}

// The independent sum: the same rules applied to the lines as generated.
struct Expected {
  std::int64_t turnover = 0, other = 0;
  std::array<std::int64_t, kExpenseCount> expenses{}, disallowable{};
  std::map<int, int> unset;
  std::map<std::pair<int, int>, std::int64_t> by_account;  // (figure, nominal): figure 0/1 income, 2+i expense
};

TEST(ItsaFigures, GeneratedBooksAgreeWithAnIndependentSum) {
  std::map<int, std::uint8_t> cats{{1, kTurnover},   {2, kTurnover},        {3, kOtherIncome},
                                   {10, expense(0, false)}, {11, expense(2, true)},
                                   {20, kAdmin},     {21, kAdminOut},       {22, expense(7, true)},
                                   {30, expense(4, false)}, {31, expense(14, false)},
                                   {40, kNotForIncomeTax},  {41, kNotForIncomeTax},
                                   {50, kNotSet},    {51, 0x55}};
  const std::vector<int> mapped = {1, 2, 3, 10, 11, 20, 21, 22, 30, 31, 40, 41};
  const std::vector<int> unmapped = {50, 51, 77};
  const auto chart = chart_of(cats);
  for (const bool with_unset : {false, true}) {
    for (unsigned seed = 1; seed <= 25; ++seed) {
      std::mt19937 rng(seed);
      auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
      const std::vector<int>& pool = with_unset && pick(0, 1) ? unmapped : mapped;
      auto nominal = [&] {
        return with_unset && pick(0, 9) == 0 ? pool[static_cast<std::size_t>(pick(0, static_cast<int>(pool.size()) - 1))]
                                             : mapped[static_cast<std::size_t>(pick(0, static_cast<int>(mapped.size()) - 1))];
      };
      // Dates from March 2026 to August 2027, some on the period's edges.
      auto date = [&]() -> std::int32_t {
        switch (pick(0, 9)) {
          case 0: return 260405;
          case 1: return 260406;
          case 2: return 260705;
          case 3: return 260706;
          case 4: return 0;
          default: return (26 + pick(0, 1)) * 10000 + pick(1, 12) * 100 + pick(1, 28);
        }
      };
      Books b;
      struct Item {
        std::int32_t date;
        char side;
        int nominal;
        std::int64_t total, vat;
      };
      std::vector<Item> items;  // what counts, as generated
      for (int a = 1; a <= kStoreAccounts; ++a) {
        for (int page = 0; page < pick(1, 3); ++page) {
          if (page > 0) b.new_page(a);
          for (const char side : {'R', 'P'}) {
            for (int l = pick(0, 6); l > 0; --l) {
              const std::int32_t d = date();
              const std::int32_t total = pick(-5000, 80000), vat = pick(0, 1) ? total / 6 : 0;
              const int kind = pick(0, 9);
              if (kind == 0) {
                b.line(a, side, d, nominal(), total, vat, {}, true);  // deleted
              } else if (kind <= 2) {
                std::vector<Books::Slot> slots;
                std::int32_t sum = 0, sum_vat = 0;
                for (int s = pick(1, 6); s > 0; --s) {
                  const bool cleared = pick(0, 5) == 0;
                  const Books::Slot slot{nominal(), pick(-2000, 30000), pick(0, 900), cleared};
                  slots.push_back(slot);
                  if (!cleared) items.push_back({d, side, slot.nominal, slot.total, slot.vat});
                  sum += slot.total;
                  sum_vat += slot.vat;
                }
                b.line(a, side, d, -1, sum, sum_vat, slots);
              } else {
                const int n = nominal();
                b.line(a, side, d, n, total, vat);
                items.push_back({d, side, n, total, vat});
              }
            }
          }
        }
      }
      const BookWalk walk = b.walk();
      for (const bool registered : {false, true}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << (registered ? " net" : " gross")
                                        << (with_unset ? " with unset" : ""));
        Expected e;
        for (const Item& it : items) {
          if (it.date == 0) continue;
          const std::int32_t day = (it.date / 10000 >= 50 ? 19000000 : 20000000) + it.date;
          if (day < kFrom || day > kTo) continue;
          const auto c = cats.count(it.nominal) ? cats.at(it.nominal) : kNotSet;
          if (c == kNotForIncomeTax) continue;
          const std::int64_t amount = registered ? it.total - it.vat : it.total;
          if (c == kTurnover || c == kOtherIncome) {
            const std::int64_t v = it.side == 'R' ? amount : -amount;
            (c == kTurnover ? e.turnover : e.other) += v;
            e.by_account[{c == kTurnover ? 0 : 1, it.nominal}] += v;
          } else if ((c & 0x7F) >= 16 && (c & 0x7F) <= 30) {
            const std::int64_t v = it.side == 'P' ? amount : -amount;
            const int i = (c & 0x7F) - 16;
            e.expenses[static_cast<std::size_t>(i)] += v;
            if (c & 0x80) e.disallowable[static_cast<std::size_t>(i)] += v;
            e.by_account[{2 + i, it.nominal}] += v;
          } else {
            ++e.unset[cats.count(it.nominal) ? it.nominal : 0];
          }
        }
        const QuarterFigures q = quarter_figures(walk, chart, registered, kFrom, kTo);
        EXPECT_EQ(q.turnover.pence, e.turnover);
        EXPECT_EQ(q.other.pence, e.other);
        for (int i = 0; i < kExpenseCount; ++i) {
          EXPECT_EQ(q.expenses[static_cast<std::size_t>(i)].pence, e.expenses[static_cast<std::size_t>(i)]) << kExpenseNames[static_cast<std::size_t>(i)];
          EXPECT_EQ(q.disallowable[static_cast<std::size_t>(i)].pence, e.disallowable[static_cast<std::size_t>(i)]) << kExpenseNames[static_cast<std::size_t>(i)];
        }
        std::map<std::pair<int, int>, std::int64_t> got;
        auto shares = [&](int figure, const Figure& f) {
          int lines = 0;
          for (const auto& [n, s] : f.accounts) {
            got[{figure, n}] += s.pence;
            lines += s.lines;
          }
          EXPECT_EQ(lines, f.lines) << figure;
        };
        shares(0, q.turnover);
        shares(1, q.other);
        for (int i = 0; i < kExpenseCount; ++i) shares(2 + i, q.expenses[static_cast<std::size_t>(i)]);
        std::erase_if(got, [](const auto& kv) { return kv.second == 0; });
        std::erase_if(e.by_account, [](const auto& kv) { return kv.second == 0; });
        EXPECT_EQ(got, e.by_account);
        // Nominal 77 has no account: it is listed as 0.
        EXPECT_EQ(q.unset_accounts, e.unset);
        EXPECT_EQ(q.refused(), !e.unset.empty());
        if (!with_unset) {
          EXPECT_TRUE(e.unset.empty());
        }
      }
    }
  }
}

}  // namespace
}  // namespace torv::itsa
