// SPDX-License-Identifier: GPL-3.0-or-later
// The report output engine PRN05: every report's lines go through it to the
// printer (or another output file opened by the caller), to a report file
// (PDF, text or CSV) or to a 20-line preview on the screen. It owns the page
// (headings, page numbers, keeping groups together), the print codes, Esc to
// stop and the printer error prompt.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "console/kit.h"
#include "services/printer_driver.h"
#include "services/run_state.h"

namespace torv {

inline constexpr int kMaxHeadings = 8;
inline constexpr int kPageLength = 66;
// Values of lines_left with a meaning of their own.
inline constexpr int kNothingPrinted = -99;  // the run's first page has not started
inline constexpr int kRestartNumbers = -98;  // new page asked for, numbers from 1 again
// Rows of the screen preview.
inline constexpr int kPreviewTop = 2;
inline constexpr int kPreviewBottom = 21;
inline constexpr int kPreviewLines = 20;
inline constexpr int kPromptRow = 23;
// Printer status bits as the printer port reports them.
inline constexpr int kPrinterSelected = 0x10;
inline constexpr int kPrinterOutOfPaper = 0x20;
inline constexpr int kPrinterNotBusy = 0x80;
// The printer device every printing program opens.
inline constexpr const char* kPrinterDevice = "LPT1:BIN";

// Printer entries whose key names a file: the report goes to a file in
// place of the printer (see select_print_output).
enum class FileKind { None, Pdf, Text, Csv };
inline constexpr const char* kPdfKey = "P";
inline constexpr const char* kTextKey = "T";
inline constexpr const char* kCsvKey = "S";
// The kind of file printer key `key` stands for; None for a real printer.
FileKind file_kind_for(const Text& key);
// output_file of a file run: the bytes are kept until EndPrintRun.
inline constexpr int kFileOutput = -1;
// What a report file is named after and where it goes.
struct ReportFile {
  Text report;   // e.g. "Trial Balance"
  Text company;  // the company's name
  Text date;     // the run date, DD.MM.YY
  Text drive;    // the books' drive, "C:"
};
// The setting naming another directory for report files.
inline constexpr const char* kReportDirSetting = "TORV_REPORTS";
// Said at once when printouts go to the printer and there is none.
inline constexpr const char* kNoPrinterMessage =
    "no printer command: install CUPS (lp) or set TORV_PRINTER";

// Headings 1..count as printed, with where each line's text lies and
// what its printed line depends on besides its text: whether it is centred
// and its length without trailing blanks.
struct HeadingLayout {
  int count = -1;  // -1: not made
  std::array<bool, kMaxHeadings + 1> centred{};
  std::array<std::size_t, kMaxHeadings + 1> length{};   // without trailing blanks
  std::array<std::size_t, kMaxHeadings + 1> text_at{};  // where its text is in `printed`
  Text printed;
};

// Headings a caller keeps for pages of one kind that it prints again and
// again (the cash book's receipts, payments and control totals), in use
// through UseHeadings. The texts are as heading[] of the engine ("~C~"
// centres; the engine writes the page number into line 2) and change only
// through set(), which keeps their printed form in step: a page copies it
// whole.
struct PageHeadings {
  int count = 0;  // lines 1..count print
  std::array<Text, kMaxHeadings + 1> text{};
  // ---- kept by the engine ----
  HeadingLayout layout;
  int made_in_run = 0;
  // Heading `line` (1..8; any other number changes nothing) becomes `t`.
  void set(int line, std::string_view t);
};

// The engine's settings and state for one program run.
struct ReportEngine {
  // ---- set by the caller ----
  int output_file = 0;                       // 0 screen preview, else an open output file
  // Heading lines 1..8, "~C~" centres; a caller's own through UseHeadings
  // take their place.
  std::array<Text, kMaxHeadings + 1> heading{};
  int heading_count = 0;
  int keep_together = 0;  // lines of the next group; reset by the next line
  PrinterCodes printer;   // printer.key chosen by the caller; codes by LoadPrinterDriver
  // The printer test is the kit's auto_printer_test flag (the system setting).

