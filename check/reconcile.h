// SPDX-License-Identifier: GPL-3.0-or-later
// The reconciliation's working state shared by its three files: the list
// of the account's lines with their status marks (reconcile.cpp), the
// statement import (reconcile_import.cpp) and the printed reconciliation
// statement (reconcile_print.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "check/run.h"
#include "records/records.h"
#include "statement/statement.h"

namespace torv::check {

// One line of the account as listed.
struct Item {
  int rec = 0;           // TRAN record
  int page_no = 0;       // kUnpresentedPageNo for an unpresented item
  TranRecord t;          // as last read or written
  char original = '\0';  // its status when the list was read
};

// Which lines the list shows.
inline constexpr int kOpenLines = -1;  // the lines not reconciled when read, from every page
inline constexpr int kAllPages = 0;

struct Account {
  int no = 0;                  // bank account 1..5
  int page = kOpenLines;       // page shown, kAllPages, or kOpenLines
  std::vector<Item> all;       // every line of the account, in page and list order
  std::vector<int> shown;      // indexes into `all` of the lines listed
  std::int64_t start = 0;      // the bank's balance before the first page
  bool hide_ticked = false;
  bool hide_later = false;     // lines after the statement date left out of the list
  statement::StatementFile file;  // the company's statement file as last read or written
  statement::AccountStatement& stmt() { return file.accounts[static_cast<std::size_t>(no - 1)]; }
  const statement::AccountStatement& stmt() const {
    return file.accounts[static_cast<std::size_t>(no - 1)];
  }
};

bool reconciled(const TranRecord& t);
std::int64_t signed_amount(const TranRecord& t);
// True when the line is dated after the account's statement date (a
// statement without a date sets nothing aside).
bool after_statement(const Account& a, const TranRecord& t);
// The bank's balance from the reconciled lines up to the statement date.
std::int64_t reconciled_balance(const Account& a);
// The lines (indexes into a.all) of the complete block that holds line
// `at`; empty when it is in none.
std::vector<int> block_of(const Account& a, int at);
// Sets line i reconciled or not, written to TRAN (held by an open update unit).
void set_status(Run& r, Account& a, int i, bool on);
// Stored text with zero bytes as blanks.
Text shown_text(const Text& stored);
Text upper_text(Text t);
// Pence as the money display `width` wide (clipped to what it can show).
Text money_text(std::int64_t pence, int width);
// The cursor of a list of `size` lines after a movement key (PgUp and PgDn
// move `page_rows`); false, nothing changed, for any other key.
bool move_cursor(const Text& key, int size, int page_rows, int& current);

// The statement import for the account: reads a CSV or OFX file, shows what
// matches, ticks what the user accepts. False when nothing changed.
bool run_import(Run& r, Account& a);
// Prints the reconciliation statement of the account through the report
// engine, to the printer or the screen as the printout destination says.
void print_reconciliation(Run& r, const Account& a);

// The figures of the reconciliation statement at the statement date.
struct Reconciliation {
  std::int64_t statement = 0;
  std::vector<std::vector<int>> unpresented;  // payments not through: lines, a block as one entry
  std::vector<std::vector<int>> lodgements;   // receipts not through
  std::int64_t unpresented_total = 0;
  std::int64_t lodgements_total = 0;
  std::int64_t book_balance = 0;  // the cash book's balance at the date
  std::int64_t adjusted() const { return statement - unpresented_total + lodgements_total; }
  std::int64_t difference() const { return adjusted() - book_balance; }
};
Reconciliation reconciliation_of(const Account& a);

}  // namespace torv::check
