// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-over block: every field survives the byte form, a start by hand
// gives the empty state, and a damaged block is refused.
#include "records/shared_state.h"

#include <gtest/gtest.h>

namespace torv {
namespace {

SharedState every_field_set() {
  SharedState s;
  for (int i = 0; i < 5; ++i) {
    s.bank[i] = {"Bank Account " + std::to_string(i + 1) + ".", -1234 * (i + 1), 'Y', 'S',
                 static_cast<std::int16_t>(i + 1), static_cast<std::int16_t>(100 + i)};
    s.cash[i] = {std::string(20, static_cast<char>('a' + i)), 2147483647 - i, 'N', 'A',
                 static_cast<std::int16_t>(-1 - i), 0};
  }
  s.control_file = 1;
  s.tran_file = 2;
  s.page_file = 3;
  s.nominal_file = 4;
  s.vatrate_file = -5;
  s.extension = {'.', '0', '0', '7'};
  s.unused = {0xAB, 0xCD};
  s.data_drive = "D:";
  for (std::size_t i = 0; i < s.control_record.size(); ++i)
    s.control_record[i] = static_cast<std::uint8_t>(i * 7 + 1);
  s.control_rec_no = 8;
  s.control_rec_count = 102;
  for (std::size_t i = 0; i < s.page_record.size(); ++i)
    s.page_record[i] = static_cast<std::uint8_t>(255 - i);
  s.page_rec_no = 23;
  s.last_page_no = 9999;
  s.next_free_page = 31;
  s.next_free_tran = 32767;
  s.receipts_nominal = 1;
  s.payments_nominal = 151;
  s.started = "Y";
  s.selector = "N3";
  s.control_drive = "D:";
  s.extension_text = ".007";
  s.data_path = "C:";
  s.company_name = std::string("Caf\x82 & Co", 9);
  s.heading1 = "Cash Book";
  s.heading2 = "v4.50";
  s.run_date = "29.02.00";
  s.auto_printer_test = "N";
  s.auto_number_lock = "Y";
  s.printer_code = "3";
  s.screen_type = "M";
  s.printout_dest = -1;
  return s;
}

TEST(SharedStateBlock, EveryFieldRoundTrips) {
  const SharedState s = every_field_set();
  SharedState back;
  ASSERT_TRUE(unpack_shared_state(pack_shared_state(s), back));
  EXPECT_EQ(back, s);

  // Texts with embedded zero bytes and empty texts travel too.
  SharedState t;
  t.company_name = std::string("a\0b", 3);
  t.bank[2].name = "";
  ASSERT_TRUE(unpack_shared_state(pack_shared_state(t), back));
  EXPECT_EQ(back, t);
}

TEST(SharedStateBlock, EmptyBlockIsTheEmptyState) {
  SharedState s = every_field_set();
  EXPECT_TRUE(unpack_shared_state({}, s));
  EXPECT_EQ(s, SharedState{});
  EXPECT_TRUE(s.started.empty());
  EXPECT_EQ(s.control_record, (std::array<std::uint8_t, 512>{}));
}

TEST(SharedStateBlock, DamagedBlocksAreRefused) {
  const std::vector<std::uint8_t> good = pack_shared_state(every_field_set());
  std::vector<std::vector<std::uint8_t>> bad = {
      {1, 2, 3},                                              // garbage
      std::vector<std::uint8_t>(good.begin(), good.end() - 1),  // cut short
      good,                                                   // wrong magic
      good,                                                   // trailing bytes
  };
  bad[2][0] = 'X';
  bad[3].push_back(0);
  for (std::size_t i = 0; i < bad.size(); ++i) {
    SharedState s = every_field_set();
    EXPECT_FALSE(unpack_shared_state(bad[i], s)) << "case " << i;
    EXPECT_EQ(s, SharedState{}) << "case " << i;
  }
}

}  // namespace
}  // namespace torv
