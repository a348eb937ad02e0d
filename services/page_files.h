// SPDX-License-Identifier: GPL-3.0-or-later
// Printed pages as files: the bytes the report engine would send to a
// printer (CP437 text, CR LF line ends, a form feed after every page, the
// print codes of the file entries of PRINTERS.DRV) made into a PDF of A4
// pages or a plain UTF-8 text file. Used by the report engine's file runs.
#pragma once

#include <string>

namespace torv {

// The print codes the file entries use (ESC/P): ESC W 1 / ESC W 0 (also
// SO / DC4) double width, SI / DC2 condensed. Other ESC sequences are
// skipped with their one parameter byte.
inline constexpr char kEsc = 27;

// The pages as a PDF: A4 portrait, 66 lines of 12 points (6 lines an inch),
// 10 characters an inch, condensed 17.1, double width twice as wide, in
// DejaVu Sans Mono (through fontconfig) so that every CP437 character,
// £ and the box characters included, is drawn. A form feed starts a new
// page; a stream without text still gives one blank page. False (with
// `error` set) when the PDF could not be made.
bool pdf_from_print(const std::string& printed, std::string& pdf, std::string& error);

// The pages as plain text: UTF-8, LF line ends, the print codes dropped,
// a form feed between pages (none after the last one).
std::string text_from_print(const std::string& printed);

}  // namespace torv
