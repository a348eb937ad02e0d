// SPDX-License-Identifier: GPL-3.0-or-later
// The posting grid: twelve lines of one page side on screen, the entry line,
// movement, save, insert, delete, hand marks, block markers and leaving.
#include <algorithm>
#include <cctype>
#include <string>

#include "console/editors.h"
#include "console/keyboard.h"
#include "console/keyhelp.h"
#include "console/savebuf.h"
#include "console/screen.h"
#include "posting/post.h"
#include "records/money_date.h"
#include "services/image.h"
#include "services/journal.h"

namespace torv::post {
namespace {

// CP437 line characters of the grid.
constexpr char kDouble = '\xBA';      // ║
constexpr char kSingle = '\xB3';      // │
constexpr char kHorizontal = '\xC4';  // ─
constexpr char kJoinLeft = '\xC7';    // ╟
constexpr char kCross = '\xC5';       // ┼
constexpr char kJoinRight = '\xB6';   // ╢
constexpr char kShade = '\xB1';       // ▒
constexpr char kTick = '\xFB';        // √

const Text kSideFullMessage = "No more room for transactions on this page~B~";
const Text kTooLargeMessage = "Amount too large - a total or balance would pass 21,474,836.47~B~";

// Widths of the eight cells between the frame lines.
constexpr int kCellWidths[] = {5, 8, 20, 3, 10, 10, 3, 9};

// Column widths sum to 68; with seven joins, two frame characters and a blank at both ends the
// line is 79 characters. The blank ends are columns 1 and 79, which draw_row fills with the block
// marker and the status.
Text grid_line(char left, char join, char right) {
  Text t = " ";
  t.push_back(left);
  bool first = true;
  for (int w : kCellWidths) {
    if (!first) t.push_back(join);
    first = false;
    t.append(static_cast<std::size_t>(w), kHorizontal);
  }
  t.push_back(right);
  t.push_back(' ');
  return t;
}

const Text& row_template() {
  static const Text t = grid_line(kDouble, kSingle, kDouble);
  return t;
}
const Text& separator() {
  static const Text t = grid_line(kJoinLeft, kCross, kJoinRight);
  return t;
}

// Writes cells directly, so that stored texts are never read as mark-up.
void put_cells(Kit& k, int row, int col, const Text& text, const char* letter) {
  SCR95(k, Text("-") + letter);
  const std::uint8_t a = k.attr_byte();
  for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) <= kCols; ++i) {
    const int c = col + static_cast<int>(i);
    k.scr().ch(row, c) = static_cast<std::uint8_t>(text[i]);
    k.scr().attr(row, c) = a;
  }
}

// col counts from 1. The field is cut or padded to exactly width, so the replacement leaves the
// line's length unchanged and later columns stay in place. NUL bytes from stored records become
// blanks.
void overwrite(Text& line, int col, const Text& field, std::size_t width) {
  Text f = field.substr(0, width);
  for (char& c : f) c = c == '\0' ? ' ' : c;
  f.resize(width, ' ');
  line.replace(static_cast<std::size_t>(col - 1), width, f);
}

int first_shown(const Post& m) { return m.cur_line - m.cur_row + 1; }

void refresh_rows(Post& m, int from, int to) {
  for (int r = from; r <= to; ++r) {
    const int line = m.cur_line - m.cur_row + r;
    // An ignored read gives the zero record: a blank row.
    (void)read_tran(m.k, m.s, line < 1 ? 0 : m.lines.rec_of(line),
                    m.rows[static_cast<std::size_t>(r)]);
  }
  const int above = m.cur_line - m.cur_row;
  // An ignored read gives the zero record: a blank row.
  (void)read_tran(m.k, m.s, above < 1 ? 0 : m.lines.rec_of(above), m.rows[0]);
}

void draw_all(Post& m) {
  for (int r = 1; r <= kGridRows; ++r) draw_row(m, r);
}

void refresh_all(Post& m) {
  refresh_rows(m, 1, kGridRows);
  draw_all(m);
}

// False on the entry line, count + 1, and on the blank row of a pending insertion. Neither has a
// record yet, so marking and deleting test this before they use rec_of.
bool line_exists(const Post& m) { return m.cur_line <= m.count && !m.insertion; }

void wait_message(Post& m, const Text& text) {
  SCR50(m.k, text);
  VAR25(m.k, -3);
}

void leave_block_display(Post& m) {
  if (!m.block_display) return;
  m.block_display = false;
  draw_all(m);
}

