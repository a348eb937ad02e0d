// SPDX-License-Identifier: GPL-3.0-or-later
// The report selection screen of the page-based reports: the table of the
// ten accounts with their inclusion, page range and balances, the Select,
// Range and Print commands, and keeping the choices in the control record.
#include <algorithm>
#include <cstdio>

#include "company/control.h"
#include "company/pages.h"
#include "console/boxes.h"
#include "console/editors.h"
#include "console/keyhelp.h"
#include "console/screen.h"
#include "reports/report_run.h"

namespace torv::reports {

namespace {

// Text of each variant of the screen.
struct Wording {
  const char* title;
  const char* prompt;
  const char* keys;
  const char* yes_no;
};

Wording wording_of(Variant v) {
  constexpr const char* kPrintYesNo = "Press 'Y' to print this account or 'N' to ignore this account";
  constexpr const char* kSearchYesNo = "Press 'Y' to search this account or 'N' to ignore this account";
  constexpr const char* kSearchPrompt =
      "(S)elect accounts to search, change (R)ange of pages, (P)rint report";
  switch (v) {
    case Variant::CashBook:
      return {"PRINT TORVALEN - PAGE SELECTION",
              "(S)elect accounts to print, change (R)ange of pages, (P)rint torvalen", "SRP~",
              kPrintYesNo};
    case Variant::ItemsBroughtForward:
      return {"PRINT ITEMS B/FWD - BANK SELECTION",
              "(S)elect bank accounts to print, (P)rint unpresented items", "SP~", kPrintYesNo};
    case Variant::NominalSummary:
      return {"NOMINAL SUMMARY REPORT", kSearchPrompt, "SRP~", kSearchYesNo};
    case Variant::TrialBalance:
      break;
  }
  return {"NOMINAL TRIAL BALANCE REPORT", kSearchPrompt, "SRP~", kSearchYesNo};
}

bool nominal_variant(Variant v) {
  return v == Variant::NominalSummary || v == Variant::TrialBalance;
}

int row_of(int position) { return position <= kBankAccounts ? 8 + position : 11 + position; }

// Screen text goes into the cells as it is: account names may hold "~".
void put_cells(Kit& k, int row, int col, const Text& text) {
  Screen& sc = k.scr();
  const std::uint8_t a = k.attr_byte();
  for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) <= kCols; ++i) {
    sc.ch(row, col + static_cast<int>(i)) = static_cast<std::uint8_t>(text[i]);
    sc.attr(row, col + static_cast<int>(i)) = a;
  }
}

Text three_digits(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%03d", n);
  return b;
}

Text range_text(ReportRun& r, int position) {
  const AccountSlot& a = slot(r, position);
  if (a.range == 'S') {
    const int first = std::max(1, static_cast<int>(a.first_page));
    const int last = a.last_page == 0 ? r.summary[static_cast<std::size_t>(position)].current_page
                                      : a.last_page;
    return "Pages " + three_digits(first) + " to " + three_digits(last);
  }
  if (a.range == 'A') return "   All Pages    ";
  return "  Current Page  ";
}

void draw_row(ReportRun& r, Variant v, int position) {
  Kit& k = r.k;
  const int row = row_of(position);
  const AccountSlot& a = slot(r, position);
  const AccountSummary& sum = r.summary[static_cast<std::size_t>(position)];
  SCR95(k, "q");
  for (int col : {24, 30, 34, 53, 66}) SCR30(k, row, col, "\xB3");
  const int in_group = position <= kBankAccounts ? position : position - kBankAccounts;
  Text name = printable(a.name);
  name.resize(15, ' ');
  put_cells(k, row, 3, with_blank(in_group) + ")  " + name);
  put_cells(k, row, 26, a.include == 'Y' ? "Yes" : "No ");
  if (v == Variant::ItemsBroughtForward) {
    put_cells(k, row, 32, "*");
    put_cells(k, row, 36, "B/Fwd Items Only");
  } else {
    put_cells(k, row, 32, printable(Text(1, a.range)));
    put_cells(k, row, 36, range_text(r, position));
  }
  put_cells(k, row, 55, money(std::int64_t{sum.start_balance}, 10));
  put_cells(k, row, 67, money(std::int64_t{sum.current_balance}, 10));
}

