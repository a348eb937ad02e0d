// The new year of a company: its books as the old year closes them (read
// through the file layer), the files the new year starts with, and their
// safe replacement (each written under a temporary name, read back, then
// renamed over the old one). Used by the year end program.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "company/pages.h"
#include "company/records.h"
#include "company/shared_state.h"
#include "console/kit.h"

namespace torv::yearend {

inline constexpr int kNominalAccounts = 500;

// A line of an unpresented-items page with its analysis block, as stored.
struct CarriedLine {
  TranRecord line;
  AnalysisBlock analysis{};  // meaningful when line.analysis_rec > 0
};

// What the year end needs of the old year.
struct ClosingBooks {
  ControlRecord control;  // the working control record (CONTROL record 1)
  // Closing balance of the last page of account 1..10 (index 0 = bank 1).
  std::array<std::int32_t, kStoreAccounts> closing{};
  std::array<PageRecord, kUpRecords> up{};  // UP records 1..5
  // The lines of UP record k+1 in list order: [k][0] receipts, [k][1] payments.
  std::array<std::array<std::vector<CarriedLine>, 2>, kUpRecords> up_lines;
  std::vector<NominalRecord> nominal;  // index n-1 is nominal n
};

// Opens the company control file, PAGE/UP/TRAN and NOMINAL through the file
// layer (their numbers go to s) and reads the books. The free-record
// counters in s are taken from the control record read. A damaged line
// list on an UP page ends the program (stop_damaged_list) before anything
// is written. 0, or minus the error number of the first ignored step.
int read_books(Kit& k, SharedState& s, ClosingBooks& b);

// The company's files as the new year starts them.
struct NewYear {
  ControlRecord control;            // opening balances carried, counters reset
  std::vector<PageRecord> pages;    // PAGE: page 1 of each of the ten accounts
  std::vector<PageRecord> up;       // UP: five records, lists rebuilt
  std::vector<TranRecord> tran;     // TRAN: record n at index n-1
  std::vector<NominalRecord> nominal;  // accumulators zero
  int carried_lines = 0;            // UP lines carried (analysis records not counted)
};

// The new year from the old one: every account's closing balance becomes
// its opening balance (control record slot and page 1, whose closing
// balance is the same and totals zero); every nominal account keeps all but
// its two accumulators, which become zero; TRAN holds only the UP lines,
// each followed by its analysis block, with the links of each side and of
// each block rebuilt; the UP records' first/last/count, dates, totals and
// closing balances follow the carried lines; next free PAGE is 11 and next
// free TRAN one past the last carried record.
NewYear plan_new_year(const ClosingBooks& b);

// Writes the new CONTROL, NOMINAL, PAGE, UP and TRAN of the company under
// temporary names beside them (through the file layer), reads each back,
// and only then renames them over the old files, TRAN first and CONTROL
// last. Should a rename fail, the files already replaced are put back from
// the archive directory. False with the reason in `failure` when the
// company's files were not all replaced. Every file of s is closed first.
bool replace_files(Kit& k, SharedState& s, const NewYear& y, const std::string& archive_dir,
                   std::string& failure);

// Temporary name used for a new file while it is being written.
std::string temporary_name(const std::string& name);

}  // namespace torv::yearend
