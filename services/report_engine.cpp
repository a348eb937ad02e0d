// SPDX-License-Identifier: GPL-3.0-or-later
// The report output engine: paging, headings and page numbers, keeping
// groups together, print codes, the screen preview with its pauses, the stop
// dialog and the printer error prompt.
#include "services/report_engine.h"

#include "services/csv.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "console/boxes.h"
#include "console/editors.h"
#include "console/keyboard.h"
#include "console/keyhelp.h"
#include "console/savebuf.h"
#include "console/screen.h"
#include "platform/cp437.h"
#include "records/money_date.h"
#include "services/files.h"
#include "services/page_files.h"
#include "services/stop.h"

namespace torv {
namespace {

constexpr int kPreviewSlot = 6;
constexpr char kPreviewTag = 'P';
constexpr std::uint8_t kDiamond = 4;
constexpr int kPageNumberColumn = 73;
constexpr int kScrollLines = 10;
// A printer fed raw (a device such as /dev/usb/lp0) needs carriage return and
// line feed to start the next line at the left margin; spoolers and files take
// the same bytes, so every output line ends this way.
constexpr const char* kLineEnd = "\r\n";
// Every printed page ends with a form feed, so that the next one starts a
// sheet of its own whatever the printer's page-start codes do.
constexpr const char* kPageEnd = "\f";
// The page number on the message line is redrawn at most this often.
constexpr double kProgressEvery = 0.25;
constexpr std::size_t kPageNumberWidth = 8;
constexpr int kProgressColumn = 75;
constexpr int kProgressWidth = 6;

// Colour pairs of the engine's screens: colour display, then monochrome.
struct Pair {
  int cfg, cbg, mfg, mbg;
};
constexpr Pair kBarColour{12, 0, 2, 0};
constexpr Pair kHeadingColour{15, 0, 10, 0};
constexpr Pair kLineColour{14, 0, 10, 0};
constexpr Pair kPromptColour{0, 11, 10, 0};
constexpr Pair kBoxColour{12, 0, 2, 0};
constexpr Pair kBoxText{15, 0, 10, 0};
constexpr Pair kAnswerColour{14, 0, 2, 0};

void use(Kit& k, const Pair& c) {
  if (k.colour != 0)
    set_colour(k, c.cfg, c.cbg);
  else
    set_colour(k, c.mfg, c.mbg);
}

bool to_screen(const ReportEngine& e) { return e.output_file == 0; }

int headings_used(const ReportEngine& e) { return std::clamp(e.heading_count, 0, kMaxHeadings); }

Text trim_right(const Text& t) {
  std::size_t end = t.find_last_not_of(' ');
  return end == Text::npos ? Text() : t.substr(0, end + 1);
}


// Report text goes into screen memory cell by cell: what a report prints may
// hold "~", which the mark-up printer would take for a code.
void put_plain_at(Kit& k, int row, int col, const Text& text) {
  Screen& s = k.scr();
  const std::uint8_t a = k.attr_byte();
  const int n = std::min<int>(static_cast<int>(text.size()), kCols - col + 1);
  for (int i = 0; i < n; ++i) {
    s.ch(row, col + i) = static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]);
    s.attr(row, col + i) = a;
  }
}

void put_plain(Kit& k, int row, const Text& text) { put_plain_at(k, row, 1, text); }

Text right_aligned(const Text& t, int width) {
  const std::size_t w = static_cast<std::size_t>(width);
  return t.size() >= w ? t.substr(t.size() - w) : Text(w - t.size(), ' ') + t;
}

// The prompt row's text, with its colour.
void show_prompt(Kit& k, const Text& text) {
  use(k, kPromptColour);
  SCR30(k, kPromptRow, 1, text);
}

// One write of the output file, straight to the platform: a failure here
// belongs to the printer error prompt, not to the file layer's dialog.
// 0, or the error number.
int write_once(Kit& k, int n, const Text& bytes) {
  if (n < 1 || n > kMaxFiles || k.files[static_cast<std::size_t>(n)].mode == ' ')
    return kErrBadFileNumber;
  FileEntry& f = k.files[static_cast<std::size_t>(n)];
  if (f.mode != 'O') return kErrBadFileMode;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  Status st = f.append ? k.p->file_pwrite(f.fd, f.write_pos, data, bytes.size())
                       : k.p->file_write(f.fd, data, bytes.size());
  if (!st.ok()) return error_number_for(k, st.error, f.path);
  if (f.append) f.write_pos += bytes.size();
  return 0;
}

char printer_error_prompt(Kit& k);

