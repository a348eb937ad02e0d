// SPDX-License-Identifier: GPL-3.0-or-later
// The audit trail: the company's change log (company/change_log.h) as a
// report, each change with its time, user, program and kind, and every
// cash-book line it wrote before and after in the cash book's own terms.
// The choices of the filter screen and how an entry is matched against
// them are here for the report and its tests.
#pragma once

#include <cstdint>
#include <functional>

#include "console/kit.h"
#include "records/records.h"
#include "services/change_log.h"

namespace torv::reports {

// The filter screen's fields as typed; blank is any.
struct AuditForm {
  Text date_from, date_to;  // DDMMYY
  Text account;             // B1..B5, C1..C5
  Text page;                // a page number
  Text nominal;             // an account number 1..500 or its code
  Text kind;                // text the kind of change holds, any case
  Text user;                // the login name, any case
};

// What the form asks for; 0 or empty where it asks for nothing.
struct AuditFilter {
  std::int32_t from = 0, to = 0;  // YYYYMMDD, UTC
  char account_type = 0, account_no = 0;
  int page = 0;
  int nominal = 0;
  Text kind, user;  // upper case
};

// False with `field` (0..6 in the form's order) on the first field that
// cannot be read and `why` its message. A code is looked up through
// `code_of` (0 when unknown).
bool read_audit_form(const AuditForm& f, AuditFilter& out, int& field, Text& why,
                     const std::function<int(const Text&)>& code_of);

// True when `e` is one the filter takes: its UTC date in the range, its kind
// holding the text, its user the name; with an account, page or nominal,
// some cash-book line it wrote held them before or after.
bool audit_entry_matches(const ChangeEntry& e, const AuditFilter& f);

// True when the record `c` is a cash-book line (a TRAN file's record).
bool is_cash_book_record(const ChangeRecord& c);

}  // namespace torv::reports
