// SPDX-License-Identifier: GPL-3.0-or-later
// The nominal history report: the postings of the chosen nominal accounts
// gathered from every page of the ten accounts, listed account by account
// in date order with the balance brought forward at the from-date and a
// running balance (receipts less payments), a subtotal, a check of the
// lines against the NOMINAL file's accumulators, and the net of each group.
#include <algorithm>
#include <map>
#include <optional>

#include "company/book_walk.h"
#include "company/company.h"
#include "company/pages.h"
#include "company/vat_return_core.h"
#include "console/screen.h"
#include "history/history_run.h"
#include "records/money_date.h"
#include "services/report_engine.h"

namespace torv::history {

// Widens a yymmdd date to yyyymmdd so that dates compare correctly across the century: years 50 to
// 99 count as 19xx and 00 to 49 as 20xx. 991231 becomes 19991231 and 000101, stored as 101,
// becomes 20000101, where the raw numbers would sort the other way round. Zero, meaning no date,
// stays 0 and sorts first.
std::int64_t date_order(std::int32_t yymmdd) {
  if (yymmdd == 0) return 0;
  const std::int32_t yy = yymmdd / 10000;
  const std::int32_t century = yy >= 50 ? 1900 : 2000;
  return std::int64_t{century + yy} * 10000 + yymmdd % 10000;
}

// Both limits are inclusive, and a zero limit is open. An undated posting passes only when neither
// limit is set.
bool date_within(const Selection& sel, std::int32_t yymmdd) {
  if (sel.date_from == 0 && sel.date_to == 0) return true;
  if (yymmdd == 0) return false;
  const std::int64_t d = date_order(yymmdd);
  if (sel.date_from != 0 && d < date_order(sel.date_from)) return false;
  if (sel.date_to != 0 && d > date_order(sel.date_to)) return false;
  return true;
}

namespace {

// Empty text also counts as all zero; blanks do not.
bool all_zero(const Text& t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return c == '\0'; });
}

// The date, transaction number, reference and side come from the line, while the nominal, details
// and amounts come from the part, which is the line itself when there is no analysis. Any side
// other than 'P' is taken as a receipt, so later code has just two cases to handle.
Posting posting_of(const TranRecord& line, const TranRecord& part, int account, int page_no) {
  Posting p;
  p.nominal = part.nominal;
  p.account = account;
  p.page_no = page_no;
  p.side = line.side == 'P' ? 'P' : 'R';
  p.date = line.date;
  p.tran_no = line.tran_no;
  p.reference = line.reference;
  p.details = part.details;
  p.total = part.total;
  p.vat = part.vat;
  return p;
}

// Postings that fail this test are left out of the report altogether, so a nominal number is known
// to be on the chart before it is used as an index.
bool on_chart(int n) { return n >= 1 && n <= kNominalCount; }

// The postings of one line: the line itself, or each analysis slot in use.
void take_line(const BookWalk& books, const TranRecord& line, int account, int page_no,
               std::vector<Posting>& out) {
  if (line.analysis_rec > 0) {
    for (const TranRecord& part : books.analysis(line.analysis_rec)) {
      // An emptied slot carries nothing; one with amounts still counts.
      const bool empty = all_zero(part.details) && part.total == 0 && part.vat == 0;
      if (!empty && on_chart(part.nominal)) out.push_back(posting_of(line, part, account, page_no));
    }
  } else if (on_chart(line.nominal)) {
    out.push_back(posting_of(line, line, account, page_no));
  }
}

}  // namespace

std::vector<Posting> gather_postings(Run& r, bool* complete) {
  std::vector<Posting> out;
  BookWalk books;
  read_book_walk(r.k, r.s, books);
  for (int account = 1; account <= kAccounts; ++account) {
    books.chain(account, [&](int, const PageRecord& page) {
      for (const char side : {'R', 'P'})
        books.side(page, side, [&](int, const TranRecord& line) {
          take_line(books, line, account, page.page_no, out);
        });
    });
  }
  if (complete) *complete = books.complete;
  return out;
}

