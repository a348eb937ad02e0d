// Reconciliation of bank entries: a bank account's lines (its unpresented
// items brought forward and the lines of one page or of every page) with
// their block markers, the reconciled status "Y" toggled line by line or
// block by block and written at once, and the reconciled balance set
// against a statement balance the user types.
#include <algorithm>
#include <cmath>
#include <set>

#include "check/run.h"
#include "company/control.h"
#include "company/money_date.h"
#include "company/pages.h"
#include "console/boxes.h"
#include "console/editors.h"
#include "console/keyboard.h"
#include "console/keyhelp.h"
#include "console/screen.h"
#include "console/util.h"

namespace torv::check {
namespace {

constexpr const char* kTitle = "RECONCILE BANK ENTRIES";
constexpr int kListTop = 7;
constexpr int kListBottom = 19;
constexpr int kListRows = kListBottom - kListTop + 1;
constexpr std::uint8_t kTick = 251;  // √

// One line of the account as listed.
struct Item {
  int rec = 0;           // TRAN record
  int page_no = 0;       // kUnpresentedPageNo for an unpresented item
  TranRecord t;          // as last read or written
  char original = '\0';  // its status when the list was read
};

struct Account {
  int no = 0;                  // bank account 1..5
  int page = 0;                // page shown, 0 = every page
  std::vector<Item> all;       // every line of the account, in page and list order
  std::vector<int> shown;      // indexes into `all` of the lines listed
  std::int64_t start = 0;      // the bank's balance before the first page
  std::int64_t statement = 0;  // typed by the user
};

bool reconciled(const TranRecord& t) { return t.status == 'Y'; }

std::int64_t signed_amount(const TranRecord& t) {
  return t.side == 'P' ? -std::int64_t{t.total} : std::int64_t{t.total};
}

Text money(std::int64_t v) {
  const auto clipped = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -999999999, 999999999));
  return format_money(clipped, 12);
}

Text shown(const Text& stored) {
  Text t = stored;
  std::replace(t.begin(), t.end(), '\0', ' ');
  return t;
}

// Reads the lines of one page side in list order; false when the list does
// not hold as many lines as its count says (the list is damaged).
bool read_side(Run& r, const PageRecord& p, char side, int page_no, std::vector<Item>& out) {
  const int count = side == 'P' ? p.payments_count : p.receipts_count;
  int rec = side == 'P' ? p.payments_first : p.receipts_first;
  int found = 0;
  std::set<int> seen;
  while (rec != 0) {
    if (found >= count || seen.count(rec) != 0) return false;
    seen.insert(rec);
    Item it;
    it.rec = rec;
    it.page_no = page_no;
    read_tran(r.k, r.s, rec, it.t);
    if (it.t == TranRecord{}) return false;  // outside the file: the list is broken
    it.original = it.t.status;
    out.push_back(it);
    ++found;
    rec = it.t.next_tran_rec;
  }
  return found == count;
}

bool read_page_lines(Run& r, int page_rec, int page_no, std::vector<Item>& out, PageRecord& p) {
  if (read_page(r.k, r.s, page_rec, p) < 0) return false;
  return read_side(r, p, 'R', page_no, out) && read_side(r, p, 'P', page_no, out);
}

// The account's pages in order: their PAGE record numbers.
std::vector<int> chain_of(Run& r, int account) {
  std::vector<int> recs;
  std::set<int> seen;
  for (int rec = account; rec >= 1 && rec < r.s.next_free_page && seen.count(rec) == 0;) {
    seen.insert(rec);
    recs.push_back(rec);
    PageRecord p;
    if (read_page(r.k, r.s, rec, p) < 0) break;
    rec = p.next_page_rec;
  }
  return recs;
}

// Reads every line of the account. An empty text, or the name of the page
// whose list is damaged.
Text load_account(Run& r, Account& a) {
  a.all.clear();
  a.shown.clear();
  PageRecord up;
  if (!read_page_lines(r, -a.no, kUnpresentedPageNo, a.all, up))
    return "the unpresented items";
  // Bankings in transit are in the books but not yet at the bank, and
  // unpresented cheques the other way round.
  std::int64_t in_transit = 0;
  for (const Item& it : a.all) in_transit += signed_amount(it.t);
  bool first = true;
  for (int rec : chain_of(r, a.no)) {
    PageRecord p;
    const std::size_t from = a.all.size();
    if (!read_page_lines(r, rec, 0, a.all, p)) return "page " + std::to_string(p.page_no);
    for (std::size_t i = from; i < a.all.size(); ++i) a.all[i].page_no = p.page_no;
    if (first) a.start = std::int64_t{p.opening_balance} - in_transit;
    first = false;
  }
  for (std::size_t i = 0; i < a.all.size(); ++i) {
    const int pg = a.all[i].page_no;
    if (a.page == 0 || pg == a.page) a.shown.push_back(static_cast<int>(i));
  }
  return "";
}

