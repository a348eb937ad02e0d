// SPDX-License-Identifier: GPL-3.0-or-later
// The seam between the suite and the machine it runs on: display memory,
// keyboard, speaker, clock, drives and files, printer, program start and shell.
// main() builds the terminal implementation; tests build the in-memory one.
// Nothing else in the suite calls the operating system directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torv {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
inline constexpr int kScreenBytes = kRows * kCols * 2;  // 4000

// Emulated BIOS data area bytes.
inline constexpr std::uint8_t kEquipMono = 0x30;      // 410h bits 4 and 5: 80x25 mono
inline constexpr std::uint8_t kFlagNumLock = 0x20;    // 417h bit 5
inline constexpr std::uint8_t kFlagInsert = 0x80;     // 417h bit 7

// The text screen memory: 80x25 cells of (CP437 character, attribute), row 1
// first, 160 bytes a row, plus the hardware cursor. Routines change only
// this; the terminal platform makes the terminal show it.
struct Screen {
  std::array<std::uint8_t, kScreenBytes> cells{};
  int row = 1;  // cursor, 1-based
  int col = 1;
  bool cursor_visible = true;
  int shape_start = 6;  // cursor scan lines (colour cell is 0..7)
  int shape_end = 7;

  std::uint8_t& ch(int r, int c) { return cells[((r - 1) * kCols + (c - 1)) * 2]; }
  std::uint8_t& attr(int r, int c) { return cells[((r - 1) * kCols + (c - 1)) * 2 + 1]; }
};

// Outcome of a platform call: 0 is success, otherwise the errno value.
struct Status {
  int error = 0;
  bool ok() const { return error == 0; }
  static Status Ok() { return {}; }
  static Status Errno(int e) { return Status{e}; }
};

// Input reads; Output writes an emptied file; Random reads and writes,
// making the file when it is missing; Existing reads and writes a file that
// is there and never makes one (ENOENT when it is missing).
enum class OpenMode { Input, Output, Random, Existing };

struct Date {
  int year = 0;  // four digits
  int month = 0;
  int day = 0;
};

class Platform {
 public:
  Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  virtual ~Platform() = default;

  // ---- display ----
  Screen& screen() { return screen_; }
  // BIOS equipment byte (410h) and keyboard flag byte (417h).
  std::uint8_t equipment = 0;
  std::uint8_t kbd_flags = 0;
  // Make the terminal show the screen memory now (done before every key wait).
  virtual void flush() {}

  // ---- keyboard ----
  // Takes one waiting key without blocking. A key is one character, or
  // character 0 followed by the scan code for an extended key. Decoding Ins
  // toggles kFlagInsert, as the BIOS did.
  virtual bool read_key(std::string& raw) = 0;
  // True while bytes wait at the keyboard that read_key has not yet made a
  // key of (a lone Esc within its sequence time-out); wait_input then
  // returns when the time-out has passed.
  virtual bool keys_pending() { return false; }
  // Blocks until a key may be waiting or `seconds` have passed (flushes first).
  virtual void wait_input(double seconds) = 0;

  // ---- speaker and clock ----
  virtual void tone(int hz, double seconds) = 0;
  // Seconds since midnight, with fraction.
  virtual double clock() = 0;
  virtual Date today() = 0;
  // Seconds since 1970-01-01 00:00 UTC, for the change log's times; 0 on a
  // platform without a clock of its own.
  virtual std::int64_t utc_seconds() { return 0; }
  // Who is at the keyboard, for the change log: the login name and the
  // terminal's name (as "pts/3"); empty when the machine cannot tell.
  virtual std::string login_name() { return {}; }
  virtual std::string terminal_name() { return {}; }
  virtual void sleep(double seconds) = 0;