namespace {

constexpr int kWidth = 80;
constexpr const char* kPleaseWait = "Printing Nominal History Report - Please Wait";

// Pence of any size as plain money text ("-10000.00").
Text money(std::int64_t pence) {
  const std::int64_t a = pence < 0 ? -pence : pence;
  Text t = std::to_string(a / 100) + "." + (a % 100 < 10 ? "0" : "") + std::to_string(a % 100);
  return pence < 0 ? "-" + t : t;
}

// Columns count from 1. The line grows with blanks as needed, and text already there is
// overwritten, not pushed along, so the other columns keep their places.
void put(Text& line, int col, const Text& text) {
  const std::size_t at = static_cast<std::size_t>(col - 1);
  if (line.size() < at + text.size()) line.resize(at + text.size(), ' ');
  line.replace(at, text.size(), text);
}

// Text that is too long loses its left end: 12345 in a width of 4 gives "2345".
Text right(const Text& text, int width) {
  const std::size_t w = static_cast<std::size_t>(width);
  return text.size() >= w ? text.substr(text.size() - w) : Text(w - text.size(), ' ') + text;
}

// Stored text as it may be printed: zero bytes become blanks, and "~",
// which the engine would take for the start of a print code, a hyphen.
Text printable(const Text& stored) {
  Text t = stored;
  for (char& c : t)
    if (c == '\0') c = ' ';
    else if (c == '~') c = '-';
  // Trimming comes after the replacement, so trailing zero bytes go as well as trailing blanks.
  return trim_right(t);
}

// Accounts 1 to 5 are B1 to B5 and 6 to 10 are C1 to C5, so account 7 is C2.
Text account_label(int account) {
  return Text(1, account <= 5 ? 'B' : 'C') + std::to_string(account <= 5 ? account : account - 5);
}

// The columns the figures end in: gross 58, VAT 66, balance 78.
constexpr int kGrossEnd = 58;
constexpr int kVatEnd = 66;
constexpr int kBalanceEnd = 78;

struct Figure {
  int end = 0;  // the column the figure ends in
  Text text;    // empty: none
};

// A printed line with its figures: each ends in its column with a blank
// before it; one that would run into the text on its left (an 8-character
// VAT into the gross, a group's net of -10,000.00 or more) goes on a line of
// its own below, still ending in its column. The first line is `text`.
std::vector<Text> with_figures(const Text& text, std::initializer_list<Figure> figures) {
  std::vector<Text> lines{text};
  auto used = [](const Text& l) {
    const std::size_t e = l.find_last_not_of(' ');
    return e == Text::npos ? 0 : static_cast<int>(e) + 1;
  };
  for (const Figure& f : figures) {
    if (f.text.empty()) continue;
    const int start = std::max(1, f.end - static_cast<int>(f.text.size()) + 1);
    auto l = std::find_if(lines.begin(), lines.end(), [&](const Text& t) { return used(t) < start - 1; });
    if (l == lines.end()) l = lines.insert(lines.end(), Text());
    put(*l, start, f.text);
  }
  return lines;
}

std::int64_t signed_total(const Posting& p) { return p.side == 'P' ? -std::int64_t{p.total} : p.total; }
std::int64_t signed_vat(const Posting& p) { return p.side == 'P' ? -std::int64_t{p.vat} : p.vat; }

Text heading_of(const Run& r, int n) {
  // The nominal table is indexed by the account number itself, with no offset.
  const NominalRecord& rec = r.nominal[static_cast<std::size_t>(n)];
  Text line = right(std::to_string(n), 3);
  if (rec.empty()) {
    put(line, 5, "(no account of this number)");
    return line;
  }
  put(line, 5, printable(rec.code));
  put(line, 10, printable(rec.description));
  put(line, 37, "(" + printable(rec.group) + ")");
  return line;
}

Text range_heading(const Selection& sel) {
  Text t = "~C~NOMINAL ACCOUNTS " + std::to_string(sel.from) + " TO " + std::to_string(sel.to);
  if (!sel.group.empty()) t += "  GROUP " + sel.group;
  if (sel.date_from != 0) t += "  FROM " + format_date(sel.date_from);
  if (sel.date_to != 0) t += "  TO " + format_date(sel.date_to);
  return t;
}

Text column_heading() {
  Text line;
  put(line, 1, "DATE");
  put(line, 10, "AC");
  put(line, 13, "PAGE");
  put(line, 18, "TRAN");
  put(line, 24, "DETAILS");
  put(line, 40, "REFERENCE");
  put(line, 54, "GROSS");
  put(line, 64, "VAT");
  put(line, 72, "BALANCE");
  put(line, 80, "S");
  return line;
}

std::vector<Text> posting_lines(const Posting& p, std::int64_t balance) {
  Text line = format_date(p.date);
  put(line, 10, account_label(p.account));
  put(line, 13, right(std::to_string(p.page_no), 4));
  put(line, 18, printable(p.tran_no));
  put(line, 24, printable(p.details).substr(0, 15));
  put(line, 40, printable(p.reference));
  std::vector<Text> lines = with_figures(
      line, {{kGrossEnd, money(p.total)}, {kVatEnd, money(p.vat)}, {kBalanceEnd, money(balance)}});
  put(lines.front(), 80, Text(1, p.side));
  return lines;
}

std::vector<Text> amounts_lines(const Text& label, std::int64_t total, std::int64_t vat,
                                std::optional<std::int64_t> balance = {}) {
  return with_figures(label, {{kGrossEnd, money(total)},
                              {kVatEnd, money(vat)},
                              {kBalanceEnd, balance ? money(*balance) : Text()}});
}

Text rule_line(char c) {
  Text line;
  put(line, 49, Text(10, c));
  put(line, 60, Text(7, c));
  put(line, 68, Text(11, c));
  return line;
}

// A stored date as a CSV cell: YYYY-MM-DD, empty for none.
Text csv_date(std::int32_t yymmdd) { return yymmdd == 0 ? Text() : vat::iso_date(yymmdd); }
Text csv_money(std::int64_t pence) { return csv_amount(static_cast<double>(pence)); }

// Receipts and payments added alike, as the NOMINAL file's accumulators are.
struct Sums {
  std::int64_t total = 0, vat = 0;
  void add(const Posting& p) {
    total += p.total;
    vat += p.vat;
  }
};

// Receipts less payments, as the running balance takes them.
struct Net {
  std::int64_t total = 0, vat = 0;
  int lines = 0;
  void add(const Posting& p) {
    total += signed_total(p);
    vat += signed_vat(p);
    ++lines;
  }
};

// What one account's part of the report is made from.
struct AccountLines {
  std::vector<const Posting*> shown;  // within the dates, in date order
  Sums all;                           // every line of every date
  Net brought_forward;                // before the from-date, and those without a date
  Net undated;                        // the lines without a date among them
};

class Printer {
 public:
  Printer(Run& r, const Selection& sel) : r_(r), k_(r.k), sel_(sel) {}

