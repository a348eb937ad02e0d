// SPDX-License-Identifier: GPL-3.0-or-later
// Data path, company numbering and names, the company list and opening the
// current company.
#include "company/company.h"

#include <cstdio>

#include "company/change_log.h"
#include "company/control.h"
#include "company/pages.h"
#include "company/scrambled.h"
#include "company/session.h"
#include "services/files.h"
#include "services/journal.h"
#include "services/stop.h"

namespace torv {

namespace {

constexpr auto kMaker = scramble("Torvalen Software");
constexpr auto kHeading1 = scramble("Cash Book");
constexpr auto kHeading2 = scramble("v4.50");

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

ReportFile report_file(const SharedState& s, const Text& report) {
  Text company(s.control_record.begin(), s.control_record.begin() + 30);
  company.erase(company.find_last_not_of(std::string(" \0", 2)) + 1);
  if (company.empty()) company = s.company_name;
  return ReportFile{report, company, s.run_date, s.data_drive};
}

std::string maker_name() { return unscramble(kMaker); }
std::string heading_text1() { return unscramble(kHeading1); }
std::string heading_text2() { return unscramble(kHeading2); }

std::string extension_for(int company_no) {
  char buf[8];
  std::snprintf(buf, sizeof buf, ".%03d", company_no % 1000);
  return buf;
}

int company_number(const SharedState& s) {
  int n = 0;
  for (std::size_t i = 1; i < 4; ++i) {
    if (!is_digit(s.extension[i])) return 0;
    n = n * 10 + (s.extension[i] - '0');
  }
  return n;
}

void set_company_extension(SharedState& s, int company_no) {
  const std::string e = extension_for(company_no);
  for (std::size_t i = 0; i < 4; ++i) s.extension[i] = e[i];
  s.extension_text = e;
}

std::string system_control_name(const SharedState& s) { return s.data_path + kControlStem; }

int open_system_control(Kit& k, SharedState& s, SystemHeader& h) {
  const int n = FIL25(k, system_control_name(s), kControlRecordLength);
  if (n < 0) {
    s.control_file = 0;
    return n;
  }
  s.control_file = static_cast<std::int16_t>(n);
  if (const int r = read_header(k, s, h); r < 0) return r;
  s.control_rec_count = h.record_count;
  return 0;
}

int read_data_path(Kit& k, SharedState& s) {
  int n = FIL05(k, kDataPathFile);
  if (n < 0) return n;
  Text line;
  // An empty file holds no data path (its caller says so), not a read error.
  const int r = at_eof(k, n) ? 0 : read_line(k, n, line);
  FIL30(k, n);
  if (r < 0) return r;
  s.data_path = trim_right(line);
  return 0;
}

int build_company_list(Kit& k, SharedState& s, CompanyList& list) {
  SystemHeader h;
  if (const int r = read_header(k, s, h); r < 0) return 0;
  s.control_rec_count = h.record_count;
  std::size_t i = 0;
  for (int r = 2; r < h.record_count && i < list.size(); ++r) {
    if (read_control(k, s, r) < 0) continue;
    const std::uint8_t* b = s.control_record.data();
    const char drive = static_cast<char>(b[ControlRecord::kDriveOffset]);
    if (drive == ControlRecord::kDeletedDrive) continue;
    list[i].name = std::string(b, b + 30);
    list[i].drive = std::string(1, drive) + ":";
    list[i].number = static_cast<std::int16_t>(r - 1);
    ++i;
  }
  const std::size_t live = i;
  for (; i < list.size(); ++i) list[i] = CompanyListEntry{};
  return static_cast<int>(live);
}

int open_current_company(Kit& k, SharedState& s, const SystemHeader& header,
                         PrinterCodes& printer) {
  // 1. Which profile.
  const int company = company_number(s);
  if (company < 1) stop_error(k, kErrInternal);  // no extension set: a program fault
  s.extension_text = std::string(s.extension.begin(), s.extension.end());

  // 2. The profile, and 3. the company name and drive it gives.
  if (const int r = read_control(k, s, company + 1); r < 0) return r;
  const ControlRecord profile = ControlRecord::unpack(s.control_record.data());
  s.company_name = trim_right(profile.name);
  s.data_drive = std::string(1, profile.drive) + ":";
  s.control_drive = s.data_drive;
  // One session per company: its lock, or a read-only session, before the
  // books are read or written.
  if (open_company_session(k, s) == SessionOpen::kBack) return kCompanyNotOpened;
  // An update that a crash interrupted is finished before anything reads the
  // books; after Ignore its journal stays for the next start.
  recover_session_journal(k, s);
  start_change_log(k, s);

  // 4. From here on the buffer holds the company's own working record.
  int file = s.control_file;
  FIL30(k, file);
  s.control_file = 0;
  file = FIL25(k, company_file_name(s, kControlStem), kControlRecordLength);
  if (file < 0) return file;
  s.control_file = static_cast<std::int16_t>(file);
  if (const int r = read_control(k, s, 1); r < 0) return r;

  // 5. The profile's drive letter is authoritative (a read-only session
  // corrects only its own copy).
  if (s.control_record[ControlRecord::kDriveOffset] != static_cast<std::uint8_t>(s.data_drive[0])) {
    s.control_record[ControlRecord::kDriveOffset] = static_cast<std::uint8_t>(s.data_drive[0]);
    if (!k.read_only) {
      if (const int r = write_control(k, s, 1); r < 0) return r;
    }
  }

  // 6. Heading texts.
  s.heading1 = heading_text1();
  s.heading2 = heading_text2();

  // 7. System settings.
  s.screen_type = std::string(1, header.screen_type);
  k.colour = header.screen_type == 'C' ? -1 : 0;
  k.video_segment = k.colour ? 0xB800 : 0xB000;
  s.printer_code = std::string(1, header.printer_code);
  printer.key = s.printer_code;
  LoadPrinterDriver(k, printer);
  s.auto_printer_test = std::string(1, header.auto_printer_test);
  s.auto_number_lock = std::string(1, header.auto_number_lock);
  k.auto_printer_test = header.auto_printer_test == 'Y';
  k.numlock_control = header.auto_number_lock == 'Y';

  // 8. Counters and nominal numbers of the working record.
  const ControlRecord working = ControlRecord::unpack(s.control_record.data());
  s.next_free_page = working.next_free_page;
  s.next_free_tran = working.next_free_tran;
  s.receipts_nominal = working.receipts_nominal;
  s.payments_nominal = working.payments_nominal;

  // 9. Balances that an interrupted session left behind are offered for repair.
  offer_chain_repair(k, s);
  return 0;
}

int open_current_company(Kit& k, SharedState& s, const SystemHeader& header) {
  PrinterCodes printer;
  return open_current_company(k, s, header, printer);
}

}  // namespace torv
