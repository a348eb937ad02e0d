// SPDX-License-Identifier: GPL-3.0-or-later
// The text layout helpers, as a table of cases at their edges: longer and
// shorter than the width, zero bytes, past the line's end.
#include "console/text.h"

#include <gtest/gtest.h>

namespace torv {
namespace {

TEST(Text, WidthsCutPadAndAlign) {
  EXPECT_EQ(cut("ABCDEF", 3), "ABC");
  EXPECT_EQ(cut("AB", 4), "AB  ");
  EXPECT_EQ(cut("", 2), "  ");
  EXPECT_EQ(right("42", 4), "  42");
  EXPECT_EQ(right("-32768", 3), "-32");  // a longer text keeps its start
  EXPECT_EQ(right("abc", 3), "abc");
  EXPECT_EQ(shown_text(Text("A\0C\0", 4), 6), "A C   ");
  EXPECT_EQ(shown_text("LONGER", 3), "LON");
  EXPECT_EQ(padded("Sundry", 8), "Sundry  ");
  EXPECT_EQ(upper("abz~\x82{"), "ABZ~\x82{");  // only a..z change
}

TEST(Text, PlacingInsideALine) {
  Text line(6, '.');
  put_at(line, 4, "XYZ");  // what falls past the end is dropped
  EXPECT_EQ(line, "....XY");
  put_at(line, 9, "Q");
  EXPECT_EQ(line, "....XY");
  put(line, 2, "ab");
  EXPECT_EQ(line, ".ab.XY");
  put(line, 8, "cd");  // the line grows with blanks
  EXPECT_EQ(line, ".ab.XY cd");
}

}  // namespace
}  // namespace torv
