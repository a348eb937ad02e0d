// SPDX-License-Identifier: GPL-3.0-or-later
// Packing of the company file records: every field moved at its offset.
#include "records/records.h"

#include <algorithm>

#include "records/bytes.h"

namespace torv {

using namespace bytes;

static_assert(AccountSlot::kSize * 10 == 300);
static_assert(ControlRecord::kCashOffset == ControlRecord::kBankOffset + 5 * AccountSlot::kSize);
static_assert(ControlRecord::kReceiptsNominalOffset ==
              ControlRecord::kCashOffset + 5 * AccountSlot::kSize);
static_assert(345 + std::tuple_size_v<decltype(ControlRecord::unused)> == ControlRecord::kSize);
static_assert(42 + std::tuple_size_v<decltype(NominalRecord::unused)> == NominalRecord::kSize);
static_assert(15 + std::tuple_size_v<decltype(VatRateRecord::unused)> == VatRateRecord::kSize);
static_assert(4 + std::tuple_size_v<decltype(VatControlRecord::unused)> == VatControlRecord::kSize);
static_assert(52 + std::tuple_size_v<decltype(PageRecord::reserved)> == PageRecord::kSize);
static_assert(93 + std::tuple_size_v<decltype(TranRecord::reserved)> == TranRecord::kSize);
static_assert(ControlRecord::kSize == 512 && TranRecord::kSize == 128 &&
              NominalRecord::kSize == 64 && PageRecord::kSize == 64 &&
              VatRateRecord::kSize == 32 && VatControlRecord::kSize == 16 &&
              SystemHeader::kSize == 10 && AccountSlot::kSize == 30);

namespace {

template <std::size_t N>
void put_raw(std::uint8_t* b, std::size_t off, const std::array<std::uint8_t, N>& a) {
  std::copy(a.begin(), a.end(), b + off);
}

template <std::size_t N>
void get_raw(const std::uint8_t* b, std::size_t off, std::array<std::uint8_t, N>& a) {
  std::copy(b + off, b + off + N, a.begin());
}

}  // namespace

void AccountSlot::pack_into(std::uint8_t* out) const {
  put_text(out, 0, 20, name);
  put_i32(out, 20, opening);
  put_char(out, 24, include);
  put_char(out, 25, range);
  put_i16(out, 26, first_page);
  put_i16(out, 28, last_page);
}

AccountSlot AccountSlot::unpack_from(const std::uint8_t* in) {
  AccountSlot s;
  s.name = get_text(in, 0, 20);
  s.opening = get_i32(in, 20);
  s.include = get_char(in, 24);
  s.range = get_char(in, 25);
  s.first_page = get_i16(in, 26);
  s.last_page = get_i16(in, 28);
  return s;
}

std::array<std::uint8_t, SystemHeader::kSize> SystemHeader::pack() const {
  std::array<std::uint8_t, kSize> b{};
  put_i16(b.data(), 0, record_count);
  put_i16(b.data(), 2, reserved);
  put_char(b.data(), 4, screen_type);
  put_char(b.data(), 5, printer_code);
  put_char(b.data(), 6, auto_printer_test);
  put_char(b.data(), 7, auto_number_lock);
  put_i16(b.data(), 8, version);
  return b;
}

SystemHeader SystemHeader::unpack(const std::uint8_t* in) {
  SystemHeader h;
  h.record_count = get_i16(in, 0);
  h.reserved = get_i16(in, 2);
  h.screen_type = get_char(in, 4);
  h.printer_code = get_char(in, 5);
  h.auto_printer_test = get_char(in, 6);
  h.auto_number_lock = get_char(in, 7);
  h.version = get_i16(in, 8);
  return h;
}

std::array<std::uint8_t, ControlRecord::kSize> ControlRecord::pack() const {
  std::array<std::uint8_t, kSize> b{};
  std::uint8_t* d = b.data();
  put_text(d, 0, 30, name);
  put_i16(d, 30, reserved30);
  for (std::size_t i = 0; i < 5; ++i) {
    bank[i].pack_into(d + kBankOffset + i * AccountSlot::kSize);
    cash[i].pack_into(d + kCashOffset + i * AccountSlot::kSize);
  }
  put_i16(d, kReceiptsNominalOffset, receipts_nominal);
  put_i16(d, kPaymentsNominalOffset, payments_nominal);
  put_char(d, 336, reserved336);
  put_char(d, 337, reserved337);
  put_char(d, kDriveOffset, drive);
  put_i16(d, kNextFreePageOffset, next_free_page);
  put_i16(d, kNextFreeTranOffset, next_free_tran);
  put_i16(d, 343, reserved343);
  put_raw(d, 345, unused);
  return b;
}

ControlRecord ControlRecord::unpack(const std::uint8_t* in) {
  ControlRecord c;
  c.name = get_text(in, 0, 30);
  c.reserved30 = get_i16(in, 30);
  for (std::size_t i = 0; i < 5; ++i) {
    c.bank[i] = AccountSlot::unpack_from(in + kBankOffset + i * AccountSlot::kSize);
    c.cash[i] = AccountSlot::unpack_from(in + kCashOffset + i * AccountSlot::kSize);
  }
  c.receipts_nominal = get_i16(in, kReceiptsNominalOffset);
  c.payments_nominal = get_i16(in, kPaymentsNominalOffset);
  c.reserved336 = get_char(in, 336);
  c.reserved337 = get_char(in, 337);
  c.drive = get_char(in, kDriveOffset);
  c.next_free_page = get_i16(in, kNextFreePageOffset);
  c.next_free_tran = get_i16(in, kNextFreeTranOffset);
  c.reserved343 = get_i16(in, 343);
  get_raw(in, 345, c.unused);
  return c;
}

bool NominalRecord::empty() const {
  for (std::size_t i = 0; i < 3; ++i)
    if (i < code.size() && code[i] != '\0') return false;
  return true;
}

std::array<std::uint8_t, NominalRecord::kSize> NominalRecord::pack() const {
  std::array<std::uint8_t, kSize> b{};
  std::uint8_t* d = b.data();
  put_text(d, 0, 3, code);
  put_text(d, 3, 2, group);
  put_text(d, 5, 25, description);
  put_i16(d, 30, vat_rate);
  put_i32(d, 32, total);
  put_i32(d, 36, vat);
  put_char(d, 40, fixed);
  put_char(d, 41, automatic);
  put_raw(d, 42, unused);
  return b;
}

NominalRecord NominalRecord::unpack(const std::uint8_t* in) {
  NominalRecord n;
  unpack(in, n);
  return n;
}

void NominalRecord::unpack(const std::uint8_t* in, NominalRecord& n) {
  get_text(in, 0, 3, n.code);
  get_text(in, 3, 2, n.group);
  get_text(in, 5, 25, n.description);
  n.vat_rate = get_i16(in, 30);
  n.total = get_i32(in, 32);
  n.vat = get_i32(in, 36);
  n.fixed = get_char(in, 40);
  n.automatic = get_char(in, 41);
  get_raw(in, 42, n.unused);
}

std::array<std::uint8_t, VatRateRecord::kSize> VatRateRecord::pack() const {
  std::array<std::uint8_t, kSize> b{};
  put_text(b.data(), 0, 3, code);
  put_i16(b.data(), 3, rate);
  put_text(b.data(), 5, 10, description);
  put_raw(b.data(), 15, unused);
  return b;
}

VatRateRecord VatRateRecord::unpack(const std::uint8_t* in) {
  VatRateRecord v;
  unpack(in, v);
  return v;
}

void VatRateRecord::unpack(const std::uint8_t* in, VatRateRecord& v) {
  get_text(in, 0, 3, v.code);
  v.rate = get_i16(in, 3);
  get_text(in, 5, 10, v.description);
  get_raw(in, 15, v.unused);
}

std::array<std::uint8_t, VatControlRecord::kSize> VatControlRecord::pack() const {
  std::array<std::uint8_t, kSize> b{};
  put_i16(b.data(), 0, value1);
  put_i16(b.data(), 2, value2);
  put_raw(b.data(), 4, unused);
  return b;
}

VatControlRecord VatControlRecord::unpack(const std::uint8_t* in) {
  VatControlRecord v;
  v.value1 = get_i16(in, 0);
  v.value2 = get_i16(in, 2);
  get_raw(in, 4, v.unused);
  return v;
}

std::array<std::uint8_t, PageRecord::kSize> PageRecord::pack() const {
  std::array<std::uint8_t, kSize> b{};
  std::uint8_t* d = b.data();
  put_i16(d, 0, page_no);
  put_char(d, 2, account_type);
  put_char(d, 3, account_no);
  put_i16(d, 4, receipts_first);
  put_i16(d, 6, receipts_last);
  put_i16(d, 8, receipts_count);
  put_i16(d, 10, payments_first);
  put_i16(d, 12, payments_last);
  put_i16(d, 14, payments_count);
  put_i32(d, 16, first_date);
  put_i32(d, 20, last_date);
  put_i32(d, 24, opening_balance);
  put_i32(d, 28, closing_balance);
  put_i32(d, 32, receipts_total);
  put_i32(d, 36, receipts_vat);
  put_i32(d, 40, payments_total);
  put_i32(d, 44, payments_vat);
  put_i16(d, 48, prev_page_rec);
  put_i16(d, 50, next_page_rec);
  put_raw(d, 52, reserved);
  return b;
}

PageRecord PageRecord::unpack(const std::uint8_t* in) {
  PageRecord p;
  p.page_no = get_i16(in, 0);
  p.account_type = get_char(in, 2);
  p.account_no = get_char(in, 3);
  p.receipts_first = get_i16(in, 4);
  p.receipts_last = get_i16(in, 6);
  p.receipts_count = get_i16(in, 8);
  p.payments_first = get_i16(in, 10);
  p.payments_last = get_i16(in, 12);
  p.payments_count = get_i16(in, 14);
  p.first_date = get_i32(in, 16);
  p.last_date = get_i32(in, 20);
  p.opening_balance = get_i32(in, 24);
  p.closing_balance = get_i32(in, 28);
  p.receipts_total = get_i32(in, 32);
  p.receipts_vat = get_i32(in, 36);
  p.payments_total = get_i32(in, 40);
  p.payments_vat = get_i32(in, 44);
  p.prev_page_rec = get_i16(in, 48);
  p.next_page_rec = get_i16(in, 50);
  get_raw(in, 52, p.reserved);
  return p;
}


std::array<std::uint8_t, TranRecord::kSize> TranRecord::pack() const {
  std::array<std::uint8_t, kSize> b{};
  std::uint8_t* d = b.data();
  put_i16(d, 0, page_no);
  put_char(d, 2, side);
  put_char(d, 3, account_type);
  put_char(d, 4, account_no);
  put_text(d, 5, 5, tran_no);
  put_i32(d, 10, date);
  put_text(d, 14, 20, details);
  put_i32(d, 34, total);
  put_i32(d, 38, vat);
  put_text(d, 42, 9, reference);
  put_i16(d, 51, vat_code);
  put_i16(d, 53, nominal);
  put_text(d, 55, 30, comment);
  put_i16(d, 85, prev_tran_rec);
  put_i16(d, 87, next_tran_rec);
  put_i16(d, 89, analysis_rec);
  put_char(d, 91, status);
  put_char(d, 92, block_marker);
  put_raw(d, 93, reserved);
  return b;
}

TranRecord TranRecord::unpack(const std::uint8_t* in) {
  TranRecord t;
  unpack(in, t);
  return t;
}

void TranRecord::unpack(const std::uint8_t* in, TranRecord& t) {
  t.page_no = get_i16(in, 0);
  t.side = get_char(in, 2);
  t.account_type = get_char(in, 3);
  t.account_no = get_char(in, 4);
  get_text(in, 5, 5, t.tran_no);
  t.date = get_i32(in, 10);
  get_text(in, 14, 20, t.details);
  t.total = get_i32(in, 34);
  t.vat = get_i32(in, 38);
  get_text(in, 42, 9, t.reference);
  t.vat_code = get_i16(in, 51);
  t.nominal = get_i16(in, 53);
  get_text(in, 55, 30, t.comment);
  t.prev_tran_rec = get_i16(in, 85);
  t.next_tran_rec = get_i16(in, 87);
  t.analysis_rec = get_i16(in, 89);
  t.status = get_char(in, 91);
  t.block_marker = get_char(in, 92);
  get_raw(in, 93, t.reserved);
}

TranRecord::Figures TranRecord::figures(const std::uint8_t* in) {
  Figures f;
  f.total = get_i32(in, 34);
  f.vat = get_i32(in, 38);
  f.nominal = get_i16(in, 53);
  f.next_tran_rec = get_i16(in, 87);
  f.analysis_rec = get_i16(in, 89);
  return f;
}

std::string trim_right(const std::string& text) {
  std::size_t n = text.size();
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
  return text.substr(0, n);
}

}  // namespace torv
