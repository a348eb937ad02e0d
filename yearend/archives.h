// SPDX-License-Identifier: GPL-3.0-or-later
// The year-end archives of a company found again: the YE<YYMMDD> directories
// on its data drive with their dates, the contents an archive puts back, and
// the copy a closed year is reported from. Used by the year end program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "company/archive.h"
#include "company/shared_state.h"
#include "platform/platform.h"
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

// The directory a closed year is reported from: YEVIEW on the data drive.
inline constexpr const char* kViewDirectory = "YEVIEW";

// Puts a fresh copy of every company file of archive `directory` into the
// view directory (made when missing), each verified, and removes there the
// files the archive does not hold, so that a report program pointed at it
// sees the archive alone and can change nothing in it. The result's
// directory is the view directory.
Archive copy_for_viewing(Platform& p, const SharedState& s, const std::string& directory);

}  // namespace torv::yearend
