// SPDX-License-Identifier: GPL-3.0-or-later
// The find over the generated 30,000-line company (the bench's maximal
// books, near a full TRAN file) against a plain filter of every TRAN
// record in file order, which knows nothing of chains or line lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_books.h"
#include "company/book_walk.h"
#include "company/search.h"

namespace torv {
namespace {

std::vector<std::uint8_t> bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string upper(std::string t) {
  for (char& c : t) c = c == '\0' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

int full_year_date(std::int32_t yymmdd) {
  const int yy = yymmdd / 10000;
  return (yy >= 50 ? 1900 + yy : 2000 + yy) * 10000 + yymmdd % 10000;
}

TEST(GeneratedBooks, ThirtyThousandLinesAgreeWithAFilterOfEveryRecord) {
  const std::string root = bench::bench_root();
  bench::make_company(root, 40, 30000, 459, 2);  // 32,764 TRAN records: near full
  BookWalk walk;
  const auto pages = bytes_of(root + "/PAGE.001");
  const auto trans = bytes_of(root + "/TRAN.001");
  const auto ups = bytes_of(root + "/UP.001");
  walk.pages.assign(pages.begin(), pages.end());
  walk.trans.assign(trans.begin(), trans.end());
  walk.next_free_page = static_cast<int>(pages.size() / PageRecord::kSize) + 1;
  walk.next_free_tran = static_cast<int>(trans.size() / TranRecord::kSize);
  for (std::size_t k = 0; k < kUpRecords; ++k) walk.ups[k] = PageRecord::unpack(ups.data() + k * PageRecord::kSize);
  std::filesystem::remove_all(root);
  ASSERT_GT(walk.next_free_tran, 32000);

  // Every record in file order: a line is a record with a page number that
  // is not a slot of an analysis block; a slot belongs to the line whose
  // block it falls in.
  std::vector<TranRecord> all;
  for (int rec = 1; rec <= walk.next_free_tran; ++rec) all.push_back(walk.tran(rec));
  std::vector<int> owner(all.size() + 1, 0);
  std::vector<std::vector<int>> slots(all.size() + 1);
  for (int rec = 1; rec <= walk.next_free_tran; ++rec) {
    const TranRecord& t = all[static_cast<std::size_t>(rec - 1)];
    if (t.analysis_rec > 0)
      for (int i = 0; i < kAnalysisRecords; ++i) {
        owner[static_cast<std::size_t>(t.analysis_rec + i)] = rec;
        slots[static_cast<std::size_t>(rec)].push_back(t.analysis_rec + i);
      }
  }
  auto filter = [&](const SearchCriteria& c) {
    std::set<int> found;
    for (int rec = 1; rec <= walk.next_free_tran; ++rec) {
      if (owner[static_cast<std::size_t>(rec)] != 0) continue;
      const TranRecord& t = all[static_cast<std::size_t>(rec - 1)];
      if (t.page_no == 0) continue;
      const std::int64_t size = std::llabs(t.total);
      if (c.amount_from >= 0 && (size < c.amount_from || size > std::max(c.amount_from, c.amount_to))) continue;
      if (c.date_from && full_year_date(t.date) < full_year_date(c.date_from)) continue;
      if (c.date_to && full_year_date(t.date) > full_year_date(c.date_to)) continue;
      if (upper(t.reference).find(upper(c.reference)) == std::string::npos) continue;
      bool details = upper(t.details).find(upper(c.details)) != std::string::npos;
      bool nominal = c.nominal == 0 || t.nominal == c.nominal;
      for (const int part : slots[static_cast<std::size_t>(rec)]) {
        const TranRecord& s = all[static_cast<std::size_t>(part - 1)];
        details = details || (!c.details.empty() && upper(s.details).find(upper(c.details)) != std::string::npos);
        nominal = nominal || s.nominal == c.nominal;
      }
      if (details && nominal) found.insert(rec);
    }
    return found;
  };
  auto criteria = [](std::int64_t from, std::int64_t to, const char* ref, const char* details, int nominal,
                     std::int32_t d1, std::int32_t d2) {
    SearchCriteria c;
    c.amount_from = from;
    c.amount_to = to;
    c.reference = ref;
    c.details = details;
    c.nominal = nominal;
    c.date_from = d1;
    c.date_to = d2;
    return c;
  };
  const SearchCriteria cases[] = {
      criteria(1234, -1, "", "", 0, 0, 0),           criteria(2500, 2600, "", "", 0, 0, 0),
      criteria(-1, -1, "r123", "", 0, 0, 0),         criteria(-1, -1, "", "supplier", 0, 0, 0),
      criteria(-1, -1, "", "", 3, 0, 0),             criteria(-1, -1, "", "", 205, 0, 0),
      criteria(-1, -1, "", "", 0, 260105, 260107),   criteria(-1, -1, "", "", 0, 0, 251231),
      criteria(1000, 3000, "R2", "receipt", 1, 260101, 260114),
  };
  for (const SearchCriteria& c : cases) {
    const SearchResult r = search_books(walk, c);
    std::set<int> got;
    for (const FoundLine& f : r.lines) EXPECT_TRUE(got.insert(f.tran_rec).second) << "twice: " << f.tran_rec;
    const std::set<int> want = filter(c);
    EXPECT_FALSE(want.empty());
    EXPECT_TRUE(got == want) << "amount " << c.amount_from << ".." << c.amount_to << " ref " << c.reference
                             << " details " << c.details << " nominal " << c.nominal << " dates "
                             << c.date_from << ".." << c.date_to << ": " << got.size() << " found, "
                             << want.size() << " wanted";
    EXPECT_FALSE(r.damaged);
  }
}

}  // namespace
}  // namespace torv
