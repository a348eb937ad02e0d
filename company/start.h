// SPDX-License-Identifier: GPL-3.0-or-later
// The start of every program that works on a company's books (all but the
// main menu and company creation): the common program start, the hand-over
// from the main menu, the company session and what the program sets up.
#pragma once

#include "console/keyhelp.h"
#include "services/program.h"

namespace torv {

struct CompanyStart {
  const char* name;                 // as the dialog shows it, e.g. "TORVPOST"
  const KeyHelp* keys = nullptr;    // named for the program's screens (Alt+H)
  // Whether the function the shared block's selector names changes the
  // books: in a read-only session the program then hands back at once.
  bool (*changes_books)(const SharedState&) = nullptr;
  // Finishes an update a crash interrupted (recover_journal) before the
  // program reads the books.
  bool recover_journal = false;
  ProgramSetup setup;
};

// For a program whose every function changes the books.
inline bool always_changes_books(const SharedState&) { return true; }

// program_start, the key list, require_menu_start, require_company_session,
// the read-only refusal when the function changes the books, the journal
// recovery when asked, then program_setup. Returns only when the program may go on.
void start_company_program(Kit& k, SharedState& s, const CompanyStart& start);

}  // namespace torv
