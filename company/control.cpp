// SPDX-License-Identifier: GPL-3.0-or-later
// Control record and header transfer through the file access layer.
#include "company/control.h"

#include "services/files.h"
#include "services/stop.h"

namespace torv {

void unpack_account_slots(SharedState& s) {
  const std::uint8_t* b = s.control_record.data();
  for (std::size_t i = 0; i < 5; ++i) {
    s.bank[i] = AccountSlot::unpack_from(b + ControlRecord::kBankOffset + i * AccountSlot::kSize);
    s.cash[i] = AccountSlot::unpack_from(b + ControlRecord::kCashOffset + i * AccountSlot::kSize);
  }
}

void pack_account_slots(SharedState& s) {
  std::uint8_t* b = s.control_record.data();
  for (std::size_t i = 0; i < 5; ++i) {
    s.bank[i].pack_into(b + ControlRecord::kBankOffset + i * AccountSlot::kSize);
    s.cash[i].pack_into(b + ControlRecord::kCashOffset + i * AccountSlot::kSize);
  }
}

namespace {

// A record number outside the file's valid range is a fault of the program,
// never of the data the user typed: stop before anything moves.
void check_range(Kit& k, const SharedState& s, int n) {
  if (n < 1 || n >= s.control_rec_count) stop_error(k, kErrInternal);
}

}  // namespace

int read_control(Kit& k, SharedState& s, int n) {
  check_range(k, s, n);
  s.control_rec_no = static_cast<std::int16_t>(n);
  const int r = read_record(k, s.control_file, n, s.control_record.data(), ControlRecord::kSize);
  if (r == 0) unpack_account_slots(s);
  return r;
}

int write_control(Kit& k, SharedState& s, int n) {
  check_range(k, s, n);
  s.control_rec_no = static_cast<std::int16_t>(n);
  pack_account_slots(s);
  return write_record(k, s.control_file, n, s.control_record.data(), ControlRecord::kSize);
}

int read_header(Kit& k, const SharedState& s, SystemHeader& h) {
  std::uint8_t b[SystemHeader::kSize] = {};
  const int r = read_record(k, s.control_file, 1, b, sizeof b);
  if (r == 0) h = SystemHeader::unpack(b);
  return r;
}

int write_header(Kit& k, const SharedState& s, const SystemHeader& h) {
  const auto b = h.pack();
  return write_record(k, s.control_file, 1, b.data(), b.size());
}

}  // namespace torv