  // ---- drives and files ----
  // Names are "X:NAME" or "NAME" (default drive), "\" or "/" separators; a
  // name starting with "/" is a host path (shipped data files). "LPT1:..."
  // is the printer device.
  virtual char current_drive() = 0;
  // Free bytes on drive letter (A..Z); -1 when the drive is not installed.
  virtual std::int64_t free_bytes(char drive) = 0;
  // Find-first: -1 a normal file matches, 0 none, else DOS error (3 path not found).
  virtual int find_first(const std::string& pattern) = 0;
  virtual Status file_open(const std::string& name, OpenMode mode, int& fd) = 0;
  virtual Status file_close(int fd) = 0;
  virtual Status file_read(int fd, std::uint8_t* buf, std::size_t n, std::size_t& got) = 0;
  virtual Status file_write(int fd, const std::uint8_t* buf, std::size_t n) = 0;
  virtual Status file_pread(int fd, std::uint64_t off, std::uint8_t* buf, std::size_t n,
                            std::size_t& got) = 0;
  virtual Status file_pwrite(int fd, std::uint64_t off, const std::uint8_t* buf,
                             std::size_t n) = 0;
  virtual Status file_size(int fd, std::uint64_t& size) = 0;
  // Creates the directory `name` (named like a file); EEXIST when something
  // of that name is there already.
  virtual Status make_directory(const std::string& name) = 0;
  // The directories matching `pattern` (DOS wildcards in its last part,
  // e.g. "C:YE*"), their names only, sorted; empty when none or the drive
  // or directory is not there.
  virtual std::vector<std::string> find_directories(const std::string& pattern) = 0;
  // Gives file `from` the name `to` on the same drive in one step, replacing
  // a file `to` that exists; `from` is left as it was on failure.
  virtual Status rename_file(const std::string& from, const std::string& to) = 0;
  // ---- durability (the update journal, services/journal.h) ----
  // Makes what was written to fd reach the disk before returning (fsync).
  virtual Status file_sync(int fd) = 0;
  // Makes the directory entry of file `name` (its creation, renaming or
  // removal) reach the disk: the directory that holds it is synced.
  virtual Status directory_sync(const std::string& name) = 0;
  // Deletes file `name`; ENOENT when there is none.
  virtual Status file_remove(const std::string& name) = 0;
  // ---- session locks (company/session.h) ----
  // Takes the exclusive advisory lock on file `name` (created when missing)
  // without waiting, and writes this program's process id and terminal into
  // it. Ok also when this program holds it already (taken, or inherited from
  // the program that handed over). EWOULDBLOCK: another program holds it, and
  // `holder` gets what that one wrote there; EROFS, EACCES or EPERM: the file
  // cannot be made or opened for writing. The lock lasts until lock_release,
  // the end of the program (a crash included) or the end of the last program
  // it is handed over to.
  virtual Status lock_take(const std::string& name, std::string& holder) = 0;
  // True when this program holds the lock on file `name`.
  virtual bool lock_held(const std::string& name) = 0;
  // Lets go of the lock on file `name`; nothing when it is not held.
  virtual void lock_release(const std::string& name) = 0;
  // Printer status in the classic status-byte form: 10h selected, 20h out
  // of paper, 80h not busy; 0 when no printer is set up.
  virtual int printer_status() = 0;
  // What the printer said when it last could not print, for the message
  // line: the first line its command wrote to its error output, or why it
  // is no printer (a command that is not there); empty when nothing failed.
  // Taking it clears it. A print whose command failed still closes Ok.
  virtual std::string take_printer_message() { return {}; }
  // Host path of a shipped data file (current directory first, then the
  // installation's share directory); empty when not found.
  virtual std::string shipped_file(const std::string& name) = 0;
  // Host path of the DOS-style `name`, for a library that opens files by
  // itself (the OFX statement reader); empty when there is none.
  virtual std::string host_path(const std::string& name) {
    (void)name;
    return {};
  }

  // ---- settings (TORV_* variables) ----
  virtual std::optional<std::string> setting(const std::string& name) = 0;
  // Changes a setting for this program and the programs it starts.
  virtual void set_setting(const std::string& name, const std::string& value) = 0;

  // ---- program life ----
  // The block the previous program handed over; empty for a start by hand.
  virtual std::vector<std::uint8_t> take_handover() = 0;
  // Replaces this program by `program` (lower-case executable name) with the
  // block. Returns only on failure (the program could not be started).
  virtual Status start_program(const std::string& program,
                               const std::vector<std::uint8_t>& block) = 0;
  // The directory start_program looks for the programs in, for messages;
  // empty when there is none to name.
  virtual std::string program_directory() { return {}; }
  // A line for the error output, written when the program ends (once the
  // terminal is restored, so that it is still to be read after the end);
  // ASCII and host paths, as they are.
  virtual void say_at_end(const std::string& line) { (void)line; }
  // Ends the program: the terminal is restored and the process exits.
  [[noreturn]] virtual void end_program(int status) = 0;
  // Runs the user's shell with the terminal restored; back in raw mode after.
  virtual int run_shell() = 0;

 protected:
  Screen screen_;
};

}  // namespace torv
