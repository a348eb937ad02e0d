// SPDX-License-Identifier: GPL-3.0-or-later
// The files of a company in one table: where each lives, its record length,
// how many records an update may write to it, and whether it is part of the
// books (archived, backed up, put back by a restore, replaced by the year
// end's swap) and kept apart by a restore (the returns filed). Archives, the
// data check's backup, the restore, the file swap, the journal check,
// company creation and the export take their lists from here, so a file
// added to the books is one line of the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "records/shared_state.h"
#include "services/journal.h"

namespace torv {

// Where a file of the table lives.
enum class FilePlace : std::uint8_t {
  ControlDrive,  // control drive + stem + extension (the company's CONTROL)
  DataDrive,     // data drive + stem + extension
  DataPath,      // data path + stem: the system control file, shared by every company
};

// What a restore does with a file its archive holds.
enum class RestoreKind : std::uint8_t {
  Replaced,      // the archive's copy is put back
  FiledReturns,  // the archive's records, then those of the returns filed
                 // since it was made (vat::keep_filed_returns, company/vat_filed.h)
  Kept,          // the company's own stays: the VAT registration number, the
                 // receipts of the returns kept (vat::keep_receipts) and the
                 // income-tax settings with the receipts of the updates sent
};

struct CompanyFileKind {
  const char* stem;
  FilePlace place;
  std::size_t record_length;
  // The records an update may write, from record 1 (the journal check).
  std::uint64_t records;
  // One of the books: archived, backed up, restored, swapped. The system
  // control file is not: only its header is the company's to write.
  bool books;
  // Books made before the file was known do not have it; missing, it holds
  // nothing, and it is never made empty where it was missing.
  bool optional;
  RestoreKind restore;
  // Only ever appended to, an update's write whole records in a row (the
  // change log, services/change_log.h).
  bool appended = false;
};

// Every file of a company, the books in the order they are archived and
// listed: CONTROL, NOMINAL, VATRATE, VATCONT, PAGE, UP, TRAN, then the
// optional VATFILED, VATADJ, VATHIST, STMT, ITSA, BANKRULE, VATREG and
// VATRCPT; then the system control file and the change log (not of the
// books: a restore or the year end's swap never puts an older log in its
// place).
const std::vector<CompanyFileKind>& company_file_table();

// The entry of `stem` among the books; nullptr when no file of the books has it.
const CompanyFileKind* books_file_kind(const std::string& stem);

// The name of `f` as the programs open it, e.g. "C:PAGE.001".
std::string company_file_path(const SharedState& s, const CompanyFileKind& f);

// One file of the books of the company in s: its stem and its name.
struct CompanyFile {
  std::string stem;
  std::string name;  // "C:PAGE.001"
  bool optional = false;
  RestoreKind restore = RestoreKind::Replaced;
};

// The books of the company in s, in table order.
std::vector<CompanyFile> company_files(const SharedState& s);

// The names of company_files(s): the files a swap of whole files may
// replace (services/file_swap.h).
std::vector<std::string> swappable_files(const SharedState& s);

// Every name the company has on its data drive besides its lock: the books,
// each with the temporary it is replaced through (NAME.NEW), the update
// journal, its draft and a refused one, the swap list, its draft and a
// refused one, and the change log. The company's CONTROL is named on the
// control drive. A file of these is never an export's output, and company
// creation moves away what an earlier company left under them.
std::vector<std::string> company_drive_names(const SharedState& s);

// The company's own data files (and the system control file whose header
// the amendments change), named from s as every program opens them, with
// the records an update may write to each: all an update journal of the
// company may write (replay_journal, services/journal.h).
std::vector<JournalTarget> journal_targets(const SharedState& s);

// The files whose presence says an update of the books is being written, or
// was cut short and waits for the next start to finish it: the journal and
// the swap list, and their drafts (about to be put in place). A reader that
// finds none of them, before and after it reads, has read whole books.
std::vector<std::string> update_in_flight_names(const SharedState& s);

}  // namespace torv
