// SPDX-License-Identifier: GPL-3.0-or-later
// The bank rules of the reconciliation: the form that makes or amends a
// rule (also from a statement line in the import's preview), the screen
// that lists, amends, deletes and orders them (selector "9"), and the
// names of nominal accounts and VAT codes both show.
#pragma once

#include <vector>

#include "check/run.h"
#include "company/batch_post.h"
#include "statement/rules.h"

namespace torv::check {

// The rules screen's selector from the bank reconciliation menu.
inline constexpr const char* kRulesSelector = "9";

// The account's code ("SRS"), or its number when it has none; blanks for 0.
Text nominal_code_of(const BatchTables& t, int n);
// The VAT code's text ("S"), or its number; blanks for 0.
Text vat_code_of(const BatchTables& t, int code);
// The nominal account a typed code or number names, 0 none.
int nominal_named(const BatchTables& t, const Text& typed);

// The form over the screen: the rule's fields one after another (Enter on,
// Up back, Esc leaves). True with `rule` changed when the last field was
// accepted and the rule can be used.
bool edit_rule(Run& r, const BatchTables& t, statement::Rule& rule, const Text& title);

// The rules screen (selector "9"): the company's rules in the order they
// are tried.
void run_rules(Run& r);

}  // namespace torv::check
