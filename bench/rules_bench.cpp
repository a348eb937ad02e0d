// SPDX-License-Identifier: GPL-3.0-or-later
// How well the statement import's suggestions do on generated books: a
// business whose bank account has payees that recur with their own account
// and VAT code, one-off lines, and payees whose account changes half-way
// through the year. The books hold what was posted before the statement
// (each line's details as the import posts them); the statement is the
// next month; one line in twenty of the history went to another account
// by mistake. Prints, after one month and after a year of history: the
// lines, how many had a suggestion, how many of those were the account the
// line belongs to, wrong ones, wrong ones where the history disagrees, and
// the keys typed per line for the batch against typing each line in
// posting. With --check it ends with status 1 when a goal is missed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "statement/rules.h"

namespace {

using namespace torv::statement;

struct Payee {
  std::string name;          // what the bank writes, before its numbers
  std::string shape;         // how the bank writes the line: "%s" the name, "#" a number
  std::int16_t nominal;      // the account it belongs to
  std::int16_t vat_code;
  std::int16_t later = 0;    // the account from month 7 on (0: none)
  bool receipt = false;
  int per_month = 1;
};

// Recurring payees of a small business (names made up).
std::vector<Payee> payees() {
  const char* const names[] = {
      "NORTHWAY POWER",  "BT GROUP PLC",    "HALDEN WATER",    "CROWN INSURANCE",
      "PARCELFAST LTD",  "OFFICE DIRECT",   "MARSH FUEL",      "KETTLE & CO",
      "RIVERSIDE RATES", "FENWICK LEASING", "ORBIT TELECOM",   "SPARKS ELECTRICAL",
      "GREEN CLEANING",  "PAYROLL BUREAU",  "HARTLEY BANK FEE", "STATIONERY WORLD",
      "ACORN WHOLESALE", "BRIGHT SIGNS",    "TILLER MOTORS",   "CLOUDBOX HOSTING",
      "COUNTER CREDIT",  "CARD SETTLEMENT", "HOTEL BOOKINGS",  "LOCAL COUNCIL",
      "PEAK SECURITY",   "MAYFIELD LAUNDRY", "SWIFT COURIERS", "UNITY PENSIONS",
      "DALE PRINTERS",   "WESTGATE RENT"};
  const char* const shapes[] = {"%s DD #",          "CARD PAYMENT TO %s # ON ## JAN",
                                "%s REF INV#",      "%s/#/##DEC",
                                "FPO %s #",         "%s"};
  std::vector<Payee> out;
  int i = 0;
  for (const char* n : names) {
    Payee p;
    p.name = n;
    p.shape = shapes[i % 6];
    p.receipt = i >= 20 && i <= 22;
    p.nominal = static_cast<std::int16_t>(p.receipt ? 1 + i % 3 : 201 + i);
    p.vat_code = static_cast<std::int16_t>(1 + i % 3 * 4);  // 1, 5 or 9
    p.per_month = 1 + i % 4;
    // Five payees go to another account half-way through the year.
    if (i % 6 == 3) p.later = static_cast<std::int16_t>(p.nominal + 100);
    out.push_back(p);
    ++i;
  }
  return out;
}

std::string number(std::mt19937& rng, int digits) {
  std::string s;
  for (int i = 0; i < digits; ++i) s.push_back(static_cast<char>('0' + rng() % 10));
  return s;
}

std::string describe(const Payee& p, std::mt19937& rng) {
  std::string out;
  for (std::size_t i = 0; i < p.shape.size(); ++i) {
    if (p.shape.compare(i, 2, "%s") == 0) {
      out += p.name;
      ++i;
    } else if (p.shape.compare(i, 2, "##") == 0) {
      out += number(rng, 2);
      ++i;
    } else if (p.shape[i] == '#') {
      out += number(rng, 6);
    } else {
      out.push_back(p.shape[i]);
    }
  }
  return out;
}

struct Generated {
  Line line;
  std::int16_t nominal = 0;  // what it belongs to: 0 a one-off (nothing to learn)
  std::int16_t vat_code = 0;
  int payee = -1;
};

// Month m's statement lines (1-based months).
std::vector<Generated> month(const std::vector<Payee>& ps, int m, std::mt19937& rng) {
  std::vector<Generated> out;
  for (std::size_t i = 0; i < ps.size(); ++i) {
    const Payee& p = ps[i];
    for (int n = 0; n < p.per_month; ++n) {
      Generated g;
      g.line.date = 260100 + m * 100 + 1 + static_cast<int>(rng() % 27);
      g.line.amount = (p.receipt ? 1 : -1) * static_cast<std::int64_t>(500 + rng() % 50000);
      g.line.description = describe(p, rng);
      g.nominal = p.later != 0 && m >= 7 ? p.later : p.nominal;
      g.vat_code = p.vat_code;
      g.payee = static_cast<int>(i);
      out.push_back(g);
    }
  }
  // One-off lines: a name the books never saw.
  for (int n = 0; n < 12; ++n) {
    Generated g;
    g.line.date = 260100 + m * 100 + 1 + static_cast<int>(rng() % 27);
    g.line.amount = -static_cast<std::int64_t>(100 + rng() % 20000);
    std::string name;
    for (int c = 0; c < 7; ++c) name.push_back(static_cast<char>('A' + rng() % 26));
    g.line.description = (n % 2 == 0 ? "CARD PAYMENT TO " : "") + name + " LTD " + number(rng, 4);
    out.push_back(g);
  }
  return out;
}

// Keys to type one line in posting's grid, as a user does: Enter through
// the number and the date, the details, the nominal code and Enter, the
// amount and Enter, Enter for the VAT offered and three for the VAT code
// list and the reference and comment.
int posting_keys(const Line& l, const std::string& code) {
  const std::string details = pc_text(l.description).substr(0, kDetailsWidth);
  const std::string amount = std::to_string(std::llabs(l.amount) / 100) + "." +
                             std::to_string(std::llabs(l.amount) % 100 / 10) +
                             std::to_string(std::llabs(l.amount) % 10);
  return 2 + static_cast<int>(details.size()) + 1 + static_cast<int>(code.size()) + 1 +
         static_cast<int>(amount.size()) + 1 + 1 + 3;
}

struct Figures {
  int lines = 0, seen = 0, suggested = 0, right = 0, wrong = 0, disagrees = 0,
      wrong_where_disagrees = 0, one_off_suggested = 0, typed_keys = 0;
};

Figures measure(const std::vector<Payee>& ps, int history_months, std::uint32_t seed) {
  std::mt19937 rng(seed);
  History history;
  std::vector<int> seen(ps.size(), 0);
  std::vector<std::vector<std::int16_t>> used(ps.size());
  for (int m = 1; m <= history_months; ++m) {
    for (const Generated& g : month(ps, m, rng)) {
      // What the books hold: posted from an earlier statement (details the
      // description as the import cuts it), a one-off to some account.
      // One line in twenty of a recurring payee went to another account by
      // mistake.
      std::int16_t nominal = g.nominal != 0 ? g.nominal : static_cast<std::int16_t>(400 + rng() % 40);
      if (g.nominal != 0 && rng() % 20 == 0) nominal = static_cast<std::int16_t>(nominal + 1);
      const std::int16_t code = g.vat_code != 0 ? g.vat_code : std::int16_t{1};
      history.add({pc_text(g.line.description).substr(0, kDetailsWidth),
                   g.line.amount < 0 ? 'P' : 'R', nominal, code});
      if (g.payee >= 0) {
        ++seen[static_cast<std::size_t>(g.payee)];
        used[static_cast<std::size_t>(g.payee)].push_back(nominal);
      }
    }
  }
  Figures f;
  for (const Generated& g : month(ps, history_months + 1, rng)) {
    ++f.lines;
    const Suggestion s = suggest({}, history, 1, g.line);
    if (s.nominal != 0) ++f.suggested;
    if (g.payee < 0) {
      if (s.nominal != 0) ++f.one_off_suggested;
      f.typed_keys += posting_keys(g.line, "GEN");
      continue;
    }
    f.typed_keys += posting_keys(g.line, "ABC");
    const auto& u = used[static_cast<std::size_t>(g.payee)];
    if (seen[static_cast<std::size_t>(g.payee)] > 0) ++f.seen;
    // The history disagrees: no account has two lines in three.
    int top = 0;
    for (std::int16_t n : u) top = std::max<int>(top, static_cast<int>(std::count(u.begin(), u.end(), n)));
    const bool disagrees = !u.empty() && top * 3 < static_cast<int>(u.size()) * 2;
    if (disagrees) ++f.disagrees;
    if (s.nominal == 0) continue;
    if (s.nominal == g.nominal && s.vat_code == g.vat_code) {
      ++f.right;
    } else {
      ++f.wrong;
      if (disagrees) ++f.wrong_where_disagrees;
    }
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
  const std::vector<Payee> ps = payees();
  bool ok = true;
  std::printf("%-22s %5s %5s %9s %6s %6s %9s %12s %9s %10s %10s\n", "history", "lines", "seen",
              "suggested", "right", "wrong", "disagree", "wrong there", "one-offs", "keys/line",
              "typed/line");
  for (const int months : {1, 12}) {
    Figures total;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
      const Figures f = measure(ps, months, seed);
      total.lines += f.lines;
      total.seen += f.seen;
      total.suggested += f.suggested;
      total.right += f.right;
      total.wrong += f.wrong;
      total.disagrees += f.disagrees;
      total.wrong_where_disagrees += f.wrong_where_disagrees;
      total.one_off_suggested += f.one_off_suggested;
      total.typed_keys += f.typed_keys;
    }
    // The batch: A and the key after its message, per statement of 20.
    const double batch_keys = 2.0 * 20 / total.suggested;
    // The lines whose history implies an account: seen before, and not
    // where the history disagrees.
    const double right_share = 100.0 * total.right / (total.seen - total.disagrees);
    std::printf("%-22s %5d %5d %9d %5.1f%% %6d %9d %12d %9d %10.3f %10.1f\n",
                months == 1 ? "one month" : "a year", total.lines, total.seen, total.suggested,
                right_share, total.wrong, total.disagrees, total.wrong_where_disagrees,
                total.one_off_suggested, batch_keys, static_cast<double>(total.typed_keys) / total.lines);
    if (right_share < (months == 1 ? 90.0 : 80.0) || total.wrong_where_disagrees != 0 ||
        total.one_off_suggested != 0 || batch_keys >= 0.1)
      ok = false;
  }
  if (check && !ok) {
    std::printf("a goal was missed\n");
    return 1;
  }
  return 0;
}
