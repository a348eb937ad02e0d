// SPDX-License-Identifier: GPL-3.0-or-later
#include "company/itsa_figures.h"

#include "company/pages.h"
#include "company/vat_filed.h"
#include "company/vat_return_core.h"

namespace torv::itsa {
namespace {

void add(Figure& f, int nominal, std::int64_t pence) {
  f.pence += pence;
  ++f.lines;
  AccountShare& a = f.accounts[nominal];
  ++a.lines;
  a.pence += pence;
}

}  // namespace

QuarterFigures quarter_figures(const BookWalk& books, const std::vector<NominalRecord>& chart,
                               bool vat_registered, std::int32_t from, std::int32_t to) {
  QuarterFigures q;
  q.from = from;
  q.to = to;
  q.vat_registered = vat_registered;
  const auto take = [&](const PageRecord& page, const TranRecord& line, const TranRecord& item,
                        char side) {
    const std::int32_t day = line.date == 0 ? 0 : vat::date_order(line.date);
    if (day < from || day > to) {
      ++q.outside;
      return;
    }
    const int n = item.nominal;
    const bool listed = n >= 1 && static_cast<std::size_t>(n) < chart.size() &&
                        !chart[static_cast<std::size_t>(n)].empty();
    const std::uint8_t c = listed ? chart[static_cast<std::size_t>(n)].itsa_category() : kNotSet;
    const std::int64_t amount =
        vat_registered ? std::int64_t{item.total} - item.vat : std::int64_t{item.total};
    if (c == kNotForIncomeTax) {
      ++q.not_for_income_tax;
      return;
    }
    if (c == kNotSet || !known(c)) {
      UnsetItem u;
      u.date = line.date;
      u.account_type = page.account_type;
      u.account_no = page.account_no;
      u.page_no = page.page_no;
      u.side = side;
      u.tran_no = trim_right(line.tran_no);
      u.details = trim_right(item.details);
      u.nominal = listed ? n : 0;
      u.amount = amount;
      q.unset.push_back(u);
      ++q.unset_accounts[u.nominal];
      return;
    }
    // Income: receipts add, payments (refunds) take off; expenses the other way.
    const std::int64_t sign = (side == 'R') == is_income(c) ? 1 : -1;
    if (c == kTurnover) {
      add(q.turnover, n, sign * amount);
    } else if (c == kOtherIncome) {
      add(q.other, n, sign * amount);
    } else {
      // A disallowable amount is part of its category's figure, and its
      // twin says how much of that is disallowable, as the tax return's
      // boxes have it.
      const auto i = static_cast<std::size_t>(expense_index(c));
      add(q.expenses[i], n, sign * amount);
      if (is_disallowable(c)) add(q.disallowable[i], n, sign * amount);
    }
  };
  for (int position = 1; position <= kStoreAccounts; ++position) {
    books.chain(position, [&](int, const PageRecord& page) {
      for (const char side : {'R', 'P'}) {
        books.side(page, side, [&](int, const TranRecord& line) {
          // A deleted line never counts; dates are looked at per item above.
          if (!vat::line_counts(line, 0, 0)) return;
          if (line.analysis_rec > 0) {
            for (const TranRecord& part : books.analysis(line.analysis_rec))
              if (vat::part_counts(part)) take(page, line, part, side);
          } else {
            take(page, line, line, side);
          }
        });
      }
    });
  }
  q.complete = books.complete;
  return q;
}

}  // namespace torv::itsa
