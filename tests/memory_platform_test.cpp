// SPDX-License-Identifier: GPL-3.0-or-later
// The in-memory platform's script, clock and endings, which every scenario
// test relies on.
#include "platform/memory/memory_platform.h"

#include <gtest/gtest.h>

namespace torv {

TEST(MemoryPlatform, ScriptDeliversKeysAndPausesThenEnds) {
  MemoryPlatform p("/tmp");
  p.keys("A").advance(2.0).ext(59);
  std::string k;
  ASSERT_TRUE(p.read_key(k));
  EXPECT_EQ(k, "A");
  // The two-second pause in the script holds back the key after it.
  EXPECT_FALSE(p.read_key(k));
  double t0 = p.clock();
  p.wait_input(0.5);
  p.wait_input(5.0);
  // The second wait stops when the pause runs out: 0.5 + 1.5 seconds, not 5.5.
  EXPECT_DOUBLE_EQ(p.clock() - t0, 2.0);
  ASSERT_TRUE(p.read_key(k));
  // 59 is the character code of ';', and the explicit length keeps the leading zero byte.
  EXPECT_EQ(k, std::string("\0;", 2));
  RunOutcome o = p.run([&] { p.wait_input(1.0); });
  EXPECT_TRUE(o.script_exhausted);
}

TEST(MemoryPlatform, RecordsHandOverAndEnd) {
  MemoryPlatform p("/tmp");
  RunOutcome o = p.run([&] { p.start_program("torvpost", {1, 2}); });
  EXPECT_TRUE(o.handed_over);
  EXPECT_EQ(o.program, "torvpost");
  EXPECT_EQ(o.block, (std::vector<std::uint8_t>{1, 2}));
  // A refused start returns an error, so the body goes on to end_program.
  o = p.run([&] { EXPECT_FALSE(p.start_program("torv03", {}).ok()); p.end_program(3); });
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.status, 3);
}

}  // namespace torv
