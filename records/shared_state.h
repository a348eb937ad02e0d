// SPDX-License-Identifier: GPL-3.0-or-later
// The block of variables carried unchanged from one program of the suite to
// the next across the hand-over, its byte form for the journey, and what it
// tells by itself: the names of the company's files and a read-only session.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "records/records.h"

namespace torv {

struct SharedState {
  std::array<AccountSlot, 5> bank{};                  // 1
  std::array<AccountSlot, 5> cash{};                  // 2
  std::int16_t control_file = 0;                      // 3
  std::int16_t tran_file = 0;                         // 4
  std::int16_t page_file = 0;                         // 5
  std::int16_t nominal_file = 0;                      // 6
  std::int16_t vatrate_file = 0;                      // 7
  std::array<char, 4> extension{' ', ' ', ' ', ' '};  // 8  ".001"
  std::array<std::uint8_t, 2> unused{};               // 9
  std::string data_drive;                             // 10 "C:"
  std::array<std::uint8_t, 512> control_record{};     // 11
  std::int16_t control_rec_no = 0;                    // 12
  std::int16_t control_rec_count = 0;                 // 13
  std::array<std::uint8_t, 64> page_record{};         // 14
  std::int16_t page_rec_no = 0;                       // 15
  std::int16_t last_page_no = 0;                      // 16
  std::int16_t next_free_page = 0;                    // 17
  std::int16_t next_free_tran = 0;                    // 18
  std::int16_t receipts_nominal = 0;                  // 19
  std::int16_t payments_nominal = 0;                  // 20
  std::string started;                                // 21 "", "Y", "N"
  std::string selector;                               // 22
  std::string control_drive;                          // 23
  std::string extension_text;                         // 24
  std::string data_path;                              // 25
  std::string company_name;                           // 26
  std::string heading1;                               // 27
  std::string heading2;                               // 28
  std::string run_date;                               // 29 DD.MM.YY
  std::string auto_printer_test;                      // 30
  std::string auto_number_lock;                       // 31
  std::string printer_code;                           // 32
  std::string screen_type;                            // 33
  std::int16_t printout_dest = 0;                     // 34 -1 printer, 0 screen

  bool operator==(const SharedState&) const = default;
};

// Byte form for the hand-over; unpack of an empty block gives the empty state.
std::vector<std::uint8_t> pack_shared_state(const SharedState& s);
// False when the bytes are not a block of this layout (the state is then empty).
bool unpack_shared_state(const std::vector<std::uint8_t>& bytes, SharedState& s);

// Data drive text + stem + extension text: "D:NOMINAL.007", a file of the
// company the block names.
std::string company_file_name(const SharedState& s, const std::string& stem);

// Why a session is read-only. Carried across the hand-overs in the block's
// first spare byte (unused[0]; 0 is a normal session).
enum class ReadOnly : std::uint8_t { kNo = 0, kOtherSession = 1, kReadOnlyDisk = 2 };

ReadOnly read_only_reason(const SharedState& s);
bool session_read_only(const SharedState& s);

}  // namespace torv
