// SPDX-License-Identifier: GPL-3.0-or-later
// The file access layer: the file table of ten, the open/close/record
// routines FIL05..FIL40, sequential line, item and text access, the trace
// log and the error numbers every caller and the I/O error dialog share.
// Every program's data files go through here; errors go to FIL65.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "console/kit.h"

namespace torv {

// Error numbers shown by the dialog and returned (negated) to the
// callers after Ignore.
inline constexpr int kErrDeviceFault = 25;
inline constexpr int kErrOutOfPaper = 27;
inline constexpr int kErrBadFileNumber = 52;
inline constexpr int kErrFileNotFound = 53;
inline constexpr int kErrBadFileMode = 54;
inline constexpr int kErrDeviceIO = 57;
inline constexpr int kErrDiskFull = 61;
inline constexpr int kErrInputPastEnd = 62;
inline constexpr int kErrBadRecordNumber = 63;
inline constexpr int kErrBadFileName = 64;
inline constexpr int kErrTooManyFiles = 67;
inline constexpr int kErrDeviceUnavailable = 68;
inline constexpr int kErrPermissionDenied = 70;
inline constexpr int kErrDiskNotReady = 71;
inline constexpr int kErrPathFileAccess = 75;
inline constexpr int kErrPathNotFound = 76;
// The suite's own internal consistency error (see services/stop.h).
inline constexpr int kErrInternal = 250;

inline constexpr int kFileNameWidth = 64;

// An allocator whose value-less construction leaves the bytes as they come:
// a buffer that grows with resize is not zero-filled first.
template <typename T>
struct NoFillAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = NoFillAllocator<U>;
  };
  NoFillAllocator() = default;
  template <typename U>
  NoFillAllocator(const NoFillAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    std::construct_at(at, std::forward<Args>(args)...);
  }
};

// Records read whole (read_records): every byte is written by the read or
// zeroed where the file gave none, so growing it costs no fill of its own.
using RecordBytes = std::vector<std::uint8_t, NoFillAllocator<std::uint8_t>>;

// The error number for a failed platform call on `name` (an errno value).
// A missing file is told apart from a missing directory by a file search.
int error_number_for(Kit& k, int errno_value, const Text& name);

// Runs one guarded step of a file routine: `step` returns 0 or an error
// number. On an error the dialog (FIL65) is shown: Retry runs the step
// again, Ignore returns false with the error flag "Y" (Abort ends the
// program inside the dialog). True when the step succeeded.
bool guarded_step(Kit& k, const std::function<int()>& step);

// ---- results that must be looked at ----
// The open, record and sequential routines below are [[nodiscard]], as are
// the record routines of company/ built on them. A failure comes back only
// after the I/O error dialog: the user saw it and chose Ignore, and the
// record is left as each routine says (a read keeps or zeroes its buffer).
// A caller may drop the result, cast to void with the reason beside it,
// only where that left state is what it wants:
// - inside an update unit (services/journal.h): FIL40 there holds the write
//   and returns 0 (a refusal, such as a read-only session's, has already
//   been through the dialog); whether the update reached the files is the
//   result of commit_update, and a failure there is kept by the journal (a
//   saved journal is finished at the next start, an unsaved one dropped
//   whole), so a write inside the unit has nothing of its own to report;
// - a read whose left buffer is the fallback the caller wants (an entry
//   left empty, a zero TRAN record that ends a walk or shows a blank row);
// - a write outside a unit that the user chose to give up.
// A read whose left buffer would be written back, or would decide what is
// written, is never dropped: the caller stops there instead.

