// SPDX-License-Identifier: GPL-3.0-or-later
#include "menu/page_chain.h"

#include "company/pages.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "records/records.h"

namespace torv::menu {

int carry_opening_balances(Kit& k, SharedState& s, int page_file) {
  s.page_file = static_cast<std::int16_t>(page_file);
  // Every chain is walked before any page is written: a carry along one
  // that loops or leaves the file would write on damaged books.
  for (int a = 1; a <= kStoreAccounts; ++a) {
    if (later_pages_sound(k, s, a) == kDamaged) {
      show_books_damaged(k);
      return kDamaged;
    }
  }
  int result = 0;
  for (int a = 1; a <= kStoreAccounts; ++a) {
    const AccountSlot& account =
        a <= 5 ? s.bank[static_cast<std::size_t>(a - 1)] : s.cash[static_cast<std::size_t>(a - 6)];
    PageRecord page;
    if (int r = read_page(k, s, a, page); r < 0) {
      result = r;
      continue;
    }
    page.opening_balance = account.opening;
    page.closing_balance = page.opening_balance - page.payments_total + page.receipts_total;
    if (int r = write_page(k, s, a, page); r < 0) {
      result = r;
      continue;
    }
    if (int r = balance_forward(k, s, a, page); r < 0) result = r;
  }
  return result;
}

}  // namespace torv::menu
