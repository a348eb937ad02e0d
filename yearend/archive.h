// The year end archive: a byte-for-byte copy of every file of the current
// company in a new directory YE<YYMMDD> on its data drive, each copy read
// back and compared; the archives of the company found again, and the
// contents an archive puts back. Works on the platform's file calls directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "company/shared_state.h"
#include "platform/platform.h"
#include "services/file_swap.h"

namespace torv::yearend {

// One file of the company: its stem and its name as the programs open it.
struct CompanyFile {
  std::string stem;
  std::string name;  // "C:PAGE.001"
};

// CONTROL (under the control file drive), NOMINAL, VATRATE, VATCONT, PAGE,
// UP and TRAN with the company extension, in that order.
std::vector<CompanyFile> company_files(const SharedState& s);

struct Archive {
  bool ok = false;
  std::string directory;  // "C:YE261220", or "C:YE261220-2" when that was taken
  std::string failure;    // what went wrong, for the message line
};

// "YE" and the date as six digits YYMMDD.
std::string archive_base_name(std::int32_t yymmdd);

// Makes the archive directory on the data drive (YE<yymmdd>, or with -2,
// -3 ... when the name is taken) and copies every company file into it,
// each verified. The company's own files are only read. On failure the
// copies made so far stay in the directory; nothing else is touched.
Archive archive_company(Platform& p, const SharedState& s, std::int32_t yymmdd);

// The name of company file `file` inside archive directory `directory`.
std::string archived_name(const std::string& directory, const CompanyFile& file,
                          const SharedState& s);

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

// Reads every company file of archive `directory` as the content that
// puts it back (names as the programs open them). False with the reason in
// `failure` when one is missing or unreadable, or CONTROL holds no whole record.
bool archived_contents(Platform& p, const SharedState& s, const std::string& directory,
                       std::vector<NewContent>& out, std::string& failure);

// The directory a closed year is reported from: YEVIEW on the data drive.
inline constexpr const char* kViewDirectory = "YEVIEW";

// Puts a fresh copy of every company file of archive `directory` into the
// view directory (made when missing), each verified, so that a report
// program pointed at it can change nothing in the archive. The result's
// directory is the view directory.
Archive copy_for_viewing(Platform& p, const SharedState& s, const std::string& directory);

}  // namespace torv::yearend
