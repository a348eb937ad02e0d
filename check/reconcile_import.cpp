// SPDX-License-Identifier: GPL-3.0-or-later
// The statement import of the reconciliation: the file named by the user
// read as CSV (with the account's column mapping, chosen once and kept in
// the statement file) or OFX, its lines matched to the account's open
// lines and shown before anything is ticked, then the accepted matches
// ticked, their fingerprints kept and the statement's closing balance
// taken, all as one update. The lines the cash book lacks get a
// suggestion (a bank rule, else the account's history) and are posted
// with the ticks in that one update.
#include <algorithm>
#include <cctype>

#include "check/reconcile.h"
#include "check/reconcile_import_rules.h"
#include "company/batch_post.h"
#include "company/pages.h"
#include "console/boxes.h"
#include "console/editors.h"
#include "console/form.h"
#include "console/keyboard.h"
#include "console/keyhelp.h"
#include "console/screen.h"
#include "records/money_date.h"
#include "services/chain.h"
#include "services/files.h"
#include "services/journal.h"
#include "statement/rules.h"

namespace torv::check {
namespace {

using statement::BookItem;
using statement::CsvMapping;
using statement::Match;
using statement::Outcome;

constexpr const char* kTitle = "IMPORT BANK STATEMENT";

const KeyHelp kImportKeys{"IMPORT BANK STATEMENT",
                          {{"Up Down", "move through the statement lines"},
                           {"PgUp PgDn", "a screenful up or down"},
                           {"Space", "pick or skip the match"},
                           {"T", "tick the matches, take the closing balance"},
                           {"A", "post the suggested BANK lines, tick them and the matches"},
                           {"E", "change the BANK line's account, VAT code, details"},
                           {"R", "a bank rule from the BANK line"},
                           {"P", "post the BANK line in posting"},
                           {"M", "choose the CSV columns again"},
                           {"Esc", "leave, nothing ticked"},
                           {"Alt+H", "this list"}}};
constexpr int kTop = 7;
constexpr int kBottom = 18;
// 18 - 7 + 1 = 12 statement lines show at once; preview() scrolls by this figure and also gives it
// to move_cursor() as the page step.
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
  // Padding to the full width makes each call overwrite the whole row, so nothing of an earlier,
  // longer row stays behind; anything else on the row has to be drawn after this.
  Text t = text;
  t.resize(kCols, ' ');
  for (int c = 1; c <= kCols; ++c) {
    k.scr().ch(row, c) = static_cast<std::uint8_t>(t[static_cast<std::size_t>(c - 1)]);
    // The letter is whichever SCR95 selected last, so callers choose it before they call.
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
  // The name must be longer than its extension: a bare ".OFX" has four characters and is read as
  // CSV, like any name with another ending.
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
  statement::Suggestion suggestion;  // a BANK line's account, VAT code and details
};

bool suggested(const Choice& c) {
  return c.match.outcome == Outcome::kUnmatched && c.suggestion.nominal != 0;
}

// What the suggestions come from: the tables they are checked against,
// the company's rules and the account's history.
struct Learning {
  BatchTables tables;
  std::vector<statement::Rule> rules;
  std::vector<statement::RuleBytes> rules_damaged;  // written back as they were
  int rules_on_file = 0;
  statement::History history;
};

statement::History history_of(const Account& a) {
  statement::History h;
  for (const Item& it : a.all) h.add({it.t.details, it.t.side, it.t.nominal, it.t.vat_code});
  return h;
}

BatchLine batch_line(const statement::Line& l, const statement::Suggestion& s) {
  return BatchLine{l.date, l.amount, s.details, s.reference, s.nominal, s.vat_code};
}

// The suggestion of every BANK line not changed by hand; one the line
// could not be posted with (an account for the other side) is none.
void suggest_all(const Account& a, const statement::Statement& st, std::vector<Choice>& choices,
                 const Learning& learn) {
  for (std::size_t i = 0; i < choices.size(); ++i) {
    Choice& c = choices[i];
    if (c.match.outcome != Outcome::kUnmatched || c.suggestion.edited) continue;
    c.suggestion = statement::suggest(learn.rules, learn.history, a.no, st.lines[i]);
    if (c.suggestion.nominal != 0 &&
        !batch_refusal(learn.tables, batch_line(st.lines[i], c.suggestion)).empty()) {
      c.suggestion.source = statement::Source::kNone;
      c.suggestion.nominal = c.suggestion.vat_code = 0;
    }
  }
}

Text suggestion_text(const Learning& learn, const statement::Suggestion& s) {
  if (s.nominal == 0)
    return s.total > 0 ? "history disagrees (" + std::to_string(s.total) + ")" : "not in the cash book";
  Text t = nominal_code_of(learn.tables, s.nominal) + " " + vat_code_of(learn.tables, s.vat_code) + " ";
  if (s.edited) return t + "typed";
  if (s.source == statement::Source::kRule) return t + "rule " + std::to_string(s.rule + 1);
  return t + "history " + std::to_string(s.lines) + "/" + std::to_string(s.total);
}

// The word follows the user's choice as well as the outcome: a matched line reads SKIP once it is
// unticked, and an ambiguous one turns from CHOOSE to PICKED.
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
                 const std::vector<BookItem>& items, const std::vector<BookItem>& ticked,
                 const Learning& learn) {
  Text row = format_date(l.date) + money(l.amount, 12) + " " + cut(l.description, 18) + " " +
             fit(state_word(c), 6) + " ";
  if (c.match.outcome == Outcome::kImported && c.match.ticked >= 0)
    row += book_text(a, ticked[static_cast<std::size_t>(c.match.ticked)]);
  else if (c.match.outcome == Outcome::kAmbiguous && c.chosen < 0)
    row += std::to_string(c.match.items.size()) + " lines fit: [Space] picks one";
  else if (c.chosen >= 0)
    row += book_text(a, items[static_cast<std::size_t>(c.match.items[static_cast<std::size_t>(c.chosen)])]);
  else if (c.match.outcome == Outcome::kUnmatched)
    row += suggestion_text(learn, c.suggestion);
  return row;
}

// Ticks what the user accepted, keeps the fingerprints, takes the closing
// balance: one update.
int apply(Run& r, Account& a, const statement::Statement& st, const std::vector<Choice>& choices,
          const std::vector<BookItem>& items, const CsvMapping* mapping, const Text& name) {
  UpdateScope unit(r.k, r.s, "statement import");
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

// The lines to post: every BANK line with a suggestion.
std::vector<std::size_t> lines_to_post(const std::vector<Choice>& choices) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (suggested(choices[i])) out.push_back(i);
  return out;
}

// Posts the suggested BANK lines and ticks them with the matches picked,
// keeps the fingerprints of both and takes the closing balance: one update
// (post_batch). True when it was written; the message says what happened.
bool post_all(Run& r, Account& a, const statement::Statement& st, const std::vector<Choice>& choices,
              const std::vector<BookItem>& items, const CsvMapping* mapping, const Text& name) {
  Kit& k = r.k;
  if (const std::vector<int> breaks = statement::balance_breaks(st); !breaks.empty()) {
    const statement::Line& l = st.lines[static_cast<std::size_t>(breaks.front())];
    message(k, "The balance column breaks at row " + std::to_string(l.source_row) +
                   " (lines missing or out of order) - nothing posted");
    return false;
  }
  const std::vector<std::size_t> posting = lines_to_post(choices);
  std::vector<BatchLine> lines;
  for (std::size_t i : posting) lines.push_back(batch_line(st.lines[i], choices[i].suggestion));
  if (lines.empty()) {
    message(k, "No BANK line has a suggestion: [E] gives one its account");
    return false;
  }
  if (const int filed = lines_in_filed_periods(k, r.s, lines); filed > 0) {
    SCR50(k, "VAT for the dates of " + std::to_string(filed) +
                 (filed == 1 ? " line" : " lines") + " has already been returned - Post them [Y/N]?  ");
    if (INP30(k, "YN") != "Y") return false;
  }
  SCR50(k, "Posting " + std::to_string(lines.size()) + " Statement Lines - Please Wait");
  int ticks = 0;
  BatchPosted done;
  const int result = post_batch(r.k, r.s, a.no, lines, true, done, [&] {
    std::vector<std::uint64_t> prints;
    for (std::size_t i = 0; i < choices.size(); ++i) {
      const Choice& c = choices[i];
      if (c.chosen >= 0) {
        const BookItem& it = items[static_cast<std::size_t>(c.match.items[static_cast<std::size_t>(c.chosen)])];
        for (int j : it.lines) set_status(r, a, j, true);
        ++ticks;
      }
      if (c.chosen >= 0 || suggested(c)) prints.push_back(st.lines[i].print);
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
  });
  if (result == kBadLine) {
    const std::size_t i = posting[static_cast<std::size_t>(done.bad)];
    message(k, "Row " + std::to_string(st.lines[i].source_row) + " cannot be posted - nothing posted");
    return false;
  }
  if (result == kNoRoom || result == kTooLarge) {
    message(k, result == kNoRoom ? "There is no room for the lines in the books - nothing posted"
                                 : "A total or balance would pass 21,474,836.47 - nothing posted");
    return false;
  }
  if (result < 0 && done.recs.empty()) return false;
  // The lines posted join the list, ticked.
  for (int rec : done.recs) {
    Item it;
    it.rec = rec;
    if (read_tran(k, r.s, rec, it.t) < 0) continue;
    it.page_no = it.t.page_no;
    a.all.push_back(it);
  }
  message(k, std::to_string(done.recs.size()) + " lines posted and ticked, " + std::to_string(ticks) +
                 " matches ticked" + (done.new_pages > 0 ? ", a new page started" : "") +
                 (done.late > 0 ? ", " + std::to_string(done.late) + " late VAT adjustments" : ""));
  return true;
}

// Changes the suggestion of BANK line `l`: its nominal account, VAT code
// and details, in a box over the preview.
void edit_suggestion(Run& r, const Learning& learn, const statement::Line& l, statement::Suggestion& s) {
  Kit& k = r.k;
  constexpr int kTop = 12;
  shadow_box(k, kTop - 1, 10, 5, 60, 1);
  SCR95(k, "q");
  SCR30(k, kTop - 1, 14, " CHANGE THE SUGGESTION ");
  SCR30(k, kTop, 12, fit(statement::pc_text(l.description), 40) + money(l.amount, 12));
  SCR30(k, kTop + 1, 12, "Nominal account");
  SCR30(k, kTop + 2, 12, "VAT code (1 to 10)");
  SCR30(k, kTop + 3, 12, "Details");
  statement::Suggestion w = s;
  const HotKey kept = k.hot_keys[2];
  k.hot_keys[2].key = kKeyUp;
  const char side = l.amount < 0 ? 'P' : 'R';
  bool done = false;
  for (int i = 0; i < 3;) {
    INP20(k, "YYNNNNNNNNNN");
    SCR50(k, "<CR> next field, [Up] the field before, [Esc] leave it as it was");
    Text value = i == 0   ? (w.nominal == 0 ? Text() : trim_right(nominal_code_of(learn.tables, w.nominal)))
                 : i == 1 ? (w.vat_code == 0 ? Text() : std::to_string(w.vat_code))
                          : w.details;
    k.case_mode = i == 2 ? 0 : 1;
    INP05(k, kTop + 1 + i, 32, i == 0 ? 3 : i == 1 ? 2 : 20, value, free_text_template());
    k.case_mode = 0;
    const FieldStep step = field_step(k);
    if (step == FieldStep::Abandon) break;
    if (step == FieldStep::Back) {
      walk_field(step, i);
      continue;
    }
    Text refusal;
    if (i == 0) {
      const int n = nominal_named(learn.tables, value);
      if (!nominal_takes_side(learn.tables, n, side)) {
        refusal = n == 0 ? "There is no nominal account " + trim_right(value)
                         : Text("That account is not for ") + (side == 'R' ? "receipts" : "payments");
      } else {
        w.nominal = static_cast<std::int16_t>(n);
        if (w.vat_code == 0) w.vat_code = learn.tables.nominals[static_cast<std::size_t>(n)].vat_rate;
        SCR95(k, "q");
        SCR30(k, kTop + 1, 36, fit(learn.tables.nominals[static_cast<std::size_t>(n)].description, 25));
      }
    } else if (i == 1) {
      const int c = std::atoi(value.c_str());
      if (c < 1 || c > kBatchVatCodes) refusal = "A VAT code from 1 to 10";
      else w.vat_code = static_cast<std::int16_t>(c);
    } else {
      w.details = trim_right(value.substr(0, statement::kDetailsWidth));
    }
    if (!refusal.empty()) {
      message(k, refusal);
      continue;
    }
    if (++i == 3) done = true;
  }
  k.hot_keys[2] = kept;
  if (!done) return;
  w.edited = true;
  s = w;
}

// A rule made from BANK line `l`, the form prefilled from it: its payee,
// its side, this account, the suggestion's account and VAT code. The rule
// goes after the others; the suggestions are worked out again.
bool rule_from_line(Run& r, Learning& learn, const Account& a, const statement::Line& l,
                    const statement::Suggestion& s) {
  statement::Rule rule;
  rule.contains = statement::statement_payee(l.description);
  if (rule.contains.empty()) rule.contains = trim_right(cut(l.description, statement::kContainsWidth));
  rule.contains = rule.contains.substr(0, statement::kContainsWidth);
  rule.direction = l.amount < 0 ? 'P' : 'R';
  rule.account = static_cast<std::uint8_t>(a.no);
  rule.nominal = s.nominal;
  rule.vat_code = s.vat_code;
  if (static_cast<int>(learn.rules.size() + learn.rules_damaged.size()) >= statement::kMaxRules) {
    message(r.k, "The rules file is full");
    return false;
  }
  if (!edit_rule(r, learn.tables, rule, "RULE FROM THE LINE")) return false;
  learn.rules.push_back(rule);
  if (statement::save_rules(r.k, r.s, learn.rules, learn.rules_damaged, learn.rules_on_file) < 0) {
    learn.rules.pop_back();
    return false;
  }
  learn.rules_on_file = static_cast<int>(learn.rules.size() + learn.rules_damaged.size());
  return true;
}

// What preview() ended with.
enum class Ending { kCancelled, kTicked, kRemap, kPost, kPosted };

Ending preview(Run& r, Account& a, const statement::Statement& st, std::vector<Choice>& choices,
               const std::vector<BookItem>& items, const std::vector<BookItem>& ticked, bool csv,
               int& current, Learning& learn, const CsvMapping* mapping, const Text& name) {
  Kit& k = r.k;
  const KeyHelpScope key_help(k, kImportKeys);
  const int size = static_cast<int>(st.lines.size());
  const std::vector<int> breaks = statement::balance_breaks(st);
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
    SCR30(k, 6, 1, "Date          Amount Description        State  Cash book line / suggestion~E~");
    if (size > 0) {
      current = std::clamp(current, 0, size - 1);
      first = std::clamp(first, std::max(0, current - kRows + 1), current);
    }
    for (int row = kTop; row <= kBottom; ++row) {
      const int n = first + row - kTop;
      SCR95(k, n == current ? "v" : n < size && choices[static_cast<std::size_t>(n)].chosen >= 0 ? "t" : "s");
      put_row(k, row, n < size ? preview_row(a, st.lines[static_cast<std::size_t>(n)],
                                             choices[static_cast<std::size_t>(n)], items, ticked, learn)
                               : "");
    }
    int ticks = 0, bank = 0, open_choices = 0, done = 0, with = 0;
    for (const Choice& c : choices) {
      if (c.chosen >= 0) ++ticks;
      if (c.match.outcome == Outcome::kUnmatched) ++bank;
      if (suggested(c)) ++with;
      if (c.match.outcome == Outcome::kAmbiguous && c.chosen < 0) ++open_choices;
      if (c.match.outcome == Outcome::kImported) ++done;
    }
    if (!breaks.empty()) {
      SCR95(k, "p");
      SCR30(k, 19, 1, "Balance column breaks at row " +
                          std::to_string(st.lines[static_cast<std::size_t>(breaks.front())].source_row) +
                          ": lines missing or out of order~E~");
    }
    SCR95(k, "p");
    SCR30(k, 20, 1, std::to_string(ticks) + " to tick, " + std::to_string(open_choices) +
                        " to choose, " + std::to_string(bank) + " not in the cash book, " +
                        std::to_string(done) + " done, " + std::to_string(with) + " suggested~E~");
    SCR30(k, 21, 1, st.has_closing ? "Closing balance" + money(st.closing, 12) +
                                         (st.closing_date != 0 ? " at " + format_date(st.closing_date) : "") + "~E~"
                                   : Text("No closing balance in the file~E~"));
    SCR95(k, "o");
    SCR30(k, 22, 1, "[A] Post the suggested and tick  [E] Change a suggestion  [R] Rule from line~E~");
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
    if (u == "A") {
      if (post_all(r, a, st, choices, items, mapping, name)) return Ending::kPosted;
      continue;
    }
    if (size == 0) continue;
    if (move_cursor(key, size, kRows, current)) continue;
    Choice& here = choices[static_cast<std::size_t>(current)];
    const statement::Line& line = st.lines[static_cast<std::size_t>(current)];
    if (u == "P" || u == "E" || u == "R") {
      if (here.match.outcome != Outcome::kUnmatched) {
        message(k, "Only a line that is not in the cash book (BANK) is posted from here");
        continue;
      }
      if (u == "P") return Ending::kPost;
      if (u == "E") edit_suggestion(r, learn, line, here.suggestion);
      if (u == "R" && rule_from_line(r, learn, a, line, here.suggestion)) {
        here.suggestion.edited = false;
        suggest_all(a, st, choices, learn);
      }
      continue;
    }
    if (key == " ") {
      Choice& ch = here;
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
  // Esc and a blank name both come back as empty text, which run_import() takes as leaving the
  // import.
  if (k.exit_hot_key != 0) return "";
  return trim_right(value);
}

// Posting takes the line over on the account's last page, with its date,
// details and amount filled in, and comes back to the reconciliation.
[[noreturn]] void post_line(Run& r, Account& a, const statement::Line& l) {
  // Stored first because control does not return from the chain below; the posting must find the
  // line in what was saved.
  statement::save_pending(r.k, r.s, a.file, a.no, l);
  SCR50(r.k, "Posting The Statement Line - Please Wait");
  close_all_files(r.k);
  // The state travels on to the next program, so the handles of the files just closed are cleared
  // in it.
  r.s.control_file = r.s.tran_file = r.s.page_file = r.s.nominal_file = r.s.vatrate_file = 0;
  r.s.selector = statement::kPostStatementLine;
  TORVCHAN(r.k, "TORVPOST", r.s);
}

bool read_bytes(Run& r, const Text& name, std::string& out) {
  std::vector<std::uint8_t> bytes;
  int n = FIL05(r.k, name);
  if (n < 0) return false;
  const int got = read_all(r.k, n, bytes);
  // Closed before the result of the read is tested, so that a failed read does not leave the file
  // open.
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
  // The suggestions' rules, tables and history, read once for the import.
  Learning learn;
  if (read_batch_tables(k, r.s, learn.tables) < 0 ||
      statement::load_rules(k, r.s, learn.rules, learn.rules_damaged) < 0)
    return false;
  learn.rules_on_file = static_cast<int>(learn.rules.size() + learn.rules_damaged.size());
  learn.history = history_of(a);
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
      choices.push_back({m, m.outcome == Outcome::kMatched ? 0 : -1, {}});
    suggest_all(a, st, choices, learn);
    int at = 0;
    switch (preview(r, a, st, choices, items, ticked, csv, at, learn, csv ? &mapping : nullptr, name)) {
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
      case Ending::kPosted:
        return true;
    }
  }
}

}  // namespace torv::check