// An insertion lives only in rows and count until it is saved, so undoing it needs no file write.
// The rows below close up and the last one is read again, since insert_row pushed its content off
// the grid.
void cancel_insertion(Post& m) {
  if (!m.insertion) return;
  m.insertion = false;
  m.count -= 1;
  for (int r = m.cur_row; r < kGridRows; ++r)
    m.rows[static_cast<std::size_t>(r)] = m.rows[static_cast<std::size_t>(r + 1)];
  refresh_rows(m, kGridRows, kGridRows);
  draw_all(m);
}

// While the insertion is pending, count is one more than lines.count. save_current and
// delete_current bring the two together again from lines.count; cancel_insertion does it by
// subtracting one.
void insert_row(Post& m) {
  for (int r = kGridRows; r > m.cur_row; --r)
    m.rows[static_cast<std::size_t>(r)] = m.rows[static_cast<std::size_t>(r - 1)];
  m.rows[static_cast<std::size_t>(m.cur_row)] = TranRecord{};
  m.insertion = true;
  m.count += 1;
  draw_all(m);
}

// ---- movement ----

void move_up(Post& m) {
  if (m.cur_line <= 1) return VAR05(m.k);
  const int left_row = m.cur_row;
  m.cur_line -= 1;
  m.cur_row -= 1;
  if (m.cur_row == 0) {
    m.cur_row = 10;
    m.rows[11] = m.rows[1];
    m.rows[12] = m.rows[2];
    refresh_rows(m, 1, 10);
    draw_all(m);
  } else {
    draw_row(m, left_row);
  }
}

void move_down(Post& m) {
  if (m.cur_line > m.count) return VAR05(m.k);
  m.cur_line += 1;
  m.cur_row += 1;
  if (m.cur_row > kGridRows) {
    m.cur_row = 3;
    m.rows[1] = m.rows[11];
    m.rows[2] = m.rows[12];
    refresh_rows(m, 3, kGridRows);
    draw_all(m);
  }
}

void page_up(Post& m) {
  if (m.cur_line <= 1) return VAR05(m.k);
  if (m.cur_line <= 10) {
    m.cur_row -= m.cur_line - 1;
    m.cur_line = 1;
    if (m.cur_row < 1) {
      m.cur_row = 1;
      refresh_all(m);
    }
  } else {
    m.cur_line -= 10;
    refresh_all(m);
  }
}

void page_down(Post& m) {
  if (m.cur_line == m.count + 1) return VAR05(m.k);
  if (m.cur_line - m.cur_row + kGridRows >= m.count + 1) {
    m.cur_row += m.count + 1 - m.cur_line;
    m.cur_line = m.count + 1;
  } else {
    m.cur_line = std::min(m.count + 1, m.cur_line + 10);
    refresh_all(m);
  }
}

void home(Post& m) {
  if (first_shown(m) > 1) {
    m.cur_line = 1;
    m.cur_row = 1;
    refresh_all(m);
  } else if (m.cur_line > 1) {
    m.cur_row -= m.cur_line - 1;
    m.cur_line = 1;
  } else {
    VAR05(m.k);
  }
}

void end(Post& m) {
  const int entry = m.count + 1;
  if (first_shown(m) + kGridRows - 1 < entry) {
    m.cur_line = entry;
    m.cur_row = 11;
    refresh_all(m);
  } else if (m.cur_line != entry) {
    m.cur_row += entry - m.cur_line;
    m.cur_line = entry;
  } else {
    VAR05(m.k);
  }
}

void move(Post& m, int hot) {
  const bool was_inserting = m.insertion;
  cancel_insertion(m);
  switch (hot) {
    case kHotUp: return move_up(m);
    case kHotDown:
      // Cancelling the insertion pulls the following line up under the cursor, so Down has already
      // arrived there; a further step would skip that line.
      if (!was_inserting) move_down(m);
      return;
    case kHotPgUp: return page_up(m);
    case kHotPgDn: return page_down(m);
    case kHotHome: return home(m);
    default: return end(m);
  }
}

// ---- the line's records ----

void copy_page(Post& m) { m.page = PageRecord::unpack(m.s.page_record.data()); }

