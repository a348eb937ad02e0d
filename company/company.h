// SPDX-License-Identifier: GPL-3.0-or-later
// Where the companies are and how one becomes the current one: the data
// path file, company numbers, extensions and file names, the company list
// of the system control file, opening the current company, and the fixed
// heading texts. Used by the main menu program and company creation.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/kit.h"
#include "records/records.h"
#include "records/shared_state.h"
#include "services/printer_driver.h"
#include "services/report_engine.h"

namespace torv {

inline constexpr const char* kDataPathFile = "DATAPATH.TRV";
inline constexpr const char* kControlStem = "CONTROL";
inline constexpr int kMaxCompanies = 100;
inline constexpr int kControlRecordLength = 512;
// open_current_company: the books are open in another session and the user
// went back.
inline constexpr int kCompanyNotOpened = 1;

// One live company of the system control file.
struct CompanyListEntry {
  std::string name = std::string(30, ' ');  // the profile's first 30 bytes
  std::string drive = "  ";                 // drive letter and ':'
  std::int16_t number = 0;                  // profile record number - 1

  bool operator==(const CompanyListEntry&) const = default;
};
using CompanyList = std::array<CompanyListEntry, kMaxCompanies>;

// ".007" for company 7 (three digits, leading zeros).
std::string extension_for(int company_no);
// The company number of s.extension (the value of its last three
// characters); 0 when they are not digits.
int company_number(const SharedState& s);
// Stores the extension of `company_no` in both its fixed and its text form.
void set_company_extension(SharedState& s, int company_no);

// company_file_name (records/shared_state.h): data drive text + stem +
// extension text, "D:NOMINAL.007".
// Data path + "CONTROL": the system control file.
std::string system_control_name(const SharedState& s);

// Opens the system control file (data path + "CONTROL", 512-byte records)
// as s.control_file and reads its header into `h`; the record count goes to
// s.control_rec_count. A new, empty file gives an all-zero header. 0, or
// minus the error number after Ignore (s.control_file is then 0).
int open_system_control(Kit& k, SharedState& s, SystemHeader& h);

// Reads the one line of DATAPATH.TRV into s.data_path (trailing blanks
// dropped; empty for an empty file). 0, or minus the error number after Ignore.
int read_data_path(Kit& k, SharedState& s);

// With the system control file open as s.control_file: reads its header
// (the record count goes to s.control_rec_count) and lists every profile
// not marked deleted, in record order; the rest of the list is blank.
// Returns the number of live companies. Afterwards the shared control
// buffer and account slots hold the last profile read, not the current
// company: the caller reopens the current company.
int build_company_list(Kit& k, SharedState& s, CompanyList& list);

// Makes the company of s.extension the current one. Precondition: the
// system control file is open as s.control_file, `header` is its
// SystemHeader and s.control_rec_count its record count. Afterwards the
// company control file is open as s.control_file, its record 1 is in the
// buffer with the slots unpacked (its drive letter corrected to the
// profile's and written back when they differ), and the company, heading
// and system settings are in s and in the kit (colour flag, NUM LOCK
// control, auto printer test). The printer's codes go to `printer`.
// Before the company's files are touched its session is opened
// (company/session.h): kCompanyNotOpened when the user went back at the
// refused session's box (the system control file is still open, nothing
// else done). 0, or minus the error number when a file step was ignored
// (the steps after it are then not done).
int open_current_company(Kit& k, SharedState& s, const SystemHeader& header,
                         PrinterCodes& printer);
int open_current_company(Kit& k, SharedState& s, const SystemHeader& header);

// What a report file of the open company is named after: the report, the
// company's name (its control record's first 30 bytes), the run date and
// the books' drive (services/report_engine.h).
ReportFile report_file(const SharedState& s, const Text& report);

// The maker's name (heading text 1 while the first company is created).
std::string maker_name();
// The two heading texts set when a company is opened.
std::string heading_text1();
std::string heading_text2();

}  // namespace torv