  // ---- kept by the engine ----
  bool cancelled = false;  // the user stopped the run: later lines are ignored
  int page_length = kPageLength;
  int lines_left = kNothingPrinted;  // lines still free on the current page
  int page_number = 0;               // last page number used
  bool page_numbering = true;        // write "Page nnn" into heading line 2
  bool top_of_page = false;          // from the page start to the first line output
  int screen_lines = 0;              // preview rows in use
  // The condensed codes, kept aside while a screen run has emptied them.
  bool condensed_kept = false;
  Text kept_condensed_on, kept_condensed_off;
  // Printer output waiting to be written: sent a page at a time, at the end
  // of the run and before any wait for a key.
  Text pending;
  bool sheet_open = false;      // lines are on a sheet not yet ended by its form feed
  bool quit_at_error = false;   // Quit at the printer error prompt ended the output
  double progress_shown = -1;   // clock of the last page number shown on row 25
  // The printed headings of recent pages, each kept whole with where each
  // line's text went: a line prints the same around its text whenever it
  // is centred alike and as long (the page number and a page's title
  // change only their text), so a page whose lines all match a kept one's
  // copies it with its texts written in.
  static constexpr int kHeadingLayouts = 4;
  std::array<HeadingLayout, kHeadingLayouts> heading_layouts{};
  // Their numbers, the least recently used first.
  std::array<int, kHeadingLayouts> layouts_by_use{0, 1, 2, 3};
  // The caller's headings in use in place of heading[] (see UseHeadings),
  // and the number of this run, which their printed form was made for.
  PageHeadings* headings_in_use = nullptr;
  int run_number = 0;
  // A file run (output_file kFileOutput): the kind, the name parts, the
  // printed bytes, the CSV rows, and the name of the last file written.
  FileKind file_kind = FileKind::None;
  ReportFile file;
  Text file_bytes;
  Text csv;
  Text written;
};

// The engine of this run (a fresh one after SCR00).
ReportEngine& new_engine(Kit& k);
inline ReportEngine& PRN05(Kit& k) {
  return k.services && k.services->report_engine ? *k.services->report_engine : new_engine(k);
}

// Loads the codes of the printer PRN05(k).printer.key from PRINTERS.DRV
// (through the file layer: a missing file raises the I/O error dialog).
void LoadPrinterDriver(Kit& k);

// The printer port's status byte: selected and not busy when the printer
// device can be opened at this moment, otherwise 0 (not selected).
int printer_status(Kit& k);

// True when output may go to the printer: always with the printer test
// (k.auto_printer_test) off; otherwise the printer must be selected and
// not out of paper.
bool PrinterReady(Kit& k);

// Where the next print goes: with `to_printer` (the printout destination)
// and a printer entry that names a file (file_kind_for), the output is that
// file (kFileOutput; `file` names it); with a ready printer, the printer
// device is opened for output and its number becomes the output file;
// otherwise (or when the open was ignored) the output is the screen. When
// the printout destination is the printer and none is set up at all, the
// message line says so at once (kNoPrinterMessage) and the screen is used
// for this print only. Returns the output file number.
int select_print_output(Kit& k, bool to_printer, const ReportFile& file = {});

// True when the run's lines are also wanted as CSV rows (a CSV file run).
bool CsvWanted(Kit& k);
// Adds one CSV row (the cells by csv_cell of services/csv.h: texts in UTF-8
// without their leading and trailing blanks, guarded against formulas; plain
// numbers as they are) when CsvWanted and the run is not cancelled. Dates go
// in as csv_date gives them.
void CsvRow(Kit& k, const std::vector<Text>& fields);
// An amount in pence as a plain decimal of pounds for a spreadsheet:
// -123450 gives "-1234.50".
Text csv_amount(double pence);
// The file name (without directory) of a report file: report, company and
// date in lower case with "-" between words, e.g.
// "trial-balance-acme-ltd-2026-12-21", then the extension.
Text report_file_stem(const ReportFile& file);

// Starts a run: on the screen saves the screen into slot 6 (tag "P", unless
// a preview is already on) and draws the preview frame; for a screen run the
// condensed codes are emptied until EndPrintRun. Resets cancelled, page
// numbering, page length, lines left and page number. A printer run puts
// the screen (with the caller's "Please Wait" message) on show at once.
void StartPrintRun(Kit& k);

// Outputs one line (paging, headings, keep-together, print codes, Esc,
// printer errors) and empties `line`. Does nothing once the run is cancelled.
void PrintLine(Kit& k, Text& line);
void PrintLine(Kit& k, const Text& line);

// Outputs `lines` lines given as one block, each ending "\r\n" and without
// trailing blanks, exactly as that many PrintLine calls would (keep_together
// applies to the first); Esc is looked at once for the block. A block that
// fits on the page of a printer or file run is added whole.
void PrintBlock(Kit& k, std::string_view block, int lines);

// The headings of the pages from the next one on: `h` (kept by the caller
// until the run ends or other headings are used) with its count lines,
// which heading_count becomes; nullptr goes back to heading[] (as each run
// starts).
void UseHeadings(Kit& k, PageHeadings* h);

// Asks for a new page before the next line, with page numbers from 1 again.
void RestartPages(Kit& k);
// Asks for a new page before the next line, its number following the last
// one; nothing changes while the current page has no line yet (before the
// run's first page, after a new page was asked for, right after headings).
void NewPage(Kit& k);

// The 8 characters written into heading line 2 from column 73 for page n:
// "Page 001" .. "Page 999", "Page1000" .. "Page9999", "Pg 10000" ..
// "Pg 99999", then "P" and the last 7 digits.
Text page_number_text(int n);

// Looks at the keyboard during work that prints nothing yet (gathering
// figures before the first line): Esc runs the stop dialog. True when the
// run is stopped (now or before).
bool CheckStop(Kit& k);

// The printed form of a heading or title: a text starting "~C~" is centred
// on 80 columns, in double width when the printer has it and the text has at
// most 40 characters; any other text is returned as it is.
Text CentreTitle(Kit& k, const Text& text);

// The screen form of a text carrying the double-width codes: the codes are
// removed and each character between an on code and the next off code is
// followed by a blank. Unchanged when the printer has no double width.
Text ExpandForScreen(Kit& k, const Text& text);

// Blanks to put before text printed in double width: width / 2 (halves to
// even) when double width is in effect (the printer has it and the output
// is not the screen), else width blanks.
Text IndentFor(Kit& k, int width);

// Ends a run: a screen run shows its ended (or cancelled) message, waits for
// a key, puts the screen back from slot 6, blanks the tag and gives the
// condensed codes back. A printer run first takes an Esc still waiting (the
// stop dialog), writes what is left and ends its last page with a form feed.
// A file run writes its file (a PDF, plain text, or the CSV rows; a CSV
// run without rows writes plain text) through the file layer, into the
// TORV_REPORTS directory when set, else the books' drive, under
// report_file_stem with "-2", "-3" ... added when the name is taken; the
// message line names the file and a key is awaited. A cancelled file run
// writes nothing. The output file is closed (output_file becomes 0).
void EndPrintRun(Kit& k);

}  // namespace torv