void draw_screen(ReportRun& r, Variant v, const Wording& w) {
  Kit& k = r.k;
  SCR05(k, 5, 1, 23, 80, 0);
  SCR35(k, w.title, r.s.company_name, r.s.heading1, r.s.heading2, r.s.run_date);
  SCR95(k, "q");
  SCR40(k, 6, 2, 22, 79, 2, 0, 1);
  const Text single = "\xC7" + Text(76, '\xC4') + "\xB6";
  SCR30(k, 8, 2, single);
  SCR30(k, 14, 2, "\xCC" + Text(76, '\xCD') + "\xB9");
  SCR30(k, 16, 2, single);
  SCR95(k, "r");
  SCR120(k, 7, 4, 77, " BANK ACCOUNTS", "C");
  SCR120(k, 15, 4, 77, " CASH ACCOUNTS", "C");
  SCR30(k, 23, 3,
        "No.      Name          Y/N  Ctrl    Page Range      Start Bal.  Current Bal.");
  SCR95(k, "q");
  const int count = v == Variant::ItemsBroughtForward ? kBankAccounts : kAccounts;
  for (int p = 1; p <= count; ++p) draw_row(r, v, p);
}

void locate(Kit& k, int row, int col) {
  k.scr().row = row;
  k.scr().col = col;
}

void select_walk(ReportRun& r, Variant v, const Wording& w) {
  Kit& k = r.k;
  SCR50(k, w.yes_no);
  const int count = v == Variant::ItemsBroughtForward ? kBankAccounts : kAccounts;
  for (int p = 1; p <= count; ++p) {
    locate(k, row_of(p), 26);
    const Text key = INP30(k, "YN\r");
    if (key == "\x1b") return;
    if (key == "\r") continue;
    slot(r, p).include = key[0];
    SCR95(k, "q");
    put_cells(k, row_of(p), 26, key == "Y" ? "Yes" : "No ");
  }
}

// The two page fields of a specific range. Esc in either stores nothing.
void range_entry(ReportRun& r, int position) {
  Kit& k = r.k;
  AccountSlot& a = slot(r, position);
  const int row = row_of(position);
  k.hot_keys[1].key = kKeyEsc;
  INP20(k, "YNNNNNNNNNNN");
  SCR50(k, "The highest page currently in use is" +
               with_blank(r.summary[static_cast<std::size_t>(position)].current_page));
  Text first = std::to_string(a.first_page);
  INP25(k, row, 42, 3, first, false);
  if (k.exit_hot_key == 1) return;
  SCR95(k, "q");
  put_cells(k, row, 42, Text("000" + first).substr(first.size()));
  Text last = std::to_string(a.last_page);
  INP25(k, row, 49, 3, last, false);
  if (k.exit_hot_key == 1) return;
  int f = std::atoi(first.c_str());
  int l = std::atoi(last.c_str());
  if (l > 0 && f > l) std::swap(f, l);
  a.first_page = static_cast<std::int16_t>(f);
  a.last_page = static_cast<std::int16_t>(l);
}

void range_walk(ReportRun& r, Variant v) {
  Kit& k = r.k;
  for (int p = 1; p <= kAccounts; ++p) {
    SCR50(k, "Press 'A' for all, 'C' for current, 'S' for a specific range");
    locate(k, row_of(p), 32);
    const Text key = INP30(k, "ACS\r");
    if (key == "\x1b") return;
    if (key == "\r") continue;
    slot(r, p).range = key[0];
    draw_row(r, v, p);
    if (key == "S") {
      range_entry(r, p);
      draw_row(r, v, p);
    }
  }
}

void print_report(ReportRun& r, Variant v) {
  Kit& k = r.k;
  switch (v) {
    case Variant::CashBook: {
      SCR50(k, "Do you wish to include block banking totals [Y/N] ? N");
      locate(k, 25, 63);
      r.block_totals = INP30(k, "~NY") == "Y";
      print_cash_book(r, false);
      break;
    }
    case Variant::ItemsBroughtForward:
      r.block_totals = false;
      print_cash_book(r, true);
      break;
    case Variant::NominalSummary:
      print_nominal_summary(r);
      break;
    case Variant::TrialBalance:
      print_trial_balance(r);
      break;
  }
}

}  // namespace

namespace {

// One account's walk along its chain of pages, from its first page, under
// the loop guard: it ends at a page with no next one, at a link back to a
// page already walked, and at a link that is not one of the PAGE records.
struct ChainWalk {
  int next = 0;                    // the record to read next
  LinkGuard guard;                 // the records walked
  bool read = false;               // the first page has been read
  std::int32_t start_balance = 0;  // the opening balance of the first page
  PageRecord::Links page;          // the page read last

