// SPDX-License-Identifier: GPL-3.0-or-later
// A read of a line that fails and is ignored at the dialog leaves the line
// as it is on disk: a block marker (F3), a hand mark (Enter) or a deletion
// (D) is not made from the zero record an ignored read gives.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "posting/posting_test_support.h"
#include "services/fault_platform.h"

namespace torv::posting_testing {
namespace {

using Keys = std::function<void(MemoryPlatform&)>;

class IgnoredRead : public PostingSuite {
 protected:
  // Runs torvpost on a fault layer of its own over the books with the keys
  // of `before` and then those of `after`; the first TRAN read made after
  // `before`'s keys fails once with EIO, and the dialog is answered Ignore.
  void run_failing(const Keys& before, const Keys& after) {
    auto start = [&](testing::FaultPlatform& f) {
      f.share_dir = TORV_SHARE;
      f.incoming_block = block;
      before(f);
    };
    // A run to the point of the change counts the TRAN reads before it.
    testing::FaultPlatform count(books.path());
    start(count);
    testing::FaultPlan counting = testing::failing("TRAN", false, EIO, testing::kRead);
    counting.at = 1 << 30;
    count.arm(counting);
    ASSERT_TRUE(count.run([&] { torvpost_program(count); }).script_exhausted);

    testing::FaultPlatform f(books.path());
    start(f);
    after(f);
    f.keys("I");
    testing::FaultPlan plan = testing::failing("TRAN", false, EIO, testing::kRead);
    plan.at = count.counted() + 1;
    f.arm(plan);
    ASSERT_TRUE(f.run([&] { torvpost_program(f); }).script_exhausted) << f.dump_text();
    EXPECT_TRUE(f.fired()) << f.dump_text();
  }
};

TEST_F(IgnoredRead, AMarkerAHandMarkOrADeletionKeepsTheLineWhoseReadWasIgnored) {
  choose('B', '1', "", 'R');
  for (const char* d : {"Alpha", "Beta", "Gamma"}) line_keys(d, "1", "10");
  ASSERT_TRUE(post().script_exhausted);
  p.lock_release("C:LOCK.001");  // the runs below are on platforms of their own
  const TranRecord second = tran(2);
  ASSERT_EQ(second.details.substr(0, 4), "Beta");
  const NominalRecord posted = nominal(1);

  // Up twice from the entry line reaches line 2.
  const Keys to_line_2 = [](MemoryPlatform& f) { f.keys("B1\rR").ext(kUp).ext(kUp); };
  const struct {
    const char* name;
    Keys change;
  } cases[] = {
      {"F3 block marker", [](MemoryPlatform& f) { f.ext(kF3); }},
      {"hand mark", [](MemoryPlatform& f) { f.keys("\n"); }},
      {"deletion", [](MemoryPlatform& f) { f.keys("D\rY"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_failing(to_line_2, c.change);
    EXPECT_EQ(tran(2), second);
    EXPECT_EQ(page(1).receipts_count, 3);
    EXPECT_EQ(nominal(1), posted);
  }
}

}  // namespace
}  // namespace torv::posting_testing
