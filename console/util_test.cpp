// SPDX-License-Identifier: GPL-3.0-or-later
// The text, number and disk utilities: the field splitter's edge rules, the
// character set filters, min/max and the drive and file questions.
#include "console/util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "console/screen.h"
#include "platform/memory/memory_platform.h"

namespace torv {
namespace {

TEST(Util, FieldSplitter) {
  struct Case {
    std::string text, delims;
    std::vector<std::string> fields;  // successive results until p is 0
    std::vector<int> positions;       // p after each call
  };
  const Case cases[] = {
      {"27,87,1", ",", {"27", "87", "1"}, {4, 7, 0}},
      {"12,", ",", {"12", ""}, {4, 0}},
      {"abc", ",", {"abc"}, {0}},
      {"", ",", {""}, {0}},
      {",x", ",", {"", "x"}, {2, 0}},
      {"a;b,c", ",;", {"a", "b", "c"}, {3, 5, 0}},  // the earliest delimiter wins
      {"ab;", ",;", {"ab", ""}, {4, 0}},            // last character, last delimiter
      {"ab,", ",;", {"ab,"}, {0}},  // last character, not the last delimiter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.delims);
    int p = 1;
    std::vector<std::string> fields;
    std::vector<int> positions;
    do {
      fields.push_back(STR05(c.text, c.delims, p));
      positions.push_back(p);
    } while (p != 0 && fields.size() < 10);
    EXPECT_EQ(fields, c.fields);
    EXPECT_EQ(positions, c.positions);
  }
  int p = 0;  // 0 starts at the beginning too
  EXPECT_EQ(STR05("5,6", ",", p), "5");
  EXPECT_EQ(p, 3);
}

TEST(Util, CharacterSetsAndMinMax) {
  EXPECT_EQ(STR10("A-12 B", "0123456789"), "12");
  EXPECT_EQ(STR15("12.50", "."), "1250");
  EXPECT_EQ(STR10("abc", ""), "");
  EXPECT_EQ(STR15("abc", ""), "abc");
  EXPECT_EQ(NUM10(7, 3), 7);
  EXPECT_EQ(NUM10(-2, 5), 5);
  EXPECT_EQ(NUM15(36, 40), 36);
  EXPECT_EQ(NUM15(9, -1), -1);
}

TEST(Util, DrivesAndFiles) {
  char tmpl[] = "/tmp/torv_util_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/DATAPATH.TRV") << "C:\\\r\n";
  MemoryPlatform p(dir);
  Kit k(p);
  SCR00(k);

  EXPECT_EQ(DSK25(k), "C");
  EXPECT_EQ(DSK60(k, "DATAPATH.TRV"), -1);
  EXPECT_EQ(DSK60(k, "*.TRV"), -1);
  EXPECT_EQ(DSK60(k, "NOFILE.TRV"), 0);
  EXPECT_EQ(DSK60(k, "NODIR\\X.TRV"), 3);

  EXPECT_GE(DSK35(k, 0), 0);
  EXPECT_GE(DSK35(k, 3), 0);
  EXPECT_EQ(DSK35(k, 17), -1);  // Q: is not installed
  EXPECT_EQ(DSK35(k, 40), -1);
  p.free_override = 123456;
  EXPECT_EQ(DSK35(k, 256 + 3), 123456);  // only the low byte counts
  p.free_override = 5'000'000'000;
  EXPECT_EQ(DSK35(k, 3), 2147483647);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
}  // namespace torv
