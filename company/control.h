// SPDX-License-Identifier: GPL-3.0-or-later
// The control file operations: a control record read into or written from
// the shared buffer with its ten account slots, and the SystemHeader of the
// system control file. They work on the control file whose number is in
// SharedState; record numbers are checked against its record count.
#pragma once

#include "console/kit.h"
#include "records/records.h"
#include "records/shared_state.h"

namespace torv {

// Copies the ten slots of the shared control record buffer (offsets 32..331)
// into s.bank and s.cash.
void unpack_account_slots(SharedState& s);
// Copies s.bank and s.cash into offsets 32..331 of the buffer.
void pack_account_slots(SharedState& s);

// Reads control record n of file s.control_file into s.control_record and
// unpacks its slots; n becomes s.control_rec_no. Unless 1 <= n <
// s.control_rec_count the program stops with error 250 and nothing is read.
// 0, or minus the error number after Ignore (buffer and slots unchanged).
[[nodiscard]] int read_control(Kit& k, SharedState& s, int n);

// Packs the slots into the buffer, then writes it as record n (same range
// rule and result as read_control).
[[nodiscard]] int write_control(Kit& k, SharedState& s, int n);

// The first 10 bytes of record 1 of s.control_file. A file without records
// reads as an all-zero header. 0, or minus the error number.
[[nodiscard]] int read_header(Kit& k, const SharedState& s, SystemHeader& h);
// Writes the header into the first 10 bytes of record 1, keeping the rest
// of the record. 0, or minus the error number.
[[nodiscard]] int write_header(Kit& k, const SharedState& s, const SystemHeader& h);

}  // namespace torv