// Writes bytes to the output file. A failure asks Retry / Quit / Abort: R
// writes again, Q cancels the run (the output goes on without these bytes),
// A or Esc end the program with the error.
void send(Kit& k, const Text& bytes) {
  ReportEngine& e = PRN05(k);
  if (bytes.empty()) return;
  if (e.output_file == kFileOutput) {
    e.file_bytes += bytes;
    return;
  }
  for (;;) {
    const int error = write_once(k, e.output_file, bytes);
    if (error == 0) return;
    const char answer = printer_error_prompt(k);
    if (answer == 'R') continue;
    if (answer == 'Q') {
      e.cancelled = true;
      e.quit_at_error = true;
      return;
    }
    stop_error(k, error);
  }
}

// Writes the printer output gathered so far (nothing once the run is cancelled).
void flush_out(Kit& k) {
  ReportEngine& e = PRN05(k);
  if (!e.cancelled) send(k, e.pending);
  e.pending.clear();  // its room is kept for the next page
}

// Esc during output: "Stop Printing [Y/N] ? Y". True when the user stopped
// the run (cancelled is then set).
bool stop_dialog(Kit& k) {
  ReportEngine& e = PRN05(k);
  // What was printed before the Esc goes out before the question waits.
  flush_out(k);
  SCR15(k);
  const Text handle = SCR55(k, 11, 25, 3, 31, 0);
  use(k, kBoxColour);
  SCR40(k, 11, 26, 1, 25, -1, 1, 0);
  use(k, kBoxText);
  SCR30(k, 12, 28, "Stop Printing [Y/N] ? Y~M:1~");
  use(k, kAnswerColour);
  SCR20(k);
  const Text answer = INP30(k, "~YN");
  SCR110(k, "-" + handle);
  e.cancelled = (answer == "Y");
  return e.cancelled;
}

// Runs the stop dialog when Esc is waiting. True when the run is stopped.
bool check_esc(Kit& k) { return esc_waiting(k) && stop_dialog(k); }

// Waits for a key at a pause of the screen preview; Esc cancels the run,
// as the prompt says. True when the run is stopped.
bool wait_for_key(Kit& k) {
  const KeyHelpScope key_help(k, kPreviewKeys);
  if (KEY70(k) != kKeyEsc) return false;
  PRN05(k).cancelled = true;
  return true;
}

// The printer error prompt for a failed write: 'R', 'Q', 'A' or Esc.
char printer_error_prompt(Kit& k) {
  SCR15(k);
  const Text handle = SCR55(k, 11, 25, 6, 31, 0);
  use(k, kBoxColour);
  SCR40(k, 11, 26, 3, 25, -1, 1, 0);
  use(k, kBoxText);
  SCR30(k, 12, 28, " *** Printer Error ***~B~");
  SCR30(k, 13, 30, "Press [R] to Retry");
  SCR30(k, 14, 30, "Press [Q] to Quit");
  const Text answer = INP30(k, "~QRA~");
  SCR110(k, "-" + handle);
  return answer.empty() ? 'Q' : answer[0];
}

// Adds bytes of the page's lines to the printer output unless the run is
// cancelled; the sheet now has something on it.
void write_out(Kit& k, const Text& bytes) {
  ReportEngine& e = PRN05(k);
  if (e.cancelled) return;
  e.pending += bytes;
  e.sheet_open = true;
}

// Text in the progress columns at the right end of the message line, in
// the message line's colour, put on show at once.
void draw_progress(Kit& k, const Text& text) {
  Screen& sc = k.scr();
  const int row = sc.row, col = sc.col;
  const Text noted = SCR160(k);
  SCR95(k, "h");
  put_plain_at(k, kRows, kProgressColumn, right_aligned(text, kProgressWidth));
  SCR95(k, noted);
  sc.row = row;
  sc.col = col;
  k.p->flush();
}

// The page number being printed, redrawn at most a few times a second: a
// long printer run is seen to be working.
void show_progress(Kit& k) {
  ReportEngine& e = PRN05(k);
  const double now = k.p->clock();
  double since = now - e.progress_shown;
  if (since < 0) since += 86400;  // past midnight
  if (e.progress_shown >= 0 && since < kProgressEvery) return;
  e.progress_shown = now;
  draw_progress(k, std::to_string(e.page_number));
}

// The 8 characters of page_number_text written at `out`, built by hand: a
// long run writes one on every page.
void write_page_number(char* out, int n) {
  auto u = static_cast<unsigned>(std::max(n, 0));
  if (u < 10000) {
    // "Page 001" .. "Page 999", "Page1000" .. "Page9999".
    std::memcpy(out, "Page ", 5);
    if (u >= 1000)
      put_two_digits(out + 4, u / 100);
    else
      out[5] = static_cast<char>('0' + u / 100);
    put_two_digits(out + 6, u % 100);
    return;
  }
  // "Pg 10000" .. "Pg 99999", then "P" and the last 7 digits.
  const bool seven = u >= 100000;
  std::memcpy(out, seven ? "P0000000" : "Pg 00000", kPageNumberWidth);
  char* p = out + kPageNumberWidth;
  if (seven) u %= 10000000;
  for (int digits = seven ? 7 : 5; digits >= 2; digits -= 2) u = two_digits_before(p, u);
  *--p = static_cast<char>('0' + u % 10);
}

