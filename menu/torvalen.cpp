// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up sequence of the main menu program: re-entry from another
// program, or a cold start with the disclaimer, the data path, the data
// version check, the original company's control file and the run date;
// then the main menu and the way back to the operating system.
#include "menu/torvalen.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "company/company.h"
#include "company/control.h"
#include "company/session.h"
#include "console/screen.h"
#include "console/util.h"
#include "menu/menu_program.h"
#include "services/chain.h"
#include "services/files.h"
#include "services/program.h"

namespace torv {
namespace {

using menu::MenuProgram;

constexpr int kOriginalCompany = 1;
constexpr int kOriginalProfileRecord = 2;

// Opens the system control file as s.control_file and reads its header;
// the record count goes to the shared state.
SystemHeader open_system_control(Kit& k, SharedState& s) {
  SystemHeader h;
  const int n = FIL25(k, system_control_name(s), kControlRecordLength);
  s.control_file = static_cast<std::int16_t>(n > 0 ? n : 0);
  if (n > 0) (void)read_header(k, s, h);  // after Ignore the header stays all zero
  s.control_rec_count = h.record_count;
  return h;
}

// The original company's control file is made again from its profile
// (in the shared buffer) when it has gone missing.
void ensure_original_control_file(Kit& k, SharedState& s) {
  const char drive = static_cast<char>(s.control_record[ControlRecord::kDriveOffset]);
  const Text name = Text(1, drive) + ":" + kControlStem + extension_for(kOriginalCompany);
  if (DSK60(k, name) == -1) return;
  int n = FIL25(k, name, kControlRecordLength);
  if (n <= 0) return;
  // After Ignore the copy is not made, as the user chose.
  (void)write_record(k, n, 1, s.control_record.data(), ControlRecord::kSize);
  FIL30(k, n);
}

// Step 5 of the start-up: back to the operating system.
[[noreturn]] void leave_suite(MenuProgram& m) {
  close_all_files(m.k);
  SCR50(m.k, "Returning To DOS - Please Wait");
  m.k.scr().row = 24;
  m.k.scr().col = 1;
  m.k.p->flush();  // the message reaches the terminal before it is restored
  m.k.p->end_program(0);
  std::abort();  // not reached: the platform ends the program
}

// Refuses to start without touching the data: the lines from row 2 on.
[[noreturn]] void refuse_to_start(MenuProgram& m, const std::vector<Text>& lines) {
  Kit& k = m.k;
  close_all_files(k);
  set_colour(k, 7, 0);
  SCR05(k, 1, 1, 25, 80, 7);
  int row = 2;
  Screen& scr = k.scr();
  // Plain cells: a damaged file's bytes are shown as they are, never as mark-up.
  for (const Text& line : lines) {
    for (std::size_t i = 0; i < line.size() && i < static_cast<std::size_t>(kCols); ++i) {
      scr.ch(row, static_cast<int>(i) + 1) = static_cast<std::uint8_t>(line[i]);
      scr.attr(row, static_cast<int>(i) + 1) = 7;
    }
    ++row;
  }
  k.scr().row = row;
  k.scr().col = 1;
  SCR20(k);
  k.p->flush();
  k.p->end_program(1);
  std::abort();  // not reached: the platform ends the program
}

// The data path must be a drive letter and a colon; anything else would
// open (or create) files somewhere no books are. A drive that is not there
// is the file layer's to report when the system control file is opened.
void check_data_path(MenuProgram& m) {
  const Text& path = m.s.data_path;
  const bool shape = path.size() == 2 && path[1] == ':' &&
                     std::isalpha(static_cast<unsigned char>(path[0]));
  if (shape) return;
  Text shown;
  for (char c : path.substr(0, 24)) shown.push_back(c >= 32 && c < 127 ? c : '?');
  refuse_to_start(m, {"THE FILE DATAPATH.TRV IS DAMAGED: IT SHOULD HOLD THE DATA DRIVE, SUCH AS C:",
                      "It holds \"" + shown + (path.size() > 24 ? "...\"" : "\""),
                      "Correct it or restore it from a backup - nothing has been changed"});
}

// A header this suite writes: at least the header and one profile, no more
// than every company, a known screen type. A real header of another
// release passes; an empty or overwritten file does not.
bool plausible_header(const SystemHeader& h) {
  return h.record_count >= 2 && h.record_count <= kMaxCompanies + 2 &&
         (h.screen_type == 'C' || h.screen_type == 'M') && h.version > 0;
}

// The system control file's first open at a cold start: never made where it
// is missing. A missing drive, directory or file meets the I/O error dialog
// (Retry once it is there); after Ignore the start is refused. Then its
// header must be one this suite writes, of this version.
SystemHeader open_checked_system_control(MenuProgram& m) {
  Kit& k = m.k;
  SharedState& s = m.s;
  const Text name = system_control_name(s);
  const int n = open_existing_random(k, name, kControlRecordLength);
  if (n < 0)
    refuse_to_start(m, {"THE SYSTEM CONTROL FILE " + name + " COULD NOT BE OPENED (ERROR " +
                            std::to_string(-n) + ")",
                        "Check the drive named in DATAPATH.TRV - nothing has been changed"});
  s.control_file = static_cast<std::int16_t>(n);
  SystemHeader h;
  (void)read_header(k, s, h);  // after Ignore the all-zero header fails plausible_header below
  s.control_rec_count = h.record_count;
  const Text restore = "Restore it from a backup - nothing has been changed";
  if (!plausible_header(h))
    refuse_to_start(m, {"THE SYSTEM CONTROL FILE " + name + " IS EMPTY OR DAMAGED", restore});
  if (h.version != kDataVersion)
    refuse_to_start(m, {"CANNOT USE DATA CREATED WITH EARLIER VERSIONS OF TORVALEN"});
  return h;
}

// Cold start (steps 3.1 to 3.8). False when the run date was abandoned.
bool cold_start(MenuProgram& m) {
  Kit& k = m.k;
  SharedState& s = m.s;
  if (s.started != "N") {
    SCR90(k);
    set_company_extension(s, kOriginalCompany);
    menu::show_disclaimer(m);
  }
  s.started = "Y";

  if (DSK60(k, kDataPathFile) != -1) TORVCHAN(k, "TORVINIT", s);
  read_data_path(k, s);
  check_data_path(m);
  SystemHeader h = open_checked_system_control(m);
  // After Ignore the buffer keeps the profile as it was.
  (void)read_control(k, s, kOriginalProfileRecord);
  int file = s.control_file;
  FIL30(k, file);
  s.control_file = 0;
  check_system_files_writable(k, s);

  if (!k.read_only) ensure_original_control_file(k, s);

  h = open_system_control(k, s);
  if (open_current_company(k, s, h, m.printer) == kCompanyNotOpened) return false;

  if (!menu::run_date_entry(m)) return false;
  s.printout_dest = -1;
  return true;
}

}  // namespace

void torvalen_program(Platform& p) {
  MenuProgram m(p);
  Kit& k = m.k;
  SharedState& s = m.s;
  program_start(k, s, "TORVALEN");
  k.colour = s.screen_type == "C" ? -1 : 0;
  menu::build_exit_keys(k);

  bool show_menu = true;
  if (s.started == "Y") {
    const SystemHeader h = open_system_control(k, s);
    // Only a company chosen while its books are open elsewhere is refused
    // here (the lock comes along otherwise); going back then ends the suite.
    show_menu = open_current_company(k, s, h, m.printer) != kCompanyNotOpened;
  } else {
    show_menu = cold_start(m);
  }
  if (show_menu) {
    menu::draw_main_menu_screen(m);
    menu::main_menu_loop(m);
  }
  leave_suite(m);
}

}  // namespace torv
