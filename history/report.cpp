// SPDX-License-Identifier: GPL-3.0-or-later
// The nominal history report: the postings of the chosen nominal accounts
// gathered from every page of the ten accounts, listed account by account
// in date order with the balance brought forward at the from-date and a
// running balance (receipts less payments), a subtotal, a check of the
// lines against the NOMINAL file's accumulators, and the net of each group.
#include <algorithm>
#include <map>
#include <optional>

#include "company/company.h"
#include "company/money_date.h"
#include "company/pages.h"
#include "console/screen.h"
#include "history/history_run.h"
#include "services/report_engine.h"

namespace torv::history {

std::int64_t date_order(std::int32_t yymmdd) {
  if (yymmdd == 0) return 0;
  const std::int32_t yy = yymmdd / 10000;
  const std::int32_t century = yy >= 50 ? 1900 : 2000;
  return std::int64_t{century + yy} * 10000 + yymmdd % 10000;
}

bool date_within(const Selection& sel, std::int32_t yymmdd) {
  if (sel.date_from == 0 && sel.date_to == 0) return true;
  if (yymmdd == 0) return false;
  const std::int64_t d = date_order(yymmdd);
  if (sel.date_from != 0 && d < date_order(sel.date_from)) return false;
  if (sel.date_to != 0 && d > date_order(sel.date_to)) return false;
  return true;
}

namespace {

bool all_zero(const Text& t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return c == '\0'; });
}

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

bool on_chart(int n) { return n >= 1 && n <= kNominalCount; }

// The postings of one line: the line itself, or each analysis slot in use.
void take_line(Run& r, const TranRecord& line, int account, int page_no,
               std::vector<Posting>& out) {
  if (line.analysis_rec > 0) {
    int a = line.analysis_rec;
    for (int i = 0; i < kAnalysisRecords && a != 0; ++i) {
      TranRecord part;
      read_tran(r.k, r.s, a, part);
      // An emptied slot carries nothing; one with amounts still counts.
      const bool empty = all_zero(part.details) && part.total == 0 && part.vat == 0;
      if (!empty && on_chart(part.nominal)) out.push_back(posting_of(line, part, account, page_no));
      a = part.next_tran_rec;
    }
  } else if (on_chart(line.nominal)) {
    out.push_back(posting_of(line, line, account, page_no));
  }
}

void take_side(Run& r, int first, int count, int account, int page_no, std::vector<Posting>& out) {
  int rec = first;
  for (int n = 0; rec != 0 && n < count && n < kMaxLines; ++n) {
    TranRecord line;
    read_tran(r.k, r.s, rec, line);
    take_line(r, line, account, page_no, out);
    rec = line.next_tran_rec;
  }
}

}  // namespace

std::vector<Posting> gather_postings(Run& r) {
  std::vector<Posting> out;
  for (int account = 1; account <= kAccounts; ++account) {
    int rec = account;
    // A page link outside the file would stop the program: the walk ends there.
    for (int steps = 0; rec >= 1 && rec < r.s.next_free_page && steps < r.s.next_free_page; ++steps) {
      PageRecord page;
      if (read_page(r.k, r.s, rec, page) < 0) break;
      take_side(r, page.receipts_first, page.receipts_count, account, page.page_no, out);
      take_side(r, page.payments_first, page.payments_count, account, page.page_no, out);
      rec = page.next_page_rec;
    }
  }
  return out;
}

namespace {

constexpr int kWidth = 80;
constexpr const char* kPleaseWait = "Printing Nominal History Report - Please Wait";

// Pence of any size as the money display `width` wide.
Text money(std::int64_t pence, int width) {
  const std::int64_t a = pence < 0 ? -pence : pence;
  Text t = std::to_string(a / 100) + "." + (a % 100 < 10 ? "0" : "") + std::to_string(a % 100);
  if (pence < 0) t = "-" + t;
  if (static_cast<int>(t.size()) > width) t = Text("<TOO BIG>").substr(0, static_cast<std::size_t>(width));
  return Text(static_cast<std::size_t>(width) - t.size(), ' ') + t;
}

void put(Text& line, int col, const Text& text) {
  const std::size_t at = static_cast<std::size_t>(col - 1);
  if (line.size() < at + text.size()) line.resize(at + text.size(), ' ');
  line.replace(at, text.size(), text);
}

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
  return trim_right(t);
}

