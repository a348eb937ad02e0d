// SPDX-License-Identifier: GPL-3.0-or-later
// The change log's byte form: one entry per update of the books (who, when,
// which program, what kind, and every record written with its bytes before
// and after), chained by SHA-256. The update unit appends entries
// (services/journal.cpp); the data check, the export and the audit report
// read them back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torv {

// Data drive + CHANGES + extension: the company's change log.
inline constexpr const char* kChangeLogStem = "CHANGES";
// Entries are whole blocks of this many bytes (the journal's record length
// for the log), zero-padded.
inline constexpr std::size_t kChangeLogBlock = 32;
// The blocks an update may write to the log (its journal check).
inline constexpr std::uint64_t kChangeLogBlocks = std::uint64_t{1} << 35;
// The fixed end of every entry: seq, length, reserved, previous hash, hash.
inline constexpr std::size_t kChangeLogTail = 96;

using ChangeHash = std::array<std::uint8_t, 32>;

// SHA-256 of n bytes.
ChangeHash sha256(const std::uint8_t* data, std::size_t n);
// Lower-case hex of the bytes.
std::string hex_bytes(const std::uint8_t* data, std::size_t n);

// One record an update wrote: its file as the program named it, its record
// number (from 1), the bytes it held before (none for a record the update
// made) and the bytes written.
struct ChangeRecord {
  std::string file;
  std::uint32_t record = 0;
  std::optional<std::vector<std::uint8_t>> before;
  std::vector<std::uint8_t> after;
  bool operator==(const ChangeRecord&) const = default;
};

struct ChangeEntry {
  std::uint64_t seq = 0;   // 1 for the first entry of a company's log
  std::int64_t time = 0;   // seconds since 1970-01-01 00:00 UTC
  std::string user;        // login name
  std::string terminal;    // "pts/3"
  std::string program;     // "TORVPOST"
  std::string kind;        // "posting save"; "update" when the caller named none
  std::vector<ChangeRecord> records;
  ChangeHash prev{};       // the previous entry's hash; zeros for the first
  ChangeHash hash{};       // over the entry's bytes up to the hash
  bool operator==(const ChangeEntry&) const = default;
};

// The entry's bytes (a whole number of blocks), with its hash computed over
// them and written back to e.hash. Texts longer than 255 bytes are cut.
//   0 "TVCL"; 4 entry length (u32); 8 seq (u64); 16 time (i64);
//   24 user, terminal, program and kind, each a length byte and the text;
//   record count (u16); per record: file (length byte, name), record
//   number (u32), record length n (u16), 1 when bytes before follow (0 for
//   a new record), the n bytes before when present, the n bytes after;
//   zeros up to the tail; the last 96 bytes: seq (u64), entry length (u32),
//   20 zero bytes, the previous entry's hash, and the SHA-256 of every byte
//   of the entry before it. All numbers little-endian.
std::vector<std::uint8_t> change_entry_bytes(ChangeEntry& e);

// The seq and hash at the end of a log whose last kChangeLogTail bytes are
// `tail`: what the next entry follows. False when they are not an entry's
// tail (the log's end is damaged).
bool change_log_tail(const std::uint8_t* tail, std::uint64_t& seq, ChangeHash& hash);

// A log read from its first byte. Reading stops at the first fault.
struct ChangeLogReading {
  std::vector<ChangeEntry> entries;     // the entries before the fault
  std::vector<std::uint64_t> offsets;   // where each entry starts
  // Empty when the whole log holds; otherwise where and how the chain breaks.
  std::string fault;
  std::uint64_t fault_offset = 0;       // the byte the fault was found at
};

// Reads the entries of `bytes` and checks the chain: each entry whole, its
// hash holding, its seq one past the entry before and its previous hash that
// entry's hash. The first entry follows `first_prev` (zeros for a log that
// began with the books; the archived year's last hash after a year end).
ChangeLogReading read_change_log(const std::vector<std::uint8_t>& bytes,
                                 const ChangeHash& first_prev = ChangeHash{});

}  // namespace torv