  bool print() {
    // On show while the postings are gathered, before the print starts.
    SCR50(k_, kPleaseWait);
    k_.p->flush();
    std::vector<Posting> all = gather_postings(r_, &complete_);
    // Date order inside an account; lines of one date keep their page order.
    std::stable_sort(all.begin(), all.end(), [](const Posting& a, const Posting& b) {
      return date_order(a.date) < date_order(b.date);
    });
    std::map<int, AccountLines> by_account;
    for (const Posting& p : all) {
      if (p.nominal < sel_.from || p.nominal > sel_.to || !in_group(p.nominal)) continue;
      AccountLines& a = by_account[p.nominal];
      a.all.add(p);
      if (date_within(sel_, p.date)) {
        a.shown.push_back(&p);
      } else if (p.date == 0) {
        // Before every date: a dated selection brings it forward.
        a.brought_forward.add(p);
        a.undated.add(p);
      } else if (before_dates(p.date)) {
        a.brought_forward.add(p);
      }
    }

    open();
    CsvRow(k_, {"nominal", "code", "name", "date", "account", "page", "transaction", "details",
                "reference", "gross", "vat", "net", "side", "balance"});
    if (!complete_) {
      line(kIncompleteNote);
      line("");
      CsvRow(k_, {"", "", kIncompleteNote, "", "", "", "", "", "", "", "", "", "", ""});
    }
    std::map<Text, Net> by_group;
    int differing = 0;
    static const AccountLines kNone;
    for (int n = sel_.from; n <= sel_.to && !PRN05(k_).cancelled; ++n) {
      if (!in_group(n)) continue;
      const NominalRecord& rec = r_.nominal[static_cast<std::size_t>(n)];
      const auto found = by_account.find(n);
      const AccountLines& a = found == by_account.end() ? kNone : found->second;
      const bool differs = a.all.total != rec.total || a.all.vat != rec.vat;
      // An account is listed when it has lines to show or a balance brought
      // forward, or when its accumulators disagree with its lines.
      if (a.shown.empty() && a.brought_forward.lines == 0 && !differs) continue;
      const Net net = print_account(n, a, differs);
      Net& g = by_group[printable(rec.group)];
      g.total += net.total;
      g.vat += net.vat;
      if (differs) ++differing;
    }
    // Income and expense gross added together mean nothing: each group's
    // receipts less payments do.
    line(rule_line('='));
    line("NET BY GROUP (RECEIPTS LESS PAYMENTS)");
    Net all_groups;
    for (const auto& [group, net] : by_group) {
      const Text label = "GROUP " + (group.empty() ? Text("(none)") : group);
      lines(amounts_lines(label, net.total, net.vat));
      csv_total("", "", label, net.total, net.vat);
      all_groups.total += net.total;
      all_groups.vat += net.vat;
    }
    if (by_group.size() > 1) {
      lines(amounts_lines("ALL GROUPS", all_groups.total, all_groups.vat));
      csv_total("", "", "ALL GROUPS", all_groups.total, all_groups.vat);
    }
    line(rule_line('='));
    if (differing > 0)
      line("*** " + std::to_string(differing) +
           (differing == 1 ? " ACCOUNT DIFFERS" : " ACCOUNTS DIFFER") +
           " FROM THE NOMINAL FILE ***");
    flush();
    EndPrintRun(k_);
    return complete_;
  }

