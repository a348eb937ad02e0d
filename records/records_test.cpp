// SPDX-License-Identifier: GPL-3.0-or-later
// Each record against a hand-written byte fixture, both directions: the
// offsets, the little-endian integers, the text padding and the reserved
// bytes that must survive a rewrite.
#include "records/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace torv {
namespace {

// A fixture: `size` bytes, with the given bytes placed at offsets.
struct Fixture {
  std::vector<std::uint8_t> b;
  explicit Fixture(std::size_t size, std::uint8_t fill = 0) : b(size, fill) {}
  Fixture& at(std::size_t off, std::initializer_list<std::uint8_t> v) {
    std::size_t i = off;
    for (auto x : v) b.at(i++) = x;
    return *this;
  }
  Fixture& text(std::size_t off, const char* t) {
    for (std::size_t i = 0; t[i]; ++i) b.at(off + i) = static_cast<std::uint8_t>(t[i]);
    return *this;
  }
  template <std::size_t N>
  bool equals(const std::array<std::uint8_t, N>& a) const {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), N) == 0;
  }
};

TEST(Records, SystemHeaderBytes) {
  Fixture f(10);
  f.at(0, {0x03, 0x00}).at(2, {0xAA, 0xBB}).text(4, "C1YN").at(8, {45, 0});
  SystemHeader h = SystemHeader::unpack(f.b.data());
  EXPECT_EQ(h.record_count, 3);
  EXPECT_EQ(h.reserved, static_cast<std::int16_t>(0xBBAA));
  EXPECT_EQ(h.screen_type, 'C');
  EXPECT_EQ(h.printer_code, '1');
  EXPECT_EQ(h.auto_printer_test, 'Y');
  EXPECT_EQ(h.auto_number_lock, 'N');
  EXPECT_EQ(h.version, kDataVersion);
  EXPECT_TRUE(f.equals(h.pack()));
}

TEST(Records, ControlRecordBytesWithSlotsAndReservedAreas) {
  Fixture f(512);
  f.text(0, "Acme Trading                  ");
  f.at(30, {0x07, 0x00});
  // Bank slot 1 and cash slot 5 carry data; the others stay zero.
  f.text(32, "Bank Account 1.     ").at(52, {0x2E, 0xFB, 0xFF, 0xFF}).text(56, "YC").at(58, {1, 0, 0, 0});
  f.text(302, "Petty cash          ").at(322, {0x40, 0x42, 0x0F, 0x00}).text(326, "NS")
      .at(328, {0x0A, 0x00, 0x0F, 0x27});
  f.at(332, {1, 0}).at(334, {151, 0}).text(336, "XXD").at(339, {11, 0}).at(341, {0x01, 0x01});
  f.at(343, {1, 0}).at(345, {0xEE}).at(511, {0x5A});

  ControlRecord c = ControlRecord::unpack(f.b.data());
  EXPECT_EQ(trim_right(c.name), "Acme Trading");
  EXPECT_EQ(c.reserved30, 7);
  EXPECT_EQ(c.bank[0].name, "Bank Account 1.     ");
  EXPECT_EQ(c.bank[0].opening, -1234);
  EXPECT_EQ(c.bank[0].include, 'Y');
  EXPECT_EQ(c.bank[0].range, 'C');
  EXPECT_EQ(c.bank[0].first_page, 1);
  EXPECT_EQ(c.bank[0].last_page, 0);
  EXPECT_EQ(c.cash[4].name, "Petty cash          ");
  EXPECT_EQ(c.cash[4].opening, 1000000);
  EXPECT_EQ(c.cash[4].range, 'S');
  EXPECT_EQ(c.cash[4].first_page, 10);
  EXPECT_EQ(c.cash[4].last_page, 9999);
  EXPECT_EQ(c.cash[0].name, std::string(20, '\0'));
  EXPECT_EQ(c.receipts_nominal, 1);
  EXPECT_EQ(c.payments_nominal, 151);
  EXPECT_EQ(c.reserved336, 'X');
  EXPECT_EQ(c.reserved337, 'X');
  EXPECT_EQ(c.drive, 'D');
  EXPECT_EQ(c.next_free_page, 11);
  EXPECT_EQ(c.next_free_tran, 257);
  EXPECT_EQ(c.reserved343, 1);
  EXPECT_EQ(c.unused[0], 0xEE);
  EXPECT_EQ(c.unused[166], 0x5A);
  EXPECT_TRUE(f.equals(c.pack()));
}

