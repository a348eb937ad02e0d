// The start-up sequence of the main menu program: re-entry from another
// program, or a cold start with the disclaimer, the data path, the data
// version check, the original company's control file and the run date;
// then the main menu and the way back to the operating system.
#include "menu/torvalen.h"

#include <cstdlib>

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
  if (n > 0) read_header(k, s, h);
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
  write_record(k, n, 1, s.control_record.data(), ControlRecord::kSize);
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

// Data of another release: refuse to start without touching it.
[[noreturn]] void refuse_old_data(MenuProgram& m) {
  Kit& k = m.k;
  close_all_files(k);
  set_colour(k, 7, 0);
  SCR05(k, 1, 1, 25, 80, 7);
  SCR30(k, 2, 1, "CANNOT USE DATA CREATED WITH EARLIER VERSIONS OF TORVALEN");
  k.scr().row = 3;
  k.scr().col = 1;
  SCR20(k);
  k.p->flush();
  k.p->end_program(1);
  std::abort();  // not reached: the platform ends the program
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
  check_system_files_writable(k, s);

  SystemHeader h = open_system_control(k, s);
  if (h.version != kDataVersion) refuse_old_data(m);
  read_control(k, s, kOriginalProfileRecord);
  int file = s.control_file;
  FIL30(k, file);
  s.control_file = 0;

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
