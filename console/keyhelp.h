// SPDX-License-Identifier: GPL-3.0-or-later
// The key help overlay: Alt+H on a screen that names its keys shows them in
// a framed box over the screen; any key closes it and the screen comes back
// as it was. KEY70 serves it, so it answers in every field and key loop of
// the screen; the screens name their keys with a KeyHelpScope.
#pragma once

#include <vector>

#include "console/kit.h"

namespace torv {

// Alt+H in key notation (scan code 35).
inline const Text kKeyHelp = "^#";

struct KeyHelpLine {
  const char* keys;     // as printed on the key caps, e.g. "F2", "D Enter"
  const char* meaning;  // what the key does on this screen
};

struct KeyHelp {
  const char* screen;  // the screen's name, shown in the box's top line
  std::vector<KeyHelpLine> lines;
};

// Names the keys of the screen for as long as it lives; the list that was
// named before comes back at the end (a pop-up inside a screen).
class KeyHelpScope {
 public:
  KeyHelpScope(Kit& k, const KeyHelp& help) : k_(k), before_(k.key_help) { k.key_help = &help; }
  ~KeyHelpScope() { k_.key_help = before_; }
  KeyHelpScope(const KeyHelpScope&) = delete;
  KeyHelpScope& operator=(const KeyHelpScope&) = delete;

 private:
  Kit& k_;
  const KeyHelp* before_;
};

// Shows the named keys, waits for any key (consumed) and puts back the
// screen cells, the cursor and the colours exactly. False, with nothing
// drawn, when no list is named or the save buffer has no room for the box.
bool show_key_help(Kit& k);

// The key lists of the suite's screens.
extern const KeyHelp kMainMenuKeys;
extern const KeyHelp kSubMenuKeys;
extern const KeyHelp kSelectCompanyKeys;
extern const KeyHelp kAmendmentsKeys;
extern const KeyHelp kPostSelectKeys;
extern const KeyHelp kPostingGridKeys;
extern const KeyHelp kNominalListKeys;
extern const KeyHelp kVatCodeListKeys;
extern const KeyHelp kAnalysisKeys;
extern const KeyHelp kTabsKeys;
extern const KeyHelp kVatKeys;
extern const KeyHelp kVatReportKeys;
extern const KeyHelp kReportSelectKeys;
extern const KeyHelp kHistoryKeys;
extern const KeyHelp kCheckKeys;
extern const KeyHelp kReconcileKeys;
extern const KeyHelp kFindKeys;
extern const KeyHelp kYearEndKeys;
extern const KeyHelp kIoErrorKeys;
extern const KeyHelp kPreviewKeys;

}  // namespace torv