// Appends the centred form of `len` characters at `t` (see CentreTitle).
void append_centred(const ReportEngine& e, Text& out, const char* t, std::size_t len) {
  const int n = static_cast<int>(len);
  if (e.printer.double_available && n <= 40) {
    out.append(static_cast<std::size_t>((80 - 2 * n) / 2), ' ');
    out += e.printer.double_on;
    out.append(t, len);
    out += e.printer.double_off;
    return;
  }
  // nearbyint takes halves to the even neighbour.
  const int blanks = static_cast<int>(std::nearbyint((80 - n) / 2.0));
  out.append(static_cast<std::size_t>(std::max(blanks, 0)), ' ');
  out.append(t, len);
}

// A heading's length without its trailing blanks, and whether it is
// centred: with the printer's codes, all its printed line depends on
// besides its text.
std::size_t heading_length(std::string_view h) {
  std::size_t n = h.size();
  while (n > 0 && h[n - 1] == ' ') --n;
  return n;
}
bool centred_heading(std::string_view h) {
  return h.size() >= 3 && h[0] == '~' && h[1] == 'C' && h[2] == '~';
}

// Appends heading line `heading` of a printed page to the page's output:
// centred when it starts "~C~", otherwise as it is, both without their
// trailing blanks.
void append_heading(const ReportEngine& e, Text& out, const Text& heading) {
  const std::size_t len = heading_length(heading);
  if (centred_heading(heading))
    append_centred(e, out, heading.data() + 3, len - 3);
  else
    out.append(heading, 0, len);
  out += kLineEnd;
}

using HeadingTexts = std::array<Text, kMaxHeadings + 1>;

// Composes headings 1 .. count of `texts` into layout `l`.
void compose_layout(const ReportEngine& e, HeadingLayout& l, const HeadingTexts& texts, int count) {
  l.count = count;
  l.printed.clear();
  for (std::size_t i = 1; i <= static_cast<std::size_t>(count); ++i) {
    const Text& h = texts[i];
    l.centred[i] = centred_heading(h);
    l.length[i] = heading_length(h);
    append_heading(e, l.printed, h);
    // The text ends the line but for the line end and, in double width,
    // the code that ends it.
    const std::size_t text = l.length[i] - (l.centred[i] ? 3 : 0);
    std::size_t end = l.printed.size() - std::char_traits<char>::length(kLineEnd);
    if (l.centred[i] && e.printer.double_available && text <= 40) end -= e.printer.double_off.size();
    l.text_at[i] = end - text;
  }
}

// Line `line` of layout `l` now has text `t`: written in when it prints
// alike, else the layout is to be made again.
void note_text(HeadingLayout& l, std::size_t line, std::string_view t) {
  if (l.count < 0 || line > static_cast<std::size_t>(l.count)) return;
  const bool centred = centred_heading(t);
  const std::size_t length = heading_length(t);
  if (centred != l.centred[line] || length != l.length[line]) {
    l.count = -1;
    return;
  }
  const std::size_t skip = centred ? 3 : 0;
  std::memcpy(l.printed.data() + l.text_at[line], t.data() + skip, length - skip);
}

// The printed headings of the page: a kept layout that matches, its texts
// written in (the least recently used is looked at first, so that pages
// whose headings take turns, as the sections of a page do, find theirs at
// once), else composed in place of the least recently used.
const Text& page_headings(ReportEngine& e, int count) {
  std::array<bool, kMaxHeadings + 1> centred{};
  std::array<std::size_t, kMaxHeadings + 1> length{};
  for (std::size_t i = 1; i <= static_cast<std::size_t>(count); ++i) {
    centred[i] = centred_heading(e.heading[i]);
    length[i] = heading_length(e.heading[i]);
  }
  auto matches = [&](const HeadingLayout& l) {
    if (l.count != count) return false;
    for (std::size_t i = 1; i <= static_cast<std::size_t>(count); ++i)
      if (l.centred[i] != centred[i] || l.length[i] != length[i]) return false;
    return true;
  };
  auto& order = e.layouts_by_use;
  std::size_t pick = 0;
  while (pick < order.size() && !matches(e.heading_layouts[static_cast<std::size_t>(order[pick])])) ++pick;
  const bool found = pick < order.size();
  if (!found) pick = 0;
  const int chosen = order[pick];
  HeadingLayout& l = e.heading_layouts[static_cast<std::size_t>(chosen)];
  if (found) {
    for (std::size_t i = 1; i <= static_cast<std::size_t>(count); ++i) {
      const std::size_t skip = centred[i] ? 3 : 0;
      std::memcpy(l.printed.data() + l.text_at[i], e.heading[i].data() + skip, length[i] - skip);
    }
  } else {
    compose_layout(e, l, e.heading, count);
  }
  // Now the most recently used.
  for (std::size_t k = pick; k + 1 < order.size(); ++k) order[k] = order[k + 1];
  order.back() = chosen;
  return l.printed;
}

