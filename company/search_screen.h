// SPDX-License-Identifier: GPL-3.0-or-later
// The find screen: the criteria typed in a box, the books searched
// (company/search.h) and the lines found in a list with account, page,
// side, date and amounts. Shared by the posting program (F5) and the
// reconciliation (F); what is done with the line chosen is theirs.
#pragma once

#include <functional>

#include "company/search.h"
#include "console/kit.h"
#include "records/shared_state.h"

namespace torv {

// The criteria as typed in the find box, kept between finds of one run so
// that the box offers them again.
struct FindForm {
  Text amount_from, amount_to;  // money with or without its point ("12.5", "1250.00")
  Text reference, details;
  Text nominal;  // an account number 1..500 or its code
  Text date_from, date_to;  // DDMMYY
};

// What a form asks for: false with `field` (0..6, in the box's order) on
// the first field that cannot be read and `why` its message. A nominal
// code (upper case) is looked up through `code_of` (0 when unknown).
bool read_find_form(const FindForm& f, SearchCriteria& c, int& field, Text& why,
                    const std::function<int(const Text&)>& code_of);

// The whole find: the box over the screen, the search of the books of `s`
// (PAGE, TRAN and UP open, the counters current) and the list. True with
// `chosen` on Enter over a line, false on Esc; either way the screen,
// the letters, the hot keys and the block's page buffer as they were.
bool run_find(Kit& k, SharedState& s, FindForm& form, FoundLine& chosen);

// The reconciliation hands a line found to posting with the selector "9"
// followed by where the line is: "9<account>,<page record>,<page>,<side>,<line>".
inline constexpr char kOpenFoundSelector = '9';
Text found_selector(const FoundLine& f);
// The place a selector of that form names (f.t left empty); false for any
// other selector or one whose numbers are out of range (account 1..10,
// page record 1..32767 or -1..-5 on a bank account, side R or P, line 1..999).
bool parse_found_selector(const Text& selector, FoundLine& f);

// The list's row of one line found (columns 3..78): account, page ("UP"
// for the unpresented items), side, date, details, reference, total, VAT.
Text found_row(const FoundLine& f);

}  // namespace torv