Text account_label(int account) {
  return Text(1, account <= 5 ? 'B' : 'C') + std::to_string(account <= 5 ? account : account - 5);
}

// The amounts of a line in their columns: gross ending in 58, VAT in 66,
// the balance in 78.
void put_amounts(Text& line, std::int64_t total, std::int64_t vat) {
  put(line, 49, money(total, 10));
  put(line, 59, money(vat, 8));
}
void put_balance(Text& line, std::int64_t balance) { put(line, 67, money(balance, 12)); }

std::int64_t signed_total(const Posting& p) { return p.side == 'P' ? -std::int64_t{p.total} : p.total; }
std::int64_t signed_vat(const Posting& p) { return p.side == 'P' ? -std::int64_t{p.vat} : p.vat; }

Text heading_of(const Run& r, int n) {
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

Text posting_line(const Posting& p, std::int64_t balance) {
  Text line = format_date(p.date);
  put(line, 10, account_label(p.account));
  put(line, 13, right(std::to_string(p.page_no), 4));
  put(line, 18, printable(p.tran_no));
  put(line, 24, printable(p.details).substr(0, 15));
  put(line, 40, printable(p.reference));
  put_amounts(line, p.total, p.vat);
  put_balance(line, balance);
  put(line, 80, Text(1, p.side));
  return line;
}

Text amounts_line(const Text& label, std::int64_t total, std::int64_t vat) {
  Text line;
  put(line, 1, label);
  put_amounts(line, total, vat);
  return line;
}

Text rule_line(char c) {
  Text line;
  put(line, 49, Text(10, c));
  put(line, 60, Text(7, c));
  put(line, 68, Text(11, c));
  return line;
}

struct Sums {
  std::int64_t total = 0, vat = 0;
  void add(const Posting& p) {
    total += p.total;
    vat += p.vat;
  }
};

// Receipts less payments.
struct Net {
  std::int64_t total = 0, vat = 0;
  void add(const Posting& p) {
    total += signed_total(p);
    vat += signed_vat(p);
  }
};

class Printer {
 public:
  Printer(Run& r, const Selection& sel) : r_(r), k_(r.k), sel_(sel) {}

  void print() {
    // On show while the postings are gathered, before the print starts.
    SCR50(k_, kPleaseWait);
    k_.p->flush();
    std::vector<Posting> all = gather_postings(r_);
    // Date order inside an account; lines of one date keep their page order.
    std::stable_sort(all.begin(), all.end(), [](const Posting& a, const Posting& b) {
      return date_order(a.date) < date_order(b.date);
    });
    std::map<int, std::vector<const Posting*>> by_account;
    std::map<int, Sums> every_date;
    std::map<int, Net> brought_forward;
    for (const Posting& p : all) {
      if (p.nominal < sel_.from || p.nominal > sel_.to || !in_group(p.nominal)) continue;
      every_date[p.nominal].add(p);
      if (date_within(sel_, p.date)) by_account[p.nominal].push_back(&p);
      else if (before_dates(p.date)) brought_forward[p.nominal].add(p);
    }

    open();
    CsvRow(k_, {"nominal", "code", "name", "date", "account", "page", "transaction", "details",
                "reference", "gross", "vat", "net", "side", "balance"});
    std::map<Text, Net> by_group;
    int differing = 0;
    for (int n = sel_.from; n <= sel_.to && !PRN05(k_).cancelled; ++n) {
      if (!in_group(n)) continue;
      const NominalRecord& rec = r_.nominal[static_cast<std::size_t>(n)];
      const Sums lines_all = every_date[n];
      const bool differs = lines_all.total != rec.total || lines_all.vat != rec.vat;
      const auto found = by_account.find(n);
      // An account is listed when it has lines to show, or when its
      // accumulators disagree with its lines (even with none to show).
      if (found == by_account.end() && !differs) continue;
      static const std::vector<const Posting*> kNone;
      const auto& lines = found == by_account.end() ? kNone : found->second;
      Sums shown;
      Net net;
      for (const Posting* p : lines) {
        shown.add(*p);
        net.add(*p);
      }
      print_account(n, lines, shown, lines_all, brought_forward[n].total, differs);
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
      line(amounts_line(label, net.total, net.vat));
      csv_total("", "", label, net.total, net.vat);
      all_groups.total += net.total;
      all_groups.vat += net.vat;
    }
    if (by_group.size() > 1) {
      line(amounts_line("ALL GROUPS", all_groups.total, all_groups.vat));
      csv_total("", "", "ALL GROUPS", all_groups.total, all_groups.vat);
    }
    line(rule_line('='));
    if (differing > 0)
      line("*** " + std::to_string(differing) +
           (differing == 1 ? " ACCOUNT DIFFERS" : " ACCOUNTS DIFFER") +
           " FROM THE NOMINAL FILE ***");
    EndPrintRun(k_);
  }

 private:
  void line(const Text& text) { PrintLine(k_, text); }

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
    e.heading_count = 6;
    StartPrintRun(k_);
  }

  void print_account(int n, const std::vector<const Posting*>& lines, const Sums& shown,
                     const Sums& all, std::int64_t brought_forward, bool differs) {
    const NominalRecord& rec = r_.nominal[static_cast<std::size_t>(n)];
    const Text heading = heading_of(r_, n);
    const bool from_date = sel_.date_from != 0;
    // The heading, its rule and the first line go on one page.
    PRN05(k_).keep_together = 3 + (from_date ? 1 : 0);
    line(heading);
    line(Text(trim_right(heading).size(), '-'));
    std::int64_t balance = from_date ? brought_forward : 0;
    if (from_date) {
      Text b = "Balance brought forward at " + format_date(sel_.date_from);
      put_balance(b, balance);
      line(b);
    }
    if (lines.empty()) line(dated() ? "No lines posted in these dates" : "No lines posted");
    const Text number = std::to_string(n);
    const Text code = printable(rec.code);
    const Text name = printable(rec.description);
    if (from_date)
      CsvRow(k_, {number, code, name, format_date(sel_.date_from), "", "", "",
                  "Balance brought forward", "", "", "", "", "", csv_amount(static_cast<double>(balance))});
    for (const Posting* p : lines) {
      balance += signed_total(*p);
      line(posting_line(*p, balance));
      CsvRow(k_, {number, code, name, format_date(p->date), account_label(p->account),
                  std::to_string(p->page_no), printable(p->tran_no), printable(p->details),
                  printable(p->reference), csv_amount(p->total), csv_amount(p->vat),
                  csv_amount(static_cast<double>(p->total) - p->vat), Text(1, p->side),
                  csv_amount(static_cast<double>(balance))});
    }
    PRN05(k_).keep_together = 3 + (dated() ? 1 : 0) + (differs ? 1 : 0);
    line(rule_line('-'));
    Text total = amounts_line("TOTAL " + std::to_string(n) + (code.empty() ? "" : " " + code),
                              shown.total, shown.vat);
    put_balance(total, balance);
    line(total);
    csv_total(number, code, "TOTAL", shown.total, shown.vat, balance);
    if (dated()) line(amounts_line("Lines of all dates", all.total, all.vat));
    line(amounts_line("Nominal file totals", rec.total, rec.vat));
    if (differs)
      line(amounts_line("*** DIFFERENCE (lines - file)", all.total - rec.total, all.vat - rec.vat));
    line("");
  }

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
    CsvRow(k_, {number, code, "", "", "", "", "", label, "", csv_amount(static_cast<double>(total)),
                csv_amount(static_cast<double>(vat)),
                csv_amount(static_cast<double>(total - vat)), "",
                balance ? csv_amount(static_cast<double>(*balance)) : Text()});
  }

  bool dated() const { return sel_.date_from != 0 || sel_.date_to != 0; }

  Run& r_;
  Kit& k_;
  const Selection& sel_;
};

}  // namespace

void print_history(Run& r, const Selection& sel) { Printer(r, sel).print(); }

}  // namespace torv::history