// The printed form of headings 1 .. count of the caller's `h`, made for
// this run when it was not.
const Text& kept_headings(const ReportEngine& e, PageHeadings& h, int count) {
  if (h.layout.count != count || h.made_in_run != e.run_number) {
    compose_layout(e, h.layout, h.text, count);
    h.made_in_run = e.run_number;
  }
  return h.layout.printed;
}

// Writes page number `n` into heading line 2 from column 73, making the
// line that long when it is shorter.
const Text& number_heading(Text& h2, int n) {
  const std::size_t at = kPageNumberColumn - 1;
  if (h2.size() < at) h2.resize(at, ' ');
  const std::size_t room = std::min<std::size_t>(h2.size() - at, kPageNumberWidth);
  if (room == kPageNumberWidth) {
    write_page_number(h2.data() + at, n);
  } else {
    char number[kPageNumberWidth];
    write_page_number(number, n);
    h2.replace(at, room, number, kPageNumberWidth);
  }
  return h2;
}

// Replaces "~DN~" and "~DF~" by the printer's double-width codes (dropped on
// the screen) and drops every other code. A "~" without a closing one is
// ordinary text.
Text translate_codes(const ReportEngine& e, const Text& line) {
  Text t = line;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t open = t.find('~', pos);
    if (open == Text::npos) break;
    const std::size_t close = t.find('~', open + 1);
    if (close == Text::npos) break;
    const Text code = t.substr(open + 1, 2);
    Text with;
    if (!to_screen(e)) {
      if (code == "DN") with = e.printer.double_on;
      if (code == "DF") with = e.printer.double_off;
    }
    t.replace(open, close - open + 1, with);
    pos = open + with.size();
  }
  return t;
}

// Starts a new page: the end-of-page pause on the screen, the page-start
// codes, the page number and the headings. False when the user stopped the
// run on the way.
bool new_page(Kit& k) {
  ReportEngine& e = PRN05(k);
  if (to_screen(e)) {
    if (e.lines_left != kNothingPrinted) {
      Text prompt = "End Of Page~E~";
      if (e.page_numbering) prompt += " " + std::to_string(e.page_number);
      prompt += ". Press any key to continue   (ESC - Cancel)";
      show_prompt(k, prompt);
      if (wait_for_key(k)) return false;
      SCR05(k, kPromptRow, 1, kPromptRow, kCols, 0);
      SCR05(k, kPreviewTop, 1, kPreviewBottom, kCols, 0);
    }
    e.screen_lines = 0;
  } else {
    // The page just ended leaves with its form feed.
    if (e.sheet_open) e.pending.push_back(*kPageEnd);
    e.sheet_open = false;
    flush_out(k);
    if (e.cancelled) return false;
    if (!e.printer.page_start.empty()) e.pending += e.printer.page_start;
  }

  PageHeadings* const kept = e.headings_in_use;
  if (kept) e.heading_count = kept->count;
  if (e.page_numbering) {
    e.page_number = (e.lines_left == kRestartNumbers) ? 1 : e.page_number + 1;
    if (kept) {
      Text& h2 = kept->text[2];
      HeadingLayout& l = kept->layout;
      constexpr std::size_t at = kPageNumberColumn - 1;
      if (l.count >= 2 && !l.centred[2] && h2.size() == l.length[2] && h2.size() >= at + kPageNumberWidth) {
        // Numbered before and printed as it is: only the number's 8
        // characters change, in the line and in its printed form.
        char* const printed = l.printed.data() + l.text_at[2] + at;
        write_page_number(printed, e.page_number);
        std::memcpy(h2.data() + at, printed, kPageNumberWidth);
      } else {
        note_text(l, 2, number_heading(h2, e.page_number));
      }
    } else {
      number_heading(e.heading[2], e.page_number);
    }
    if (!to_screen(e)) show_progress(k);
  }

  e.lines_left = e.page_length - e.heading_count - 3;

  const int count = headings_used(e);
  if (!to_screen(e) && count > 0) {
    // The page's headings go straight into its output, Esc looked at once
    // before them (the page is not split by a stop).
    if (e.cancelled || check_esc(k)) return false;
    e.pending += kept ? kept_headings(e, *kept, count) : page_headings(e, count);
    e.sheet_open = true;
  }
  // The screen shows the caller's headings as its own.
  if (kept && to_screen(e))
    for (int i = 1; i <= count; ++i) e.heading[static_cast<std::size_t>(i)] = kept->text[static_cast<std::size_t>(i)];
  for (int i = 1; i <= count && to_screen(e); ++i) {
    if (e.cancelled || check_esc(k)) return false;
    const Text text = CentreTitle(k, trim_right(e.heading[static_cast<std::size_t>(i)]));
    use(k, kHeadingColour);
    put_plain(k, i + 1, ExpandForScreen(k, text));
  }
  e.screen_lines += count;
  e.top_of_page = true;
  return !e.cancelled;
}

