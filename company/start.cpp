// SPDX-License-Identifier: GPL-3.0-or-later
#include "company/start.h"

#include "company/change_log.h"
#include "company/session.h"

namespace torv {

void start_company_program(Kit& k, SharedState& s, const CompanyStart& start) {
  program_start(k, s, start.name);
  // Named for the whole run: the screens' own lists come and go above it.
  if (start.keys != nullptr) k.key_help = start.keys;
  require_menu_start(k, s);
  require_company_session(k, s);
  if (start.changes_books != nullptr && start.changes_books(s)) refuse_read_only_start(k, s);
  if (start.recover_journal) recover_journal(k, s);
  start_change_log(k, s);
  program_setup(k, s, start.setup);
}

}  // namespace torv
