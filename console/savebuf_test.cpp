// SPDX-License-Identifier: GPL-3.0-or-later
// The screen save buffer on the memory platform: full-screen slots, row copies
// and swaps, the pop-up stack with its handles, limits, clipping and the
// "INVALID HANDLE" stop.
#include "console/savebuf.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"
#include "platform/memory/memory_platform.h"

namespace torv {
namespace {

class SaveBufferTest : public ::testing::Test {
 protected:
  SaveBufferTest() : p("/tmp"), k(p) {
    SCR00(k);
    paint();
  }
  // Every cell different: the character tells the column, the attribute the row.
  void paint() {
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c) {
        p.screen().ch(r, c) = static_cast<std::uint8_t>('0' + (c % 40));
        p.screen().attr(r, c) = static_cast<std::uint8_t>(r);
      }
  }
  void blank() { SCR05(k, 1, 1, 25, 80, 0); }

  MemoryPlatform p;
  Kit k;
};

TEST_F(SaveBufferTest, SlotsSaveAndRestoreWholeScreens) {
  const auto painted = p.screen().cells;
  SCR60(k, 3);
  blank();
  SCR60(k, 8);   // ignored: must not overwrite anything
  SCR115(k, 8);  // ignored
  EXPECT_NE(p.screen().cells, painted);
  SCR115(k, 3);
  EXPECT_EQ(p.screen().cells, painted);
  EXPECT_EQ(k.save_buffer[3 * 4000 + 1], 1);  // slot 3 at its offset: row 1 attribute
}

TEST_F(SaveBufferTest, RowCopyAndRowSwap) {
  const auto painted = p.screen().cells;
  SCR60(k, 2);
  blank();
  SCR150(k, 2, 5, 20, 3);  // rows 5..7 of the slot onto rows 20..22
  EXPECT_EQ(p.attr_at(20, 1), 5);
  EXPECT_EQ(p.attr_at(22, 80), 7);
  EXPECT_EQ(p.attr_at(19, 1), 0);
  EXPECT_EQ(p.attr_at(23, 1), 0);
  SCR150(k, 2, 1, 24, 5);  // only rows 24 and 25 exist
  EXPECT_EQ(p.attr_at(25, 1), 2);

  // The swap exchanges rows; twice gives the first state back.
  SCR115(k, 2);
  blank();
  SCR60(k, 7);  // slot 7 holds a blank screen
  SCR115(k, 2);
  SCR155(k, 7, 3, 2);
  EXPECT_EQ(p.attr_at(3, 1), 0);  // blank rows on the screen
  EXPECT_EQ(p.attr_at(5, 1), 5);
  EXPECT_EQ(k.save_buffer[7 * 4000 + 2 * 160 + 1], 3);  // row 3 went into the slot
  SCR155(k, 7, 3, 2);
  EXPECT_EQ(p.screen().cells, painted);
  SCR155(k, 0, 3, 2);  // slot 0 is not accepted
  EXPECT_EQ(p.screen().cells, painted);
}

TEST_F(SaveBufferTest, PopupRestoredInPlaceAndReleased) {
  const auto painted = p.screen().cells;
  int h = 3, w = 10;
  const Text handle = SCR55(k, 5, 20, h, w, 0);
  EXPECT_EQ(handle, "A");
  EXPECT_EQ(k.popup_next, 61);
  EXPECT_EQ(k.handle_map[0], 'A');
  blank();

  int row = 0, col = 0;
  SCR110(k, handle, row, col);  // kept
  EXPECT_EQ(row, 5);
  EXPECT_EQ(col, 20);
  EXPECT_EQ(p.attr_at(5, 20), 5);
  EXPECT_EQ(p.attr_at(7, 29), 7);
  EXPECT_EQ(p.attr_at(8, 20), 0);
  EXPECT_EQ(p.attr_at(5, 30), 0);
  EXPECT_EQ(k.popups.size(), 1u);

  blank();
  SCR110(k, "-" + handle);  // put back once more and released
  EXPECT_EQ(p.screen().ch(6, 25), painted[((6 - 1) * 80 + 24) * 2]);
  EXPECT_EQ(k.popups.size(), 0u);
  EXPECT_EQ(k.popup_next, 1);
  EXPECT_EQ(k.handle_map, std::string(33, ' '));

  // Corner mode converts bottom/right in place into height and width.
  int bottom = 9, right = 31;
  EXPECT_EQ(SCR55(k, 5, 10, bottom, right, 1), "A");
  EXPECT_EQ(bottom, 5);
  EXPECT_EQ(right, 22);
  EXPECT_EQ(k.popup_next, 1 + 5 * 22 * 2);
}

TEST_F(SaveBufferTest, RestoreElsewhereIsClippedToTheScreen) {
  const Text handle = SCR55(k, 2, 11, 4, 10, 0);  // columns 11..20, rows 2..5
  blank();
  int row = 23, col = 75;
  SCR110(k, handle, row, col);
  // First 6 columns of the first 3 rows, each from its own saved row.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 6; ++c) {
      ASSERT_EQ(p.attr_at(23 + r, 75 + c), 2 + r) << r << "," << c;
      ASSERT_EQ(p.screen().ch(23 + r, 75 + c), '0' + ((11 + c) % 40)) << r << "," << c;
    }
  EXPECT_EQ(p.attr_at(22, 75), 0);
  EXPECT_EQ(p.attr_at(1, 1), 0);  // nothing spilled into the next row
}

TEST_F(SaveBufferTest, CountAndRoomLimits) {
  // 33 saves of 3 x 40 take 7920 bytes; a 34th is refused by the count.
  std::string handles;
  for (int i = 0; i < 33; ++i) handles += SCR55(k, 1, 1, 3, 40, 0);
  EXPECT_EQ(handles, "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`a");
  EXPECT_EQ(k.popup_next, 1 + 7920);
  int h = 1, w = 1;
  EXPECT_EQ(SCR55(k, 1, 1, h, w, 0), "");
  for (int i = 32; i >= 0; --i) SCR110(k, "-" + handles.substr(i, 1));
  EXPECT_EQ(k.popup_next, 1);

  // One whole screen fits; a second does not (4001 + 4000 > 8000).
  EXPECT_EQ(SCR55(k, 1, 1, 25, 80, 0), "A");
  EXPECT_EQ(SCR55(k, 1, 1, 25, 80, 0), "");
  EXPECT_EQ(k.popups.size(), 1u);
  EXPECT_EQ(SCR55(k, 1, 1, 25, 79, 0), "B");  // 4001 + 3950 still fits
  // A freed handle is used again first.
  SCR110(k, "-B");
  EXPECT_EQ(SCR55(k, 1, 1, 1, 1, 0), "B");
}

TEST_F(SaveBufferTest, InvalidHandleEndsTheProgram) {
  struct Case {
    const char* name;
    Text handle;
  };
  const Case cases[] = {{"never saved", "C"}, {"empty, from a refused save", ""},
                        {"blank", " "}, {"released", "-A"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCR00(k);
    paint();
    SCR55(k, 1, 1, 2, 2, 0);
    SCR110(k, "-A");  // "A" is free again
    p.screen().row = 10;
    p.screen().col = 33;
    RunOutcome o = p.run([&] { SCR110(k, c.handle); });
    EXPECT_TRUE(o.ended);
    EXPECT_NE(o.status, 0);
    EXPECT_EQ(p.row_text(11).substr(0, 14), "INVALID HANDLE");
  }
}

}  // namespace
}  // namespace torv