// One line after the page decisions: print codes, the preview count, Esc,
// the line count, the "display more" pause and the output itself. False
// when the user stopped the run.
bool put_line(Kit& k, const Text& line) {
  ReportEngine& e = PRN05(k);
  if (e.cancelled) return false;
  // Most lines carry no codes: they are used as they are, not copied.
  Text translated;
  const bool codes = line.find('~') != Text::npos;
  if (codes) translated = translate_codes(e, line);
  const Text& text = codes ? translated : line;
  if (to_screen(e)) ++e.screen_lines;
  if (check_esc(k)) return false;
  --e.lines_left;
  if (to_screen(e) && e.screen_lines > kPreviewLines) {
    show_prompt(k, "Press any key to display more (ESC - Cancel)~E~");
    if (wait_for_key(k)) return false;
    SCR05(k, kPromptRow, 1, kPromptRow, kCols, 0);
    SCR80(k, kPreviewTop, 1, kPreviewBottom, kCols, kScrollLines);
    e.screen_lines = kPreviewLines - kScrollLines + 1;
  }
  const std::size_t end = text.find_last_not_of(' ');
  if (end == Text::npos) {
    // A blank line right after the headings is not sent: the page-start
    // codes already moved the paper there.
    if (!to_screen(e) && !e.top_of_page) write_out(k, kLineEnd);
    return !e.cancelled;
  }
  if (to_screen(e)) {
    use(k, kLineColour);
    put_plain(k, e.screen_lines + 1, ExpandForScreen(k, text));
  } else if (!e.cancelled) {
    // Straight into the page's output: the line without its trailing blanks.
    e.pending.append(text, 0, end + 1);
    e.pending += kLineEnd;
    e.sheet_open = true;
  }
  e.top_of_page = false;
  return !e.cancelled;
}

// True when the line fits on the current page without a page decision.
bool fits(const ReportEngine& e, int lines) {
  return e.lines_left >= std::max(lines, e.keep_together) && e.lines_left > 0;
}

void print_line(Kit& k, const Text& line) {
  ReportEngine& e = PRN05(k);
  if (e.cancelled) return;
  const int group = e.keep_together;
  e.keep_together = 0;
  if (group > 0 && e.lines_left > 0 && group > e.lines_left) {
    // The group would be split: fill the page and say it goes on overleaf.
    const int blanks = e.lines_left;
    for (int i = 0; i < blanks; ++i)
      if (!put_line(k, "")) return;
    e.lines_left = 1;
    if (!put_line(k, "Continued ...")) return;
    if (!new_page(k)) return;
  } else if (e.lines_left < 1) {
    if (!new_page(k)) return;
  }
  put_line(k, line);
}

// Outside text (a printer's words, a directory) as plain text for the message
// line: "~" is markup.
Text plain_text(Text said) {
  std::replace(said.begin(), said.end(), '~', '-');
  return said;
}

// The directory TORV_REPORTS names, with a "/" at its end; empty when unset.
Text report_directory(Kit& k) {
  const auto dir = k.p->setting(kReportDirSetting);
  if (!dir || dir->empty()) return "";
  return dir->back() == '/' ? *dir : *dir + "/";
}

// True when directory `place` (ending in "/") is there.
bool directory_there(Kit& k, const Text& place) { return k.p->find_first(place + "*") != 3; }

// Why a directory could not be made, in a few words.
Text make_directory_failure(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return "no permission";
    case EROFS: return "read-only disk";
    case EEXIST:
    case ENOTDIR: return "a file has that name";
    case ENOSPC: return "disk full";
    default: return "error " + std::to_string(error);
  }
}

// `text` cut to `room` characters, keeping its end ("..." in front).
Text keep_end(const Text& text, std::size_t room) {
  return text.size() <= room ? text : "..." + text.substr(text.size() - room + 3);
}

// The message line's question, written from column 1 with the cursor after
// it; true for Y, false for N or Esc.
bool ask_yes_no(Kit& k, const Text& question) {
  const Text shown = plain_text(question).substr(0, 74);
  SCR50(k, shown + Text(74 - shown.size(), ' '));
  k.scr().row = 25;
  k.scr().col = static_cast<int>(shown.size()) + 1;
  SCR20(k);
  for (;;) {
    const Text key = KEY70(k);
    if (key == kKeyEsc) break;
    if (key.size() != 1) continue;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    if (c == 'Y') {
      SCR15(k);
      return true;
    }
    if (c == 'N') break;
  }
  SCR15(k);
  return false;
}

