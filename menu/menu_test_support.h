// SPDX-License-Identifier: GPL-3.0-or-later
// Scenario fixture for the main menu program's tests: a books directory and
// a second drive, the memory platform, and runs of torvalen that follow its
// hand-overs to torvinit and back the way the terminal would.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "company/defaults.h"
#include "company/test_support.h"
#include "create/create.h"
#include "menu/torvalen.h"
#include "platform/cp437.h"
#include "platform/memory/memory_platform.h"
#include "records/shared_state.h"

namespace torv::menu_testing {

inline constexpr std::uint8_t kNormalItem = 0x30;       // letter y: black on cyan
inline constexpr std::uint8_t kHighlightedItem = 0x0F;  // letter z: bright white on black

class MenuSuite : public ::testing::Test {
 protected:
  testing::TempDir books, d_drive;
  MemoryPlatform p{books.path(), {{'D', d_drive.path()}}};
  // The programs started during the last suite run, in order.
  std::vector<std::string> started;

  void SetUp() override { p.share_dir = TORV_SHARE; }

  // Runs one program with `block` as its hand-over.
  RunOutcome run_one(const std::string& program, const std::vector<std::uint8_t>& block) {
    started.push_back(program);
    p.incoming_block = block;
    if (program == "torvinit") return p.run([&] { torvinit_program(p); });
    return p.run([&] { torvalen_program(p); });
  }

  // torvalen started by hand (or with `block`), following hand-overs between
  // torvalen and torvinit; stops at any other ending or hand-over.
  RunOutcome suite(const std::vector<std::uint8_t>& block = {}) {
    started.clear();
    RunOutcome o = run_one("torvalen", block);
    while (o.handed_over && (o.program == "torvalen" || o.program == "torvinit") &&
           started.size() < 20)
      o = run_one(o.program, o.block);
    return o;
  }

  static SharedState state_of(const RunOutcome& o) {
    SharedState s;
    EXPECT_TRUE(unpack_shared_state(o.block, s));
    return s;
  }

  // The first company "Acme Trading" on drive C, created from an empty
  // books directory; the suite is then left from the main menu.
  void create_books() {
    p.keys("x");                          // disclaimer
    p.keys("Acme Trading\r").keys("\r");  // name, proposed drive C
    p.keys("\r");                         // run date: today
    p.keys("\x1bY");                      // leave the suite
    RunOutcome o = suite();
    ASSERT_TRUE(o.ended) << p.dump_text();
    ASSERT_TRUE(books.has("CONTROL.001"));
    keep_first_chart();
  }

  // The scenarios' books stand for books made before a new company got
  // today's VAT rates and income-tax categories: the first chart's 15.00 %
  // on codes 1 and 5, no rate history, no category set (creation's own tests
  // check today's).
  void keep_first_chart() {
    std::vector<std::uint8_t> rates, chart;
    for (int n = 1; n <= kVatRates; ++n) {
      const auto b = default_vat_rate(n).pack();
      rates.insert(rates.end(), b.begin(), b.end());
    }
    for (int n = 1; n <= kNominalRecords; ++n) {
      const auto b = default_nominal(n).pack();
      chart.insert(chart.end(), b.begin(), b.end());
    }
    testing::write_bytes(books.file("VATRATE.001"), rates);
    testing::write_bytes(books.file("NOMINAL.001"), chart);
    std::filesystem::remove(books.file("VATHIST.001"));
  }

  // The screen as UTF-8 lines, for failure messages.
  std::string picture() {
    std::string out;
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kCols; ++c) out += cp437_cell_utf8(p.screen().ch(r, c));
      out += "\n";
    }
    return out;
  }

  bool row_has(int r, const std::string& text) {
    return p.row_text(r).find(text) != std::string::npos;
  }
  bool screen_has(const std::string& text) { return p.dump_text().find(text) != std::string::npos; }

  // Every cell with its attribute, and the cursor: what a pop-up must put back.
  struct Shot {
    std::array<std::uint8_t, kScreenBytes> cells;
    int row, col;
    bool visible;
    bool operator==(const Shot&) const = default;
  };
  Shot shot() {
    const Screen& s = p.screen();
    return {s.cells, s.row, s.col, s.cursor_visible};
  }
};

}  // namespace torv::menu_testing
