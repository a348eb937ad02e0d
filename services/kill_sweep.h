// SPDX-License-Identifier: GPL-3.0-or-later
// Test support: the one kill sweep of the multi-record updates. The update
// is crashed at each call that changes the disk in turn, once with what was
// written kept and once with what was not synced lost, and after each
// crash the test restarts, checks, and finds the books before or after the
// whole change.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>

#include "services/fault_platform.h"

namespace torv::testing {

// One crash point: the counted call the update dies at, and whether what
// was not synced is lost there.
struct CrashPoint {
  int at = 0;
  bool lose_unsynced = false;
  std::string text() const {
    return std::string(lose_unsynced ? "unsynced lost" : "unsynced kept") + ", crash at call " +
           std::to_string(at);
  }
};

// How many crash points a sweep ran in each mode (the run that went to its
// end is the last).
struct SweepCount {
  int kept = 0;
  int lost = 0;
};

// True when the run `o` on `f` ended by the plan's crash; a crash met that
// did not end the run as a crash does is a failure.
template <class P>
bool crashed(const P& f, const RunOutcome& o) {
  if (!f.fired()) return false;
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.status, kCrashStatus);
  return true;
}

// For each mode and N = 1, 2, ... until a run ends without reaching N (and
// then, in the lost-unsynced mode, meets a power cut as it ends):
// `reset()` puts the books back as before the change; `update(plan)` runs
// the change on a fault platform given `plan` (a crash at call N) and gives
// whether the crash was met (crashed above); `check(point)` restarts (the
// start-up's recovery), runs the integrity check, asserts the books are as
// before or after the whole change and gives true for after. In each mode
// the crashes must leave the books before up to a point of no return and
// after from there on, and both must be seen.
struct SweepOptions {
  // The crash points, as FaultPlan chooses them.
  unsigned calls = kChanges;
  std::function<bool(const std::string&)> files;
  // The lost-unsynced mode ends with a power cut after the whole run.
  bool cut_at_end = true;
};
inline SweepCount kill_sweep(const std::function<void()>& reset,
                             const std::function<bool(const FaultPlan&)>& update,
                             const std::function<bool(const CrashPoint&)>& check,
                             const SweepOptions& options = {}) {
  constexpr int kMaxPoints = 20000;  // a run that never stops reaching N is a fault too
  SweepCount count;
  for (bool lose : {false, true}) {
    int before = 0, after = 0;
    for (int at = 1;; ++at) {
      const CrashPoint point{at, lose};
      SCOPED_TRACE(point.text());
      reset();
      FaultPlan plan;
      plan.at = at;
      plan.calls = options.calls;
      plan.files = options.files;
      plan.lose_unsynced = lose;
      plan.cut_at_end = options.cut_at_end;
      const bool reached = update(plan);
      (lose ? count.lost : count.kept) += 1;
      const bool changed = check(point);
      if (::testing::Test::HasFatalFailure()) return count;
      EXPECT_TRUE(changed || after == 0) << "the books went back to before the change";
      (changed ? after : before) += 1;
      if (!reached) {
        // The run went to its end: what it did (with what it did not sync
        // lost) is the whole change.
        EXPECT_TRUE(changed) << "the whole run did not leave the books after the change";
        break;
      }
      if (at >= kMaxPoints) {
        ADD_FAILURE() << "the sweep stopped at " << point.text();
        return count;
      }
    }
    SCOPED_TRACE(lose ? "unsynced lost" : "unsynced kept");
    EXPECT_GT(before, 0) << "no crash left the books before the change";
    EXPECT_GT(after, 0) << "no run left the books after the change";
  }
  std::cout << "[ sweep    ] " << ::testing::UnitTest::GetInstance()->current_test_info()->name()
            << ": " << count.kept << " crash points kept unsynced, " << count.lost << " lost\n";
  return count;
}

}  // namespace torv::testing