 private:
  bool complete_ = true;
  void line(const Text& text) {
    flush();
    PrintLine(k_, text);
  }
  // Lines that belong together (a line and its figures below it) on one page.
  // On a printer or file run, groups that fit the page after the lines
  // gathered before them are gathered too and go out as one block (the
  // keyboard looked at once for it, not at every line); the bytes are those
  // of one PrintLine a line.
  void lines(const std::vector<Text>& group) {
    ReportEngine& e = PRN05(k_);
    const int n = static_cast<int>(group.size());
    if (e.output_file != 0 && !e.cancelled && e.lines_left >= gathered_ + n) {
      for (const Text& t : group) {
        const std::size_t end = t.find_last_not_of(' ');
        if (end != Text::npos) block_.append(t, 0, end + 1);
        block_ += "\r\n";
      }
      gathered_ += n;
      return;
    }
    flush();
    e.keep_together = std::max(e.keep_together, n);
    for (const Text& t : group) PrintLine(k_, t);
  }
  // The lines gathered so far, out as one block.
  void flush() {
    if (gathered_ > 0) PrintBlock(k_, block_, gathered_);
    block_.clear();
    gathered_ = 0;
  }
  std::string block_;
  int gathered_ = 0;

  void open() {
    ReportEngine& e = PRN05(k_);
    SCR50(k_, kPleaseWait);
    select_print_output(k_, r_.s.printout_dest != 0, report_file(r_.s, "Nominal History"));
    const Text company =
        trim_right(Text(r_.s.control_record.begin(), r_.s.control_record.begin() + 30));
    e.heading[1] = "~C~" + company;
    e.heading[2] = r_.s.run_date + Text(72, ' ');
    e.heading[3] = "~C~NOMINAL HISTORY REPORT";
    e.heading[4] = range_heading(sel_);
    e.heading[5] = column_heading();
    e.heading[6] = Text(kWidth, '-');
    e.heading_count = kPageHeadings;
    StartPrintRun(k_);
  }

  // Pages started inside an account repeat its heading, marked continued,
  // under the page's own headings.
  void continue_account(const Text& heading) {
    ReportEngine& e = PRN05(k_);
    e.heading[kPageHeadings + 1] = heading + "  (continued)";
    e.heading[kPageHeadings + 2] = Text(trim_right(heading).size(), '-');
    e.heading_count = kPageHeadings + 2;
  }
  void end_account() { PRN05(k_).heading_count = kPageHeadings; }

