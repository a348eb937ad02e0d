// SPDX-License-Identifier: GPL-3.0-or-later
// The data check's view of a company: its PAGE, UP, TRAN and NOMINAL
// files and control counters read whole into memory, the check that lists
// what is inconsistent, and the repaired copy of the books with the writes
// that turn the files into it. Used by the data integrity check of torvchck,
// and by the start of the programs that post before they repair balances.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "company/archive.h"
#include "console/kit.h"
#include "records/records.h"
#include "records/shared_state.h"

namespace torv::check {

inline constexpr int kAccounts = 10;  // bank 1..5, then cash 1..5
inline constexpr int kUpPages = 5;
inline constexpr int kNominalCount = 500;

// Everything the check looks at, as stored.
struct Books {
  std::vector<PageRecord> pages;          // PAGE record r at index r-1
  std::array<PageRecord, kUpPages> ups{};  // UP record k at index k-1
  std::vector<TranRecord> trans;          // TRAN record r at index r-1
  std::vector<NominalRecord> nominals;    // nominal n at index n-1 (500)
  std::int16_t next_free_page = 0;        // control record offset 339
  std::int16_t next_free_tran = 0;        // control record offset 341
  std::array<std::int32_t, kAccounts> slot_opening{};  // the account slots' opening balances
  bool tran_file_too_long = false;        // records past the last i16 number were left out
  // A file that ends inside a record: the part record is left out, never
  // taken for a record.
  bool page_file_cut = false;
  bool tran_file_cut = false;
  bool up_missing = false;  // there is no UP file (none is created by reading)
  int up_records = kUpPages;  // whole records in UP; those past them read as zero

  bool operator==(const Books&) const = default;
};

// One thing the check found. `repairable`: the repair below puts it right.
struct Finding {
  Text text;
  bool repairable = false;
  // A balance carried forward or a closing balance out of step with its
  // page: what the start of a posting program may repair.
  bool balance = false;
};

struct CheckResult {
  std::vector<Finding> findings;
  Books repaired;  // the books as the repair leaves them
  bool clean() const { return findings.empty(); }
  bool any_repairable() const;
  // Something was found, and every finding is a repairable balance: every
  // chain and list walked whole, no file was short and the counts agree.
  bool only_balances() const;
};

// Reads the company's files through the file layer: the control record
// (record 1 of s.control_file, which must be the company control file),
// UP (opened and closed again), then PAGE and TRAN as s.page_file and
// s.tran_file (open_page_files when they are not open) and NOMINAL as
// s.nominal_file. Records are read directly, so that records the page store
// would refuse (beyond a counter that is too low) are seen as well.
// 0, or minus the first error number of an ignored step.
int load_books(Kit& k, SharedState& s, Books& b);

// The whole check, on the books as read; nothing is written. The findings
// come in this order: counters, page chains, the line lists of every page
// side with their lines and analysis records, page totals and balances,
// nominal accumulators. `repaired` is `b` with every repairable finding put
// right: side lists rebuilt from the lines that name the side (the list's
// own order kept as far as its links hold, the others in record order),
// broken back links of the page chains and analysis blocks relinked, page
// totals summed from their lines, closing balances recomputed and carried
// forward, counters raised past every record in use, nominal accumulators
// summed from the lines posted to them, a block marker without its partner
// removed. No record is ever deleted.
// A broken page chain is relinked from the block layout (page n of account
// slot a is PAGE record 10(n-1)+a) when every record there carries its
// account and page number. A missing UP file, or UP records past
// the end of a short one, are made again as a new company's.
// While anything stays unrepaired that can hide lines or pages (a chain or
// list that cannot be relinked, lines or pages cut off a short file), page
// totals, balances and nominal accumulators are reported but not repaired,
// and a side whose lines were lost keeps its list as stored.
CheckResult check_books(const Books& b);

// Writes every record in which `after` differs from `before`, through the
// page store and the file layer: the counters first (s and the control
// record), then TRAN, PAGE and UP, then NOMINAL. Needs the files open as
// load_books leaves them (a missing UP file is created by the first write to
// it). 0, or minus the first error number.
int write_repairs(Kit& k, SharedState& s, const Books& before, const Books& after);

// "Bank 3" / "Cash 1" for account position 1..10.
Text account_label(int position);

// The verified copy of every company file made before a repair writes
// anything: CHK<date> beside the data (archive_company), files that do not
// exist left out.
Archive backup_for_repair(Platform& p, const SharedState& s);

// ---- the start of a program that posts ----
// The books loaded and checked through file numbers of their own, so that
// the files the program holds in s stay as they are.
struct StartCheck {
  Books books;
  CheckResult result;
  bool complete = false;  // no read was ignored
  // Safe to repair at the start: complete and only_balances.
  bool balances_only() const { return complete && result.only_balances(); }
};
// load_books and check_books on a copy of s whose PAGE, TRAN and NOMINAL
// numbers are its own, closed again before the return.
StartCheck check_at_start(Kit& k, const SharedState& s);

// The data check's repair of `checked`, through file numbers of its own:
// the books are read again and must be as checked, then the verified copy
// (backup_for_repair) is made, then write_repairs. Nothing is written when
// the books changed or the copy fails (`failure` says why, result 1).
// 0 when repaired, or minus the first error number of the writes.
// `directory` gets the copy's name.
int repair_at_start(Kit& k, const SharedState& s, const StartCheck& checked, Text& directory,
                    Text& failure);

}  // namespace torv::check
