// SPDX-License-Identifier: GPL-3.0-or-later
// The find box, the search and the list of lines found.
#include "company/search_screen.h"

#include <algorithm>
#include <string>

#include "company/book_walk.h"
#include "company/defaults.h"
#include "company/nominal.h"
#include "company/pages.h"
#include "company/vat_filed.h"
#include "console/boxes.h"
#include "console/editors.h"
#include "console/keyboard.h"
#include "console/keyhelp.h"
#include "console/list.h"
#include "console/savebuf.h"
#include "console/screen.h"
#include "console/text.h"
#include "records/money_date.h"
#include "services/files.h"

namespace torv {
namespace {

constexpr int kBoxTop = 7, kBoxLeft = 10, kBoxRows = 9, kBoxWidth = 58;
constexpr int kFieldCol = 42;
constexpr int kListTop = 6, kListRows = 16;  // rows 6..21
constexpr int kFields = 7;

struct Field {
  int row, col, width;
  const char* tmpl;  // INP05's template; nullptr: any text that shows
  const char* prompt;
};

const Field kForm[kFields] = {
    {kBoxTop + 2, kFieldCol, 10, "{0}.", "The amount, or the lowest of a range (blank: any amount)"},
    {kBoxTop + 2, kFieldCol + 15, 10, "{0}.", "The highest amount of the range (blank: that amount only)"},
    {kBoxTop + 3, kFieldCol, 9, nullptr, "The cheque number or reference, or part of it"},
    {kBoxTop + 4, kFieldCol, 20, nullptr, "Text the details hold (any case)"},
    {kBoxTop + 5, kFieldCol, 3, nullptr, "The nominal account's number or code (blank: any)"},
    {kBoxTop + 6, kFieldCol, 6, "{0}", "The first date, as DDMMYY (blank: from the first line)"},
    {kBoxTop + 6, kFieldCol + 15, 6, "{0}", "The last date, as DDMMYY (blank: to the last line)"},
};

Text& value_of(FindForm& f, int i) {
  Text* v[kFields] = {&f.amount_from, &f.amount_to, &f.reference, &f.details,
                      &f.nominal,     &f.date_from, &f.date_to};
  return *v[i];
}
const Text& value_of(const FindForm& f, int i) { return value_of(const_cast<FindForm&>(f), i); }

// Money as typed, in pence: digits with at most one point and two places.
bool pence_of(const Text& typed, std::int64_t& out) {
  const Text t = trimmed(typed);
  const auto point = t.find('.');
  const Text whole = t.substr(0, point);
  const Text part = point == Text::npos ? "" : t.substr(point + 1);
  if ((whole.empty() && part.empty()) || whole.size() > 9 || part.size() > 2 ||
      part.find('.') != Text::npos)
    return false;
  out = 0;
  for (char c : whole) out = out * 10 + (c - '0');
  out *= 100;
  if (!part.empty()) out += (part[0] - '0') * 10 + (part.size() > 1 ? part[1] - '0' : 0);
  return true;
}

int nominal_code_of(Kit& k, SharedState& s, const Text& code) {
  int file = s.nominal_file;
  const bool opened = file == 0;
  if (opened) file = FIL25(k, company_file_name(s, "NOMINAL"), NominalRecord::kSize);
  if (file <= 0) return 0;
  const std::int16_t before = s.nominal_file;
  s.nominal_file = static_cast<std::int16_t>(file);
  int found = 0;
  for (int n = 1; n <= kNominalRecords && found == 0; ++n) {
    NominalRecord r;
    if (read_nominal(k, s, n, r) < 0) break;  // after Ignore: not found
    if (!r.empty() && upper(trim_right(r.code)) == code) found = n;
  }
  s.nominal_file = before;
  if (opened) FIL30(k, file);
  return found;
}

void draw_form(Kit& k, const FindForm& f) {
  shadow_box(k, kBoxTop, kBoxLeft, kBoxRows, kBoxWidth, 2);
  SCR95(k, "q");
  SCR30(k, kBoxTop, kBoxLeft + 17, " F I N D   L I N E S ");
  SCR30(k, kBoxTop + 2, kBoxLeft + 3, "Amount (exact, or from - to)");
  SCR30(k, kBoxTop + 2, kFieldCol + 11, "to");
  SCR30(k, kBoxTop + 3, kBoxLeft + 3, "Cheque number or reference");
  SCR30(k, kBoxTop + 4, kBoxLeft + 3, "Details hold");
  SCR30(k, kBoxTop + 5, kBoxLeft + 3, "Nominal account");
  SCR30(k, kBoxTop + 6, kBoxLeft + 3, "Dates from");
  SCR30(k, kBoxTop + 6, kFieldCol + 11, "to");
  SCR30(k, kBoxTop + 8, kBoxLeft + 3, "<CR> next, on the last finds; [Up] back; [Esc] cancel");
  SCR95(k, "k");
  for (int i = 0; i < kFields; ++i) {
    const Field& fl = kForm[i];
    SCR30(k, fl.row, fl.col, cut(value_of(f, i), static_cast<std::size_t>(fl.width)));
  }
}

// The box's fields in turn; false on Esc.
bool ask_form(Kit& k, SharedState& s, FindForm& f, SearchCriteria& c) {
  draw_form(k, f);
  int i = 0;
  for (;;) {
    const Field& fl = kForm[i];
    set_prompt(k, fl.prompt);
    INP20(k, "YY");
    Text v = value_of(f, i);
    INP05(k, fl.row, fl.col, fl.width, v, fl.tmpl ? fl.tmpl : free_text_template());
    if (k.exit_hot_key == 1) return false;
    SCR95(k, "k");
    if (k.exit_hot_key == 2) {
      SCR30(k, fl.row, fl.col, cut(value_of(f, i), static_cast<std::size_t>(fl.width)));
      i = std::max(i - 1, 0);
      continue;
    }
    value_of(f, i) = trimmed(v);
    SCR30(k, fl.row, fl.col, cut(value_of(f, i), static_cast<std::size_t>(fl.width)));
    if (++i < kFields) continue;
    int bad = 0;
    Text why;
    if (read_find_form(f, c, bad, why, [&](const Text& code) { return nominal_code_of(k, s, code); }))
      return true;
    SCR50(k, why + "~B~");
    VAR25(k, -2);
    i = bad;
  }
}

void define_colours(Kit& k) {
  SCR85(k, "q", 0, 3, 0, 7);   // the box
  SCR85(k, "r", 8, 0, 7, 0);   // its shadow
  SCR85(k, "j", 0, 3, 0, 7);   // a field
  SCR85(k, "k", 0, 3, 0, 7);
  SCR85(k, "g", 7, 0, 7, 0);   // a line found
  SCR85(k, "v", 15, 1, 0, 7);  // the highlighted line, headings
}

const ListRules kRules{.keys = list_moves(true), .scroll = ListScroll::kFill, .page = ListPage::kWindow};

// The list; true with `chosen` on Enter, false on Esc.
bool show_found(Kit& k, const SearchResult& r, FoundLine& chosen) {
  ListWindow w{static_cast<int>(r.lines.size()), kListRows, 0, 0};
  ListView view;
  view.top = kListTop;
  view.before = [&] {
    SCR05(k, 4, 1, 23, 80, 0);
    SCR95(k, "v");
    const Text n = std::to_string(r.lines.size());
    SCR120(k, 4, 1, 80, "LINES FOUND: " + n + (r.lines.size() == 1 ? " LINE" : " LINES"), "v");
    SCR95(k, "g");
    Text heading(76, ' ');
    for (const auto& [at, text] : {std::pair<std::size_t, const char*>{0, "Acct"}, {5, "Page"}, {10, "Side"},
                                   {15, "Date"}, {24, "Details"}, {45, "Reference"}, {60, "Total"}, {73, "VAT"}})
      put_at(heading, at, text);
    SCR30(k, 5, 3, heading);
    Text note;
    if (!r.complete) note = kIncompleteNote;
    else if (r.damaged) note = "INCOMPLETE - A PAGE CHAIN OR LINE LIST IS DAMAGED (RUN THE DATA CHECK)";
    SCR95(k, "v");
    if (!note.empty()) SCR120(k, 23, 1, 80, note, "v");
  };
  view.row = [&](int i, int row, bool highlighted) {
    SCR95(k, highlighted ? "v" : "g");
    SCR30(k, row, 1, i < 0 ? Text(80, ' ') : "  " + found_row(r.lines[static_cast<std::size_t>(i)]) + "  ");
  };
  view.after = [&] { SCR50(k, "Cursor Keys Move - <CR> Open The Page In Posting - [Esc] Back To The Find"); };
  for (;;) {
    const Text key = run_list(k, w, kRules, view);
    if (key == kKeyEsc) return false;
    if (key == kKeyEnter && w.current >= 0) {
      chosen = r.lines[static_cast<std::size_t>(w.current)];
      return true;
    }
  }
}

}  // namespace

bool read_find_form(const FindForm& f, SearchCriteria& c, int& field, Text& why,
                    const std::function<int(const Text&)>& code_of) {
  c = SearchCriteria{};
  auto fail = [&](int i, const char* message) {
    field = i;
    why = message;
    return false;
  };
  if (!f.amount_from.empty() && !pence_of(f.amount_from, c.amount_from))
    return fail(0, "That is not an amount - type it as pounds and pence, such as 12.50");
  if (!f.amount_to.empty()) {
    if (f.amount_from.empty()) return fail(0, "Type the lowest amount of the range first");
    if (!pence_of(f.amount_to, c.amount_to))
      return fail(1, "That is not an amount - type it as pounds and pence, such as 12.50");
    if (c.amount_to < c.amount_from) return fail(1, "The highest amount is below the lowest");
  }
  c.reference = f.reference;
  c.details = f.details;
  if (!f.nominal.empty()) {
    const Text n = upper(f.nominal);
    if (std::all_of(n.begin(), n.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
      c.nominal = std::stoi(n);
      if (c.nominal < 1 || c.nominal > kNominalRecords) return fail(4, "The nominal accounts are 1 to 500");
    } else {
      c.nominal = code_of ? code_of(n) : 0;
      if (c.nominal == 0) return fail(4, "There is no nominal account of that code");
    }
  }
  for (int i : {5, 6}) {
    const Text& d = i == 5 ? f.date_from : f.date_to;
    if (d.empty()) continue;
    const std::int32_t v = parse_date(d);
    if (v == 0) return fail(i, "That is not a date - type it as DDMMYY");
    (i == 5 ? c.date_from : c.date_to) = v;
  }
  if (c.date_from != 0 && c.date_to != 0 && vat::date_order(c.date_to) < vat::date_order(c.date_from))
    return fail(6, "The last date is before the first");
  if (c.any()) return fail(0, "Type at least one thing to find");
  return true;
}

Text found_selector(const FoundLine& f) {
  return Text(1, kOpenFoundSelector) + std::to_string(f.account) + "," + std::to_string(f.page_rec) + "," +
         std::to_string(f.page_no) + "," + f.side + "," + std::to_string(f.line);
}

bool parse_found_selector(const Text& selector, FoundLine& f) {
  if (selector.size() < 2 || selector[0] != kOpenFoundSelector) return false;
  long v[5] = {};
  char side = 0;
  std::size_t at = 1;
  for (int i = 0; i < 5; ++i) {
    if (i > 0) {
      if (at >= selector.size() || selector[at] != ',') return false;
      ++at;
    }
    if (i == 3) {
      if (at >= selector.size()) return false;
      side = selector[at++];
      continue;
    }
    const bool negative = at < selector.size() && selector[at] == '-';
    if (negative) ++at;
    const std::size_t digits = at;
    long n = 0;
    while (at < selector.size() && selector[at] >= '0' && selector[at] <= '9' && at - digits < 6)
      n = n * 10 + (selector[at++] - '0');
    if (at == digits) return false;
    v[i] = negative ? -n : n;
  }
  if (at != selector.size()) return false;
  const long account = v[0], page_rec = v[1], page_no = v[2], line = v[4];
  if (account < 1 || account > 10 || (side != 'R' && side != 'P') || line < 1 || line > kMaxLines) return false;
  if (page_rec < 0 ? (page_rec < -kUpRecords || -page_rec != account) : (page_rec < 1 || page_rec > 32767))
    return false;
  if (page_no < 1 || page_no > kUnpresentedPageNo) return false;
  f = FoundLine{};
  f.account = static_cast<int>(account);
  f.page_rec = static_cast<int>(page_rec);
  f.page_no = static_cast<int>(page_no);
  f.side = side;
  f.line = static_cast<int>(line);
  return true;
}

Text found_row(const FoundLine& f) {
  Text row(76, ' ');
  const bool bank = f.account <= 5;
  put_at(row, 0, Text(1, bank ? 'B' : 'C') + std::to_string(bank ? f.account : f.account - 5));
  put_at(row, 5, f.page_rec < 0 ? Text("  UP") : right(std::to_string(f.page_no), 4));
  put_at(row, 11, Text(1, f.side));
  put_at(row, 15, format_date(f.t.date));
  Text details = shown_text(f.t.details, 20);
  Text reference = shown_text(f.t.reference, 9);
  for (Text* t : {&details, &reference})
    for (char& ch : *t)
      if (ch == '~') ch = ' ';
  put_at(row, 24, details);
  put_at(row, 45, reference);
  put_at(row, 55, format_money(f.t.total, 10));
  put_at(row, 66, format_money(f.t.vat, 10));
  return row;
}

bool run_find(Kit& k, SharedState& s, FindForm& form, FoundLine& chosen) {
  // What the find borrows and gives back: the screen, the letters, the hot
  // keys and the shared block's page buffer (the walk reads the UP pages
  // through it).
  const Text handle = SCR55(k, 1, 1, 25, 80, 0);
  if (handle.empty()) {
    VAR05(k);
    return false;
  }
  const auto attrs = k.attrs;
  const int remembered = k.remembered;
  const auto hot_keys = k.hot_keys;
  const auto page_record = s.page_record;
  const std::int16_t page_rec_no = s.page_rec_no;
  const Text prompt = k.current_prompt;
  const int row = k.scr().row, col = k.scr().col;
  const bool cursor = k.scr().cursor_visible;
  const KeyHelpScope key_help(k, kFindKeys);
  define_colours(k);
  k.hot_keys[1] = {kKeyEsc, false};
  k.hot_keys[2] = {kKeyUp, false};
  bool found = false;
  for (;;) {
    SearchCriteria c;
    if (!ask_form(k, s, form, c)) break;
    SCR50(k, "Searching The Books - Please Wait");
    BookWalk books;
    (void)read_book_walk(k, s, books, true);  // after Ignore the list says it is incomplete
    s.page_record = page_record;
    s.page_rec_no = page_rec_no;
    const SearchResult r = search_books(books, c);
    if (r.lines.empty()) {
      SCR50(k, Text(r.complete ? "No line of the books holds that" : kIncompleteNote) + "~B~");
      VAR25(k, -2);
      SCR110(k, handle);  // the box again, over the screen as it was
      continue;
    }
    if (show_found(k, r, chosen)) {
      found = true;
      break;
    }
    SCR110(k, handle);
  }
  k.attrs = attrs;
  k.remembered = remembered;
  k.hot_keys = hot_keys;
  k.current_prompt = prompt;
  SCR110(k, "-" + handle);
  k.scr().row = row;
  k.scr().col = col;
  k.scr().cursor_visible = cursor;
  return found;
}

}  // namespace torv