TEST(Records, AccountNameIsPaddedOrCutToTwentyCharacters) {
  struct Case {
    std::string name, stored;
  } cases[] = {
      {"Twenty characters ok", "Twenty characters ok"},
      {"Short", "Short               "},
      {"A name longer than twenty", "A name longer than t"},
  };
  for (const auto& tc : cases) {
    AccountSlot s;
    s.name = tc.name;
    std::uint8_t out[30];
    s.pack_into(out);
    EXPECT_EQ(std::string(out, out + 20), tc.stored) << tc.name;
  }
}

TEST(Records, NominalRecordBytes) {
  Fixture f(64);
  f.text(0, "GR ORGRANT INCOME             ").at(30, {10, 0}).at(32, {0x10, 0x27, 0, 0})
      .at(36, {0xFF, 0xFF, 0xFF, 0xFF}).text(40, "YN").at(42, {'E', 0x92}).at(63, {0x99});
  NominalRecord n = NominalRecord::unpack(f.b.data());
  EXPECT_EQ(n.vat_scope(), 'E');
  EXPECT_EQ(n.itsa_category(), 0x92);
  EXPECT_EQ(n.code, "GR ");
  EXPECT_EQ(n.group, "OR");
  EXPECT_EQ(trim_right(n.description), "GRANT INCOME");
  EXPECT_EQ(n.vat_rate, 10);
  EXPECT_EQ(n.total, 10000);
  EXPECT_EQ(n.vat, -1);
  EXPECT_EQ(n.fixed, 'Y');
  EXPECT_EQ(n.automatic, 'N');
  EXPECT_EQ(n.unused[21], 0x99);
  EXPECT_FALSE(n.empty());
  EXPECT_TRUE(f.equals(n.pack()));

  NominalRecord none = NominalRecord::unpack(Fixture(64).b.data());
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(Fixture(64).equals(NominalRecord{}.pack()));
  // Into a record that held another: every field replaced, texts too.
  NominalRecord::unpack(f.b.data(), none);
  EXPECT_EQ(none, n);
  NominalRecord::unpack(Fixture(64).b.data(), none);
  EXPECT_EQ(none, NominalRecord{});
}

TEST(Records, VatRateAndVatControlBytes) {
  Fixture f(32);
  f.text(0, "STD").at(3, {0xDC, 0x05}).text(5, "Standard 1").at(15, {1, 2, 3}).at(31, {4});
  VatRateRecord v = VatRateRecord::unpack(f.b.data());
  EXPECT_EQ(v.code, "STD");
  EXPECT_EQ(v.rate, 1500);
  EXPECT_EQ(v.description, "Standard 1");
  EXPECT_EQ(v.unused[0], 1);
  EXPECT_EQ(v.unused[16], 4);
  EXPECT_TRUE(f.equals(v.pack()));
  // Into a record that held another: every field replaced.
  VatRateRecord into;
  into.code = "ZZZ";
  into.rate = 7;
  into.description = "Other text";
  into.unused[3] = 9;
  VatRateRecord::unpack(f.b.data(), into);
  EXPECT_EQ(into, v);

  Fixture g(16);
  g.at(0, {1, 0, 0xFE, 0xFF}).at(15, {0x77});
  VatControlRecord c = VatControlRecord::unpack(g.b.data());
  EXPECT_EQ(c.value1, 1);
  EXPECT_EQ(c.value2, -2);
  EXPECT_EQ(c.unused[11], 0x77);
  EXPECT_TRUE(g.equals(c.pack()));
}

