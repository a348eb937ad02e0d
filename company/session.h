// SPDX-License-Identifier: GPL-3.0-or-later
// One user per company at a time: the company lock (a lock file beside the
// company's data, data drive + LOCK + extension), the system lock held while
// the company list changes, and read-only sessions. The main menu takes the
// company lock when it opens a company; every program it hands over to keeps
// it. Used by the main menu, company selection and creation, and the start
// of every other program.
#pragma once

#include <cstdint>
#include <string>

#include "console/kit.h"
#include "records/shared_state.h"

namespace torv {

inline constexpr const char* kLockStem = "LOCK";
// Beside DATAPATH.TRV on the current drive: guards it and the system CONTROL
// file while a company is created or deleted, or its drive is changed.
inline constexpr const char* kSystemLockFile = "LOCK.SYS";

// Why a session is read-only: ReadOnly, read_only_reason and
// session_read_only (records/shared_state.h).
// Records the reason in s and switches the file layer (k.read_only) to match.
void set_read_only(Kit& k, SharedState& s, ReadOnly why);
// "Read-only: the books are open in another session" or "... on a
// read-only disk"; empty for a normal session.
Text read_only_message(const SharedState& s);

// Data drive + "LOCK" + extension text: "C:LOCK.001".
std::string company_lock_name(const SharedState& s);

enum class SessionOpen { kLocked, kReadOnly, kBack };

// Opens the session on the company of s (data drive and extension set)
// before anything reads or writes its files. A read-only session on it goes
// on as it is. Otherwise takes the company lock; when another session holds
// it, a box says so (with its process id and terminal when known) and asks:
// R opens the books read-only, Esc goes back (kBack, nothing changed). When
// the lock file cannot be made, or a data file of the company cannot be
// opened for writing, the session is read-only with its own message.
SessionOpen open_company_session(Kit& k, SharedState& s);

// Before the main menu's first opening of the system control file: when it
// is there but cannot be opened for writing (a read-only directory or
// mount), the session becomes read-only (read-only disk), told until a key.
void check_system_files_writable(Kit& k, SharedState& s);

// At the start of every program but the main menu, after require_menu_start:
// the session is read-only, or the company lock is held (inherited), or it is
// taken now. When another session holds it, that is told and the program
// hands back to the main menu without touching the books.
void require_company_session(Kit& k, SharedState& s);

// In a read-only session, for the programs and functions that change the
// books: the read-only message on the message line until a key. True when
// refused.
bool refused_read_only(Kit& k, const SharedState& s);
// The same at a program's start: refused means back to the main menu.
void refuse_read_only_start(Kit& k, SharedState& s);

// Takes the system lock. When another session holds it, says so until a key
// and returns false.
bool take_system_lock(Kit& k);
void release_system_lock(Kit& k);

// The company's start-up recovery. First finishes a replacement of whole
// files that a kill interrupted (finish_file_swap, services/file_swap.h, over
// the company's swappable_files); then finishes an update that a crash
// interrupted (replay_journal, services/journal.h, onto the company's
// journal_targets, company/company_files.h). The swap's list never shares a
// start with a journal. Nothing to do when s names no company. 0, or minus
// the error number after Ignore.
int recover_journal(Kit& k, SharedState& s);

// Finishes an update a crash interrupted (recover_journal). In a read-only
// session nothing is replayed: a waiting journal, or a list of files being
// replaced (services/file_swap.h), is only told about.
void recover_session_journal(Kit& k, SharedState& s);

}  // namespace torv
