// SPDX-License-Identifier: GPL-3.0-or-later
// The statement import of the reconciliation: the file named by the user
// read as CSV (with the account's column mapping, chosen once and kept in
// the statement file) or OFX, its lines matched to the account's open
// lines and shown before anything is ticked, then the accepted matches
// ticked, their fingerprints kept and the statement's closing balance
// taken, all as one update.
#include <algorithm>
#include <cctype>

#include "check/reconcile.h"
#include "company/pages.h"
#include "console/boxes.h"
#include "console/editors.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "records/money_date.h"
#include "services/chain.h"
#include "services/files.h"
#include "services/journal.h"

namespace torv::check {
namespace {

using statement::BookItem;
using statement::CsvMapping;
using statement::Match;
using statement::Outcome;

constexpr const char* kTitle = "IMPORT BANK STATEMENT";
constexpr int kTop = 7;
constexpr int kBottom = 18;
constexpr int kRows = kBottom - kTop + 1;

// PC text in `n` columns, control bytes as blanks.
Text fit(const Text& t, std::size_t n) {
  Text out = t.substr(0, n);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  out.resize(n, ' ');
  return out;
}

// Text from the statement file as the screen shows it (a pound sign as the
// PC's, one character a character), `n` columns.
Text cut(const Text& t, std::size_t n) { return fit(statement::pc_text(t), n); }

Text money(std::int64_t v, int width) { return money_text(v, width); }

// Writes `text` into the cells of `row` from column 1, 80 columns, in the
// selected letter (outside text may hold "~", which SCR30 would take for a code).
void put_row(Kit& k, int row, const Text& text) {
  Text t = text;
  t.resize(kCols, ' ');
  for (int c = 1; c <= kCols; ++c) {
    k.scr().ch(row, c) = static_cast<std::uint8_t>(t[static_cast<std::size_t>(c - 1)]);
    k.scr().attr(row, c) = k.attr_byte();
  }
}

// The lines of the account as the statement may show them, the open ones
// or (`ticked`) those reconciled already: a block banking whose lines are
// all open (or all ticked) as one amount, every other line by itself.
std::vector<BookItem> book_items(const Account& a, bool ticked) {
  std::vector<BookItem> out;
  std::vector<bool> used(a.all.size(), false);
  for (std::size_t i = 0; i < a.all.size(); ++i) {
    if (used[i] || reconciled(a.all[i].t) != ticked) continue;
    const std::vector<int> block = block_of(a, static_cast<int>(i));
    const bool whole = !block.empty() && std::all_of(block.begin(), block.end(), [&](int j) {
      return reconciled(a.all[static_cast<std::size_t>(j)].t) == ticked;
    });
    BookItem it;
    const TranRecord& t = a.all[i].t;
    it.reference = shown_text(t.reference);
    if (whole) {
      it.block = true;
      it.details = "Block banking";
      for (int j : block) {
        const TranRecord& x = a.all[static_cast<std::size_t>(j)].t;
        it.amount += signed_amount(x);
        // The block reaches the bank with its last line.
        if (statement::day_number(x.date) > statement::day_number(it.date)) it.date = x.date;
        it.lines.push_back(j);
        used[static_cast<std::size_t>(j)] = true;
      }
    } else {
      it.date = t.date;
      it.amount = signed_amount(t);
      it.details = shown_text(t.details);
      it.lines = {static_cast<int>(i)};
    }
    out.push_back(it);
  }
  return out;
}

bool is_ofx(const Text& name) {
  const Text u = upper_text(trim_right(name));
  return u.size() > 4 && (u.substr(u.size() - 4) == ".OFX" || u.substr(u.size() - 4) == ".QFX");
}

void message(Kit& k, const Text& text) {
  SCR50(k, text + "~B~");
  VAR25(k, -3);
}

// ---- the column mapping ----

// Shows the file's first rows column by column and asks which column holds
// what, with `note` under them (why it asks again). False when the user
// leaves with Esc or the choice is not usable.
bool ask_mapping(Run& r, const std::string& bytes, CsvMapping& m, const Text& note = "") {
  Kit& k = r.k;
  const char separator = statement::guess_separator(bytes);
  const auto rows = statement::csv_rows(bytes, separator);
  if (!m.usable() || m.separator != separator) m = statement::propose_mapping(rows, separator);
  frame(r, "STATEMENT COLUMNS");
  if (!note.empty()) {
    SCR95(k, "p");
    SCR30(k, 23, 1, note + "~E~");
  }
  SCR95(k, "o");
  SCR30(k, 5, 1, "Col  First rows of the file");
  // From the heading row: rows above it are the bank's own details.
  const std::size_t top = m.heading_rows > 0 ? m.heading_rows - 1u : 0u;
  std::size_t columns = 0;
  for (std::size_t i = top; i < rows.size() && i < top + 4; ++i) columns = std::max(columns, rows[i].size());
  for (std::size_t c = 0; c < columns && c < 16; ++c) {
    Text line = (c + 1 < 10 ? " " : "") + std::to_string(c + 1) + "   ";
    for (std::size_t i = top; i < rows.size() && i < top + 3; ++i)
      line += cut(c < rows[i].size() ? rows[i][c] : "", 15) + " ";
    put_row(k, 6 + static_cast<int>(c), fit(line, 52));
  }
  struct Field {
    const char* label;
    std::uint8_t* value;
  };
  std::uint8_t format = m.date_format == 'I' ? 2 : 1;
  const Field fields[] = {
      {"Date column", &m.date},           {"Amount column", &m.amount},
      {"or Paid in column", &m.paid_in},  {"and Paid out", &m.paid_out},
      {"Description column", &m.description}, {"Reference column", &m.reference},
      {"Balance column", &m.balance},     {"Date 1 DD/MM 2 ISO", &format},
      {"Heading rows", &m.heading_rows},
  };
  constexpr int kFieldCount = 9;
  constexpr int kCol = 77;
  SCR95(k, "p");
  for (int i = 0; i < kFieldCount; ++i) SCR30(k, 6 + i, 55, fields[i].label);
  const auto draw = [&](int i) {
    SCR95(k, "p");
    const Text v = std::to_string(*fields[i].value);
    SCR30(k, 6 + i, kCol, Text(3 - std::min<std::size_t>(3, v.size()), ' ') + v);
  };
  for (int i = 0; i < kFieldCount; ++i) draw(i);
  // Entry 2 of the hot keys is Up here: back one field.
  const HotKey kept = k.hot_keys[2];
  k.hot_keys[2].key = kKeyUp;
  INP20(k, "YYNNNNNNNNNN");
  bool left = false;
  for (int i = 0; i < kFieldCount && !left;) {
    SCR50(k, "Type the column number (0 = none), <CR> next, [Up] back, [Esc] cancel");
    Text value = std::to_string(*fields[i].value);
    INP25(k, 6 + i, kCol, 3, value, false);
    if (k.exit_hot_key == 1) left = true;
    if (k.exit_hot_key == 2) {
      draw(i);
      i = std::max(0, i - 1);
      continue;
    }
    if (left) break;
    const int v = std::clamp(std::atoi(value.c_str()), 0, 99);
    *fields[i].value = static_cast<std::uint8_t>(i == 7 ? std::clamp(v, 1, 2) : v);
    draw(i);
    ++i;
  }
  k.hot_keys[2] = kept;
  if (left) return false;
  m.date_format = format == 2 ? 'I' : 'D';
  if (m.amount != 0) m.paid_in = m.paid_out = 0;
  if (!m.usable()) {
    message(k, "A date column and an amount (or paid in and paid out) are needed");
    return false;
  }
  return true;
}

// ---- the preview ----

struct Choice {
  Match match;
  int chosen = -1;  // index into match.items, -1 none (skipped)
};

Text state_word(const Choice& c) {
  switch (c.match.outcome) {
    case Outcome::kMatched: return c.chosen < 0 ? "SKIP" : "MATCH";
    case Outcome::kAmbiguous: return c.chosen < 0 ? "CHOOSE" : "PICKED";
    case Outcome::kImported: return "DONE";
    case Outcome::kUnmatched: break;
  }
  return "BANK";
}

Text book_text(const Account& a, const BookItem& it) {
  const Item& first = a.all[static_cast<std::size_t>(it.lines.front())];
  const Text page = first.page_no == kUnpresentedPageNo ? "UPI" : std::to_string(first.page_no);
  Text t = page + " " + format_date(it.date) + " ";
  t += it.block ? "Block of " + std::to_string(it.lines.size()) : fit(it.details, 12);
  t = fit(t, 23) + " " + fit(trim_right(it.reference), 9);
  return t;
}

Text preview_row(const Account& a, const statement::Line& l, const Choice& c,
                 const std::vector<BookItem>& items, const std::vector<BookItem>& ticked) {
  Text row = format_date(l.date) + money(l.amount, 12) + " " + cut(l.description, 18) + " " +
             fit(state_word(c), 6) + " ";
  if (c.match.outcome == Outcome::kImported && c.match.ticked >= 0)
    row += book_text(a, ticked[static_cast<std::size_t>(c.match.ticked)]);
  else if (c.match.outcome == Outcome::kAmbiguous && c.chosen < 0)
    row += std::to_string(c.match.items.size()) + " lines fit: [Space] picks one";
  else if (c.chosen >= 0)
    row += book_text(a, items[static_cast<std::size_t>(c.match.items[static_cast<std::size_t>(c.chosen)])]);
  else if (c.match.outcome == Outcome::kUnmatched)
    row += "not in the cash book";
  return row;
}

// Ticks what the user accepted, keeps the fingerprints, takes the closing
// balance: one update.
int apply(Run& r, Account& a, const statement::Statement& st, const std::vector<Choice>& choices,
          const std::vector<BookItem>& items, const CsvMapping* mapping, const Text& name) {
  UpdateScope unit(r.k, r.s);
  std::vector<std::uint64_t> prints;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const Choice& c = choices[i];
    if (c.chosen < 0) continue;
    const BookItem& it = items[static_cast<std::size_t>(c.match.items[static_cast<std::size_t>(c.chosen)])];
    for (int j : it.lines) set_status(r, a, j, true);
    prints.push_back(st.lines[i].print);
  }
  statement::save_prints(r.k, r.s, a.file, a.no, prints);
  statement::AccountStatement& s = a.stmt();
  if (st.has_closing) {
    s.balance = static_cast<std::int32_t>(std::clamp<std::int64_t>(st.closing, -999999999, 999999999));
    if (st.closing_date != 0) s.date = st.closing_date;
  }
  if (mapping != nullptr) s.mapping = *mapping;
  s.import_name = name;
  statement::save_account(r.k, r.s, a.file, a.no);
  return unit.commit();
}

// What preview() ended with.
enum class Ending { kCancelled, kTicked, kRemap, kPost };

Ending preview(Run& r, Account& a, const statement::Statement& st, std::vector<Choice>& choices,
               const std::vector<BookItem>& items, const std::vector<BookItem>& ticked, bool csv,
               int& current) {
  Kit& k = r.k;
  const int size = static_cast<int>(st.lines.size());
  int first = 0;
  current = 0;
  for (;;) {
    frame(r, kTitle);
    SCR95(k, "p");
    SCR30(k, 5, 1, "Bank Account " + std::to_string(a.no) + " - " + std::to_string(size) +
                       " statement lines" +
                       (st.problems.empty() ? Text() : ", " + std::to_string(st.problems.size()) +
                                                           " rows not read") + "~E~");
    SCR95(k, "o");
    SCR30(k, 6, 1, "Date          Amount Description        State  Cash book line~E~");
    if (size > 0) {
      current = std::clamp(current, 0, size - 1);
      first = std::clamp(first, std::max(0, current - kRows + 1), current);
    }
    for (int row = kTop; row <= kBottom; ++row) {
      const int n = first + row - kTop;
      SCR95(k, n == current ? "v" : n < size && choices[static_cast<std::size_t>(n)].chosen >= 0 ? "t" : "s");
      put_row(k, row, n < size ? preview_row(a, st.lines[static_cast<std::size_t>(n)],
                                             choices[static_cast<std::size_t>(n)], items, ticked)
                               : "");
    }
    int ticks = 0, bank = 0, open_choices = 0, done = 0;
    for (const Choice& c : choices) {
      if (c.chosen >= 0) ++ticks;
      if (c.match.outcome == Outcome::kUnmatched) ++bank;
      if (c.match.outcome == Outcome::kAmbiguous && c.chosen < 0) ++open_choices;
      if (c.match.outcome == Outcome::kImported) ++done;
    }
    SCR95(k, "p");
    SCR30(k, 20, 1, std::to_string(ticks) + " to tick, " + std::to_string(open_choices) +
                        " to choose, " + std::to_string(bank) + " not in the cash book, " +
                        std::to_string(done) + " done~E~");
    SCR30(k, 21, 1, st.has_closing ? "Closing balance" + money(st.closing, 12) +
                                         (st.closing_date != 0 ? " at " + format_date(st.closing_date) : "") + "~E~"
                                   : Text("No closing balance in the file~E~"));
    SCR95(k, "o");
    SCR30(k, 23, 1, Text("[Space] Pick/skip [T] Tick matches [P] Post a BANK line ") +
                        (csv ? "[M] Columns " : "") + "[Esc] Leave~E~");
    SCR50(k, st.problems.empty() ? Text("Cursor Keys Move") : "First row not read: " + st.problems.front());
    const Text key = KEY70(k);
    const Text u = upper_text(key);
    if (key == kKeyEsc) return Ending::kCancelled;
    if (u == "M" && csv) return Ending::kRemap;
    if (u == "T") {
      if (ticks == 0 && !st.has_closing) {
        message(k, "Nothing to tick");
        continue;
      }
      return Ending::kTicked;
    }
    if (size == 0) continue;
    if (move_cursor(key, size, kRows, current)) continue;
    if (u == "P") {
      if (choices[static_cast<std::size_t>(current)].match.outcome == Outcome::kUnmatched)
        return Ending::kPost;
      message(k, "Only a line that is not in the cash book (BANK) is posted from here");
      continue;
    }
    if (key == " ") {
      Choice& ch = choices[static_cast<std::size_t>(current)];
      const int n = static_cast<int>(ch.match.items.size());
      if (ch.match.outcome == Outcome::kMatched) ch.chosen = ch.chosen < 0 ? 0 : -1;
      // Through the lines that fit, then none; a line picked for one
      // statement line is not offered to another.
      if (ch.match.outcome == Outcome::kAmbiguous) {
        for (;;) {
          ch.chosen = ch.chosen + 1 >= n ? -1 : ch.chosen + 1;
          if (ch.chosen < 0) break;
          const int item = ch.match.items[static_cast<std::size_t>(ch.chosen)];
          const bool taken = std::any_of(choices.begin(), choices.end(), [&](const Choice& o) {
            return &o != &ch && o.chosen >= 0 &&
                   o.match.items[static_cast<std::size_t>(o.chosen)] == item;
          });
          if (!taken) break;
        }
      }
      if (current < size - 1) ++current;
    }
  }
}

Text ask_file(Run& r, const Account& a) {
  Kit& k = r.k;
  shadow_box(k, 11, 5, 1, 70, 1);
  SCR95(k, "q");
  SCR30(k, 12, 7, "Statement file :");
  SCR50(k, "Type the name of the CSV or OFX file, <CR> to read it, [Esc] to go back");
  INP20(k, "YNNNNNNNNNNN");
  Text value = a.stmt().import_name;
  INP05(k, 12, 24, 50, value, "");
  if (k.exit_hot_key != 0) return "";
  return trim_right(value);
}

// Posting takes the line over on the account's last page, with its date,
// details and amount filled in, and comes back to the reconciliation.
[[noreturn]] void post_line(Run& r, Account& a, const statement::Line& l) {
  statement::save_pending(r.k, r.s, a.file, a.no, l);
  SCR50(r.k, "Posting The Statement Line - Please Wait");
  close_all_files(r.k);
  r.s.control_file = r.s.tran_file = r.s.page_file = r.s.nominal_file = r.s.vatrate_file = 0;
  r.s.selector = statement::kPostStatementLine;
  TORVCHAN(r.k, "TORVPOST", r.s);
}

bool read_bytes(Run& r, const Text& name, std::string& out) {
  std::vector<std::uint8_t> bytes;
  int n = FIL05(r.k, name);
  if (n < 0) return false;
  const int got = read_all(r.k, n, bytes);
  FIL30(r.k, n);
  if (got < 0) return false;
  out.assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace

bool run_import(Run& r, Account& a) {
  Kit& k = r.k;
  const Text name = ask_file(r, a);
  if (name.empty()) return false;
  if (k.p->find_first(name) != -1) {
    message(k, "There is no file " + name);
    return false;
  }
  statement::Statement st;
  std::string bytes;
  CsvMapping mapping = a.stmt().mapping;
  const bool csv = !is_ofx(name);
  if (csv) {
    if (!read_bytes(r, name, bytes)) return false;
    if (!mapping.usable()) {
      if (!ask_mapping(r, bytes, mapping)) return false;
    } else if (statement::layout_changed(mapping, bytes)) {
      // Another layout (a second export channel, a changed one): its own
      // heading proposes the columns, and the user sees them first.
      const char separator = statement::guess_separator(bytes);
      mapping = statement::propose_mapping(statement::csv_rows(bytes, separator), separator);
      if (!ask_mapping(r, bytes, mapping,
                       "This file's heading differs from the one the columns were chosen for"))
        return false;
    }
  }
  for (;;) {
    if (csv) {
      // The columns are kept with the layout of the file they read.
      mapping.layout = statement::layout_print(statement::csv_rows(bytes, mapping.separator),
                                               mapping.separator, mapping.heading_rows);
      st = statement::read_csv(bytes, mapping);
    } else {
      Text why;
      if (!statement::read_ofx(k.p->host_path(name), st, why)) {
        message(k, why);
        return false;
      }
    }
    statement::fingerprint_lines(a.no, st);
    const std::vector<BookItem> items = book_items(a, false);
    const std::vector<BookItem> ticked = book_items(a, true);
    std::vector<Choice> choices;
    for (const Match& m :
         statement::match_lines(st.lines, items, a.stmt().window(), a.file, a.no, ticked))
      choices.push_back({m, m.outcome == Outcome::kMatched ? 0 : -1});
    int at = 0;
    switch (preview(r, a, st, choices, items, ticked, csv, at)) {
      case Ending::kCancelled:
        return false;
      case Ending::kPost:
        // The file and its columns are kept for the import after posting.
        if (csv) a.stmt().mapping = mapping;
        a.stmt().import_name = name;
        post_line(r, a, st.lines[static_cast<std::size_t>(at)]);
      case Ending::kRemap:
        if (!ask_mapping(r, bytes, mapping)) return false;
        continue;
      case Ending::kTicked:
        apply(r, a, st, choices, items, csv ? &mapping : nullptr, name);
        return true;
    }
  }
}

}  // namespace torv::check
