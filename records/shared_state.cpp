// SPDX-License-Identifier: GPL-3.0-or-later
// Byte form of SharedState for the hand-over: a magic and version, then the
// 34 fields in their order; texts carry their length so that every value
// arrives exactly as it left. Also the file names and the session kind read
// from the block.
#include "records/shared_state.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace torv {

namespace {

constexpr std::uint8_t kMagic[4] = {'T', 'V', 'S', 'S'};
constexpr std::uint8_t kFormat = 1;

class Writer {
 public:
  void u8(std::uint8_t v) { out_.push_back(v); }
  void i16(std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    u8(static_cast<std::uint8_t>(u & 0xFF));
    u8(static_cast<std::uint8_t>(u >> 8));
  }
  void i32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF));
  }
  void text(const std::string& t) {
    i32(static_cast<std::int32_t>(t.size()));
    for (char c : t) u8(static_cast<std::uint8_t>(c));
  }
  template <typename Bytes>
  void raw(const Bytes& b) {
    for (auto c : b) u8(static_cast<std::uint8_t>(c));
  }
  void slot(const AccountSlot& s) {
    text(s.name);
    i32(s.opening);
    u8(static_cast<std::uint8_t>(s.include));
    u8(static_cast<std::uint8_t>(s.range));
    i16(s.first_page);
    i16(s.last_page);
  }
  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  std::vector<std::uint8_t> out_;
};

// Reads back what Writer wrote; any shortfall or impossible length makes
// the whole block invalid.
class Reader {
 public:
  explicit Reader(const std::vector<std::uint8_t>& in) : in_(in) {}
  bool ok() const { return ok_; }
  bool at_end() const { return pos_ == in_.size(); }
  std::uint8_t u8() {
    if (pos_ >= in_.size()) {
      ok_ = false;
      return 0;
    }
    return in_[pos_++];
  }
  std::int16_t i16() {
    const std::uint16_t lo = u8();
    const std::uint16_t hi = u8();
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
  }
  std::int32_t i32() {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(u8()) << (8 * i);
    return static_cast<std::int32_t>(u);
  }
  std::string text() {
    const std::int32_t n = i32();
    if (!ok_ || n < 0 || static_cast<std::size_t>(n) > in_.size() - pos_) {
      ok_ = false;
      return {};
    }
    std::string t(in_.begin() + static_cast<std::ptrdiff_t>(pos_),
                  in_.begin() + static_cast<std::ptrdiff_t>(pos_ + static_cast<std::size_t>(n)));
    pos_ += static_cast<std::size_t>(n);
    return t;
  }
  template <typename Bytes>
  void raw(Bytes& b) {
    for (auto& c : b) c = static_cast<std::remove_reference_t<decltype(c)>>(u8());
  }
  AccountSlot slot() {
    AccountSlot s;
    s.name = text();
    s.opening = i32();
    s.include = static_cast<char>(u8());
    s.range = static_cast<char>(u8());
    s.first_page = i16();
    s.last_page = i16();
    return s;
  }

 private:
  const std::vector<std::uint8_t>& in_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace

std::vector<std::uint8_t> pack_shared_state(const SharedState& s) {
  Writer w;
  w.raw(kMagic);
  w.u8(kFormat);
  for (const auto& a : s.bank) w.slot(a);        // 1
  for (const auto& a : s.cash) w.slot(a);        // 2
  w.i16(s.control_file);                         // 3
  w.i16(s.tran_file);                            // 4
  w.i16(s.page_file);                            // 5
  w.i16(s.nominal_file);                         // 6
  w.i16(s.vatrate_file);                         // 7
  w.raw(s.extension);                            // 8
  w.raw(s.unused);                               // 9
  w.text(s.data_drive);                          // 10
  w.raw(s.control_record);                       // 11
  w.i16(s.control_rec_no);                       // 12
  w.i16(s.control_rec_count);                    // 13
  w.raw(s.page_record);                          // 14
  w.i16(s.page_rec_no);                          // 15
  w.i16(s.last_page_no);                         // 16
  w.i16(s.next_free_page);                       // 17
  w.i16(s.next_free_tran);                       // 18
  w.i16(s.receipts_nominal);                     // 19
  w.i16(s.payments_nominal);                     // 20
  w.text(s.started);                             // 21
  w.text(s.selector);                            // 22
  w.text(s.control_drive);                       // 23
  w.text(s.extension_text);                      // 24
  w.text(s.data_path);                           // 25
  w.text(s.company_name);                        // 26
  w.text(s.heading1);                            // 27
  w.text(s.heading2);                            // 28
  w.text(s.run_date);                            // 29
  w.text(s.auto_printer_test);                   // 30
  w.text(s.auto_number_lock);                    // 31
  w.text(s.printer_code);                        // 32
  w.text(s.screen_type);                         // 33
  w.i16(s.printout_dest);                        // 34
  return w.take();
}

bool unpack_shared_state(const std::vector<std::uint8_t>& bytes, SharedState& s) {
  s = SharedState{};
  if (bytes.empty()) return true;  // started by hand: the empty state
  Reader r(bytes);
  std::array<std::uint8_t, 4> magic{};
  r.raw(magic);
  if (!r.ok() || magic[0] != kMagic[0] || magic[1] != kMagic[1] || magic[2] != kMagic[2] ||
      magic[3] != kMagic[3] || r.u8() != kFormat)
    return false;
  SharedState t;
  for (auto& a : t.bank) a = r.slot();
  for (auto& a : t.cash) a = r.slot();
  t.control_file = r.i16();
  t.tran_file = r.i16();
  t.page_file = r.i16();
  t.nominal_file = r.i16();
  t.vatrate_file = r.i16();
  r.raw(t.extension);
  r.raw(t.unused);
  t.data_drive = r.text();
  r.raw(t.control_record);
  t.control_rec_no = r.i16();
  t.control_rec_count = r.i16();
  r.raw(t.page_record);
  t.page_rec_no = r.i16();
  t.last_page_no = r.i16();
  t.next_free_page = r.i16();
  t.next_free_tran = r.i16();
  t.receipts_nominal = r.i16();
  t.payments_nominal = r.i16();
  t.started = r.text();
  t.selector = r.text();
  t.control_drive = r.text();
  t.extension_text = r.text();
  t.data_path = r.text();
  t.company_name = r.text();
  t.heading1 = r.text();
  t.heading2 = r.text();
  t.run_date = r.text();
  t.auto_printer_test = r.text();
  t.auto_number_lock = r.text();
  t.printer_code = r.text();
  t.screen_type = r.text();
  t.printout_dest = r.i16();
  if (!r.ok() || !r.at_end()) return false;
  s = std::move(t);
  return true;
}

std::string company_file_name(const SharedState& s, const std::string& stem) {
  return s.data_drive + stem + s.extension_text;
}

ReadOnly read_only_reason(const SharedState& s) {
  switch (s.unused[0]) {
    case static_cast<std::uint8_t>(ReadOnly::kOtherSession):
      return ReadOnly::kOtherSession;
    case static_cast<std::uint8_t>(ReadOnly::kReadOnlyDisk):
      return ReadOnly::kReadOnlyDisk;
    default:
      return ReadOnly::kNo;
  }
}

bool session_read_only(const SharedState& s) { return read_only_reason(s) != ReadOnly::kNo; }

}  // namespace torv
