// SPDX-License-Identifier: GPL-3.0-or-later
// Multi-record updates that reach the files whole or not at all: the update
// unit that holds back record writes (FIL40) and shows them to reads (FIL35),
// the journal file written before they are applied, and its replay at start
// onto the files the caller names. Used by the page store, the amendments
// and every program that opens a company.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/kit.h"
#include "records/shared_state.h"

namespace torv {

inline constexpr const char* kJournalStem = "JOURNAL";
// A journal being written; renamed to the journal once it is complete.
inline constexpr const char* kJournalDraftStem = "JOURNEW";

// One record write held in a unit: the file's name as it was opened, the
// byte offset and the bytes.
struct KeptWrite {
  std::string file;
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> bytes;
  bool operator==(const KeptWrite&) const = default;
};

struct UpdateUnit {
  int depth = 0;                  // open brackets; writes are held while > 0
  std::string journal;            // data drive + JOURNAL + extension
  std::string draft;              // data drive + JOURNEW + extension
  std::vector<KeptWrite> writes;  // in the order they were made
  // The first `waiting` writes belong to an earlier update whose completion
  // was ignored: they are written again with the next update (and reads see
  // them meanwhile), so a later journal never loses them.
  std::size_t waiting = 0;
  // A journal holding waiting writes was saved: the next start finishes them.
  bool journalled = false;

  // ---- the change log (set_change_log) ----
  std::string change_log;               // the log's name; empty: nothing is logged
  std::vector<std::string> logged;      // the files whose writes are logged (file keys)
  std::string kind;                     // what the next entry says was done (name_update)
  // The first `entered` writes are in an entry already (written with it).
  std::size_t entered = 0;
  // The next entry is written even when it holds no record (log_change).
  bool noted = false;
  std::string user, terminal;  // asked of the platform once a run
  // Where the log ends and its last entry's seq and hash, once this run's
  // own update put it there (the session holds the company: no one else
  // appends meanwhile); next_* for the entry of the update completing.
  bool log_known = false, next_ready = false;
  std::uint64_t log_end = 0, log_seq = 0, next_end = 0, next_seq = 0;
  std::array<std::uint8_t, 32> log_hash{}, next_hash{};
};

// The journal of the company in s: data drive + "JOURNAL" + extension.
std::string journal_name(const SharedState& s);

// Opens an update unit, or one more level of the open one. The journal name
// is taken from s when the outermost level opens.
void begin_update(Kit& k, SharedState& s);
// Closes one level. At the outermost level every write held is saved in the
// journal (synced), applied to its files (synced) and the journal removed.
// A write that starts past the end of its file (a record of a file made by
// its first write, such as bank 3's statement record) is preceded in the
// journal by zero records up to it, so that the file holds what the write
// alone would leave and every journal passes check_journal_ends.
// A failure goes to the I/O error dialog: Retry repeats the step; Ignore
// keeps the writes waiting (a journal already saved stays for the next
// start to finish). 0, or minus the error number after Ignore.
int commit_update(Kit& k, SharedState& s);

// After an ignored completion whose writes never reached a saved journal
// (the files have none of them): drops them, so that reads and the files
// agree again. True when writes were dropped; false when none wait, a unit
// is open, or a saved journal holds them (the next start finishes them).
bool drop_unjournalled_writes(Kit& k);

// From now on every update of this run that writes one of `files` appends
// one entry to the change log of the company in s (data drive + CHANGES +
// extension, services/change_log.h) in the same
// journal: who and when, the program, the kind the caller named, and each
// record's bytes before and after. A single record write to one of `files`
// outside a unit becomes a unit of its own. The company's session sets it
// (company/change_log.h): the journal knows no file of the company.
void set_change_log(Kit& k, const SharedState& s, const std::vector<std::string>& files);
// What the next update does, for its log entry ("posting save"): the
// open unit, or the next one or single record write. The first name given
// stands until the update completes (a unit that writes nothing drops it).
// An update nobody named is logged as "update".
void name_update(Kit& k, const std::string& kind);

// Logs a change made outside the record writes (files replaced whole, as
// by the year end and a restore): one entry of `kind` without records, in a
// journal of its own. 0 (also when no change log is set), or minus the error
// number after Ignore.
int log_change(Kit& k, SharedState& s, const std::string& kind);

// Brackets a scope as one update. A scope left without commit() (a program
// stop unwinding through it on the in-memory platform) drops the writes of
// the unit, as a crash at that point would.
class UpdateScope {
 public:
  UpdateScope(Kit& k, SharedState& s) : k_(k), s_(s) { begin_update(k, s); }
  // The same, naming what the update does (name_update).
  UpdateScope(Kit& k, SharedState& s, const std::string& kind) : k_(k), s_(s) {
    begin_update(k, s);
    name_update(k, kind);
  }
  ~UpdateScope();
  UpdateScope(const UpdateScope&) = delete;
  UpdateScope& operator=(const UpdateScope&) = delete;
  // commit_update, once.
  int commit();