// The report directory, when TORV_REPORTS names one that is not there: the
// user is asked whether to make it (with any directories above it that are
// missing too). True when the file can go there; otherwise the message line
// has said why no file is written and a key was awaited.
bool report_directory_ready(Kit& k) {
  const Text place = report_directory(k);
  if (place.empty() || directory_there(k, place)) return true;
  const Text dir = place.size() > 1 ? place.substr(0, place.size() - 1) : place;
  if (!ask_yes_no(k, "No directory " + keep_end(dir, 27) + " (TORV_REPORTS): create it [Y/N]? ")) {
    SCR50(k, "No file written - Press any key");
    KEY70(k);
    return false;
  }
  for (std::size_t slash = place.find('/', 1); slash != Text::npos; slash = place.find('/', slash + 1)) {
    const Text level = place.substr(0, slash + 1);
    if (directory_there(k, level)) continue;
    const Status st = k.p->make_directory(level.substr(0, level.size() - 1));
    if (!st.ok() && !(st.error == EEXIST && directory_there(k, level))) {
      const Text why = make_directory_failure(st.error);
      const Text tail = ": " + why + " - Press any key";
      SCR50(k, plain_text("Cannot make " + keep_end(level.substr(0, level.size() - 1),
                                                    74 - 12 - tail.size()) +
                          tail));
      KEY70(k);
      return false;
    }
  }
  return true;
}

// Where a report file goes: the report directory when set, else the books'
// drive; a name already taken gets "-2", "-3" ... added.
Text report_file_name(Kit& k, const ReportFile& file, const char* extension) {
  Text place = report_directory(k);
  if (place.empty()) place = file.drive;
  const Text stem = place + report_file_stem(file);
  Text name = stem + extension;
  for (int n = 2; k.p->find_first(name) == -1; ++n)
    name = stem + "-" + std::to_string(n) + extension;
  return name;
}

// The end of a file run: the file made from what was printed, written
// through the file layer, and named on the message line.
void write_report_file(Kit& k) {
  ReportEngine& e = PRN05(k);
  if (e.cancelled) {
    SCR50(k, "Print-run cancelled - no file written - Press any key");
    KEY70(k);
    return;
  }
  if (!report_directory_ready(k)) return;
  Text content;
  const char* extension = ".txt";
  if (e.file_kind == FileKind::Csv && !e.csv.empty()) {
    content = e.csv;
    extension = ".csv";
  } else if (e.file_kind == FileKind::Pdf) {
    std::string error;
    if (!pdf_from_print(e.file_bytes, content, error)) {
      SCR50(k, "The PDF could not be made: " + error + " - Press any key");
      KEY70(k);
      return;
    }
    extension = ".pdf";
  } else {
    content = text_from_print(e.file_bytes);
  }
  e.file_bytes.clear();
  e.csv.clear();
  const Text name = report_file_name(k, e.file, extension);
  int n = FIL10(k, name);
  if (n <= 0) return;
  const int result = write_text(k, n, content);
  FIL30(k, n);
  if (result != 0) return;
  e.written = name;
  // The books' drive is left out of the name shown; a long one keeps its end.
  Text shown = name.rfind(e.file.drive, 0) == 0 && !e.file.drive.empty()
                   ? name.substr(e.file.drive.size())
                   : name;
  const Text tail = " - Press any key";
  const std::size_t room = 74 - 9 - tail.size();
  if (shown.size() > room) shown = "..." + shown.substr(shown.size() - room + 3);
  SCR50(k, "Written: " + shown + tail);
  KEY70(k);
}

}  // namespace

ReportEngine& new_engine(Kit& k) {
  ServicesState& run = services_state(k);
  run.report_engine = std::make_shared<ReportEngine>();
  return *run.report_engine;
}

void LoadPrinterDriver(Kit& k) { LoadPrinterDriver(k, PRN05(k).printer); }

int printer_status(Kit& k) { return k.p->printer_status(); }

bool PrinterReady(Kit& k) {
  if (!k.auto_printer_test) return true;
  const int status = printer_status(k);
  return (status & kPrinterSelected) != 0 && (status & kPrinterOutOfPaper) == 0;
}

int select_print_output(Kit& k, bool to_printer, const ReportFile& file) {
  ReportEngine& e = PRN05(k);
  e.output_file = 0;
  e.file_kind = FileKind::None;
  e.file_bytes.clear();
  e.csv.clear();
  if (!to_printer) return 0;
  if (const FileKind kind = file_kind_for(e.printer.key); kind != FileKind::None) {
    e.file_kind = kind;
    e.file = file;
    e.output_file = kFileOutput;
    return e.output_file;
  }
  if (printer_status(k) == 0) {
    const Text said = k.p->take_printer_message();
    SCR50(k, said.empty() ? Text(kNoPrinterMessage) : plain_text(said));
    k.p->flush();
    return 0;
  }
  if (PrinterReady(k)) {
    k.p->take_printer_message();  // the print tries it again, and says
    const int n = FIL10(k, kPrinterDevice);
    if (n > 0) e.output_file = n;
  } else if (const Text said = k.p->take_printer_message(); !said.empty()) {
    // Not on-line: the print is shown on the screen, and the printer's own
    // words say why.
    SCR50(k, "Printer not ready: " + plain_text(said));
    k.p->flush();
  }
  return e.output_file;
}

