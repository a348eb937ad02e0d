// SPDX-License-Identifier: GPL-3.0-or-later
// U in the posting grid: the last change of the page side undone through
// the change log (company/undo.h), shown and confirmed first.
#include <algorithm>
#include <string>

#include "company/nominal.h"
#include "company/undo.h"
#include "console/editors.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "posting/post.h"

namespace torv::post {
namespace {

constexpr int kBoxTop = 12;  // screen rows over the grid, redrawn by the caller
constexpr int kBoxBottom = 18;

void box_line(Kit& k, int row, const Text& text) {
  Text t = " " + text;
  t.resize(78, ' ');
  SCR30(k, row, 2, t);
}

void refused(Kit& k, const Text& why) {
  SCR50(k, why + "~B~");
  KEY70(k);
}

// The nominal table's entries the undo wrote, as load_tables reads them.
void reload_nominals(Post& m, const ChangeEntry& e) {
  for (const ChangeRecord& r : e.records) {
    if (r.after.size() != NominalRecord::kSize || r.record < 1 || r.record > kNominals) continue;
    if (r.file.find("NOMINAL") == std::string::npos) continue;
    NominalRecord n;
    (void)read_nominal(m.k, m.s, static_cast<int>(r.record), n);  // after Ignore: shown by its number
    if (n.empty()) {
      n.description = "    (" + std::to_string(r.record) + ")";
      n.description.resize(25, ' ');
    }
    m.nominals[r.record] = n;
  }
}

}  // namespace

bool undo_on_side(Post& m) {
  Kit& k = m.k;
  const UndoPlan plan = plan_undo(
      k, m.s,
      [&](const ChangeEntry& e) {
        return entry_on_side(m.s, e, m.account_type, m.account_no, m.page_no, m.side);
      },
      0);
  if (!plan.found) {
    refused(k, plan.refusal.empty() ? Text("No change of this page side is on record") : plan.refusal);
    return false;
  }
  SCR95(k, "q");
  for (int row = kBoxTop; row <= kBoxBottom; ++row) box_line(k, row, "");
  int row = kBoxTop;
  box_line(k, row++, "Undo the " + plan.entry.kind + " (entry " + std::to_string(plan.entry.seq) +
                         ", by " + plan.entry.user + "):");
  for (std::size_t i = 0; i < plan.before.size() && row + 1 <= kBoxBottom; ++i) {
    box_line(k, row++, "Now: " + plan.after[i]);
    box_line(k, row++, "Was: " + plan.before[i]);
  }
  if (!plan.refusal.empty()) {
    refused(k, plan.refusal);
    return false;
  }
  SCR50(k, "Undo this change [Y/N]?  ");
  k.scr().row = 25;
  k.scr().col = 26;
  if (INP30(k, "YN") != "Y") return false;
  if (apply_undo(k, m.s, plan.entry) < 0) {
    refused(k, "The change was not undone - the disk could not be written");
    return false;
  }
  reload_nominals(m, plan.entry);
  return true;
}

}  // namespace torv::post
