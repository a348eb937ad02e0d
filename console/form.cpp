// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/form.h"

#include <algorithm>

namespace torv {

FieldStep field_step(const Kit& k) {
  if (k.exit_hot_key == 1) return FieldStep::Abandon;
  if (k.exit_hot_key == 2) return FieldStep::Back;
  return FieldStep::Next;
}

bool walk_field(FieldStep step, int& field) {
  switch (step) {
    case FieldStep::Next: ++field; break;
    case FieldStep::Back: field = std::max(0, field - 1); break;
    case FieldStep::Abandon: return false;
    case FieldStep::Again: break;
  }
  return true;
}

}  // namespace torv
