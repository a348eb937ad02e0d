// SPDX-License-Identifier: GPL-3.0-or-later
// Carrying the accounts' opening balances through their page chains in the
// PAGE file: the first page of each account takes the amended balance and
// every later page the closing balance of the page before it. Used by the
// account and system amendments when the user leaves after amending.
#pragma once

#include "console/kit.h"
#include "records/shared_state.h"

namespace torv::menu {

// With the company's PAGE file open as file `page_file`: for each account
// a = 1..10 (bank 1..5, cash 1..5) reads page record a, sets its opening
// balance to the account's opening balance in s.bank / s.cash, recomputes
// the closing balance (opening - payments + receipts) and writes it; then
// follows next_page_rec and gives every further page the closing balance of
// the one before (the page store's balance forward). s.page_file becomes
// `page_file`. A first page outside 1 .. s.next_free_page - 1 stops the
// program with error 250. Every chain is walked first: when one loops or
// leaves the PAGE records no page is written, kBooksDamagedMessage shows
// and the result is kDamaged. Otherwise 0, or minus the error number of a
// step the user ignored (the rest of that account's chain is then skipped).
int carry_opening_balances(Kit& k, SharedState& s, int page_file);

}  // namespace torv::menu
