// SPDX-License-Identifier: GPL-3.0-or-later
// The year-end archives of a company found again: the YE<YYMMDD> directories
// on its data drive with their dates, the contents an archive puts back, and
// the copy a closed year is reported from. Used by the year end program.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "company/archive.h"
#include "company/vat_filed.h"
#include "platform/platform.h"
#include "records/shared_state.h"
#include "services/file_swap.h"

namespace torv::yearend {

// An archive directory on the data drive, YE<YYMMDD> or YE<YYMMDD>-n.
struct ArchiveEntry {
  std::string directory;  // "C:YE261220-2"
  std::string name;       // "YE261220-2"
  std::int32_t made = 0;  // the date of its name, YYMMDD
  bool complete = false;  // every company file is in it
};

// The archives of the company in s, oldest date first (same day: in the
// order they were made). Directories whose names do not have the form are
// left out.
std::vector<ArchiveEntry> list_archives(Platform& p, const SharedState& s);

// Reads every company file archive `directory` holds as the content that
// puts it back (names as the programs open them, in company_files order).
// An optional file that the archive's list leaves out was not there when
// the archive was made: its content removes the company's file. An archive
// without a list says nothing of the optional files, which stay as they
// are. False with the reason in `failure` when the archive is incomplete
// (archive_holding), a file is unreadable, or CONTROL holds no whole record.
bool archived_contents(Platform& p, const SharedState& s, const std::string& directory,
                       std::vector<NewContent>& out, std::string& failure);

// What a restore of an archive puts in place, and what its screen tells.
struct Restore {
  std::vector<NewContent> contents;  // for swap_files, CONTROL first
  // The returns filed after the restore and how many of them were filed
  // after the archive was made: those stay filed.
  vat::KeptReturns returns;
  // The first and last dated line on the pages of the restored books
  // (YYMMDD, compared with their century); 0 when there is none.
  std::int32_t first_line = 0, last_line = 0;
};

// archived_contents of archive `directory`, except that returns filed
// stay filed: VATFILED and VATADJ are put back as keep_filed_returns makes
// them from the archive's and the company's (an archive without a list
// leaves them as they are, as it leaves every file it says nothing of).
// False with the reason in `failure` as archived_contents, or when the
// archive's or the company's VATFILED or VATADJ is damaged.
bool restore_contents(Platform& p, const SharedState& s, const std::string& directory,
                      Restore& out, std::string& failure);

// The filed returns that cover dates of the restored year, as the first
// and last of their numbers (1-based; 0 and 0 for none): those whose period
// meets the days from the books' first dated line to the later of their
// last one and the day before the first line's anniversary, the day the
// year end would close at.
std::pair<int, int> returns_in_year(const Restore& r);

// The directory a closed year is reported from: YEVIEW on the data drive.
inline constexpr const char* kViewDirectory = "YEVIEW";

// Puts a fresh copy of every company file of archive `directory` into the
// view directory (made when missing), each verified, and removes there the
// files the archive does not hold, so that a report program pointed at it
// sees the archive alone and can change nothing in it. The result's
// directory is the view directory.
Archive copy_for_viewing(Platform& p, const SharedState& s, const std::string& directory);

}  // namespace torv::yearend
