// SPDX-License-Identifier: GPL-3.0-or-later
// The company's change log (services/change_log.h) as the company's own
// file: turned on for every session that may write the books, read whole,
// its chain checked for the data check, and archived by the year end. Used
// by the company's start, the data check, the year end and the export.
#pragma once

#include <string>
#include <vector>

#include "company/books_check.h"
#include "console/kit.h"
#include "records/shared_state.h"
#include "services/change_log.h"

namespace torv {

// Data drive + CHANGES + extension: "C:CHANGES.001".
std::string change_log_name(const SharedState& s);
// The year's archived log: data drive + CHG + year (+ a letter from B on
// for a second archive of the same year) + extension.
std::string archived_change_log_name(const SharedState& s, int year, char letter = 0);

// From now on every update of this run's books is logged (set_change_log,
// services/journal.h). Nothing in a read-only session.
void start_change_log(Kit& k, const SharedState& s);

// The whole log of the company in s into `bytes` (empty when the company has
// none yet). False, with `failure` saying why, when it cannot be read.
bool read_company_change_log(Platform& p, const SharedState& s, std::vector<std::uint8_t>& bytes,
                             std::string& failure);

// The log read and its chain checked. A log that begins with the last entry
// of an archived year (the year end's start of a new log) follows that
// entry's chain; any other first entry must be the first of the books.
ChangeLogReading check_company_change_log(Platform& p, const SharedState& s,
                                          std::string& failure);

// Where the chain of `reading` (its fault not empty) breaks, as the data
// check and the audit trail say it: "The change log (C:CHANGES.001) breaks
// after 12 sound entries: ...".
std::string change_log_break(const SharedState& s, const ChangeLogReading& reading);

// The data check's findings on the log: none when it holds (or the books
// have none yet); otherwise where the chain breaks. Never repairable: the
// log is not cut or rewritten.
void add_change_log_findings(Kit& k, const SharedState& s, std::vector<check::Finding>& findings);

// The year end's part: the log as it is is copied to the year's archive
// name and the log replaced by its last entry alone, which the new year's
// entries follow. Nothing when the company has no log. Empty, or what failed
// (the log is then as it was).
std::string archive_change_log(Platform& p, const SharedState& s, int year);

}  // namespace torv