  // The account's part of the report; returns the net of its lines shown.
  Net print_account(int n, const AccountLines& a, bool differs) {
    const NominalRecord& rec = r_.nominal[static_cast<std::size_t>(n)];
    const Text heading = heading_of(r_, n);
    const Text number = std::to_string(n);
    const Text code = printable(rec.code);
    const Text name = printable(rec.description);
    // A dated selection starts from the balance brought forward: the lines
    // before the from-date and those without a date.
    const bool from_date = sel_.date_from != 0 || a.undated.lines > 0;
    std::int64_t balance = from_date ? a.brought_forward.total : 0;

    std::vector<Text> opening{heading, Text(trim_right(heading).size(), '-')};
    if (from_date) {
      const Text label = sel_.date_from != 0
                             ? "Balance brought forward at " + format_date(sel_.date_from)
                             : Text("Balance brought forward");
      append(opening, with_figures(label, {{kBalanceEnd, money(balance)}}));
      CsvRow(k_, {number, code, name, csv_date(sel_.date_from), "", "", "", label, "", "", "", "",
                  "", csv_money(balance)});
    }
    if (a.undated.lines > 0) {
      const Text note = "of which " + std::to_string(a.undated.lines) +
                        (a.undated.lines == 1 ? " line has" : " lines have") + " no date";
      append(opening, amounts_lines("  " + note, a.undated.total, a.undated.vat));
      csv_total(number, code, note, a.undated.total, a.undated.vat);
    }
    Net shown;
    if (a.shown.empty()) {
      opening.push_back(dated() ? "No lines posted in these dates" : "No lines posted");
      lines(opening);
      continue_account(heading);
    }
    for (std::size_t i = 0; i < a.shown.size(); ++i) {
      const Posting& p = *a.shown[i];
      shown.add(p);
      balance += signed_total(p);
      std::vector<Text> printed = posting_lines(p, balance);
      if (i == 0) {
        // The heading, its rule and the first line go on one page.
        append(opening, printed);
        lines(opening);
        continue_account(heading);
      } else {
        lines(printed);
      }
      CsvRow(k_, {number, code, name, csv_date(p.date), account_label(p.account),
                  std::to_string(p.page_no), printable(p.tran_no), printable(p.details),
                  printable(p.reference), csv_money(p.total), csv_money(p.vat),
                  csv_money(std::int64_t{p.total} - p.vat), Text(1, p.side), csv_money(balance)});
    }

    std::vector<Text> closing{rule_line('-')};
    append(closing, amounts_lines("TOTAL " + number + (code.empty() ? "" : " " + code), shown.total,
                                  shown.vat, balance));
    csv_total(number, code, "TOTAL", shown.total, shown.vat, balance);
    if (dated()) {
      append(closing, amounts_lines("Lines of all dates", a.all.total, a.all.vat));
      csv_total(number, code, "Lines of all dates", a.all.total, a.all.vat);
    }
    append(closing, amounts_lines("Nominal file totals", rec.total, rec.vat));
    csv_total(number, code, "Nominal file totals", rec.total, rec.vat);
    if (differs) {
      const Text label = "*** DIFFERENCE (lines - file)";
      append(closing, amounts_lines(label, a.all.total - rec.total, a.all.vat - rec.vat));
      csv_total(number, code, label, a.all.total - rec.total, a.all.vat - rec.vat);
    }
    lines(closing);
    end_account();
    line("");
    return shown;
  }

  static void append(std::vector<Text>& to, const std::vector<Text>& more) {
    to.insert(to.end(), more.begin(), more.end());
  }

  // An empty group in the selection takes every account.
  bool in_group(int n) const {
    if (sel_.group.empty()) return true;
    return printable(r_.nominal[static_cast<std::size_t>(n)].group) == sel_.group;
  }
  bool before_dates(std::int32_t date) const {
    return sel_.date_from != 0 && date != 0 && date_order(date) < date_order(sel_.date_from);
  }

  // A total as a CSV row: its label in the details column.
  void csv_total(const Text& number, const Text& code, const Text& label, std::int64_t total,
                 std::int64_t vat, std::optional<std::int64_t> balance = {}) {
    CsvRow(k_, {number, code, "", "", "", "", "", label, "", csv_money(total), csv_money(vat),
                csv_money(total - vat), "", balance ? csv_money(*balance) : Text()});
  }

  bool dated() const { return sel_.date_from != 0 || sel_.date_to != 0; }

  static constexpr int kPageHeadings = 6;
  Run& r_;
  Kit& k_;
  const Selection& sel_;
};

}  // namespace

bool print_history(Run& r, const Selection& sel) { return Printer(r, sel).print(); }

}  // namespace torv::history