void toggle_marker(Post& m, char marker) {
  leave_block_display(m);
  if (!line_exists(m)) return;
  const int rec = m.lines.rec_of(m.cur_line);
  TranRecord t;
  // An ignored read gives the zero record: written back, it would wipe the line.
  if (read_tran(m.k, m.s, rec, t) < 0) return;
  t.block_marker = t.block_marker == marker ? ' ' : marker;
  name_update(m.k, "block marker");
  (void)write_tran(m.k, m.s, rec, t);  // after Ignore the marker is not kept, as the user chose
  m.markers_changed = true;
  m.rows[static_cast<std::size_t>(m.cur_row)] = t;
  draw_row(m, m.cur_row);
}

void hand_mark(Post& m) {
  Kit& k = m.k;
  if (!line_exists(m)) return;
  const TranRecord& here = m.rows[static_cast<std::size_t>(m.cur_row)];
  char status = 'M';
  if (here.status == 'M' || here.status == 'Y') {
    SCR50(k, "Are you sure [Y/N] ?");
    k.scr().row = 25;
    k.scr().col = 49;
    SCR20(k);
    const Text key = KEY70(k);
    if (key != "Y" && key != "y") return;
    status = 'N';
  }
  int from = m.cur_line, to = m.cur_line;
  if (m.block_display) {
    if (const int b = block_of(m, m.cur_line); b > 0) {
      from = m.blocks[static_cast<std::size_t>(b)].start;
      to = m.blocks[static_cast<std::size_t>(b)].end;
    }
  }
  for (int line = from; line <= to; ++line) {
    const int rec = m.lines.rec_of(line);
    TranRecord t;
    // An ignored read gives the zero record: written back, it would wipe the line.
    if (read_tran(k, m.s, rec, t) < 0) continue;
    t.status = status;
    name_update(k, "hand mark");
    (void)write_tran(k, m.s, rec, t);  // after Ignore the status is not kept, as the user chose
  }
  if (from == to) {
    m.rows[static_cast<std::size_t>(m.cur_row)].status = status;
    draw_row(m, m.cur_row);
  } else {
    refresh_all(m);
  }
}

void delete_current(Post& m) {
  Kit& k = m.k;
  leave_block_display(m);
  if (!line_exists(m)) return;
  SCR50(k, "Are you sure [Y/N]?  ");
  k.scr().row = 25;
  k.scr().col = 47;
  if (INP30(k, "YN") != "Y") return show_status(m);
  SCR30(k, 25, 47, "Yes");
  TranRecord stored;
  // Without the stored line its postings could not be reversed.
  if (read_tran(k, m.s, m.lines.rec_of(m.cur_line), stored) < 0) return show_status(m);
  // The postings are reversed before the store removes the line: a chain
  // the store would refuse is refused here, before anything is written.
  if (later_pages_sound(k, m.s, m.current_page_rec) == kDamaged) {
    wait_message(m, kBooksDamagedMessage);
    return show_status(m);
  }
  LateChange late;
  if (!ask_filed_period(m, stored, nullptr, late)) return show_status(m);
  if (!nominal_sums_fit(m, stored, TranRecord{}) ||
      !side_sums_fit(k, m.s, m.current_page_rec, m.side, -std::int64_t{stored.total},
                     -std::int64_t{stored.vat})) {
    wait_message(m, kTooLargeMessage);
    return show_status(m);
  }
  const PageSide before = m.lines;
  bool markers = false;
  int r = 0;
  {
    // The reversed postings, the block markers and the removal reach the
    // files together.
    UpdateScope unit(k, m.s, "posting delete");
    reverse_postings(m, stored);
    write_late_lines(m, late);
    markers = keep_markers_on_delete(m, m.cur_line);
    delete_line(k, m.s, m.lines, m.cur_line);
    r = unit.commit();
  }
  if (r < 0 && drop_unjournalled_writes(k)) {
    // The files never saw the removal: the line stays on screen as on disk.
    m.lines = before;
    // After Ignore the page shown stays as it was.
    (void)read_page(k, m.s, m.current_page_rec, m.page);
    wait_message(m, "The line was not deleted - the disk could not be written~B~");
    return refresh_all(m);
  }
  if (markers) m.markers_changed = true;
  copy_page(m);
  m.count = m.lines.count;
  refresh_all(m);
}