 private:
  Kit& k_;
  SharedState& s_;
  bool done_ = false;
};

// ---- the file layer's side (services/files.cpp) ----
// True when FIL40 must hand its write to `file` to keep_write: a unit is
// open, writes of an earlier update are still waiting, or the file's writes
// are logged (set_change_log).
bool update_keeps_writes(const Kit& k, const std::string& file);
// Holds one record write; a write of the same bytes place replaces the held one.
void keep_write(Kit& k, const std::string& file, std::uint64_t offset, const std::uint8_t* bytes,
                std::size_t n);
// Called by FIL40 after keep_write: 0 inside a unit; outside one the waiting
// writes and this one are completed at once as by commit_update.
int finish_kept_write(Kit& k);
// Lays every held write to `file` that overlaps [offset, offset+n) over buf,
// so that reads inside a unit see the unit's own writes.
void overlay_kept_writes(const Kit& k, const std::string& file, std::uint64_t offset,
                         std::uint8_t* buf, std::size_t n);

// ---- replay ----
// A journal that is set aside: data drive + "JOURBAD" + extension.
inline constexpr const char* kJournalRefusedStem = "JOURBAD";

// A file an update may write: its name as the programs open it, its record
// length and how many records its layout allows. The list is the caller's
// (the company's journal_targets, company/company_files.h): the replay holds
// none of its own.
struct JournalTarget {
  std::string file;
  std::size_t record_length = 0;
  std::uint64_t records = 0;
  // A write may be several whole records in a row (the change log's entries).
  bool runs = false;
};
// Empty when every write is one whole record (or, to a target that takes
// runs, whole records in a row), at a record boundary inside the record
// range of one of the targets; otherwise what is wrong with the first write
// that is not.
std::string check_journal_writes(const Kit& k, const std::vector<JournalTarget>& targets,
                                 const std::vector<KeptWrite>& writes);
// Empty when no write starts past the end its file has at that point of
// the replay: `file_end` gives a file's size before the replay (0 for a
// missing one), each write then extends its file, and a last record cut
// short counts as a record. Otherwise what is wrong with the first write
// that does (it would leave a hole of records no update wrote).
std::string check_journal_ends(const Kit& k, const std::vector<KeptWrite>& writes,
                               const std::function<std::uint64_t(const std::string&)>& file_end);

// Finishes an update of the company in s that a crash interrupted: a
// complete journal (its checksum holds) whose writes all pass
// check_journal_writes against `targets` and check_journal_ends (against
// the files as they are) is applied and removed; a torn one (short, bad
// checksum) and a draft are removed unapplied, because their update never
// began to reach the files. A whole journal that names anything else is
// renamed to JOURBAD (replacing an older one), nothing is written, and a
// message naming it and the data check waits for a key. The company's
// start-up recovery calls it (recover_journal, company/session.h).
// Nothing to do when s names no company. 0, or minus the error number after
// Ignore (the journal then stays).
int replay_journal(Kit& k, const SharedState& s, const std::vector<JournalTarget>& targets);

// ---- the journal's byte form ----
// "TORVJNL1", the count of writes (u32), each write as name length (u16),
// name, offset (u64), byte count (u32) and bytes, then a CRC-32 (u32) of
// everything before it; all little-endian.
std::vector<std::uint8_t> journal_bytes(const std::vector<KeptWrite>& writes);
// False (writes cleared) unless `bytes` is one whole journal whose checksum holds.
bool parse_journal(const std::vector<std::uint8_t>& bytes, std::vector<KeptWrite>& writes);

}  // namespace torv
