// SPDX-License-Identifier: GPL-3.0-or-later
// Matching statement lines to the cash book: amount, date window and
// cheque number or reference, one book item to one statement line, and
// nothing decided where two items fit equally well.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <tuple>

#include "statement/statement.h"

namespace torv::statement {
namespace {

// A reference as compared: letters and digits only, upper case; a number
// without its leading zeros.
Text normal(const Text& t) {
  Text out;
  for (char c : t)
    if (std::isalnum(static_cast<unsigned char>(c)))
      out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  const bool number = !out.empty() && out.find_first_not_of("0123456789") == Text::npos;
  if (number) {
    const std::size_t b = out.find_first_not_of('0');
    out = b == Text::npos ? "0" : out.substr(b);
  }
  return out;
}

bool numeric(const Text& n) { return !n.empty() && n.find_first_not_of("0123456789") == Text::npos; }

// The words of a statement line (its reference and description), normalised.
std::vector<Text> words_of(const Line& l) {
  std::vector<Text> out;
  Text word;
  for (char c : l.reference + " " + l.description) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      word.push_back(c);
    } else if (!word.empty()) {
      out.push_back(normal(word));
      word.clear();
    }
  }
  if (!word.empty()) out.push_back(normal(word));
  const Text whole = normal(l.reference);
  if (!whole.empty()) out.push_back(whole);
  return out;
}

enum class Fit { kNone, kFits, kAgrees };

Fit fit_of(const Line& l, const std::vector<Text>& words, const BookItem& it, int window) {
  if (l.amount != it.amount) return Fit::kNone;
  if (std::abs(days_between(it.date, l.date)) > window) return Fit::kNone;
  const Text ref = normal(it.reference);
  if (!ref.empty())
    for (const Text& w : words)
      if (w == ref) return Fit::kAgrees;
  // Two cheque numbers that differ are two cheques.
  const Text theirs = normal(l.reference);
  if (numeric(theirs) && numeric(ref) && theirs != ref) return Fit::kNone;
  return Fit::kFits;
}

}  // namespace

std::int64_t day_number(std::int32_t yymmdd) {
  if (yymmdd <= 0) return 0;
  const int yy = yymmdd / 10000;
  int y = (yy >= 50 ? 1900 : 2000) + yy;
  int m = yymmdd / 100 % 100;
  const int d = yymmdd % 100;
  // Days from the civil date (the usual era-based formula).
  y -= m <= 2 ? 1 : 0;
  const int era = y / 400;
  const int yoe = y - era * 400;
  m = m > 2 ? m - 3 : m + 9;
  const int doy = (153 * m + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return std::int64_t{era} * 146097 + doe + 1;
}

int days_between(std::int32_t a, std::int32_t b) {
  return static_cast<int>(day_number(b) - day_number(a));
}

std::vector<Match> match_lines(const std::vector<Line>& lines, const std::vector<BookItem>& items,
                               int window, const StatementFile& file, int account,
                               const std::vector<BookItem>& ticked) {
  std::vector<Match> out(lines.size());
  std::vector<std::vector<int>> fits(lines.size()), agrees(lines.size());
  std::vector<bool> taken(items.size(), false);
  std::vector<bool> known(lines.size(), false);
  // The date distance to the closest open item that fits each line.
  std::vector<int> closest(lines.size(), window + 1);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].print != 0 && file.known(account, lines[i].print)) {
      known[i] = true;
      out[i].outcome = Outcome::kImported;
      continue;
    }
    const std::vector<Text> words = words_of(lines[i]);
    for (std::size_t j = 0; j < items.size(); ++j) {
      const Fit f = fit_of(lines[i], words, items[j], window);
      if (f == Fit::kAgrees) agrees[i].push_back(static_cast<int>(j));
      if (f != Fit::kNone) {
        fits[i].push_back(static_cast<int>(j));
        closest[i] = std::min(closest[i], std::abs(days_between(items[j].date, lines[i].date)));
      }
    }
  }
  // Lines the cash book has ticked already, in whatever file or format they
  // came: each ticked item stands for one line, those known by fingerprint
  // first (they ticked it), then by the closest dates.
  struct Pair {
    bool unknown;
    int days;
    std::size_t line, item;
    bool operator<(const Pair& o) const {
      return std::tie(unknown, days, line, item) < std::tie(o.unknown, o.days, o.line, o.item);
    }
  };
  std::vector<Pair> pairs;
  for (std::size_t i = 0; i < lines.size(); ++i)
    for (std::size_t j = 0; j < ticked.size(); ++j) {
      if (ticked[j].amount != lines[i].amount) continue;
      const int days = std::abs(days_between(ticked[j].date, lines[i].date));
      if (days <= window && (known[i] || days <= closest[i])) pairs.push_back({!known[i], days, i, j});
    }
  std::sort(pairs.begin(), pairs.end());
  std::vector<bool> paired(lines.size(), false), used(ticked.size(), false);
  for (const Pair& p : pairs) {
    if (paired[p.line] || used[p.item]) continue;
    paired[p.line] = used[p.item] = true;
    out[p.line].outcome = Outcome::kImported;
    out[p.line].ticked = static_cast<int>(p.item);
    fits[p.line].clear();
    agrees[p.line].clear();
  }
  const auto free_of = [&](const std::vector<int>& v) {
    std::vector<int> f;
    for (int j : v)
      if (!taken[static_cast<std::size_t>(j)]) f.push_back(j);
    return f;
  };
  // The best choices left for line i: the items whose reference agrees, else
  // every item that fits.
  const auto best = [&](std::size_t i) {
    std::vector<int> a = free_of(agrees[i]);
    return a.empty() ? free_of(fits[i]) : a;
  };
  const auto open = [&](std::size_t i) {
    return out[i].outcome == Outcome::kUnmatched && !fits[i].empty();
  };
  // True when another open line could take item j as well (in pass 0:
  // its reference agrees too).
  const auto contested = [&](std::size_t i, int j, int pass) {
    for (std::size_t o = 0; o < lines.size(); ++o) {
      if (o == i || !open(o)) continue;
      const std::vector<int> v = pass == 0 ? free_of(agrees[o]) : best(o);
      if (std::find(v.begin(), v.end(), j) != v.end()) return true;
    }
    return false;
  };
  // A line with one choice that no other line could take takes it, those
  // whose reference agrees first; each choice taken may leave another line
  // with one.
  for (bool changed = true; changed;) {
    changed = false;
    for (int pass = 0; pass < 2 && !changed; ++pass) {
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!open(i)) continue;
        const std::vector<int> a = free_of(agrees[i]);
        const std::vector<int> b = best(i);
        if (b.size() != 1 || (pass == 0 && a.size() != 1)) continue;
        if (contested(i, b[0], pass)) continue;
        out[i].outcome = Outcome::kMatched;
        out[i].items = b;
        taken[static_cast<std::size_t>(b[0])] = true;
        changed = true;
        if (pass == 1) break;
      }
    }
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!open(i)) continue;
    out[i].items = best(i);
    out[i].outcome = out[i].items.empty() ? Outcome::kUnmatched : Outcome::kAmbiguous;
  }
  return out;
}

}  // namespace torv::statement
