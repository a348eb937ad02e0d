// SPDX-License-Identifier: GPL-3.0-or-later
// The verified copy of a company's files: a byte-for-byte copy of every file
// of the current company, each copy read back and compared, with a list of
// the files it holds, made under a temporary name and then named as a new
// dated directory on its data drive (YE<YYMMDD> before the year end,
// CHK<YYMMDD> before a data-check repair); and the verified whole-file copy
// that puts a copied file back. Works on the platform's file calls directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "company/company_files.h"
#include "platform/platform.h"
#include "records/shared_state.h"
#include "services/whole_file.h"

namespace torv {

// The files copied are the books of the company's file table
// (company_files, company/company_files.h).

// The copies are read and written with read_whole_file and write_verified
// (services/whole_file.h).

struct Archive {
  bool ok = false;
  std::string directory;  // "C:YE261220", or "C:YE261220-2" when that was taken
  std::string failure;    // what went wrong, for the message line
  std::vector<std::string> absent;  // files left out because they do not exist
};

// The list of the files an archive holds, inside its directory: "FILES" +
// the company extension, written once every copy is verified; an archive
// made before the list was kept has none.
inline constexpr const char* kArchiveListStem = "FILES";

// The list's byte form: "TORVARC1\n", then the stem of each file held and "\n".
std::vector<std::uint8_t> archive_list_bytes(const std::vector<std::string>& stems);
// The stems of a list; false (and no stems) unless it has that form and
// names only stems of company_files.
bool parse_archive_list(const std::vector<std::uint8_t>& bytes, std::vector<std::string>& stems);

// What archive `directory` holds. `listed` false for an archive made before
// the list was kept: it holds the seven files that are not optional, and
// says nothing of the optional ones. `complete` false when a file it should
// hold is missing or its list is damaged.
struct ArchiveHolding {
  bool listed = false;
  bool complete = false;
  std::vector<CompanyFile> files;  // company_files order
};
ArchiveHolding archive_holding(Platform& p, const SharedState& s, const std::string& directory);

// Makes the directory on the data drive <prefix><yymmdd>, or with -2, -3
// ... when the name is taken. Empty with the reason in `failure` when none
// can be made.
std::string make_dated_directory(Platform& p, const SharedState& s, const std::string& prefix,
                                 std::int32_t yymmdd, std::string& failure);

// The directory prefixes.
inline constexpr const char* kYearEndArchivePrefix = "YE";
inline constexpr const char* kCheckBackupPrefix = "CHK";

// The date a copy is named after, YYMMDD: the run date, today's when the
// shared block brought none.
std::int32_t copy_date(Platform& p, const SharedState& s);

// `prefix` and the date as six digits YYMMDD.
std::string archive_base_name(const std::string& prefix, std::int32_t yymmdd);

// Copies every company file, each verified, and then its list into the
// company's unfinished directory for `prefix` (emptied first), and only
// then gives that directory its dated name <prefix><yymmdd> (or -2, -3 ...
// when the name is taken) in one rename: a copy cut short never has a name
// an archive or backup is looked for under. An optional file that does not
// exist is left out (and named in `absent`); so is any other with
// `absent_ok`, otherwise that is a failure. The company's own files are
// only read. On failure what was copied stays in the unfinished directory,
// which the next copy or clear_unfinished_copies empties.
Archive archive_company(Platform& p, const SharedState& s, const std::string& prefix,
                        std::int32_t yymmdd, bool absent_ok = false);

// The directory a copy for `prefix` is made in before it is named, on the
// data drive: prefix + "NEW" + the company extension ("C:YENEW.001"). One
// per company and kind, as only one session changes a company's books.
std::string unfinished_directory(const SharedState& s, const std::string& prefix);

// Removes what a copy cut short (a kill, a full disk) left in the
// company's unfinished directories of the year end and of the data check;
// the directories themselves stay, empty, for the next copy. The ones that
// held anything, for the caller to name.
std::vector<std::string> clear_unfinished_copies(Platform& p, const SharedState& s);

// The name of company file `file` inside archive directory `directory`.
std::string archived_name(const std::string& directory, const CompanyFile& file,
                          const SharedState& s);

}  // namespace torv