void StartPrintRun(Kit& k) {
  ReportEngine& e = PRN05(k);
  if (to_screen(e)) {
    if (k.slot_tag[kPreviewSlot] != kPreviewTag) {
      k.slot_tag[kPreviewSlot] = kPreviewTag;
      SCR60(k, kPreviewSlot);
      SCR05(k, 1, 1, kPromptRow, kCols, 0);
      use(k, kBarColour);
      const Text bar(kCols, static_cast<char>(kDiamond));
      put_plain(k, 1, bar);
      put_plain(k, kPreviewBottom + 1, bar);
    }
    // Kept aside only once: a second run inside the same preview must not
    // overwrite the real codes with the emptied ones.
    if (!e.condensed_kept) {
      e.kept_condensed_on = e.printer.condensed_on;
      e.kept_condensed_off = e.printer.condensed_off;
      e.condensed_kept = true;
    }
    e.printer.condensed_on.clear();
    e.printer.condensed_off.clear();
  }
  e.cancelled = false;
  e.page_numbering = true;
  e.page_length = kPageLength;
  e.lines_left = kNothingPrinted;
  e.page_number = 0;
  e.pending.clear();
  e.sheet_open = false;
  e.quit_at_error = false;
  e.progress_shown = -1;
  // The printer's codes may differ from the last run's.
  for (HeadingLayout& l : e.heading_layouts) l.count = -1;
  ++e.run_number;
  e.headings_in_use = nullptr;
  // The caller's "Please Wait" is seen before the work starts.
  if (!to_screen(e)) k.p->flush();
}

void PrintLine(Kit& k, Text& line) {
  print_line(k, line);
  line.clear();
}

void PrintLine(Kit& k, const Text& line) { print_line(k, line); }