// ---- the six routines ----
// Open for sequential reading / writing (emptied) / record access with the
// record length (created when missing; in a read-only session, k.read_only,
// opened for reading only and never created). Result: the file number 1..10, or
// minus the error number after Ignore (the table is then unchanged).
[[nodiscard]] int FIL05(Kit& k, const Text& name);
[[nodiscard]] int FIL10(Kit& k, const Text& name);
[[nodiscard]] int FIL25(Kit& k, const Text& name, int record_length);
// FIL25 for reading a file that must be there already (the system control
// file at a cold start), opened as a read-only session opens it: never
// made and never needing a writable disk, so a missing file, directory or
// drive meets the dialog as an open "for RANDOM", and Retry opens it once
// it is there. Record writes to it fail.
[[nodiscard]] int open_existing_random(Kit& k, const Text& name, int record_length);
// Closes file n when open and sets n to 0; otherwise only the trace notes
// the request and n is left as it was.
void FIL30(Kit& k, int& n);
// Guarded trial read of record r (1-based) of file n into the file's own
// transfer buffer (k.files[n].transfer, record length bytes). A record
// beyond the end of the file reads as all zeros. While an update unit holds
// writes to the file (services/journal.h) the record reads as written there.
// 0, or minus the error.
[[nodiscard]] int FIL35(Kit& k, int n, int r);
// Guarded trial write of the transfer buffer as record r of file n (error
// 70 in a read-only session); counted in k.record_writes. While
// an update unit is open the write is held in it and reaches the file when
// the unit is committed. 0, or minus the error number.
[[nodiscard]] int FIL40(Kit& k, int n, int r);

// ---- record helpers the programs use ----
// FIL35, then copies the record into `out`: len bytes, zero-filled past the
// record length. 0, or minus the error number (out untouched).
[[nodiscard]] int read_record(Kit& k, int n, int r, std::uint8_t* out, std::size_t len);
// Guarded read of `count` records from record r (1-based) of record file n
// in one transfer into `out` (count times the record length): what a report
// reads whole. Records beyond the end of the file read as zeros, writes held
// by an open update as written there. 0, or minus the error number (after
// Ignore `out` is all zeros).
[[nodiscard]] int read_records(Kit& k, int n, int r, int count, RecordBytes& out);
// Copies `in` into the transfer buffer and writes it with FIL40. With len
// shorter than the record length the rest of the record keeps what the file
// holds (it is read first); longer input is cut. 0, or minus the error.
[[nodiscard]] int write_record(Kit& k, int n, int r, const std::uint8_t* in, std::size_t len);

// ---- sequential input (mode "I") ----
// True when nothing is left to read (a Ctrl+Z byte also ends a text file).
bool at_eof(Kit& k, int n);
// One line without its CR/LF (CR LF, LF or CR end a line). At the end of the
// file: error 62 through the dialog. 0, or minus the error number.
[[nodiscard]] int read_line(Kit& k, int n, Text& line);
// One comma-separated item: leading blanks skipped; a quoted item runs to
// the closing quote and may hold commas (anything after the quote up to the
// comma or line end is dropped); an unquoted item ends at a comma or line
// end and loses its leading and trailing blanks. Blank lines between items
// are skipped. At the end of the file: error 62. 0, or minus the error.
[[nodiscard]] int read_item(Kit& k, int n, Text& item);
// `count` items in a row into `items` (resized). 0, or minus the error.
[[nodiscard]] int read_items(Kit& k, int n, int count, std::vector<Text>& items);
// Everything left in the file. 0, or minus the error number.
[[nodiscard]] int read_all(Kit& k, int n, std::vector<std::uint8_t>& bytes);

// ---- sequential output (mode "O") ----
// Writes the bytes as they are (no line end added). 0, or minus the error.
[[nodiscard]] int write_text(Kit& k, int n, const Text& bytes);
// Writes the bytes and a line end ("\n").
[[nodiscard]] int write_line(Kit& k, int n, const Text& line);

// Closes every open file of the table except the trace file, which keeps
// logging until the program ends.
void close_all_files(Kit& k);
// Opens the trace file (appending, so a suite run keeps one log across
// hand-overs) and makes it the trace file. The file number, or minus the
// error number.
int open_trace(Kit& k, const Text& path);
// Writes one line to the trace file when one is set; never raises errors.
void trace_line(Kit& k, const Text& line);
// True when a trace file is set: callers build trace text only then.
bool tracing(const Kit& k);

}  // namespace torv
