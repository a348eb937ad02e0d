// SPDX-License-Identifier: GPL-3.0-or-later
// The code page table both ways: cells render as the PC drew them and typed
// text maps back to the same bytes.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <cstring>

namespace torv {
namespace {

TEST(Cp437, KnownGlyphs) {
  struct Case {
    int byte;
    char32_t cp;
  } cases[] = {
      {0x01, 0x263A}, {0x0A, 0x25D9}, {0x1C, 0x221F}, {0x7F, 0x2302}, {0x7C, 0x007C},
      {0x9C, 0x00A3}, {0x82, 0x00E9}, {0xB3, 0x2502}, {0xC9, 0x2554}, {0xCD, 0x2550},
      {0xDB, 0x2588}, {0xDF, 0x2580}, {0xB0, 0x2591}, {0xE1, 0x00DF}, {0xFA, 0x00B7},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(c.byte)), c.cp) << c.byte;
}

TEST(Cp437, CellsNeverSendControlBytes) {
  for (int b = 0; b < 256; ++b) {
    const char* s = cp437_cell_utf8(static_cast<std::uint8_t>(b));
    ASSERT_GT(std::strlen(s), 0u) << b;
    for (const char* p = s; *p; ++p) {
      unsigned char u = static_cast<unsigned char>(*p);
      EXPECT_TRUE(u >= 0x20 && u != 0x7F) << "byte " << b;
    }
  }
  EXPECT_STREQ(cp437_cell_utf8(0x00), " ");
  EXPECT_STREQ(cp437_cell_utf8(0xFF), " ");
  EXPECT_STREQ(cp437_cell_utf8(0x9C), "\xc2\xa3");
  EXPECT_STREQ(cp437_cell_utf8(0xC9), "\xe2\x95\x94");
}

TEST(Cp437, EveryByteMapsBackToItself) {
  for (int b = 1; b < 256; ++b) {
    char32_t cp = cp437_to_unicode(static_cast<std::uint8_t>(b));
    bool graphic = b < 0x20 || b == 0x7F;
    EXPECT_EQ(cp437_from_unicode(cp, true), b) << b;
    // Typed text never produces the control range.
    EXPECT_EQ(cp437_from_unicode(cp, false), graphic ? -1 : b) << b;
  }
  EXPECT_EQ(cp437_from_unicode(0x20AC), -1);  // euro sign
  EXPECT_EQ(cp437_from_unicode(0x0A), -1);
}

}  // namespace
}  // namespace torv
