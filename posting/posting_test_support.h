// SPDX-License-Identifier: GPL-3.0-or-later
// Scenario fixture of the posting program's tests: a company created through
// the main menu, the block the menu hands to torvpost with item 1, runs of
// torvpost on it, and readers of the company's records straight from disk.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/menu_test_support.h"
#include "posting/posting.h"
#include "records/records.h"
#include "records/shared_state.h"

namespace torv::posting_testing {

inline constexpr int kUp = 72, kDown = 80, kPgUp = 73, kPgDn = 81, kHome = 71, kEnd = 79;
inline constexpr int kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62;

class PostingSuite : public menu_testing::MenuSuite {
 protected:
  std::vector<std::uint8_t> block;  // what the menu hands to torvpost

  void SetUp() override {
    MenuSuite::SetUp();
    create_books();
    p.keys("x\r1\r");  // disclaimer, run date, item 1
    RunOutcome o = suite();
    ASSERT_TRUE(o.handed_over) << p.dump_text();
    ASSERT_EQ(o.program, "torvpost");
    block = o.block;
  }

  // The hand-over block with another selector.
  std::vector<std::uint8_t> with_selector(const std::string& selector) const {
    SharedState s;
    EXPECT_TRUE(unpack_shared_state(block, s));
    s.selector = selector;
    return pack_shared_state(s);
  }

  // Runs torvpost on `in` (the menu's block unless given) with the keys
  // queued so far; a hand-back to the menu becomes the next run's block.
  RunOutcome post(const std::vector<std::uint8_t>& in = {}) {
    p.incoming_block = in.empty() ? block : in;
    RunOutcome o = p.run([&] { torvpost_program(p); });
    if (o.handed_over && o.program == "torvalen") {
      block = o.block;
    } else if (o.script_exhausted) {
      // A run cut short hands nothing back: the next run starts from the
      // counters the files hold, as it would after a hand-back.
      SharedState s;
      EXPECT_TRUE(unpack_shared_state(block, s));
      const ControlRecord c = control();
      s.next_free_page = c.next_free_page;
      s.next_free_tran = c.next_free_tran;
      s.control_record = c.pack();
      block = pack_shared_state(s);
    }
    return o;
  }

  // Keys that choose an account, a page and a side: bank/cash, 1..5, the
  // page ("" = Enter for the last page), R or P.
  void choose(char type, char account, const std::string& page, char side) {
    p.keys(std::string(1, type)).keys(std::string(1, account)).keys(page + "\r");
    p.keys(std::string(1, side));
  }

  // Keys of one plain line typed on the entry line: the offered number and
  // date, the details, the nominal account number, the total, the VAT
  // ("" accepts the computed one), the VAT code list's offer (not asked for
  // an account whose VAT code is 10: pass `asks_vat` false), an empty
  // reference and comment.
  void line_keys(const std::string& details, const std::string& nominal,
                 const std::string& total, const std::string& vat = "", bool asks_vat = true) {
    p.keys("\r\r");
    p.keys(details + "\r");
    p.keys(nominal + "\r");
    p.keys(total + "\r");
    if (asks_vat) p.keys(vat + "\r\r");
    p.keys("\r\r");
  }

  // Leaves the grid (Esc twice) and the program (Esc at the first question).
  void leave_all() { p.keys("\x1b\x1b\x1b"); }

  std::vector<std::uint8_t> file(const std::string& name) const {
    return testing::read_bytes(books.file(name));
  }
  TranRecord tran(int n) const {
    auto r = testing::record(file("TRAN.001"), TranRecord::kSize, static_cast<std::size_t>(n));
    r.resize(TranRecord::kSize, 0);
    return TranRecord::unpack(r.data());
  }
  PageRecord page(int n, const std::string& stem = "PAGE.001") const {
    auto r = testing::record(file(stem), PageRecord::kSize, static_cast<std::size_t>(n));
    r.resize(PageRecord::kSize, 0);
    return PageRecord::unpack(r.data());
  }
  NominalRecord nominal(int n) const {
    auto r = testing::record(file("NOMINAL.001"), NominalRecord::kSize, static_cast<std::size_t>(n));
    r.resize(NominalRecord::kSize, 0);
    return NominalRecord::unpack(r.data());
  }
  ControlRecord control() const {
    auto r = testing::record(file("CONTROL.001"), ControlRecord::kSize, 1);
    r.resize(ControlRecord::kSize, 0);
    return ControlRecord::unpack(r.data());
  }
};

}  // namespace torv::posting_testing