void PrintBlock(Kit& k, std::string_view block, int lines) {
  ReportEngine& e = PRN05(k);
  if (e.cancelled || lines < 1) return;
  if (!to_screen(e)) {
    // The page the first line would start, as print_line starts it; the
    // keyboard was looked at before its headings.
    const bool started = e.lines_left < 1;
    if (started && !new_page(k)) return;
    if (fits(e, lines) && !(e.top_of_page && block.substr(0, 2) == kLineEnd) &&
        block.find('~') == std::string_view::npos) {
      if (!started && check_esc(k)) return;
      e.keep_together = 0;
      e.lines_left -= lines;
      e.pending += block;
      e.sheet_open = true;
      e.top_of_page = false;
      return;
    }
  }
  // Line by line: a page decision on the way, the screen, or print codes.
  Text line;
  std::size_t at = 0;
  for (int i = 0; i < lines && !e.cancelled; ++i) {
    const std::size_t end = block.find(kLineEnd, at);
    line.assign(block.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    at = end == std::string_view::npos ? block.size() : end + 2;
    print_line(k, line);
  }
}

void PageHeadings::set(int line, std::string_view t) {
  if (line < 1 || line > kMaxHeadings) return;
  const auto n = static_cast<std::size_t>(line);
  // A title that changes on every page keeps its length: copied in place.
  Text& h = text[n];
  if (h.size() == t.size())
    std::memmove(h.data(), t.data(), t.size());
  else
    h.assign(t);
  note_text(layout, n, h);
}

void UseHeadings(Kit& k, PageHeadings* h) {
  ReportEngine& e = PRN05(k);
  e.headings_in_use = h;
  if (h) e.heading_count = h->count;
}

void RestartPages(Kit& k) { PRN05(k).lines_left = kRestartNumbers; }

void NewPage(Kit& k) {
  ReportEngine& e = PRN05(k);
  if (e.lines_left == kNothingPrinted || e.lines_left == kRestartNumbers || e.top_of_page) return;
  e.lines_left = 0;
}

Text page_number_text(int n) {
  char t[kPageNumberWidth];
  write_page_number(t, n);
  return Text(t, kPageNumberWidth);
}

bool CheckStop(Kit& k) {
  ReportEngine& e = PRN05(k);
  return e.cancelled || check_esc(k);
}

Text CentreTitle(Kit& k, const Text& text) {
  if (text.rfind("~C~", 0) != 0) return text;
  Text out;
  append_centred(PRN05(k), out, text.data() + 3, text.size() - 3);
  return out;
}

Text ExpandForScreen(Kit& k, const Text& text) {
  const ReportEngine& e = PRN05(k);
  if (!e.printer.double_available) return text;
  const Text& on = e.printer.double_on;
  const Text& off = e.printer.double_off;
  Text out;
  bool wide = false;
  std::size_t i = 0;
  while (i < text.size()) {
    // The codes are matched as whole sequences, so that letters they share
    // with the text (ESC "W" and "WAGES") stay text; of two codes that start
    // alike the longer one is meant.
    const bool at_on = text.compare(i, on.size(), on) == 0;
    const bool at_off = !off.empty() && text.compare(i, off.size(), off) == 0;
    if (at_on && (!at_off || on.size() >= off.size())) {
      wide = true;
      i += on.size();
    } else if (at_off) {
      wide = false;
      i += off.size();
    } else {
      out.push_back(text[i++]);
      if (wide) out.push_back(' ');
    }
  }
  return out;
}

Text IndentFor(Kit& k, int width) {
  const ReportEngine& e = PRN05(k);
  const int n = (e.printer.double_available && !to_screen(e))
                    ? static_cast<int>(std::nearbyint(width / 2.0))
                    : width;
  return Text(static_cast<std::size_t>(std::max(n, 0)), ' ');
}

void EndPrintRun(Kit& k) {
  ReportEngine& e = PRN05(k);
  if (k.slot_tag[kPreviewSlot] == kPreviewTag) {
    show_prompt(k, e.cancelled
                       ? "This print-run has been cancelled - Press any key to continue~E~"
                       : "This print-run has ended - Press any key to continue~E~");
    KEY70(k);
    SCR115(k, kPreviewSlot);
    k.slot_tag[kPreviewSlot] = ' ';
    if (e.condensed_kept) {
      e.printer.condensed_on = e.kept_condensed_on;
      e.printer.condensed_off = e.kept_condensed_off;
      e.condensed_kept = false;
    }
  }
  if (!to_screen(e)) {
    // An Esc typed during the last lines stops the run rather than the
    // screen the report returns to.
    if (!e.cancelled) check_esc(k);
    flush_out(k);
    // The last page leaves with its form feed, a stopped one too.
    if (e.sheet_open && !e.quit_at_error) send(k, kPageEnd);
    e.sheet_open = false;
    if (e.progress_shown >= 0) draw_progress(k, "");
    e.progress_shown = -1;
  }
  if (e.output_file == kFileOutput) {
    write_report_file(k);
    e.output_file = 0;
  }
  // The number is released with the file: a later open may reuse it.
  if (e.output_file > 0) {
    FIL30(k, e.output_file);
    // A printer command that failed has taken the print without printing it.
    if (const Text said = k.p->take_printer_message(); !said.empty()) {
      SCR50(k, "Not printed: " + plain_text(said).substr(0, 45) + " - Press any key");
      KEY70(k);
    }
  }
  e.output_file = 0;
  e.headings_in_use = nullptr;
}

FileKind file_kind_for(const Text& key) {
  if (key == kPdfKey) return FileKind::Pdf;
  if (key == kTextKey) return FileKind::Text;
  if (key == kCsvKey) return FileKind::Csv;
  return FileKind::None;
}

bool CsvWanted(Kit& k) {
  const ReportEngine& e = PRN05(k);
  return e.output_file == kFileOutput && e.file_kind == FileKind::Csv && !e.cancelled;
}

void CsvRow(Kit& k, const std::vector<Text>& fields) {
  if (!CsvWanted(k)) return;
  Text& out = PRN05(k).csv;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    std::string utf8;
    const Text& f = fields[i];
    const std::size_t end = f.find_last_not_of(' ');
    for (std::size_t j = f.find_first_not_of(' '); end != Text::npos && j <= end; ++j) {
      const auto c = static_cast<std::uint8_t>(f[j]);
      if (c < 0x80)
        utf8.push_back(static_cast<char>(c));
      else
        append_utf8(utf8, cp437_to_unicode(c));
    }
    out += csv_cell(utf8);
  }
  out += "\r\n";
}

Text csv_amount(double amount) { return csv_decimal(std::llround(amount)); }

Text report_file_stem(const ReportFile& file) {
  Text stem;
  auto add = [&stem](const Text& words) {
    bool gap = !stem.empty();
    for (const char c : words) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x80 && std::isalnum(u)) {
        if (gap && !stem.empty()) stem += '-';
        gap = false;
        stem += static_cast<char>(std::tolower(u));
      } else {
        gap = true;
      }
    }
  };
  add(file.report.empty() ? Text("report") : file.report);
  add(file.company);
  // DD.MM.YY as the year first, so that the files sort by date.
  const Text& d = file.date;
  if (d.size() == 8 && d[2] == '.' && d[5] == '.') {
    const int yy = std::atoi(d.substr(6, 2).c_str());
    add(std::to_string(yy < 80 ? 2000 + yy : 1900 + yy) + "-" + d.substr(3, 2) + "-" +
        d.substr(0, 2));
  }
  return stem;
}

}  // namespace torv
