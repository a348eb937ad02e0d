// SPDX-License-Identifier: GPL-3.0-or-later
// The company lock, the system lock and read-only sessions.
#include "company/session.h"

#include <cerrno>
#include <cstdio>

#include "company/company.h"
#include "company/company_files.h"
#include "console/boxes.h"
#include "console/keyboard.h"
#include "console/savebuf.h"
#include "console/screen.h"
#include "console/util.h"
#include "services/file_swap.h"
#include "services/journal.h"
#include "services/program.h"

namespace torv {
namespace {

// The company's files whose opening for writing shows whether the books can
// be changed at all.
constexpr const char* kDataStems[] = {"CONTROL", "PAGE", "UP", "TRAN", "NOMINAL", "VATCONT", "VATRATE"};

// These errno values mean a place that refuses writing: a read-only mount or missing permission.
// ENOENT is not among them, so a file that is not there does not count as refused.
bool read_only_error(int e) { return e == EROFS || e == EACCES || e == EPERM; }

// The message line until a key.
void tell(Kit& k, const Text& message) {
  SCR50(k, message);
  KEY70(k);
}

Text company_label(const SharedState& s) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%03d", company_number(s));
  return Text("Company ") + buf;
}

// "process 4711 on /dev/pts/3" from what the holder wrote ("4711 /dev/pts/3").
Text holder_text(const std::string& holder) {
  // For "4711 /dev/pts/3" the space is at 4, which gives the id "4711" and the terminal
  // "/dev/pts/3". Without a space, find returns npos, so the whole text is the id and the terminal
  // becomes "-".
  const std::size_t space = holder.find(' ');
  const std::string pid = holder.substr(0, space);
  if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
    return "(who holds them is not known)";
  const std::string tty = space == std::string::npos ? "-" : holder.substr(space + 1);
  return "(process " + pid + (tty == "-" || tty.empty() ? ", no terminal)" : " on " + tty + ")");
}

// False when one of the files is there but cannot be opened for writing.
// A file that is not there is neither made nor counted.
bool writable(Kit& k, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    int fd = -1;
    const Status st = k.p->file_open(name, OpenMode::Existing, fd);
    // The opening is only a probe, so the descriptor is given back at once.
    if (st.ok()) k.p->file_close(fd);
    if (read_only_error(st.error)) return false;
  }
  return true;
}

// The system control file is probed with the company's seven, and one refusal out of the eight is
// enough to make the books read-only.
bool data_files_writable(Kit& k, const SharedState& s) {
  std::vector<std::string> names = {system_control_name(s)};
  for (const char* stem : kDataStems) names.push_back(company_file_name(s, stem));
  return writable(k, names);
}

// The box of a refused session: who holds the books and the choice. True
// for R (read-only), false for Esc (back).
bool ask_read_only(Kit& k, const SharedState& s, const std::string& holder) {
  const bool colour = k.colour != 0;
  // The box puts its own prompt on the message line, so the caller's text is kept here and put
  // back once the box is gone.
  const Text saved_message = k.current_prompt;
  SCR15(k);
  const Text handle = SCR55(k, 8, 10, 8, 62, 0);
  set_colour(k, colour ? 12 : 2, 0);
  SCR40(k, 8, 11, 6, 56, -2, 1, 0);
  set_colour(k, colour ? 15 : 10, 0);
  SCR30(k, 9, 14, company_label(s) + ": the books are open in another session");
  SCR30(k, 10, 14, holder_text(holder));
  set_colour(k, colour ? 14 : 15, 0);
  SCR30(k, 12, 14, "R  ");
  SCR30(k, 13, 14, "Esc");
  set_colour(k, colour ? 15 : 10, 0);
  SCR30(k, 12, 19, "open them read-only, for viewing and reports");
  SCR30(k, 13, 19, "go back");
  SCR50(k, "Press R to open the books read-only, Esc to go back");
  bool read_only = false;
  // Keys other than Esc, R and r are passed over, so the box stays until a choice is made.
  for (;;) {
    const Text key = KEY70(k);
    if (key == kKeyEsc) break;
    if (key == "R" || key == "r") {
      read_only = true;
      break;
    }
  }
  SCR110(k, "-" + handle);
  SCR50(k, saved_message);
  return read_only;
}

}  // namespace

// The byte in s travels to the next program while k.read_only serves the running one, so both must
// change together. A program that starts with the byte already set gets k.read_only back from
// open_company_session or require_company_session.
void set_read_only(Kit& k, SharedState& s, ReadOnly why) {
  s.unused[0] = static_cast<std::uint8_t>(why);
  k.read_only = why != ReadOnly::kNo;
}

