// SPDX-License-Identifier: GPL-3.0-or-later
// The new year of a company: its books as the old year closes them (read
// through the file layer), the files the new year starts with at a chosen
// year-end date, and their replacement as one step (services/file_swap.h).
// Used by the year end program.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "company/pages.h"
#include "console/kit.h"
#include "records/records.h"
#include "records/shared_state.h"
#include "services/file_swap.h"

namespace torv::yearend {

inline constexpr int kNominalAccounts = 500;

// A line of a page side with its analysis block, as stored.
struct CarriedLine {
  TranRecord line;
  AnalysisBlock analysis{};  // meaningful when line.analysis_rec > 0
};

// The lines of one page side in list order: [0] receipts, [1] payments.
using SideLines = std::array<std::vector<CarriedLine>, 2>;

// What the year end needs of the old year.
struct ClosingBooks {
  ControlRecord control;  // the working control record (CONTROL record 1)
  // Closing balance of the last page of account 1..10 (index 0 = bank 1).
  std::array<std::int32_t, kStoreAccounts> closing{};
  // The lines of every page of account 1..10, page 1 first.
  std::array<std::vector<SideLines>, kStoreAccounts> pages;
  std::array<PageRecord, kUpRecords> up{};  // UP records 1..5
  std::array<SideLines, kUpRecords> up_lines;
  std::vector<NominalRecord> nominal;  // index n-1 is nominal n
};

// Opens the company control file, PAGE/UP/TRAN and NOMINAL through the file
// layer (their numbers go to s) and reads the books. The free-record
// counters in s are taken from the control record read. A damaged line
// list ends the program (stop_damaged_list) before anything is written.
// 0, or minus the error number of the first ignored step.
int read_books(Kit& k, SharedState& s, ClosingBooks& b);

// The earliest dated line on the pages of any account (UP items left out),
// 0 when there is none.
std::int32_t earliest_line_date(const ClosingBooks& b);

// How many lines on the pages of any account (UP items left out) dated
// after `after` and on or before `upto` (YYMMDD, compared with their
// century) a VAT return would count: by the box rules, a line or, of an
// analysed one, any analysis slot with details.
int vat_lines_between(const ClosingBooks& b, std::int32_t after, std::int32_t upto);

// The day before the anniversary of `yymmdd` (050415 gives 060414; 29
// February counts from 1 March).
std::int32_t day_before_anniversary(std::int32_t yymmdd);

// The company's files as the new year starts them.
struct NewYear {
  ControlRecord control;               // opening balances carried, counters reset
  // PAGE: pages 1 to page_count of each of the ten accounts, page n of
  // account a at index 10(n-1)+a-1.
  std::vector<PageRecord> pages;
  int page_count = 1;
  std::vector<PageRecord> up;          // UP: five records, lists rebuilt
  std::vector<TranRecord> tran;        // TRAN: record n at index n-1
  std::vector<NominalRecord> nominal;  // accumulators from the lines carried
  int carried_items = 0;   // open bank items put on the UP pages
  int carried_lines = 0;   // lines dated after the year end put on the new pages
  std::string refusal;     // why the year end cannot be run at this date; empty when it can
};

// The new year from the old one at year-end date `year_end` (YYMMDD; dates
// compared with their century, 50..99 the 1900s). A line dated after it
// belongs to the new year: it goes onto the new pages of its account as
// posted (status and markers kept), 999 a side on page 1, then on page 2
// and so on, every account given as many pages as the one that needs the
// most, each page's opening the closing of the one before; its nominal
// postings count in the new year's accumulators. Every other bank line not reconciled (status other
// than "Y"), of the old UP page and of every page, goes onto the account's
// new UP page; reconciled ones stay behind. An account opens at its
// closing balance at the year end (the last page's closing less the lines
// carried), which is also the control slot's opening balance. Every
// nominal account keeps all but its two accumulators. TRAN holds the
// carried lines, each followed by its analysis block, with the links of
// each side and of each block rebuilt; a block marker whose block did not
// arrive whole on one page side is dropped. Next free PAGE is one past the
// last page record and next free TRAN one past the last record. `refusal`
// is set when a side of an unpresented-items page would exceed 999 lines,
// TRAN its record numbers, or a stored sum its 32 bits.
NewYear plan_new_year(const ClosingBooks& b, std::int32_t year_end);

// The new CONTROL, NOMINAL, PAGE, UP and TRAN as whole contents, in the
// order they are renamed (TRAN first, CONTROL last).
std::vector<NewContent> new_year_contents(const SharedState& s, const NewYear& y);

}  // namespace torv::yearend