// Saves the typed line. False when it was not saved: the message says why
// and the caller offers the typed fields again.
bool save_current(Post& m, const TranRecord& work_in) {
  Kit& k = m.k;
  const TranRecord stored = m.rows[static_cast<std::size_t>(m.cur_row)];
  TranRecord work = work_in;
  if (m.line_changed) {
    const AnalysisBlock* analysis = work.nominal == -1 ? &m.analysis : nullptr;
    if (!nominal_sums_fit(m, stored, work)) {
      wait_message(m, kTooLargeMessage);
      return false;
    }
    LateChange late;
    if (!ask_filed_period(m, stored, &work, late)) return false;
    const std::int16_t next_page = m.s.next_free_page, next_tran = m.s.next_free_tran;
    const PageSide before = m.lines;
    const int r = save_line(k, m.s, m.lines, m.cur_line, m.insertion, stored, work, analysis, [&] {
      reverse_postings(m, stored);
      apply_postings(m, work);
      write_late_lines(m, late);
    });
    if (r == kNoRoom) {
      const bool new_line = m.insertion || m.cur_line > m.lines.count;
      wait_message(m, new_line && m.lines.count >= kMaxLines ? kSideFullMessage : kTranFullMessage);
      return false;
    }
    if (r == kTooLarge) {
      wait_message(m, kTooLargeMessage);
      return false;
    }
    if (r == kDamaged) return false;  // the store has said why
    if (r < 0 && drop_unjournalled_writes(k)) {
      // The files never saw the line: the screen goes back to them.
      m.s.next_free_page = next_page;
      m.s.next_free_tran = next_tran;
      m.lines = before;
      // After Ignore the page shown stays as it was.
      (void)read_page(k, m.s, m.current_page_rec, m.page);
      wait_message(m, "The line was not saved - the disk could not be written~B~");
      return false;
    }
    copy_page(m);
    m.count = m.lines.count;
    m.insertion = false;
    m.rows[static_cast<std::size_t>(m.cur_row)] = work;
    if (r < 0) wait_message(m, "The line is kept in the update journal until the next start~B~");
  }
  draw_row(m, m.cur_row);
  m.cur_line += 1;
  m.cur_row += 1;
  if (m.cur_row > kGridRows) {
    m.cur_row = 6;
    refresh_all(m);
  }
  return true;
}

// The block check's answer: the cursor to the line it names, the message
// for three seconds or until a key.
void show_block_error(Post& m, const Text& message, int at) {
  draw_row(m, m.cur_row);
  const int row = m.cur_row + (at - m.cur_line);
  m.cur_line = at;
  if (row >= 1 && row <= kGridRows) {
    m.cur_row = row;
  } else {
    m.cur_row = std::min(7, at);
    refresh_all(m);
  }
  wait_message(m, message);
}

void block_display_key(Post& m) {
  if (m.block_display) {
    m.block_display = false;
    draw_all(m);
    return;
  }
  cancel_insertion(m);
  int at = 0;
  const Text message = check_blocks(m, true, at);
  if (message.empty()) {
    m.block_display = true;
    refresh_all(m);
    return;
  }
  show_block_error(m, message, at);
}

// Leaving the page: true when its block markers pair (or never changed);
// otherwise the check's answer is shown and the page stays.
bool markers_let_leave(Post& m) {
  Kit& k = m.k;
  if (!m.markers_changed) return true;
  SCR50(k, "Checking block markers ....");
  cancel_insertion(m);
  int at = 0;
  const Text message = check_blocks(m, false, at);
  if (message.empty()) return true;
  m.block_display = false;
  show_block_error(m, message, at);
  return false;
}

// Escape: true when the page is left.
bool ask_to_leave(Post& m) {
  SCR50(m.k, "Press ESC again to END or any other key to continue");
  if (KEY70(m.k) != kKeyEsc) {
    show_status(m);
    return false;
  }
  return markers_let_leave(m);
}

// F5: true when a line was chosen and the page may be left for it.
bool find_from_grid(Post& m) {
  if (!find_line(m)) return false;
  cancel_insertion(m);
  if (markers_let_leave(m)) return true;
  m.jump = false;
  return false;
}

// After U: the side, its page and the nominal table as the files now hold them.
void reload_side(Post& m) {
  m.lines = PageSide{};
  load_side(m.k, m.s, m.current_page_rec, m.side, m.lines);
  (void)read_page(m.k, m.s, m.current_page_rec, m.page);  // after Ignore the page stays as shown
  int at = 0;
  m.markers_changed = m.markers_changed || !check_blocks(m, false, at).empty();
  m.count = m.lines.count;
  m.cur_line = m.count + 1;
  m.cur_row = std::min(10, m.count) + 1;
  refresh_all(m);
  show_status(m);
}

