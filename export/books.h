// SPDX-License-Identifier: GPL-3.0-or-later
// A company's books read whole and read-only for the export tool: the
// company found through DATAPATH.TRV and the system control file, its lock
// taken shared, then the control record, the nominal and VAT tables and
// every posted line of the ten accounts and the unpresented-items pages,
// walked along their links with every step checked. Used by torvexport.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "company/book_walk.h"
#include "platform/host_files.h"
#include "records/records.h"

namespace torv::exporting {

// One posting of a line: the line itself (slot 0), or one analysis slot
// (1..6) of an analysed line with its own details, amounts and codes.
struct Posting {
  int slot = 0;
  std::string details;  // CP437 bytes, trailing blanks removed
  std::int32_t total = 0;  // pence, VAT inclusive
  std::int32_t vat = 0;
  int nominal = 0;  // -1 on an analysed line's own row
  int vat_code = 0;
};

// A line as posted, with the parts that reach the nominal accounts: the
// line itself, or its analysis slots that hold anything.
struct Line {
  int position = 0;        // account 1..10 (bank 1..5, cash 6..10)
  int page_no = 0;         // 9999 for an unpresented item
  char side = 'R';         // 'R' receipt, 'P' payment
  int line_no = 0;         // 1-based on its page side
  TranRecord record;       // as stored
  std::vector<Posting> parts;
  std::vector<TranRecord> analysis;  // an analysed line's six records as stored
  bool unpresented() const { return page_no == 9999; }
};

struct Account {
  std::string name;  // CP437, trailing blanks removed
  std::int64_t opening = 0;  // opening balance of its first page
  std::int64_t closing = 0;  // closing balance of its last page
};

struct Books {
  int company = 0;
  std::string data_drive, control_drive;  // "C:": where its files and its CONTROL live
  std::string company_name;               // CP437, trailing blanks removed
  std::vector<Account> accounts;          // index position-1, ten of them
  std::vector<NominalRecord> nominal;     // index n, 0..500 (entry 0 empty)
  std::vector<VatRateRecord> vat;         // index n, 0..10
  std::vector<Line> lines;                // account order, then page, side, line
  std::vector<std::string> files;         // host paths of every file read, the lock file's too
  std::vector<std::string> company_names;  // host paths of every name the company has on its drive
  // VATFILED and VATADJ as they are (empty when missing), for the VAT return.
  std::vector<std::uint8_t> vat_filed, vat_late;
  // PAGE and TRAN as the one walk walks them (company/book_walk.h), for
  // what is worked out over it (torvmtd's income-tax figures).
  BookWalk walk;
};

// Why the books could not be read; the message is for stderr.
struct ReadError {
  bool failed = false;
  std::string message;
};

// The company the suite starts on when none is asked for.
inline constexpr int kDefaultCompany = 1;

// Reads company `company` (1..100) from the books that `files` maps (drive
// C: and the TORV_DRIVE_<L> letters). The company lock is taken shared and
// kept in `files` until it is released or the process ends; nothing is
// written but an empty lock file where none was. While a session has the
// books (the lock is held exclusively), they are read beside it as a
// read-only session reads them: only while no update is being written (no
// journal, no replacement of whole files), and read twice with the same
// bytes both times (`between`, for the tests, runs after each such read).
// Refused: no such company, an update being written by the session or left
// unfinished by one, books that kept changing through several reads, a
// file that is missing or unreadable, and damaged links or records (named
// with the account, page and side).
ReadError read_books(HostFiles& files, int company, Books& out,
                     const std::function<void()>& between = {});

}  // namespace torv::exporting
