// SPDX-License-Identifier: GPL-3.0-or-later
// Company selection: the pick list of live companies over the company
// directory of the system control file, with delete and change of data
// drive. Choosing a company restarts the main menu program on it.
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "company/company.h"
#include "company/control.h"
#include "company/session.h"
#include "console/boxes.h"
#include "console/keyboard.h"
#include "console/keyhelp.h"
#include "console/savebuf.h"
#include "console/screen.h"
#include "console/util.h"
#include "menu/menu_program.h"
#include "services/chain.h"
#include "services/files.h"

namespace torv::menu {
namespace {

constexpr int kListTop = 15;
constexpr int kListLeft = 21;
constexpr int kWindowRows = 7;
constexpr int kListWidth = 39;

const Text kListPrompt = "<Enter> to select; 'D' to delete; 'C' to change data drive";

Text three_digits(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%03d", n % 1000);
  return buf;
}

// Row of the window (1..7) that shows the highlighted entry p of n.
int highlighted_row(int p, int n) {
  if (n < kWindowRows + 1 || p < 4) return p;
  if (p > n - 3) return p - n + kWindowRows;
  return 4;
}

struct PickList {
  CompanyList& list;
  int n;
  int p = 1;
};

void draw_window(Kit& k, const PickList& pl) {
  const int b = highlighted_row(pl.p, pl.n);
  for (int i = 1; i <= kWindowRows; ++i) {
    const int entry = pl.p - b + i;
    Text row(38, ' ');
    if (entry >= 1 && entry <= pl.n) {
      const CompanyListEntry& e = pl.list[static_cast<std::size_t>(entry - 1)];
      row = three_digits(e.number) + " " + e.name.substr(0, 30) + " " + e.drive.substr(0, 2) + " ";
    }
    SCR95(k, i == b ? "q" : "g");
    SCR30(k, kListTop + i, kListLeft + 3, row);
  }
}

// Shows a message that waits for any key, then the list's message again.
void tell(Kit& k, const Text& message) {
  SCR50(k, message);
  KEY70(k);
  SCR50(k, kListPrompt);
}

// A one-key answer with the visible cursor at row 25, `col`.
Text ask_key(Kit& k, const Text& message, int col) {
  SCR50(k, message);
  k.scr().row = 25;
  k.scr().col = col;
  SCR20(k);
  Text key = KEY70(k);
  SCR15(k);
  return key;
}

char upper(const Text& key) {
  return key.size() == 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))) : 0;
}

// Rewrites the drive letter of a company's profile ("!" deletes it).
void rewrite_profile_drive(Kit& k, SharedState& s, int company, char drive) {
  if (read_control(k, s, company + 1) < 0) return;
  s.control_record[ControlRecord::kDriveOffset] = static_cast<std::uint8_t>(drive);
  // After Ignore the profile keeps its drive, as the user chose.
  (void)write_control(k, s, company + 1);
}

// The session state of company `e`, with its drive and extension.
SharedState state_of(const SharedState& s, const CompanyListEntry& e) {
  SharedState t = s;
  t.data_drive = e.drive;
  set_company_extension(t, e.number);
  t.unused[0] = 0;
  return t;
}

// Before a company's profile changes (deletion, another drive): the system
// lock, and the company's own lock, so that no session has its books open.
// True when both are held; the caller lets go with release_guard.
bool guard_profile_change(Kit& k, const SharedState& s, const CompanyListEntry& e) {
  if (refused_read_only(k, s)) return false;
  if (!take_system_lock(k)) return false;
  std::string holder;
  if (k.p->lock_take(company_lock_name(state_of(s, e)), holder).error == EWOULDBLOCK) {
    release_system_lock(k);
    SCR50(k, "Company " + three_digits(e.number) +
                 ": the books are open in another session - Press any key~B~");
    KEY70(k);
    return false;
  }
  return true;
}

void release_guard(Kit& k, const SharedState& s, const CompanyListEntry& e) {
  k.p->lock_release(company_lock_name(state_of(s, e)));
  release_system_lock(k);
}

// "D". True when the company was deleted (the list then ends).
bool delete_entry(Kit& k, SharedState& s, PickList& pl) {
  const CompanyListEntry& e = pl.list[static_cast<std::size_t>(pl.p - 1)];
  if (pl.p == 1 || e.number == 1) {
    tell(k, "Cannot delete original company - Press any key~B~");
    return false;
  }
  if (e.number == company_number(s)) {
    tell(k, "Cannot delete current company - Press any key~B~");
    return false;
  }
  const Text number = three_digits(e.number);
  const Text key =
      ask_key(k, "This will PERMANENTLY delete company " + number + ". Are you sure [Y/N] ?", 70);
  if (upper(key) != 'Y') {
    SCR50(k, kListPrompt);
    return false;
  }
  if (!guard_profile_change(k, s, e)) {
    SCR50(k, kListPrompt);
    return false;
  }
  rewrite_profile_drive(k, s, e.number, ControlRecord::kDeletedDrive);
  release_guard(k, s, e);
  tell(k, "Remember to delete files *." + number + " - Press any key");
  return true;
}

