// SPDX-License-Identifier: GPL-3.0-or-later
// Undoing a change of the books from the change log (company/change_log.h):
// the entry chosen, the checks that it may be undone (nothing later touched
// its records, each record still holds what the entry wrote, no line of it
// reconciled or in a filed VAT period), and the undo itself, which writes
// every record's bytes before back as one update of kind "undo" (itself
// logged). Used by the posting grid (U) and the utility menu.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/kit.h"
#include "records/records.h"
#include "records/shared_state.h"
#include "services/change_log.h"

namespace torv {

struct UndoPlan {
  bool found = false;     // an entry was chosen
  ChangeEntry entry;      // the entry to undo
  std::string refusal;    // why it may not be undone; empty when it may
  // The cash-book lines it wrote, as they are now (after) and as the undo
  // leaves them (before): "(none)" for a line the change made.
  std::vector<std::string> before, after;
  std::vector<ChangeEntry> recent;  // the log's last entries, newest last
};

// The latest entry of the company's log that `wanted` takes (every entry
// when it is empty), and whether it may be undone. Nothing found: the log is
// empty, unreadable (refusal says why) or no entry is wanted.
UndoPlan plan_undo(Kit& k, const SharedState& s,
                   const std::function<bool(const ChangeEntry&)>& wanted = {},
                   std::size_t recent = 8);

// True when the entry wrote a line of this page side (as it was or as it is).
bool entry_on_side(const SharedState& s, const ChangeEntry& e, char account_type, char account_no,
                   int page_no, char side);

// Writes the bytes before of each of the entry's records back as one update
// ("undo"); a record the change made is written back as zeros, the empty
// record it was read as. s's working control and page records follow. 0, or
// minus the error number after Ignore.
int apply_undo(Kit& k, SharedState& s, const ChangeEntry& e);

// One cash-book line in a line of text: date, details, reference, gross,
// VAT, mark (R reconciled, M by hand), block marker.
std::string undo_line_text(const TranRecord& t);

// The utility menu's item: the last entries, the latest with what undoing
// it does, Y/N, the undo. The screen is put back as it was.
void run_undo_screen(Kit& k, SharedState& s);

}  // namespace torv