Text read_only_message(const SharedState& s) {
  switch (read_only_reason(s)) {
    case ReadOnly::kOtherSession:
      return "Read-only: the books are open in another session";
    case ReadOnly::kReadOnlyDisk:
      return "Read-only: the books are on a read-only disk";
    case ReadOnly::kNo:
      break;
  }
  return "";
}

std::string company_lock_name(const SharedState& s) {
  return company_file_name(s, kLockStem);
}

SessionOpen open_company_session(Kit& k, SharedState& s) {
  if (session_read_only(s)) {
    k.read_only = true;
    return SessionOpen::kReadOnly;
  }
  k.read_only = false;
  std::string holder;
  const Status st = k.p->lock_take(company_lock_name(s), holder);
  // EWOULDBLOCK means that another session has the lock. Esc returns before set_read_only, so s
  // stays as it was.
  if (st.error == EWOULDBLOCK) {
    if (!ask_read_only(k, s, holder)) return SessionOpen::kBack;
    set_read_only(k, s, ReadOnly::kOtherSession);
    return SessionOpen::kReadOnly;
  }
  // The data files are probed only when the lock was taken; a refused lock file already settles
  // the question.
  if (read_only_error(st.error) || (st.ok() && !data_files_writable(k, s))) {
    set_read_only(k, s, ReadOnly::kReadOnlyDisk);
    tell(k, read_only_message(s) + " - Press any key");
    return SessionOpen::kReadOnly;
  }
  // Any other failure (a drive that is not there) meets the opening of the
  // data files next, with the I/O error dialog.
  return SessionOpen::kLocked;
}

void check_system_files_writable(Kit& k, SharedState& s) {
  if (session_read_only(s) || writable(k, {system_control_name(s)})) return;
  set_read_only(k, s, ReadOnly::kReadOnlyDisk);
  tell(k, read_only_message(s) + " - Press any key");
}

// Unlike open_company_session this offers no choice: a lock held elsewhere leads back to the main
// menu, and a read-only disk is recorded without a message.
void require_company_session(Kit& k, SharedState& s) {
  if (session_read_only(s)) {
    k.read_only = true;
    return;
  }
  std::string holder;
  const Status st = k.p->lock_take(company_lock_name(s), holder);
  if (st.error == EWOULDBLOCK) {
    tell(k, "The books are open in another session - Press any key~B~");
    return_to_menu(k, s);
  }
  if (read_only_error(st.error) || (st.ok() && !data_files_writable(k, s)))
    set_read_only(k, s, ReadOnly::kReadOnlyDisk);
}

bool refused_read_only(Kit& k, const SharedState& s) {
  if (!session_read_only(s)) return false;
  tell(k, read_only_message(s) + " - Press any key~B~");
  return true;
}

void refuse_read_only_start(Kit& k, SharedState& s) {
  if (refused_read_only(k, s)) return_to_menu(k, s);
}

// After true the caller has to call release_system_lock once its change is done.
bool take_system_lock(Kit& k) {
  std::string holder;
  const Status st = k.p->lock_take(kSystemLockFile, holder);
  if (st.error == EWOULDBLOCK) {
    tell(k, "The company list is being changed in another session - Press any key~B~");
    return false;
  }
  if (read_only_error(st.error)) {
    tell(k, "Read-only: the books are on a read-only disk - Press any key~B~");
    return false;
  }
  return true;
}

void release_system_lock(Kit& k) { k.p->lock_release(kSystemLockFile); }

int recover_journal(Kit& k, SharedState& s) {
  if (s.data_drive.empty() || s.extension_text.empty()) return 0;
  // Files replaced whole (the year end) come first.
  if (const int r = finish_file_swap(k, s, swappable_files(s)); r < 0) return r;
  return replay_journal(k, s, journal_targets(s));
}

// This goes by k.read_only, so open_company_session or require_company_session has to run first.
void recover_session_journal(Kit& k, SharedState& s) {
  if (!k.read_only) {
    recover_journal(k, s);
    return;
  }
  // DSK60 gives -1 for a file that is there, and one of the two is enough for the notice.
  if (DSK60(k, journal_name(s)) == -1 || DSK60(k, company_file_name(s, kSwapStem)) == -1)
    tell(k, "Read-only: unfinished update - needs the other session or the data check~B~");
}

}  // namespace torv
