// SPDX-License-Identifier: GPL-3.0-or-later
// The walk that finds lines across the books.
#include "company/search.h"

#include <cctype>

#include "company/pages.h"
#include "company/vat_filed.h"

namespace torv {
namespace {

constexpr int kBankAccounts = 5;
constexpr int kAllAccounts = 10;

char fold(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Whether `want` (already upper case) is part of the stored text `in`,
// whose zero bytes count as blanks; no allocation, as it runs once a line.
bool holds(const Text& in, const Text& want) {
  if (want.empty()) return true;
  if (want.size() > in.size()) return false;
  for (std::size_t at = 0; at + want.size() <= in.size(); ++at) {
    std::size_t i = 0;
    while (i < want.size()) {
      const char c = in[at + i] == '\0' ? ' ' : fold(in[at + i]);
      if (c != want[i]) break;
      ++i;
    }
    if (i == want.size()) return true;
  }
  return false;
}

Text upper_of(const Text& t) {
  Text u;
  for (char c : t) u.push_back(fold(c));
  return u;
}

bool slot_used(const TranRecord& part) {
  bool blank = true;
  for (char c : part.details) blank = blank && (c == '\0' || c == ' ');
  return !blank || part.total != 0 || part.vat != 0;
}

bool matches_upper(const TranRecord& t, const AnalysisBlock* analysis, const SearchCriteria& c) {
  if (c.amount_from >= 0) {
    const std::int64_t size = t.total < 0 ? -std::int64_t{t.total} : std::int64_t{t.total};
    const std::int64_t to = c.amount_to < c.amount_from ? c.amount_from : c.amount_to;
    if (size < c.amount_from || size > to) return false;
  }
  if (c.date_from != 0 || c.date_to != 0) {
    if (t.date == 0) return false;
    const std::int32_t d = vat::date_order(t.date);
    if (c.date_from != 0 && d < vat::date_order(c.date_from)) return false;
    if (c.date_to != 0 && d > vat::date_order(c.date_to)) return false;
  }
  if (!holds(t.reference, c.reference)) return false;
  if (!c.details.empty() || c.nominal != 0) {
    bool details = holds(t.details, c.details);
    bool nominal = c.nominal == 0 || t.nominal == c.nominal;
    if (analysis != nullptr)
      for (const TranRecord& part : *analysis) {
        if (!slot_used(part)) continue;
        details = details || holds(part.details, c.details);
        nominal = nominal || part.nominal == c.nominal;
      }
    if (!details || !nominal) return false;
  }
  return true;
}

SearchCriteria in_upper(const SearchCriteria& c) {
  SearchCriteria u = c;
  u.reference = upper_of(c.reference);
  u.details = upper_of(c.details);
  return u;
}

}  // namespace

bool line_matches(const TranRecord& t, const AnalysisBlock* analysis, const SearchCriteria& c) {
  return matches_upper(t, analysis, in_upper(c));
}

SearchResult search_books(const BookWalk& b, const SearchCriteria& criteria) {
  const SearchCriteria c = in_upper(criteria);
  SearchResult out;
  out.complete = b.complete;
  // An analysis block is read only when a criterion looks into the slots.
  const bool slots = !c.details.empty() || c.nominal != 0;
  auto walk_page = [&](int account, int page_rec, const PageRecord& page) {
    for (const char side : {'R', 'P'}) {
      int line = 0;
      const bool whole = b.side(page, side, [&](int rec, const TranRecord& t) {
        ++line;
        const AnalysisBlock* analysis =
            slots && t.nominal == -1 && t.analysis_rec > 0 ? &b.analysis(t.analysis_rec) : nullptr;
        if (!matches_upper(t, analysis, c)) return;
        out.lines.push_back({account, page_rec,
                             page_rec < 0 ? int{kUnpresentedPageNo} : int{page.page_no}, side, line,
                             rec, t});
      });
      if (!whole) out.damaged = true;
    }
  };
  for (int account = 1; account <= kAllAccounts; ++account) {
    if (account <= kBankAccounts) walk_page(account, -account, b.page(-account));
    const BookWalk::ChainEnd end = b.chain(account, [&](int rec, const PageRecord& page) {
      walk_page(account, rec, page);
    });
    if (end.reason != BookWalk::ChainEnd::kLast) out.damaged = true;
  }
  return out;
}

}  // namespace torv
