// SPDX-License-Identifier: GPL-3.0-or-later
// Reconciliation of bank entries: a bank account's lines (its unpresented
// items brought forward and the lines of one page, of every page, or those
// still open) with their block markers, the reconciled status "Y" toggled
// line by line or block by block and written at once, and the reconciled
// balance up to the statement date set against the account's statement,
// which the statement file keeps between runs.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "check/reconcile.h"
#include "company/book_walk.h"
#include "company/control.h"
#include "company/pages.h"
#include "company/search_screen.h"
#include "console/boxes.h"
#include "console/editors.h"
#include "console/keyboard.h"
#include "console/keyhelp.h"
#include "console/list.h"
#include "console/screen.h"
#include "console/text.h"
#include "console/util.h"
#include "records/money_date.h"
#include "services/chain.h"
#include "services/files.h"
#include "services/journal.h"

namespace torv::check {

bool reconciled(const TranRecord& t) { return t.status == 'Y'; }

// Payments count negative and everything else positive: a payment of 1250 pence gives -1250. The
// total is widened to 64 bits before the sign changes, so neither the negation nor a long sum
// overflows 32 bits.
std::int64_t signed_amount(const TranRecord& t) {
  return t.side == 'P' ? -std::int64_t{t.total} : std::int64_t{t.total};
}

Text upper_text(Text t) { return upper(std::move(t)); }

Text money_text(std::int64_t pence, int width) {
  // Sums run in 64 bits but format_money is given 32, so a figure beyond 999999999 pence either
  // way is shown as that limit. Only the display is cut, not the sum itself.
  const auto clipped = static_cast<std::int32_t>(std::clamp<std::int64_t>(pence, -999999999, 999999999));
  return format_money(clipped, width);
}

namespace {
// The lines of a list: the window scrolls as little as keeps the cursor in
// view; PgUp and PgDn move the cursor a window's rows.
const ListRules kLineRules{.keys = list_moves(true), .scroll = ListScroll::kLeast, .page = ListPage::kCursor};
}  // namespace

bool move_cursor(const Text& key, int size, int page_rows, int& current) {
  ListWindow w{size, page_rows, 0, current};
  if (!list_move(w, kLineRules, key)) return false;
  current = w.current;
  return true;
}

Text shown_text(const Text& stored) {
  Text t = stored;
  // Each NUL in a stored field becomes one blank, so the length and the column positions stay the
  // same.
  std::replace(t.begin(), t.end(), '\0', ' ');
  return t;
}

bool after_statement(const Account& a, const TranRecord& t) {
  const std::int32_t d = a.stmt().date;
  // A missing date on either side means "not after", so undated lines count towards the balance,
  // and without a statement date every ticked line does. A line dated on the statement day itself
  // is still included.
  return d != 0 && t.date != 0 && statement::day_number(t.date) > statement::day_number(d);
}

// Goes through all lines and not the shown ones, so the page choice and the hiding keys do not
// change the balance. The unpresented items are among them, which is why load_account first takes
// them out of a.start.
std::int64_t reconciled_balance(const Account& a) {
  std::int64_t b = a.start;
  for (const Item& it : a.all)
    if (reconciled(it.t) && !after_statement(a, it.t)) b += signed_amount(it.t);
  return b;
}

std::vector<int> block_of(const Account& a, int at) {
  const auto same_side = [&](int i) {
    const Item& x = a.all[static_cast<std::size_t>(i)];
    const Item& y = a.all[static_cast<std::size_t>(at)];
    // A block stays within one page and one side. This relies on read_page_lines placing the
    // receipts of a page together, followed by its payments.
    return x.page_no == y.page_no && x.t.side == y.t.side;
  };
  int start = -1;
  for (int i = at; i >= 0 && same_side(i); --i) {
    const char m = a.all[static_cast<std::size_t>(i)].t.block_marker;
    // An end marker before the line closes an earlier block, so the search stops. On the line
    // itself it is the end of the block being looked for.
    if (m == 'E' && i != at) break;
    if (m == 'B') {
      start = i;
      break;
    }
  }
  if (start < 0) return {};
  std::vector<int> block;
  for (int i = start; i < static_cast<int>(a.all.size()) && same_side(i); ++i) {
    block.push_back(i);
    if (a.all[static_cast<std::size_t>(i)].t.block_marker == 'E') {
      if (i < at) return {};
      return block;
    }
  }
  return {};  // a start without an end
}

void set_status(Run& r, Account& a, int i, bool on) {
  Item& it = a.all[static_cast<std::size_t>(i)];
  TranRecord t;
  if (read_tran(r.k, r.s, it.rec, t) < 0 || t == TranRecord{}) return;
  // Taking a reconciliation back restores what the line carried before,
  // so that a hand mark survives.
  t.status = on ? 'Y' : (it.original == 'Y' ? 'N' : it.original);
  name_update(r.k, "reconciliation tick");
  if (write_tran(r.k, r.s, it.rec, t) == 0) it.t = t;
}

namespace {

constexpr const char* kTitle = "RECONCILE BANK ENTRIES";
constexpr int kListTop = 7;
constexpr int kListBottom = 19;
constexpr int kListRows = kListBottom - kListTop + 1;
constexpr int kTotalsRow = 21;
constexpr std::uint8_t kTick = 251;  // √

Text money(std::int64_t v) { return money_text(v, 12); }

// Reads the lines of one page side in list order; false when the list is
// not whole under the walks' list guard (it holds more or fewer lines than
// its count says, or loops) or runs into a blank record: the list is damaged.
bool read_side(Run& r, const PageRecord& p, char side, int page_no, std::vector<Item>& out) {
  ListGuard guard(side == 'P' ? p.payments_count : p.receipts_count);
  int rec = side == 'P' ? p.payments_first : p.receipts_first;
  for (; rec != 0; guard.took()) {
    if (!guard.room()) return false;
    Item it;
    it.rec = rec;
    it.page_no = page_no;
    // An ignored read gives the zero record: the test below ends the walk.
    (void)read_tran(r.k, r.s, rec, it.t);
    if (it.t == TranRecord{}) return false;  // outside the file: the list is broken
    it.original = it.t.status;
    out.push_back(it);
    rec = it.t.next_tran_rec;
  }
  return guard.whole(rec);
}

bool read_page_lines(Run& r, int page_rec, int page_no, std::vector<Item>& out, PageRecord& p) {
  if (read_page(r.k, r.s, page_rec, p) < 0) return false;
  // Receipts come first, then payments. The page record goes back through p because load_account
  // needs its number and opening balance.
  return read_side(r, p, 'R', page_no, out) && read_side(r, p, 'P', page_no, out);
}

// The account's pages in order, under the walks' chain guard: their PAGE
// record numbers, up to a link that loops or leaves the PAGE records.
std::vector<int> chain_of(Run& r, int account) {
  std::vector<int> recs;
  LinkGuard guard(r.s.next_free_page - 1);
  for (int rec = account; guard.visit(rec) == LinkGuard::kNew;) {
    recs.push_back(rec);
    PageRecord p;
    if (read_page(r.k, r.s, rec, p) < 0) break;
    rec = p.next_page_rec;
  }
  return recs;
}

// The lines the list shows, from the page choice and the two hiding keys.
void choose_shown(Account& a) {
  a.shown.clear();
  for (std::size_t i = 0; i < a.all.size(); ++i) {
    const Item& it = a.all[i];
    // Open lines go by the status at loading, so a line ticked since then stays in view and can be
    // unticked. The hiding key below goes by the live status instead.
    if (a.page == kOpenLines ? it.original == 'Y' : a.page != kAllPages && it.page_no != a.page)
      continue;
    if (a.hide_ticked && reconciled(it.t)) continue;
    if (a.hide_later && after_statement(a, it.t)) continue;
    a.shown.push_back(static_cast<int>(i));
  }
}

// Reads every line of the account. An empty text, or the name of the page
// whose list is damaged.
Text load_account(Run& r, Account& a) {
  a.all.clear();
  PageRecord up;
  // The unpresented items hang on the page record with the negative account number, -3 for account
  // 3. They are read first, since their sum is needed for the start balance.
  if (!read_page_lines(r, -a.no, kUnpresentedPageNo, a.all, up)) return "the unpresented items";
  // Bankings in transit are in the books but not yet at the bank, and
  // unpresented cheques the other way round.
  std::int64_t in_transit = 0;
  for (const Item& it : a.all) in_transit += signed_amount(it.t);
  bool first = true;
  for (int rec : chain_of(r, a.no)) {
    PageRecord p;
    const std::size_t from = a.all.size();
    // The page number is known only once the page record is read, so the lines are stored with 0
    // and numbered in the loop below.
    if (!read_page_lines(r, rec, 0, a.all, p)) return "page " + std::to_string(p.page_no);
    for (std::size_t i = from; i < a.all.size(); ++i) a.all[i].page_no = p.page_no;
    // Only the first page gives an opening balance; later pages add lines. With an opening balance
    // of 10000 pence, an unpresented cheque of 2500 and a banking of 4000, in_transit is 1500 and
    // the start 8500. Ticking both items brings the balance back to 10000.
    if (first) a.start = std::int64_t{p.opening_balance} - in_transit;
    first = false;
  }
  choose_shown(a);
  return "";
}

Text bank_name(const Run& r, int no) {
  // Accounts count from 1 and the array from 0, so no must be at least 1.
  return trim_right(r.s.bank[static_cast<std::size_t>(no - 1)].name);
}

// ---- the questions ----

// The boxes of the two questions: wide enough for "1  " and a bank
// account's whole name after the question, the right border at column 65.
constexpr int kBoxCol = 8;
constexpr int kBoxWidth = 55;

bool ask_account(Run& r, Account& a) {
  Kit& k = r.k;
  frame(r, kTitle);
  shadow_box(k, 9, kBoxCol, 1, kBoxWidth, 1);
  SCR95(k, "q");
  SCR30(k, 10, kBoxCol + 3, "Which bank account (1 to 5) ? ");
  SCR50(k, "Type The Bank Account Number [1 to 5] or [Esc] to finish");
  k.scr().row = 10;
  k.scr().col = kBoxCol + 33;
  const Text key = INP30(k, "12345");
  if (key == "\x1b") return false;
  a.no = key[0] - '0';
  SCR95(k, "q");
  // The whole name (20 characters at most), short of the box's right border.
  SCR30(k, 10, kBoxCol + 33, (key + "  " + bank_name(r, a.no)).substr(0, 23));
  return true;
}

bool ask_page(Run& r, Account& a, int last_page) {
  Kit& k = r.k;
  shadow_box(k, 13, kBoxCol, 1, kBoxWidth, 1);
  SCR95(k, "q");
  SCR30(k, 14, kBoxCol + 3, "Which page (1 to " + std::to_string(last_page) + ", 0 = all) ? ");
  INP20(k, "YNNNNNNNNNNN");
  for (;;) {
    SCR50(k, "Enter a page number, 0 for all pages, <CR> for the lines still open");
    Text value;
    INP05(k, 14, 55, 4, value, "{0}");
    if (k.exit_hot_key != 0) return false;
    const Text digits = STR10(value, "0123456789");
    const int page = digits.empty() ? kOpenLines : std::stoi(digits);
    if (page > last_page) {
      SCR50(k, "That Page Number Is Outside The Current Range~B~");
      VAR25(k, -2);
      continue;
    }
    a.page = page;
    return true;
  }
}

// ---- the list ----

void define_colours(Kit& k) {
  // draw_row chooses among these five letters, so a new kind of line needs a letter in both
  // places.
  SCR85(k, "s", 7, 0, 7, 0);    // a line not reconciled
  SCR85(k, "t", 10, 0, 15, 0);  // a reconciled line
  SCR85(k, "u", 14, 0, 1, 0);   // a line marked by hand (underlined on monochrome)
  SCR85(k, "v", 15, 1, 0, 7);   // the current line
  SCR85(k, "w", 8, 0, 7, 0);    // a line after the statement date
}

Text item_row(const Account& a, const Item& it) {
  Text row(kCols, ' ');
  auto put = [&](int col, const Text& text) { put_at(row, static_cast<std::size_t>(col - 1), text); };
  const TranRecord& t = it.t;
  const Text page = it.page_no == kUnpresentedPageNo ? "UPI" : std::to_string(it.page_no);
  put(1 + static_cast<int>(4 - std::min<std::size_t>(4, page.size())), page.substr(0, 4));
  put(6, Text(1, t.side));
  put(8, format_date(t.date));
  put(17, shown_text(t.details).substr(0, 20));
  put(38, shown_text(t.reference).substr(0, 9));
  put(t.side == 'P' ? 59 : 48, format_money(t.total, 10));
  if (t.block_marker == 'B') put(70, "[");
  if (t.block_marker == 'E') put(70, "]");
  if (t.status == 'Y') row[74] = static_cast<char>(kTick);
  if (t.status == 'M') put(75, "M");
  if (after_statement(a, t)) put(78, ">");
  return row;
}

void draw_row(Run& r, const Account& a, int screen_row, const Item* it, bool current) {
  Kit& k = r.k;
  const Text text = it != nullptr ? item_row(a, *it) : Text(kCols, ' ');
  // The order decides when several cases apply: the cursor wins over everything, and a line after
  // the statement date keeps that colour even when ticked.
  const char* letter = it == nullptr                ? "s"
                       : current                    ? "v"
                       : after_statement(a, it->t)  ? "w"
                       : it->t.status == 'Y'        ? "t"
                       : it->t.status == 'M'        ? "u"
                                                    : "s";
  SCR95(k, letter);
  for (int c = 1; c <= kCols; ++c) {
    k.scr().ch(screen_row, c) = static_cast<std::uint8_t>(text[static_cast<std::size_t>(c - 1)]);
    k.scr().attr(screen_row, c) = k.attr_byte();
  }
}

Text page_label(const Account& a) {
  if (a.page == kOpenLines) return "Open lines";
  if (a.page == kAllPages) return "All pages";
  return "Page " + std::to_string(a.page);
}

void draw_heading(Run& r, const Account& a) {
  Kit& k = r.k;
  SCR95(k, "p");
  Text line = "Bank Account " + std::to_string(a.no) + " : " + bank_name(r, a.no);
  if (a.stmt().reconciled_date != 0)
    line += "  (reconciled to " + format_date(a.stmt().reconciled_date) + ")";
  // Padding to 66 puts the page label at column 67 whatever the length of the bank name. A star
  // after it tells that ticked lines are hidden.
  line.resize(66, ' ');
  Text label = page_label(a) + (a.hide_ticked ? "*" : "");
  SCR30(k, 5, 1, line + label + "~E~");
  SCR95(k, "o");
  SCR30(k, 6, 1, "Page S Date     Details              Reference   Receipts   Payments Blk Rec");
}

Text statement_date_text(const Account& a) {
  return a.stmt().date == 0 ? Text("--.--.--") : format_date(a.stmt().date);
}

void draw_totals(Run& r, const Account& a, int current) {
  Kit& k = r.k;
  const std::int64_t rb = reconciled_balance(a);
  SCR95(k, "p");
  // Columns matter here: 10 characters of "Statement " put the date at 11, and its 8 characters
  // put the balance at 19. enter_date and enter_balance place their fields at these columns.
  SCR30(k, kTotalsRow, 1,
        "Statement " + statement_date_text(a) + money(a.stmt().balance) + "  Reconciled" +
            money(rb) + "  Difference" + money(a.stmt().balance - rb) + "~E~");
  Text block_text;
  if (current >= 0) {
    // current counts in a.shown, while block_of wants an index into a.all. The total may include
    // lines of the block that are hidden.
    const std::vector<int> block = block_of(a, a.shown[static_cast<std::size_t>(current)]);
    if (!block.empty()) {
      std::int64_t total = 0;
      // A block lies on one side of the page, so its amounts are added without a sign.
      for (int i : block) total += a.all[static_cast<std::size_t>(i)].t.total;
      block_text = "Block Total      " + money(total);
    }
  }
  const bool later = std::any_of(a.all.begin(), a.all.end(),
                                 [&](const Item& it) { return after_statement(a, it.t); });
  if (later) {
    block_text.resize(40, ' ');
    block_text += "> after the statement date";
  }
  SCR30(k, 22, 1, block_text + "~E~");
  SCR95(k, "o");
  SCR30(k, 23, 1, "[Space] Tick [B]lock [S]tatement balance [D]ate [H]ide ticked [L]ater [F]ind~E~");
}

int save_statement(Run& r, Account& a) {
  UpdateScope unit(r.k, r.s, "reconciliation statement");
  statement::save_account(r.k, r.s, a.file, a.no);
  return unit.commit();
}

void enter_balance(Run& r, Account& a) {
  Kit& k = r.k;
  INP20(k, "YNNNNNNNNNNN");
  SCR50(k, "Type the closing balance shown on the bank statement");
  // The input works with two decimals whatever the setting. The old value is put back before the
  // exit test, so leaving the field does not change it for the rest of the program.
  const std::int16_t decimals = k.decimals;
  k.decimals = 2;
  Text value = format_money(a.stmt().balance, 10);
  // The field sits where the balance is shown: its 12 columns cleared first.
  SCR95(k, "p");
  SCR30(k, kTotalsRow, 19, Text(12, ' '));
  INP10(k, kTotalsRow, 19, 9, value);
  k.decimals = decimals;
  if (k.exit_hot_key != 0) return;
  const std::size_t b = value.find_first_not_of(' ');
  // A blank field keeps the old balance; a zero has to be typed.
  if (b == Text::npos) return;
  // Rounding is needed because 1.15 * 100 comes out just under 115 in a double and would be cut to
  // 114. The limits match those of money_text and fit 32 bits.
  a.stmt().balance = static_cast<std::int32_t>(
      std::clamp<double>(std::llround(std::stod(value.substr(b)) * 100.0), -999999999, 999999999));
  save_statement(r, a);
}

void enter_date(Run& r, Account& a) {
  Kit& k = r.k;
  INP20(k, "YNNNNNNNNNNN");
  for (;;) {
    SCR50(k, "Type the statement date as DDMMYY (blank: no date)");
    Text value = date_to_ddmmyy(a.stmt().date);
    SCR95(k, "p");
    SCR30(k, kTotalsRow, 11, Text(8, ' '));
    INP05(k, kTotalsRow, 11, 6, value, "{0}");
    if (k.exit_hot_key != 0) return;
    value = trim_right(value);
    const std::int32_t d = value.empty() ? 0 : parse_date(value);
    // Zero stands both for a date that cannot be read and for no date at all, so only the empty
    // text tells them apart. A blank answer is stored as 0 and takes the date away.
    if (!value.empty() && d == 0) {
      SCR50(k, "That is not a date - type it as DDMMYY~B~");
      VAR25(k, -2);
      continue;
    }
    a.stmt().date = d;
    save_statement(r, a);
    return;
  }
}

// The next shown line after `from` (wrapping) that has the typed amount,
// or whose reference or details hold the typed text; -1 when none.
int find_line(const Account& a, const Text& typed, int from) {
  const Text want = upper_text(trim_right(typed));
  if (want.empty()) return -1;
  std::int64_t amount = 0;
  // The point decides: "12.50" is looked up as an amount of 1250 pence, while "1250" is text and
  // can match a cheque number.
  const bool is_amount = statement::parse_amount(want, amount) && want.find('.') != Text::npos;
  const int n = static_cast<int>(a.shown.size());
  for (int step = 1; step <= n; ++step) {
    // Starting after the cursor and ending on it, this visits each shown line once: with 5 lines
    // and from 3 the order is 4, 0, 1, 2, 3. Pressing F again with the same text therefore finds
    // the next match.
    const int at = (from + step) % n;
    const TranRecord& t = a.all[static_cast<std::size_t>(a.shown[static_cast<std::size_t>(at)])].t;
    // Stored totals are compared without regard to side, so a typed minus sign makes no
    // difference.
    if (is_amount && std::llabs(amount) == t.total) return at;
    if (upper_text(shown_text(t.reference)).find(want) != Text::npos) return at;
    if (!is_amount && upper_text(shown_text(t.details)).find(want) != Text::npos) return at;
  }
  return -1;
}

// The find over the whole books: a line chosen is opened on its page in
// posting, which hands back to the reconciliation as after a statement line.
void find_in_books(Run& r) {
  FindForm form;
  FoundLine chosen;
  if (!run_find(r.k, r.s, form, chosen)) return;
  SCR50(r.k, "Opening The Page In Posting - Please Wait");
  close_all_files(r.k);
  r.s.control_file = r.s.tran_file = r.s.page_file = r.s.nominal_file = r.s.vatrate_file = 0;
  r.s.selector = found_selector(chosen);
  TORVCHAN(r.k, "TORVPOST", r.s);
}

int ask_find(Run& r, const Account& a, int current) {
  Kit& k = r.k;
  INP20(k, "YNNNNNNNNNNN");
  SCR50(k, "Find: amount (with its point), cheque or reference; <CR> alone: every page");
  SCR95(k, "p");
  SCR30(k, 22, 1, "Find :~E~");
  Text value;
  INP05(k, 22, 8, 20, value, "");
  if (k.exit_hot_key != 0) return current;
  if (trim_right(value).empty()) {
    find_in_books(r);
    return current;
  }
  const int at = find_line(a, value, current < 0 ? -1 : current);
  if (at < 0) {
    SCR50(k, "No line of that amount, cheque number or reference~B~");
    VAR25(k, -2);
    return current;
  }
  return at;
}

// Leaving the list: a statement that agrees is recorded as reconciled.
void finish(Run& r, Account& a) {
  Kit& k = r.k;
  const std::int64_t difference = a.stmt().balance - reconciled_balance(a);
  if (a.stmt().date == 0 && a.stmt().balance == 0) return;  // no statement given
  // Nothing is recorded as reconciled here, but the ticks are already in the file, since
  // set_status writes each one at once.
  if (difference != 0) {
    SCR50(k, "Left with a difference of" + money(difference) +
                 " - the ticks are kept. Press a key");
    KEY70(k);
    return;
  }
  // A balance that agrees but has no date is not recorded, because reconciled_date would be 0,
  // which draw_heading takes as not reconciled.
  if (a.stmt().date == 0) return;
  a.stmt().reconciled_date = a.stmt().date;
  a.stmt().reconciled_balance = a.stmt().balance;
  save_statement(r, a);
  SCR95(k, "p");
  SCR50(k, "Statement of " + format_date(a.stmt().date) +
               " reconciled - [P] Print the reconciliation, any other key to go on");
  const Text key = KEY70(k);
  if (key == "P" || key == "p") print_reconciliation(r, a);
}

void run_list(Run& r, Account& a) {
  Kit& k = r.k;
  ListWindow w{0, kListRows, 0, a.shown.empty() ? -1 : 0};
  int& current = w.current;
  ListView view;
  view.top = kListTop;
  view.hide_cursor = false;  // the message line leaves it hidden
  view.before = [&] {
    frame(r, kTitle);
    define_colours(k);
    draw_heading(r, a);
  };
  view.row = [&](int n, int row, bool highlighted) {
    draw_row(r, a, row,
             n >= 0 ? &a.all[static_cast<std::size_t>(a.shown[static_cast<std::size_t>(n)])] : nullptr,
             highlighted);
  };
  view.after = [&] {
    if (w.size == 0) {
      SCR95(k, "p");
      SCR30(k, kListTop + 1, 3, "There are no lines on this account for the pages chosen.");
    }
    draw_totals(r, a, current);
    SCR50(k, "Cursor Keys Move - [I]mport A Statement - [P]rint - [Esc] End");
  };
  for (;;) {
    w.size = static_cast<int>(a.shown.size());
    const Text key = torv::run_list(k, w, kLineRules, view);
    const int size = w.size;
    const Text u = upper_text(key);
    if (key == kKeyEsc) {
      finish(r, a);
      return;
    }
    if (u == "S") {
      enter_balance(r, a);
      continue;
    }
    if (u == "D") {
      enter_date(r, a);
      continue;
    }
    if (u == "P") {
      print_reconciliation(r, a);
      continue;
    }
    if (u == "H" || u == "L") {
      // The cursor stays on its line when that line is still shown.
      const int at = current >= 0 ? a.shown[static_cast<std::size_t>(current)] : -1;
      (u == "H" ? a.hide_ticked : a.hide_later) = !(u == "H" ? a.hide_ticked : a.hide_later);
      choose_shown(a);
      const auto found = std::find(a.shown.begin(), a.shown.end(), at);
      current = a.shown.empty() ? -1 : found != a.shown.end() ? static_cast<int>(found - a.shown.begin()) : 0;
      continue;
    }
    if (u == "I") {
      if (run_import(r, a)) choose_shown(a);
      current = a.shown.empty() ? -1 : std::max(current, 0);
      continue;
    }
    if (u == "F") {  // also on an empty list: the find over the books
      current = ask_find(r, a, current);
      continue;
    }
    if (current < 0) continue;
    const int i = a.shown[static_cast<std::size_t>(current)];
    if (key == " " || key == kKeyEnter) {
      set_status(r, a, i, !reconciled(a.all[static_cast<std::size_t>(i)].t));
      if (current < size - 1) ++current;
    } else if (u == "B") {
      const std::vector<int> block = block_of(a, i);
      if (block.empty()) {
        SCR50(k, "This line is not in a block banking~B~");
        VAR25(k, -2);
        continue;
      }
      // The block's lines are ticked together: one update.
      const bool on = !reconciled(a.all[static_cast<std::size_t>(i)].t);
      UpdateScope unit(r.k, r.s, "reconciliation tick");
      for (int j : block) set_status(r, a, j, on);
      unit.commit();
    }
  }
}

}  // namespace

void run_reconciliation(Run& r) {
  Kit& k = r.k;
  const KeyHelpScope key_help(k, kReconcileKeys);
  // The counters on disk bound the store's record numbers.
  (void)read_control(k, r.s, 1);  // after Ignore the buffer keeps the record read at the start
  const ControlRecord c = ControlRecord::unpack(r.s.control_record.data());
  r.s.next_free_page = c.next_free_page;
  r.s.next_free_tran = c.next_free_tran;
  open_page_files(k, r.s);
  k.hot_keys[1].key = kKeyEsc;  // leaves every field of the reconciliation
  for (;;) {
    // A fresh account each time: nothing of the last one carries over.
    Account a;
    if (!ask_account(r, a)) return;
    const std::vector<int> chain = chain_of(r, a.no);
    PageRecord last;
    if (chain.empty() || read_page(k, r.s, chain.back(), last) < 0) continue;
    if (!ask_page(r, a, last.page_no)) continue;
    SCR50(k, "Reading The Bank Entries - Please Wait");
    if (statement::load_statements(k, r.s, a.file) < 0) continue;
    const Text damaged = load_account(r, a);
    if (!damaged.empty()) {
      SCR50(k, "The line list of " + damaged + " is damaged - run the Data Integrity check~B~");
      VAR25(k, -5);
      continue;
    }
    run_list(r, a);
  }
}

}  // namespace torv::check