// "C": records that a company's files now live on another drive.
void change_drive(Kit& k, SharedState& s, PickList& pl) {
  CompanyListEntry& e = pl.list[static_cast<std::size_t>(pl.p - 1)];
  if (pl.p == 1 || e.number == 1) {
    tell(k, "Cannot change drive of original company - Press any key~B~");
    return;
  }
  if (e.number == company_number(s)) {
    tell(k, "Cannot change drive of current company - Press any key~B~");
    return;
  }
  const char letter = upper(ask_key(k, "Enter new data drive letter: ", 52));
  if (letter < 'A' || letter > 'Z' || !guard_profile_change(k, s, e)) {
    SCR50(k, kListPrompt);
    return;
  }
  rewrite_profile_drive(k, s, e.number, letter);
  release_guard(k, s, e);
  e.drive = Text(1, letter) + ":";
  tell(k, "Remember to move *." + three_digits(e.number) + " files BEFORE use - Press any key");
}

// The pick list: the chosen position, or 0 for Esc (and after a deletion).
int pick_list(Kit& k, SharedState& s, PickList& pl) {
  const KeyHelpScope key_help(k, kSelectCompanyKeys);
  // The box with its margin columns: rows 15 to 23, columns 21 to 63.
  const Text handle = SCR55(k, kListTop, kListLeft, kWindowRows + 2, kListWidth + 4, 0);
  SCR95(k, "r");
  SCR40(k, kListTop, kListLeft + 1, kWindowRows, kListWidth, -2, 1, 0);
  SCR30(k, kListTop, kListLeft + 5, " S E L E C T   C O M P A N Y ");
  SCR15(k);
  SCR50(k, kListPrompt);
  int result = -1;
  while (result < 0) {
    draw_window(k, pl);
    const Text key = KEY70(k);
    if (key == kKeyDown) {
      if (pl.p < pl.n) ++pl.p;
    } else if (key == kKeyUp) {
      if (pl.p > 1) --pl.p;
    } else if (key == kKeyHome) {
      pl.p = 1;
    } else if (key == kKeyEnd) {
      pl.p = pl.n;
    } else if (key == kKeyEnter) {
      result = pl.p;
    } else if (key == kKeyEsc) {
      result = 0;
    } else if (upper(key) == 'D') {
      if (delete_entry(k, s, pl)) result = 0;
    } else if (upper(key) == 'C') {
      change_drive(k, s, pl);
    }
  }
  SCR110(k, "-" + handle);
  return result;
}

}  // namespace

void select_company(MenuProgram& m) {
  Kit& k = m.k;
  SharedState& s = m.s;
  if (s.control_file > 0) {
    int file = s.control_file;
    FIL30(k, file);
    s.control_file = static_cast<std::int16_t>(file);
  }
  if (s.control_rec_count == 3) {
    SCR50(k, "Only one company has been created~B~");
    return;
  }
  const int file = FIL25(k, system_control_name(s), kControlRecordLength);
  if (file <= 0) return;
  s.control_file = static_cast<std::int16_t>(file);
  CompanyList list;
  const int n = build_company_list(k, s, list);

  SCR85(k, "r", 12, 0, 10, 0);
  SCR85(k, "g", 3, 0, 2, 0);
  SCR85(k, "q", 14, 0, 0, 7);
  PickList pl{list, n};
  int p = 0;
  SharedState next;
  // The chosen company's session: its lock, read-only, or back to the list.
  while (n > 0 && (p = pick_list(k, s, pl)) > 0) {
    next = state_of(s, list[static_cast<std::size_t>(p - 1)]);
    if (open_company_session(k, next) != SessionOpen::kBack) break;
    k.read_only = session_read_only(s);
  }

  if (p > 0) {
    // The session moves to the chosen company.
    if (company_lock_name(next) != company_lock_name(s)) k.p->lock_release(company_lock_name(s));
    s.unused = next.unused;
    const CompanyListEntry& e = list[static_cast<std::size_t>(p - 1)];
    // The profile, for a control file that has to be made again.
    (void)read_control(k, s, e.number + 1);  // after Ignore the buffer keeps the last profile read
    set_company_extension(s, e.number);
    int sys = s.control_file;
    FIL30(k, sys);
    s.control_file = 0;
    s.control_drive = e.drive;
    const Text name = s.control_drive + kControlStem + s.extension_text;
    if (!k.read_only && DSK60(k, name) != -1) {
      int c = FIL25(k, name, kControlRecordLength);
      if (c > 0) {
        // After Ignore the copy is not made, as the user chose.
        (void)write_record(k, c, 1, s.control_record.data(), ControlRecord::kSize);
        FIL30(k, c);
      }
    }
    close_all_files(k);
    TORVCHAN(k, "TORVALEN", s);
  }

  SystemHeader h;
  (void)read_header(k, s, h);  // after Ignore the header stays all zero
  open_current_company(k, s, h, m.printer);
  SCR50(k, kMenuPrompt);  // the list's message is no longer true
}

}  // namespace torv::menu
