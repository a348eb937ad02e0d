// SPDX-License-Identifier: GPL-3.0-or-later
// The export's output forms of the books read by export/books.h: a CSV file
// of every posted line and its analysis slots, and a double-entry journal in
// the ledger or the beancount form. Used by torvexport.
#pragma once

#include <cstdint>
#include <string>

#include "export/books.h"

namespace torv::exporting {

enum class Format { Csv, Ledger, Beancount, VatReturn, MtdVat, Audit };

// Which lines: by the line's date (see effective_dates), both ends included;
// 0 leaves that end open. Dates are stored YYMMDD numbers.
struct Period {
  std::int32_t from = 0;
  std::int32_t to = 0;
};

// "2026-12-20" for 261220 (years 50..99 are 19YY); empty for 0 or a number
// that is not a real date.
std::string iso_date(std::int32_t yymmdd);

// Pence as a plain decimal: "1234.56", "-0.05", "0.00".
std::string decimal(std::int64_t pence);

// The date every line is taken at, index as books.lines: its own date, or
// for a line without a real date the date of the line before it on the
// account (else 0).
std::vector<std::int32_t> effective_dates(const Books& books);

// The suite's CSV form (services/csv.h): one header row, then a row for
// each line (slot 0) and one for each analysis slot of an analysed line.
// Unpresented items are rows of page 9999.
std::string write_csv(const Books& books, const Period& period);

// A journal: the opening balances as one entry at the start of the period
// (with the movements before it), then one transaction per line. Bank and
// cash accounts are assets, nominal accounts go under their group (TI and
// OI income, TP and EX expenses, OR and OP equity), VAT to
// Liabilities:VAT:Outputs and :Inputs. Unpresented items are left out.
// Every account is declared first (beancount: opened; ledger: the GBP
// commodity with its form, the accounts and the metadata tags).
std::string write_journal(const Books& books, const Period& period, Format format);

// The VAT return for the period (both ends set) as JSON, the same form
// torv03 writes beside the books: boxes 1 to 9 by the return's rules from
// the lines dated in it (unpresented items left out), and, when the period
// starts after the last return filed, the late adjustments waiting for the
// next return. A period that a filed return has exactly gives that return
// as filed (vat::filed_return_json); one that overlaps a filed return
// without matching it is refused. With `recompute` both give today's
// figures with the filed returns and the lines changed since they were
// filed (vat::recomputed_return_json). "" with `error` set when refused or
// when VATFILED or VATADJ is damaged.
std::string write_vat_return(const Books& books, const Period& period, bool recompute,
                             std::string& error);

// The body that would be sent to HMRC for the period (both ends set) under
// HMRC's `period_key`: the next return's boxes (as write_vat_return works
// them out), or, for a period a filed return has exactly, that return's;
// one that overlaps a filed return without matching it, or comes before
// the last one filed, is refused. The same builder as the submission
// (vat::return_body, hmrc::return_body_json), a line end after it. "" with
// `error` set when refused or when VATFILED or VATADJ is damaged.
std::string write_mtd_vat_body(const Books& books, const Period& period,
                               const std::string& period_key, std::string& error);

// The journal's account names, for the tests and the README: the bank or
// cash account at `position` (1..10), and nominal account n (1..500; any
// other number, or an empty account, is the unallocated account of the side).
std::string asset_account(const Books& books, int position);
std::string nominal_account(const Books& books, int n, char side);

}  // namespace torv::exporting