void draw_screen(Post& m) {
  Kit& k = m.k;
  const Text name = account_name(m);
  Text title;
  if (m.unpresented)
    title = Text(m.side == 'R' ? "BANKINGS IN TRANSIT AT START - " : "UNPRESENTED CHEQUES AT START - ") +
            name;
  else
    title = Text(m.side == 'R' ? "POST RECEIPTS TO " : "POST PAYMENTS TO ") + name;
  SCR95(k, "f");
  SCR120(k, 4, 1, 80, title, "f");
  // The background is loaded once per Post and then redrawn from its slot in the save buffer.
  // Other code must leave that slot alone, or later draws show something else.
  if (!m.image_loaded) {
    m.image_loaded = true;
    std::uint8_t* slot = k.save_buffer.data() + kBackgroundSlot * kScreenBytes;
    load_shipped_image(k, k.colour ? "POST.SCC" : "POST.SCM", slot);
  }
  SCR150(k, kBackgroundSlot, 5, 5, 19);
}

// Twelve Y/N flags, one per hot key position. Unpresented items switch off positions 9 to 11, and
// the last is on only for account type B.
Text hot_keys_for(const Post& m) {
  Text t = "YYYYYYYN";
  t += m.unpresented ? "NNN" : "YYY";
  t += m.account_type == 'B' ? "Y" : "N";
  return t;
}

}  // namespace

void draw_row(Post& m, int r) {
  Kit& k = m.k;
  const TranRecord& t = m.rows[static_cast<std::size_t>(r)];
  const int screen_row = r + kRowOffset;
  if (t.page_no == 0) {
    put_cells(k, screen_row, 1, separator(), "q");
    return;
  }
  Text line = row_template();
  line[0] = t.block_marker == 'B' ? '[' : t.block_marker == 'E' ? ']' : ' ';
  overwrite(line, 3, t.tran_no, 5);
  overwrite(line, 9, format_date(t.date), 8);
  overwrite(line, 18, t.details, 20);
  overwrite(line, 39, nominal_code(m, t.nominal), 3);
  overwrite(line, 43, format_money(t.total, 10), 10);
  overwrite(line, 54, format_money(t.vat, 10), 10);
  overwrite(line, 65, vat_code_text(m, t.vat_code), 3);
  overwrite(line, 69, t.reference, 9);
  line[78] = t.status == 'Y' ? kTick : t.status == 'M' ? 'M' : ' ';
  if (m.block_display) {
    const int n = m.cur_line - m.cur_row + r;
    if (const int b = block_of(m, n); b > 0) {
      const Block& blk = m.blocks[static_cast<std::size_t>(b)];
      overwrite(line, 43, n == blk.end ? format_money(blk.total, 10) : Text(10, ' '), 10);
      if (n > blk.start && n < blk.end) line[0] = kShade;
      if (line[76] == ' ') line[76] = '>';
    }
  }
  put_cells(k, screen_row, 1, line, "q");
}

void show_status(Post& m) {
  Text t = " Page 0001 ~w~  ~h~ Line 001 of 001 ~w~  ~h~ Comment: " + Text(30, ' ') + " ~w~ ~h~";
  // Positions count from 1 and include the colour mark-up, so each value must be as long as the
  // text it replaces. The "Full" text and " BLOCK DISPLAY " are both 15 characters and exactly
  // cover positions 21 to 35.
  auto put = [&](std::size_t pos, const Text& v) { t.replace(pos - 1, v.size(), v); };
  auto digits = [](int v, int width) {
    Text d = std::to_string(std::max(0, v));
    // Numbers too wide keep their last digits, so the length stays fixed: 7 becomes 0007 and 12345
    // becomes 2345 at width 4.
    return d.size() >= static_cast<std::size_t>(width) ? d.substr(d.size() - static_cast<std::size_t>(width))
                                                        : Text(static_cast<std::size_t>(width) - d.size(), '0') + d;
  };
  if (m.unpresented)
    put(2, "UPI B/FWD");
  else
    put(7, digits(m.page_no, 4));
  if (m.cur_line > kMaxLines) {
    put(21, "Full: " + digits(m.count, 3) + " lines");  // the entry line of a full side
  } else {
    put(26, digits(std::max(1, m.cur_line), 3));
    put(33, digits(std::max({1, m.cur_line, m.count}), 3));
  }
  Text comment = m.rows[static_cast<std::size_t>(m.cur_row)].comment.substr(0, 30);
  // SCR50 reads tildes as mark-up, so a tilde in a stored comment is blanked along with NUL bytes.
  for (char& c : comment) c = (c == '\0' || c == '~') ? ' ' : c;
  comment.resize(30, ' ');
  put(55, comment);
  if (m.block_display) put(21, " BLOCK DISPLAY ");
  SCR50(m.k, t);
}