  bool ended() const { return !guard.admits(next); }
  // Takes the page just read (record `next`) into `page` and moves on to
  // its next one.
  void took_page() {
    (void)guard.visit(next);
    if (!read) start_balance = page.opening_balance;
    read = true;
    next = page.next_page_rec;
  }
};

// Reads the next page of the walk of the account at `position`, from the
// image or else the file: false at the end of the chain. What is read is the
// account's chain for the reports too.
bool walk_step(ReportRun& r, int position, ChainWalk& w) {
  if (w.ended()) return false;
  const std::uint8_t* b = page_in_image(r, w.next);
  w.page = b ? PageRecord::links(b) : page_links_at(r, w.next);
  take_chain_page(r, position, w.next, w.page);
  w.took_page();
  return true;
}

// The ten walks a step each in turn, each as far as its records are in the
// image: as walk_step, stopping at a record the image does not hold, with
// what every step looks up taken once (it runs for every page of the file).
void walk_image_side_by_side(ReportRun& r, std::array<ChainWalk, kAccounts + 1>& walk) {
  // Records 1 .. in_image are in the image (see page_in_image).
  const auto in_image = static_cast<unsigned>(
      std::min<std::size_t>(static_cast<std::size_t>(std::max(r.s.next_free_page - 1, 0)),
                            r.books.pages.size() / PageRecord::kSize));
  const std::uint8_t* const image = r.books.pages.data();
  std::array<BookImage::Chain*, kAccounts + 1> chain{};
  for (int p = 1; p <= kAccounts; ++p) chain[static_cast<std::size_t>(p)] = &chain_of(r, p);
  for (bool moved = true; moved;) {
    moved = false;
    for (std::size_t p = 1; p <= kAccounts; ++p) {
      ChainWalk& w = walk[p];
      if (w.ended()) continue;
      const int rec = w.next;
      // Records from 1: 0 and below wrap round to beyond the image.
      const unsigned index = static_cast<unsigned>(rec) - 1u;
      if (index >= in_image) continue;
      w.page = PageRecord::links(image + static_cast<std::size_t>(index) * PageRecord::kSize);
      // As take_chain_page, with the chain at hand.
      BookImage::Chain& c = *chain[p];
      if (c.next_rec == rec && walking(r, c)) take(c, w.page);
      w.took_page();
      moved = true;
    }
  }
}

}  // namespace

void compute_summaries(ReportRun& r) {
  read_books(r, false);
  std::array<ChainWalk, kAccounts + 1> walk{};
  for (int p = 1; p <= kAccounts; ++p) {
    walk[static_cast<std::size_t>(p)].next = p;
    walk[static_cast<std::size_t>(p)].guard = LinkGuard(r.s.next_free_page - 1);
  }
  // The ten chains go side by side through the image first, a page of each
  // in turn: pages are made a block of ten at a time, one for every account,
  // so each round reads records that lie together.
  walk_image_side_by_side(r, walk);
  // Then each, in account order, to its end: a record the image does not
  // hold is read (or the program stopped) as any page read would.
  for (int p = 1; p <= kAccounts; ++p) {
    ChainWalk& w = walk[static_cast<std::size_t>(p)];
    while (walk_step(r, p, w)) {
    }
    AccountSummary& sum = r.summary[static_cast<std::size_t>(p)];
    sum.start_balance = w.start_balance;
    sum.current_balance = w.page.closing_balance;
    sum.current_page = w.page.page_no;
  }
}

void run_selection(ReportRun& r, Variant v) {
  Kit& k = r.k;
  const KeyHelpScope key_help(k, kReportSelectKeys);
  const Wording w = wording_of(v);
  compute_summaries(r);
  draw_screen(r, v, w);
  bool changed = false;
  for (;;) {
    SCR85(k, "j", 0, 3, 0, 7);
    SCR85(k, "k", 0, 3, 0, 7);
    if (nominal_variant(v)) {
      SCR85(k, "x", 0, 3, 0, 7);
      SCR95(k, "x");
    }
    SCR50(k, w.prompt);
    locate(k, 25, 75);
    const Text key = INP30(k, w.keys);
    SCR95(k, "q");
    if (key == "S") {
      changed = true;
      select_walk(r, v, w);
    } else if (key == "R") {
      changed = true;
      range_walk(r, v);
    } else if (key == "P") {
      print_report(r, v);
    } else if (key == "\x1b") {
      break;
    }
  }
  if (!changed) return;
  if (k.read_only) {
    // Nothing is kept: the settings on file come back.
    // After Ignore the buffer keeps the settings shown.
    (void)read_control(k, r.s, r.s.control_rec_no);
    return;
  }
  // Centred on row 25, its answer falls in column 60.
  SCR50(k, "Retain the current selection settings [Y/N]? Y");
  locate(k, 25, 60);
  if (INP30(k, "~YN") == "Y")
    // After Ignore the settings are not kept, as the user chose.
    (void)write_control(k, r.s, r.s.control_rec_no);
  else
    // After Ignore the buffer keeps the settings shown.
    (void)read_control(k, r.s, r.s.control_rec_no);
}

}  // namespace torv::reports
