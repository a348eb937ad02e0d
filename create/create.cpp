// SPDX-License-Identifier: GPL-3.0-or-later
// Company creation: the name and drive screens, the creation of the files in
// their fixed order, the return to the main menu and the abandon paths.
#include "create/create.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "company/archive.h"
#include "company/company.h"
#include "company/control.h"
#include "company/defaults.h"
#include "company/session.h"
#include "company/vat_history.h"
#include "console/boxes.h"
#include "console/editors.h"
#include "console/keyboard.h"
#include "console/kit.h"
#include "console/screen.h"
#include "console/util.h"
#include "records/money_date.h"
#include "records/records.h"
#include "records/shared_state.h"
#include "services/chain.h"
#include "services/file_swap.h"
#include "services/files.h"
#include "services/journal.h"
#include "services/program.h"

namespace torv {

namespace {

constexpr const char* kProgramName = "TORVINIT";
constexpr const char* kMenuProgram = "TORVALEN";
constexpr const char* kNoCompany = "<NO COMPANY PROFILES DEFINED>";
constexpr const char* kNamePrompt = "Enter a company name (Max. 30 characters)";
constexpr const char* kNameTooShort = "At least three characters are required~B~";
constexpr const char* kDrivePrompt = "Enter drive to store data on";
constexpr const char* kInvalidDrive = "Invalid drive : Usually 'A' for floppy or 'C' for hard";
constexpr const char* kNoRoom = "Not enough room on that drive";
constexpr const char* kCreating = "Creating Data Files - Please Wait .....";
constexpr const char* kReturning = "Returning to Main Menu";

constexpr int kNameWidth = 30;
// The directory files left under a new company's names are moved into.
constexpr const char* kLeftoverPrefix = "OLD";
constexpr int kPageRecordLength = PageRecord::kSize;
constexpr int kTranRecordLength = TranRecord::kSize;
constexpr int kVatRateRecordLength = VatRateRecord::kSize;
constexpr int kVatControlRecordLength = VatControlRecord::kSize;

struct Run {
  Kit& k;
  SharedState& s;
  bool first_company = false;
  SystemHeader header;  // the system control file's header as found at the start
  std::string moved_to;  // where files left under the new company's names went
};

void show_prompt(Kit& k, const Text& prompt) {
  k.current_prompt = prompt;
  SCR50(k, prompt);
}

// A file that cannot be opened ends the program at once (the dialog has
// already reported why). Files made so far stay.
[[noreturn]] void end_now(Kit& k) {
  close_all_files(k);
  k.p->end_program(1);
  std::abort();  // end_program does not come back
}

// Opens a data file for record access, or ends the program.
int open_or_end(Kit& k, const Text& name, int record_length) {
  const int n = FIL25(k, name, record_length);
  if (n < 0) end_now(k);
  return n;
}

template <typename Record>
void write_packed(Kit& k, int file, int rec, const Record& r) {
  const auto bytes = r.pack();
  // After Ignore creation goes on, as the user chose.
  (void)write_record(k, file, rec, bytes.data(), bytes.size());
}

void close_file(Kit& k, std::int16_t& field) {
  int n = field;
  FIL30(k, n);
  field = static_cast<std::int16_t>(n);
}

// ---- screens ----

void draw_screen(Run& r) {
  SCR05(r.k, 1, 1, 25, 80, 0);
  SCR35(r.k, "Create Data Profiles", r.s.company_name, r.s.heading1, r.s.heading2, r.s.run_date);
  SCR85(r.k, "y", 30, 1, 16, 7);
  SCR85(r.k, "z", 14, 1, 0, 7);
  SCR95(r.k, "z");
  // What the new company's VAT codes start with, to be seen before it is made.
  int row = 18;
  for (const std::string& line : new_company_vat_note()) SCR30(r.k, row++, 17, line);
}

// False when the user pressed Esc.
bool ask_name(Run& r) {
  Kit& k = r.k;
  SCR40(k, 10, 17, 5, 47, -2, 0, 0);
  SCR30(k, 11, 19, "COMPANY NAME : ");
  SCR85(k, "j", 14, 1, 0, 7);
  SCR85(k, "k", 14, 1, 0, 7);
  show_prompt(k, kNamePrompt);
  k.hot_keys[1].key = kKeyEsc;
  INP20(k, "YNNNNNNNNNNN");
  k.case_mode = 0;
  Text name;
  for (;;) {
    // The name is shown in every screen heading, where a "~" would be taken
    // for mark-up, so the field does not take it.
    INP05(k, 11, 34, kNameWidth, name, free_text_template());
    if (k.exit_hot_key == 1) return false;
    // Trailing blanks are invisible and vanish in the stored name, so they
    // do not count towards the three characters.
    if (trim_right(name).size() >= 3) break;
    SCR50(k, kNameTooShort);
  }
  r.s.company_name = trim_right(name);
  return true;
}

// False when the user pressed Esc.
bool ask_drive(Run& r) {
  Kit& k = r.k;
  SCR95(k, "z");
  SCR30(k, 13, 19, "DATA DRIVE   : ");
  show_prompt(k, kDrivePrompt);
  INP20(k, "YNNNNNNNNNNN");
  for (;;) {
    Text drive = DSK25(k);
    if (drive == "A") drive = "B";
    k.case_mode = 1;
    INP05(k, 13, 34, 1, drive, "{A}");
    k.case_mode = 0;
    if (k.exit_hot_key == 1) return false;
    if (drive.empty()) {
      SCR50(k, kInvalidDrive);
      continue;
    }
    const std::int32_t free = DSK35(k, static_cast<unsigned char>(drive[0]) - 64);
    if (free == -1) {
      SCR50(k, kInvalidDrive);
      continue;
    }
    // A negative answer other than -1 is a free space too large for 32 bits.
    if (free >= 0 && free < kMinimumFreeBytes) {
      SCR50(k, kNoRoom);
      continue;
    }
    r.s.data_drive = drive.substr(0, 1) + ":";
    return true;
  }
}

// ---- creation ----

void create_data_path(Run& r) {
  Kit& k = r.k;
  SharedState& s = r.s;
  const int n = FIL10(k, kDataPathFile);
  if (n < 0) end_now(k);
  // After Ignore creation goes on, as the user chose.
  (void)write_text(k, n, s.data_drive + "\r\n");
  int closing = n;
  FIL30(k, closing);
  s.data_path = s.data_drive;
  s.control_drive = s.data_drive;
  s.extension_text = extension_for(1);
}

// The names the files of company `s` have on its data drive: its books,
// the files beside them, an update's journal and a replacement's list and
// temporaries, and what either set aside. The lock file is not among them.
std::vector<std::string> company_names(const SharedState& s) {
  SharedState own = s;
  own.control_drive = s.data_drive;  // a new company's CONTROL lives beside its data
  std::vector<std::string> names;
  for (const char* stem : {kJournalStem, kJournalDraftStem, kJournalRefusedStem, kSwapStem,
                           kSwapDraftStem, kSwapRefusedStem})
    names.push_back(company_file_name(own, stem));
  for (const CompanyFile& f : company_files(own)) {
    names.push_back(swap_temporary_name(f.name));
    names.push_back(f.name);
  }
  return names;
}

// Files under the new company's names (left by a company of that number in
// an earlier set of books) would be taken for its own: a filed VAT return,
// a journal replayed over the new files. They move, untouched, into a new
// directory OLD<YYMMDD> on the data drive, named in `r.moved_to`. A kill
// part-way leaves the rest where they were, for the next creation to move.
// False (with the message shown) when they cannot be moved.
bool move_leftovers(Run& r) {
  Platform& p = *r.k.p;
  std::vector<std::string> found;
  for (const std::string& name : company_names(r.s))
    if (p.find_first(name) == -1) found.push_back(name);
  if (found.empty()) return true;
  std::string failure;
  const std::string dir = make_dated_directory(p, r.s, kLeftoverPrefix, copy_date(p, r.s), failure);
  for (const std::string& name : found) {
    if (dir.empty()) break;
    const std::string to = dir + "\\" + name.substr(r.s.data_drive.size());
    if (const Status st = p.rename_file(name, to); !st.ok()) {
      failure = "cannot move " + name + " to " + dir + " (" + std::strerror(st.error) + ")";
      break;
    }
    p.directory_sync(to);
    p.directory_sync(name);
  }
  if (!failure.empty()) {
    SCR50(r.k, failure.substr(0, 60) + " - Press any key~B~");
    KEY70(r.k);
    return false;
  }
  r.moved_to = dir;
  return true;
}

void create_control_records(Run& r) {
  Kit& k = r.k;
  SharedState& s = r.s;
  SystemHeader h;
  if (open_system_control(k, s, h) < 0 && s.control_file == 0) end_now(k);
  if (h.record_count < 2) {
    h = new_system_header(k.colour != 0);
    (void)write_header(k, s, h);  // after Ignore creation goes on, as the user chose
  }

  const ControlRecord c = new_control_record(s.company_name, s.data_drive[0]);
  s.control_record = c.pack();
  unpack_account_slots(s);

  // The profile goes into the next free record; the count is raised first
  // so that the record is inside the file's valid range.
  const int profile = h.record_count;
  s.control_rec_count = static_cast<std::int16_t>(profile + 1);
  set_company_extension(s, profile - 1);
  // The new company's lock before its profile is on the list: no other
  // session can open it half made; the main menu keeps it after the hand-over.
  std::string holder;
  if (k.p->lock_take(company_lock_name(s), holder).error == EWOULDBLOCK) {
    SCR50(k, "Company files " + s.extension_text + " on " + s.data_drive +
                 " are open in another session - Press any key~B~");
    KEY70(k);
    end_now(k);
  }
  if (!move_leftovers(r)) end_now(k);
  (void)write_control(k, s, profile);  // after Ignore creation goes on, as the user chose
  h.record_count = static_cast<std::int16_t>(profile + 1);
  (void)write_header(k, s, h);  // after Ignore creation goes on, as the user chose
  close_file(k, s.control_file);

  s.control_file = static_cast<std::int16_t>(
      open_or_end(k, company_file_name(s, kControlStem), kControlRecordLength));
  (void)write_control(k, s, 1);  // after Ignore creation goes on, as the user chose
  close_file(k, s.control_file);
}

void create_nominal(Run& r) {
  Kit& k = r.k;
  SharedState& s = r.s;
  s.nominal_file = static_cast<std::int16_t>(
      open_or_end(k, company_file_name(s, "NOMINAL"), NominalRecord::kSize));
  for (int n = 1; n <= kNominalRecords; ++n) write_packed(k, s.nominal_file, n, new_company_nominal(n));
  close_file(k, s.nominal_file);
}

void create_pages(Run& r) {
  Kit& k = r.k;
  SharedState& s = r.s;
  s.page_file = static_cast<std::int16_t>(
      open_or_end(k, company_file_name(s, "PAGE"), kPageRecordLength));
  for (int n = 1; n <= kAccountPages; ++n) write_packed(k, s.page_file, n, default_page(n));
  close_file(k, s.page_file);
  s.page_file = static_cast<std::int16_t>(
      open_or_end(k, company_file_name(s, "UP"), kPageRecordLength));
  for (int n = 1; n <= kUnpresentedPages; ++n)
    write_packed(k, s.page_file, n, default_unpresented_page(n));
  close_file(k, s.page_file);
}

void create_tran(Run& r) {
  r.s.tran_file = static_cast<std::int16_t>(
      open_or_end(r.k, company_file_name(r.s, "TRAN"), kTranRecordLength));
  close_file(r.k, r.s.tran_file);
}

void create_vat_files(Run& r) {
  Kit& k = r.k;
  SharedState& s = r.s;
  s.vatrate_file = static_cast<std::int16_t>(
      open_or_end(k, company_file_name(s, "VATCONT"), kVatControlRecordLength));
  for (int n = 1; n <= kVatControlRecords; ++n)
    write_packed(k, s.vatrate_file, n, default_vat_control());
  close_file(k, s.vatrate_file);
  s.vatrate_file = static_cast<std::int16_t>(
      open_or_end(k, company_file_name(s, "VATRATE"), kVatRateRecordLength));
  for (int n = 1; n <= kVatRates; ++n)
    write_packed(k, s.vatrate_file, n, new_company_vat_rate(n));
  close_file(k, s.vatrate_file);
  // The dates the rates applied from, so that a line gets the rate of its date.
  s.vatrate_file = static_cast<std::int16_t>(open_or_end(
      k, company_file_name(s, vat::kHistoryStem), static_cast<int>(vat::RateHistory::kSize)));
  for (int n = 1; n <= kVatRates; ++n) {
    vat::RateHistory h;
    for (const auto& [from, rate] : new_company_rate_history(n)) h.entries.push_back({from, rate});
    write_packed(k, s.vatrate_file, n, h);
  }
  close_file(k, s.vatrate_file);
}

void create_company(Run& r) {
  SCR50(r.k, kCreating);
  if (r.first_company) create_data_path(r);
  create_control_records(r);
  create_nominal(r);
  create_pages(r);
  create_tran(r);
  create_vat_files(r);
  r.first_company = false;
  r.s.started = "N";
}

[[noreturn]] void back_to_menu(Kit& k, const SharedState& s) {
  SCR50(k, kReturning);
  close_all_files(k);
  TORVCHAN(k, kMenuProgram, s);
}

}  // namespace

void torvinit_program(Platform& p) {
  Kit k(p);
  SharedState s;
  program_start(k, s, kProgramName);
  require_menu_start(k, s);
  refuse_read_only_start(k, s);
  const SharedState incoming = s;  // handed back untouched when abandoned

  if (s.screen_type.empty()) s.screen_type = k.colour ? "C" : "M";
  k.colour = s.screen_type == "C" ? -1 : 0;
  k.numlock_control = s.auto_number_lock == "Y";

  Run r{k, s, false, {}, {}};
  if (s.heading2.empty()) {
    // No company has been opened since the start: there is no data path file.
    r.first_company = true;
    s.company_name = kNoCompany;
    s.heading1 = maker_name();
    s.heading2 = heading_text2();
    const Date d = p.today();
    s.run_date = run_date_text(d.year, d.month, d.day);
  } else {
    if (open_system_control(k, s, r.header) < 0 && s.control_file == 0) end_now(k);
    close_file(k, s.control_file);
  }

  draw_screen(r);
  if (!ask_name(r) || !ask_drive(r)) {
    if (r.first_company) {
      // Nothing has been written; back to the operating system.
      k.scr().row = 24;
      k.scr().col = 1;
      close_all_files(k);
      p.end_program(0);
    }
    back_to_menu(k, incoming);
  }
  // The company list and the data path file change under the system lock.
  if (!take_system_lock(k)) {
    if (r.first_company) p.end_program(1);
    back_to_menu(k, incoming);
  }
  create_company(r);
  release_system_lock(k);
  if (!r.moved_to.empty()) {
    SCR50(k, "Files left by an earlier company " + s.extension_text + " moved to " + r.moved_to +
                 " - Press any key");
    KEY70(k);
  }
  // The session moves on to the new company (its lock taken while it was made).
  if (!incoming.heading2.empty() && company_lock_name(incoming) != company_lock_name(s))
    p.lock_release(company_lock_name(incoming));
  back_to_menu(k, s);
}

}  // namespace torv