void show_totals(Post& m) {
  Kit& k = m.k;
  SCR95(k, "q");
  SCR30(k, 22, 7, format_money(m.page.opening_balance, 10));
  SCR30(k, 22, 29, format_money(m.page.receipts_total, 10));
  SCR30(k, 22, 51, format_money(m.page.payments_total, 10));
  SCR30(k, 22, 70, format_money(m.page.closing_balance, 10));
}

void run_grid(Post& m) {
  Kit& k = m.k;
  const KeyHelpScope key_help(k, kPostingGridKeys);
  m.lines = PageSide{};
  m.rows = {};
  m.insertion = false;
  m.markers_changed = false;
  m.block_display = false;
  m.blocks = {};
  draw_screen(m);
  load_side(k, m.s, m.current_page_rec, m.side, m.lines);
  // After Ignore the page shown stays as it was.
  (void)read_page(k, m.s, m.current_page_rec, m.page);
  {
    // A side whose markers do not pair already (an F3 saved by a run that
    // then ended) is checked on leaving as if its markers had changed here.
    int at = 0;
    m.markers_changed = !check_blocks(m, false, at).empty();
  }
  m.count = m.lines.count;
  m.cur_line = m.count + 1;
  m.cur_row = std::min(10, m.count) + 1;
  cursor_to_found(m);
  show_status(m);
  show_totals(m);
  refresh_all(m);
  if (m.has_prefill) {  // the new line's fields offer what the statement shows
    m.rows[static_cast<std::size_t>(m.cur_row)] = m.prefill;
    m.has_prefill = false;
  }

  for (;;) {
    m.line_changed = false;
    SCR85(k, "j", 0, 3, 0, 7);
    SCR85(k, "k", 0, 3, 0, 7);
    show_totals(m);
    INP20(k, find_keys(hot_keys_for(m)));
    Text entry;
    {
      const FindKey f5(k);
      entry = edit_tran_no(m, m.cur_row);
    }
    const int hot = k.exit_hot_key;
    Text word = trimmed(entry);
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    if (hot == kHotV) {
      if (find_from_grid(m)) break;
    } else if (hot == kHotF3 || hot == kHotF4) {
      toggle_marker(m, hot == kHotF3 ? 'B' : 'E');
    } else if (hot == kHotF2) {
      block_display_key(m);
    } else if (hot == kHotCtrlEnter) {
      hand_mark(m);
    } else if (m.insertion && (hot == kHotEsc || (hot == 0 && word == "D"))) {
      cancel_insertion(m);
    } else if (hot == 0 && word == "D") {
      delete_current(m);
    } else if (hot == 0 && word == "U") {
      cancel_insertion(m);
      leave_block_display(m);
      (void)undo_on_side(m);
      reload_side(m);
    } else if (hot == 0 && word == "I") {
      leave_block_display(m);
      if (m.count >= kMaxLines)
        wait_message(m, kSideFullMessage);
      else if (line_exists(m) && !tran_room(m.s, 1))
        wait_message(m, kTranFullMessage);
      else if (m.insertion)
        wait_message(m, "Cannot insert more than one line at a time~B~");
      else if (line_exists(m))
        insert_row(m);
    } else if (hot == 0) {
      leave_block_display(m);
      if (m.cur_line > kMaxLines) {
        wait_message(m, kSideFullMessage);
        continue;
      }
      if (!line_exists(m) && !tran_room(m.s, 1)) {
        wait_message(m, kTranFullMessage);
        draw_row(m, m.cur_row);
        continue;
      }
      TranRecord work = m.rows[static_cast<std::size_t>(m.cur_row)];
      Text no = entry.substr(0, 5);
      no.resize(5, ' ');
      work.tran_no = no;
      // A line that could not be saved is offered again as typed.
      bool saved = false;
      while (!saved && edit_line_fields(m, m.cur_row, work)) saved = save_current(m, work);
      if (!saved) draw_row(m, m.cur_row);
    } else if (hot >= kHotUp && hot <= kHotEnd) {
      move(m, hot);
    } else if (hot == kHotEsc) {
      if (ask_to_leave(m)) break;
    }
  }
  m.block_display = false;
}

}  // namespace torv::post