std::int64_t reconciled_balance(const Account& a) {
  std::int64_t b = a.start;
  for (const Item& it : a.all)
    if (reconciled(it.t)) b += signed_amount(it.t);
  return b;
}

// ---- the questions ----

bool ask_account(Run& r, Account& a) {
  Kit& k = r.k;
  frame(r, kTitle);
  shadow_box(k, 9, 15, 1, 48, 1);
  SCR95(k, "q");
  SCR30(k, 10, 18, "Which bank account (1 to 5) ? ");
  SCR50(k, "Type The Bank Account Number [1 to 5] or [Esc] to finish");
  k.scr().row = 10;
  k.scr().col = 48;
  const Text key = INP30(k, "12345");
  if (key == "\x1b") return false;
  a.no = key[0] - '0';
  SCR95(k, "q");
  SCR30(k, 10, 48, key + "  " + trim_right(r.s.bank[static_cast<std::size_t>(a.no - 1)].name));
  return true;
}

bool ask_page(Run& r, Account& a, int last_page) {
  Kit& k = r.k;
  shadow_box(k, 13, 15, 1, 48, 1);
  SCR95(k, "q");
  SCR30(k, 14, 18, "Which page (1 to " + std::to_string(last_page) + ", 0 = all) ? ");
  INP20(k, "YNNNNNNNNNNN");
  for (;;) {
    SCR50(k, "Enter the page number, 0 for all pages, <CR> for the last page");
    Text value = std::to_string(last_page);
    INP05(k, 14, 55, 4, value, "{0}");
    if (k.exit_hot_key != 0) return false;
    const Text digits = STR10(value, "0123456789");
    const int page = digits.empty() ? last_page : std::stoi(digits);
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
  SCR85(k, "s", 7, 0, 7, 0);    // a line not reconciled
  SCR85(k, "t", 10, 0, 15, 0);  // a reconciled line
  SCR85(k, "u", 14, 0, 1, 0);   // a line marked by hand (underlined on monochrome)
  SCR85(k, "v", 15, 1, 0, 7);   // the current line
}

Text item_row(const Item& it) {
  Text row(kCols, ' ');
  auto put = [&](int col, const Text& text) {
    row.replace(static_cast<std::size_t>(col - 1), text.size(), text);
  };
  const TranRecord& t = it.t;
  const Text page = it.page_no == kUnpresentedPageNo ? "UPI" : std::to_string(it.page_no);
  put(1 + static_cast<int>(4 - std::min<std::size_t>(4, page.size())), page.substr(0, 4));
  put(6, Text(1, t.side));
  put(8, format_date(t.date));
  put(17, shown(t.details).substr(0, 20));
  put(38, shown(t.reference).substr(0, 9));
  put(t.side == 'P' ? 59 : 48, format_money(t.total, 10));
  if (t.block_marker == 'B') put(70, "[");
  if (t.block_marker == 'E') put(70, "]");
  if (t.status == 'Y') row[74] = static_cast<char>(kTick);
  if (t.status == 'M') put(75, "M");
  return row;
}

void draw_row(Run& r, int screen_row, const Item* it, bool current) {
  Kit& k = r.k;
  const Text text = it != nullptr ? item_row(*it) : Text(kCols, ' ');
  const char* letter = it == nullptr                ? "s"
                       : current                    ? "v"
                       : it->t.status == 'Y'        ? "t"
                       : it->t.status == 'M'        ? "u"
                                                    : "s";
  SCR95(k, letter);
  for (int c = 1; c <= kCols; ++c) {
    k.scr().ch(screen_row, c) = static_cast<std::uint8_t>(text[static_cast<std::size_t>(c - 1)]);
    k.scr().attr(screen_row, c) = k.attr_byte();
  }
}

// The lines (indexes into a.all) of the block that holds line `at`: the
// same page and side, from a "B" line to the next "E" line. Empty when the
// line is in no complete block.
std::vector<int> block_of(const Account& a, int at) {
  const auto same_side = [&](int i) {
    const Item& x = a.all[static_cast<std::size_t>(i)];
    const Item& y = a.all[static_cast<std::size_t>(at)];
    return x.page_no == y.page_no && x.t.side == y.t.side;
  };
  int start = -1;
  for (int i = at; i >= 0 && same_side(i); --i) {
    const char m = a.all[static_cast<std::size_t>(i)].t.block_marker;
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

// Sets line i reconciled or not, written to TRAN at once.
void set_status(Run& r, Account& a, int i, bool on) {
  Item& it = a.all[static_cast<std::size_t>(i)];
  TranRecord t;
  if (read_tran(r.k, r.s, it.rec, t) < 0 || t == TranRecord{}) return;
  // Taking a reconciliation back restores what the line carried before,
  // so that a hand mark survives.
  t.status = on ? 'Y' : (it.original == 'Y' ? 'N' : it.original);
  if (write_tran(r.k, r.s, it.rec, t) == 0) it.t = t;
}

void draw_heading(Run& r, const Account& a) {
  Kit& k = r.k;
  SCR95(k, "p");
  Text line = "Bank Account " + std::to_string(a.no) + " : " +
              trim_right(r.s.bank[static_cast<std::size_t>(a.no - 1)].name);
  line.resize(std::max<std::size_t>(line.size() + 2, 66), ' ');
  SCR30(k, 5, 1, line + (a.page == 0 ? Text("All pages") : "Page " + std::to_string(a.page)));
  SCR95(k, "o");
  SCR30(k, 6, 1, "Page S Date     Details              Reference   Receipts   Payments Blk Rec");
}

void draw_totals(Run& r, const Account& a, int current) {
  Kit& k = r.k;
  const std::int64_t rb = reconciled_balance(a);
  SCR95(k, "p");
  SCR30(k, 21, 1, "Statement Balance" + money(a.statement) + "   Reconciled" + money(rb) +
                      "   Difference" + money(a.statement - rb) + "~E~");
  Text block_text;
  if (current >= 0) {
    const std::vector<int> block = block_of(a, a.shown[static_cast<std::size_t>(current)]);
    if (!block.empty()) {
      std::int64_t total = 0;
      for (int i : block) total += a.all[static_cast<std::size_t>(i)].t.total;
      block_text = "Block Total      " + money(total);
    }
  }
  SCR30(k, 22, 1, block_text + "~E~");
}

void enter_statement(Run& r, Account& a) {
  Kit& k = r.k;
  INP20(k, "YNNNNNNNNNNN");
  SCR50(k, "Type the balance shown on the bank statement");
  Text value = format_money(static_cast<std::int32_t>(
                                std::clamp<std::int64_t>(a.statement, -999999999, 999999999)),
                            10);
  INP10(k, 21, 18, 7, value);
  if (k.exit_hot_key != 0) return;
  const std::size_t b = value.find_first_not_of(' ');
  if (b == Text::npos) return;
  a.statement = std::llround(std::stod(value.substr(b)) * 100.0);
}

void run_list(Run& r, Account& a) {
  Kit& k = r.k;
  frame(r, kTitle);
  define_colours(k);
  draw_heading(r, a);
  const int size = static_cast<int>(a.shown.size());
  int first = 0, current = size > 0 ? 0 : -1;
  for (;;) {
    if (current >= 0) first = std::clamp(first, std::max(0, current - kListRows + 1), current);
    for (int row = kListTop; row <= kListBottom; ++row) {
      const int n = first + row - kListTop;
      draw_row(r, row, n < size ? &a.all[static_cast<std::size_t>(a.shown[static_cast<std::size_t>(n)])] : nullptr,
               n == current);
    }
    if (size == 0) {
      SCR95(k, "p");
      SCR30(k, kListTop + 1, 3, "There are no lines on this account for the pages chosen.");
    }
    draw_totals(r, a, current);
    SCR50(k, "Cursor Keys - [Space] Reconcile - [B] Block - [S] Statement - [Esc] End");
    const Text key = KEY70(k);
    if (key == kKeyEsc) return;
    if (key == "S" || key == "s") {
      enter_statement(r, a);
      continue;
    }
    if (current < 0) continue;
    int c = current;
    if (scroll(key, size, 1, c)) {
      // scroll() moves a window of one row: that is the cursor.
      if (key == kKeyPgUp) c = std::max(0, current - kListRows);
      if (key == kKeyPgDn) c = std::min(size - 1, current + kListRows);
      current = c;
      continue;
    }
    const int i = a.shown[static_cast<std::size_t>(current)];
    if (key == " " || key == kKeyEnter) {
      set_status(r, a, i, !reconciled(a.all[static_cast<std::size_t>(i)].t));
      if (current < size - 1) ++current;
    } else if (key == "B" || key == "b") {
      const std::vector<int> block = block_of(a, i);
      if (block.empty()) {
        SCR50(k, "This line is not in a block banking~B~");
        VAR25(k, -2);
        continue;
      }
      const bool on = !reconciled(a.all[static_cast<std::size_t>(i)].t);
      for (int j : block) set_status(r, a, j, on);
    }
  }
}

}  // namespace

void run_reconciliation(Run& r) {
  Kit& k = r.k;
  const KeyHelpScope key_help(k, kReconcileKeys);
  // The counters on disk bound the store's record numbers.
  read_control(k, r.s, 1);
  const ControlRecord c = ControlRecord::unpack(r.s.control_record.data());
  r.s.next_free_page = c.next_free_page;
  r.s.next_free_tran = c.next_free_tran;
  open_page_files(k, r.s);
  Account a;
  for (;;) {
    if (!ask_account(r, a)) return;
    const std::vector<int> chain = chain_of(r, a.no);
    PageRecord last;
    if (chain.empty() || read_page(k, r.s, chain.back(), last) < 0) continue;
    if (!ask_page(r, a, last.page_no)) continue;
    SCR50(k, "Reading The Bank Entries - Please Wait");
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