TEST(Records, PageRecordBytes) {
  Fixture f(64);
  f.at(0, {0x0F, 0x27}).text(2, "C5").at(4, {1, 0, 9, 0, 3, 0}).at(10, {2, 0, 8, 0, 0xE7, 0x03});
  f.at(16, {0x65, 0x00, 0x00, 0x00})                    // 101: 1 January 2000
      .at(20, {0x5F, 0x99, 0x0D, 0x00})                 // 891231
      .at(24, {0x18, 0xFC, 0xFF, 0xFF})                 // -1000
      .at(28, {0x00, 0x00, 0x00, 0x80})                 // smallest long
      .at(32, {1, 0, 0, 0}).at(36, {2, 0, 0, 0}).at(40, {3, 0, 0, 0}).at(44, {4, 0, 0, 0})
      .at(48, {11, 0, 21, 0}).at(52, {0xAB}).at(63, {0xCD});
  PageRecord p = PageRecord::unpack(f.b.data());
  EXPECT_EQ(p.page_no, 9999);
  EXPECT_EQ(p.account_type, 'C');
  EXPECT_EQ(p.account_no, '5');
  EXPECT_EQ(p.receipts_first, 1);
  EXPECT_EQ(p.receipts_last, 9);
  EXPECT_EQ(p.receipts_count, 3);
  EXPECT_EQ(p.payments_first, 2);
  EXPECT_EQ(p.payments_last, 8);
  EXPECT_EQ(p.payments_count, 999);
  EXPECT_EQ(p.first_date, 101);
  EXPECT_EQ(p.last_date, 891231);
  EXPECT_EQ(p.opening_balance, -1000);
  EXPECT_EQ(p.closing_balance, INT32_MIN);
  EXPECT_EQ(p.receipts_total, 1);
  EXPECT_EQ(p.receipts_vat, 2);
  EXPECT_EQ(p.payments_total, 3);
  EXPECT_EQ(p.payments_vat, 4);
  EXPECT_EQ(p.prev_page_rec, 11);
  EXPECT_EQ(p.next_page_rec, 21);
  EXPECT_EQ(p.reserved[0], 0xAB);
  EXPECT_EQ(p.reserved[11], 0xCD);
  EXPECT_TRUE(f.equals(p.pack()));
  // The number, balances and next link alone, from the same bytes.
  const PageRecord::Links l = PageRecord::links(f.b.data());
  EXPECT_EQ(l.page_no, 9999);
  EXPECT_EQ(l.next_page_rec, 21);
  EXPECT_EQ(l.opening_balance, -1000);
  EXPECT_EQ(l.closing_balance, INT32_MIN);
}

TEST(Records, TranRecordBytes) {
  Fixture f(128);
  f.at(0, {3, 0}).text(2, "PB2").text(5, "00042").at(10, {0x2F, 0x96, 0x0D, 0x00});
  f.text(14, "Payee name          ").at(34, {0xE8, 0x03, 0, 0}).at(38, {0x82, 0x00, 0, 0});
  f.text(42, "CHQ123   ").at(51, {0xFF, 0xFF, 0xFF, 0xFF}).text(55, "a comment");
  f.at(85, {4, 0, 6, 0, 0x0C, 0x00}).text(91, "ME").at(93, {0x11}).at(127, {0x22});
  TranRecord t = TranRecord::unpack(f.b.data());
  EXPECT_EQ(t.page_no, 3);
  EXPECT_EQ(t.side, 'P');
  EXPECT_EQ(t.account_type, 'B');
  EXPECT_EQ(t.account_no, '2');
  EXPECT_EQ(t.tran_no, "00042");
  EXPECT_EQ(t.date, 890415);
  EXPECT_EQ(t.details, "Payee name          ");
  EXPECT_EQ(t.total, 1000);
  EXPECT_EQ(t.vat, 130);
  EXPECT_EQ(t.reference, "CHQ123   ");
  EXPECT_EQ(t.vat_code, -1);
  EXPECT_EQ(t.nominal, -1);
  // A comment never written past its text keeps its zero bytes.
  EXPECT_EQ(t.comment, std::string("a comment") + std::string(21, '\0'));
  EXPECT_EQ(t.prev_tran_rec, 4);
  EXPECT_EQ(t.next_tran_rec, 6);
  EXPECT_EQ(t.analysis_rec, 12);
  EXPECT_EQ(t.status, 'M');
  EXPECT_EQ(t.block_marker, 'E');
  EXPECT_EQ(t.reserved[0], 0x11);
  EXPECT_EQ(t.reserved[34], 0x22);
  EXPECT_TRUE(f.equals(t.pack()));
  EXPECT_TRUE(Fixture(128).equals(TranRecord{}.pack()));
  // The amounts and links alone, from the same bytes.
  const TranRecord::Figures g = TranRecord::figures(f.b.data());
  EXPECT_EQ(g.total, 1000);
  EXPECT_EQ(g.vat, 130);
  EXPECT_EQ(g.nominal, -1);
  EXPECT_EQ(g.next_tran_rec, 6);
  EXPECT_EQ(g.analysis_rec, 12);
}

}  // namespace
}  // namespace torv
