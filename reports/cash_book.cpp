// The cash book print and its reduced form, the items brought forward: for
// each included account and page, the receipts, the payments and the
// control totals, analysed lines with their subtotals, block banking
// totals on request, and the list of unused pages.
#include <algorithm>
#include <cmath>

#include "company/money_date.h"
#include "company/pages.h"
#include "console/screen.h"
#include "reports/report_run.h"
#include "services/report_engine.h"

namespace torv::reports {

namespace {

constexpr std::int64_t kBlockTotalCap = 999999999;

bool all_zero(const Text& t) { return std::all_of(t.begin(), t.end(), [](char c) { return c == '\0'; }); }
bool blank(const Text& t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return c == ' ' || c == '\0'; });
}
Text trim_both(const Text& t) {
  const std::size_t a = t.find_first_not_of(" \0", 0, 2);
  if (a == Text::npos) return "";
  return t.substr(a, t.find_last_not_of(" \0", Text::npos, 2) - a + 1);
}
Text status_suffix(char status) {
  if (status == 'Y') return " (*)";
  if (status == 'M') return " (M)";
  return "";
}
char status_mark(char status) {
  if (status == 'M') return 'M';
  if (status == 'Y') return '*';
  return ' ';
}

class CashBookPrint {
 public:
  CashBookPrint(ReportRun& r, bool items_bf) : r_(r), k_(r.k), e_(PRN05(r.k)), items_bf_(items_bf) {}

  void run() {
    SCR50(k_, "Printing Report(s) - Please Wait");
    open_output(r_, items_bf_ ? "Items Brought Forward" : "Cash Book");
    run_open_ = false;
    StartPrintRun(k_);
    if (!items_bf_) read_books(r_, true);
    // A screen run has emptied the condensed codes: the two-line layout.
    con_ = e_.printer.condensed_on;
    coff_ = e_.printer.condensed_off;
    one_line_ = !con_.empty();
    e_.heading[1] = "~C~" + upper(company_heading(r_));
    e_.heading[2] = r_.s.run_date + Text(72, ' ');
    e_.heading[5] = Text(kLineWidth, '-');
    e_.heading[one_line_ ? 7 : 8] = Text(kLineWidth, '-');
    CsvRow(k_, {"account", "page", "side", "transaction", "date", "details", "slot", "nominal",
                "code", "gross", "vat", "vat code", "comment", "reference", "status"});
    if (items_bf_)
      walk_items_brought_forward();
    else
      walk_cash_book();
    EndPrintRun(k_);
  }

 private:
  ReportRun& r_;
  Kit& k_;
  ReportEngine& e_;
  bool items_bf_;
  bool one_line_ = false;
  Text con_, coff_;
  // Block banking totals.
  double block_total_ = 0;
  bool in_block_ = false;
  Text block_ref_;
  // The open run of unused pages.
  bool run_open_ = false;
  int run_position_ = 0, run_first_ = 0, run_last_ = 0;

  // Where the lines being printed are, for their CSV rows.
  int position_ = 0, page_no_ = 0;
  char side_ = 'R';

  bool stopped() const { return e_.cancelled; }

  // A line of the cash book: from the image read for the cash book, or
  // (the items brought forward, a few lines) from the file.
  TranRecord line_of(int rec) {
    if (!items_bf_) return line_at(r_, rec);
    TranRecord t;
    read_tran(k_, r_.s, rec, t);
    return t;
  }

  // Every section starts a page of its own, its number following the last.
  void new_page() { NewPage(k_); }

  Text name_of(int position) { return upper(trim_right(printable(slot(r_, position).name))); }

  void walk_cash_book() {
    for (int position = 1; position <= kAccounts && !stopped(); ++position) {
      if (slot(r_, position).include != 'Y') continue;
      int first = 0, last = 0;
      page_range(r_, position, first, last);
      for (int page_no = first; page_no <= last && !stopped(); ++page_no) {
        PageRecord page;
        if (!find_account_page(r_, position, page_no, page)) break;
        position_ = position;
        if (page.receipts_count == 0 && page.payments_count == 0) {
          unused_page(position, page_no);
          continue;
        }
        if (run_open_) {
          print_run();
          run_open_ = false;
        }
        const Text name = name_of(position);
        const Text number = "PAGE" + with_blank(page_no);
        if (!stopped()) side_section(page, 'R', name, upper("RECEIPTS for " + number));
        if (!stopped()) side_section(page, 'P', name, upper("PAYMENTS for " + number));
        if (!stopped()) control_totals(page, name, upper("CONTROL TOTALS for " + number));
      }
    }
    if (run_open_ && !stopped()) print_run();
  }

  void walk_items_brought_forward() {
    for (int position = 1; position <= kBankAccounts && !stopped(); ++position) {
      if (slot(r_, position).include != 'Y') continue;
      PageRecord page;
      if (read_page(k_, r_.s, -position, page) < 0) continue;
      position_ = position;
      if (page.receipts_count == 0 && page.payments_count == 0) continue;
      const Text name = name_of(position);
      if (!stopped()) side_section(page, 'R', name, "BANKINGS IN TRANSIT AT START");
      if (!stopped()) side_section(page, 'P', name, "UNPRESENTED CHEQUES AT START");
    }
  }

  // ---- unused pages ----
  void unused_page(int position, int page_no) {
    if (run_open_ && run_position_ == position) {
      run_last_ = std::min(run_last_ + 1, page_no);
      return;
    }
    if (run_open_) {
      print_run();
    } else {
      e_.heading[3] = "~C~LIST OF UNUSED PAGES";
      e_.heading[4] = Text(kLineWidth, '-');
      e_.heading[5] = "";
      e_.heading_count = 5;
      new_page();
    }
    run_open_ = true;
    run_position_ = position;
    run_first_ = run_last_ = page_no;
  }

  void print_run() {
    const bool bank = run_position_ <= kBankAccounts;
    Text t = Text(bank ? "BANK ACCOUNT" : "CASH ACCOUNT") +
             with_blank(bank ? run_position_ : run_position_ - kBankAccounts);
    if (run_first_ != run_last_)
      t += " : PAGES" + with_blank(run_first_) + " TO" + with_blank(run_last_);
    else
      t += " : PAGE" + with_blank(run_first_);
    print(r_, "~C~" + t);
  }

  // ---- receipts and payments ----
  void side_headings(char side, const Text& name, const Text& title) {
    const Text who = side == 'R' ? "SOURCE" + Text(17, ' ') : "PAYEE" + Text(18, ' ');
    const Text ref = side == 'R' ? "REFERENCE" : "CHEQUE NO";
    e_.heading[3] = "~C~" + name;
    e_.heading[4] = "~C~" + title;
    e_.heading[5] = Text(kLineWidth, '-');
    if (one_line_) {
      e_.heading_count = 7;
      e_.heading[6] = con_ + "TRAN      DATE     " + who +
                      "NOM CODE   TOTAL  VAT CONTENT   V/C   <-----------COMMENTS--------->   " +
                      ref + coff_;
      e_.heading[7] = Text(kLineWidth, '-');
    } else {
      e_.heading_count = 8;
      e_.heading[6] = "TRAN      DATE     " + who + "NOM CODE   TOTAL  VAT CONTENT   V/C";
      e_.heading[7] = Text(7, ' ') + "(<-----------COMMENTS--------->)   (" + ref + ")";
      e_.heading[8] = Text(kLineWidth, '-');
    }
  }

  void side_section(const PageRecord& page, char side, const Text& name, const Text& title) {
    side_headings(side, name, title);
    new_page();
    side_ = side;
    page_no_ = page.page_no;
    const int count = side == 'R' ? page.receipts_count : page.payments_count;
    int rec = side == 'R' ? page.receipts_first : page.payments_first;
    if (count == 0) {
      print(r_, "~C~NO TRANSACTIONS FOUND");
      return;
    }
    std::int64_t total = 0, vat = 0;
    for (int i = 1; i <= count && !stopped(); ++i) {
      const TranRecord t = line_of(rec);
      print_line(rec, t);
      total += t.total;
      vat += t.vat;
      rec = t.next_tran_rec;
    }
    if (stopped()) return;
    const Text rule = con_ + Text(48, ' ') + Text(23, '=') + coff_;
    keep_together(r_, 3);
    print(r_, rule);
    print(r_, con_ + Text(48, ' ') + money(total, 10) + "   " + money(vat, 10) + coff_);
    print(r_, rule);
  }

  static Text columns(const ReportRun& r, const TranRecord& t) {
    Text l(77, ' ');
    put_printable(l, 1, t.tran_no);
    put(l, 9, format_date(t.date));
    put_printable(l, 20, t.details);
    put(l, 43, nominal_code(r, t.nominal));
    put(l, 49, money(std::int64_t{t.total}, 10));
    put(l, 62, money(std::int64_t{t.vat}, 10));
    put(l, 75, vat_label(r, t.vat_code));
    return l;
  }

  Text one_line_tail(const TranRecord& from) const {
    Text t = "   ";
    append_printable(t, from.comment);
    t += "   ";
    append_printable(t, from.reference);
    return t + status_suffix(from.status);
  }

  // The comment and reference line of the two-line layout; empty when both are.
  static Text second_line(const TranRecord& t) {
    const bool no_comment = blank(t.comment);
    const bool no_reference = blank(t.reference);
    if (no_comment && no_reference) return "";
    Text l;
    l.reserve(60);
    if (no_comment) {
      l.assign(39, ' ');
    } else {
      l.assign(7, ' ');
      l += '(';
      append_printable(l, t.comment);
      l += ')';
    }
    if (!no_reference) {
      l += "   (";
      append_printable(l, t.reference);
      l += status_mark(t.status);
      l += ')';
    }
    return l;
  }

  void print_line(int rec, const TranRecord& t) {
    if (r_.block_totals) {
      if (t.block_marker == 'B') {
        print(r_, "[");
        block_total_ = 0;
        in_block_ = true;
        block_ref_ = printable(t.reference);
      }
      if (in_block_) block_total_ += t.total;
    }
    keep_together(r_, one_line_ ? 1 : 2);
    if (t.analysis_rec > 0)
      print_analysed(rec, t);
    else
      print_plain(t);
    if (r_.block_totals && t.block_marker == 'E') close_block(t);
  }

  // A line or analysis part as a CSV row: the line's own fields, the part's
  // details, nominal and amounts (slot 1 on for the parts).
  void csv_row(const TranRecord& line, const TranRecord& part, int part_no) {
    if (!CsvWanted(k_)) return;
    const bool bank = position_ <= kBankAccounts;
    CsvRow(k_, {(bank ? "B" : "C") + std::to_string(bank ? position_ : position_ - kBankAccounts),
                std::to_string(page_no_), Text(1, side_), printable(line.tran_no),
                format_date(line.date), printable(part.details), std::to_string(part_no),
                part.nominal >= 1 ? std::to_string(part.nominal) : "",
                trim_both(nominal_code(r_, part.nominal)), csv_amount(part.total),
                csv_amount(part.vat), trim_both(vat_label(r_, part.vat_code)),
                printable(line.comment), printable(line.reference),
                line.status == 'Y' || line.status == 'M' ? Text(1, line.status) : ""});
  }

  void print_plain(const TranRecord& t) {
    csv_row(t, t, 0);
    const Text cols = columns(r_, t);
    if (one_line_) {
      print(r_, con_ + cols + one_line_tail(t) + coff_);
      return;
    }
    print(r_, cols);
    if (const Text second = second_line(t); !second.empty()) print(r_, second);
  }

  void print_analysed(int rec, const TranRecord& line) {
    csv_row(line, line, 0);
    int part_no = 0;
    Text text = columns(r_, line).substr(0, 42);
    TranRecord before = line;  // whose comment and reference go beside a part
    int next = line.analysis_rec;
    // An analysis chain that loops is followed no further than the file has records.
    for (int steps = 0; next != 0 && steps <= r_.s.next_free_tran && !stopped(); ++steps) {
      const TranRecord a = line_of(next);
      if (!all_zero(a.details)) {
        csv_row(line, a, ++part_no);
        put_printable(text, 20, a.details);
        text += nominal_code(r_, a.nominal) + "   " + money(std::int64_t{a.total}, 10) + "+  " +
                money(std::int64_t{a.vat}, 10) + "+  " + vat_label(r_, a.vat_code);
        if (one_line_) text = con_ + text + one_line_tail(before) + coff_;
        print(r_, text);
        text = Text(42, ' ');
      }
      before = a;
      next = a.next_tran_rec;
    }
    if (stopped()) return;
    const TranRecord again = line_of(rec);
    const Text dashes = con_ + Text(48, ' ') + Text(10, '-') + "   " + Text(10, '-') + coff_;
    print(r_, dashes);
    print(r_, con_ + Text(48, ' ') + money(std::int64_t{again.total}, 10) + "   " +
                  money(std::int64_t{again.vat}, 10) + coff_);
    print(r_, dashes);
    if (!one_line_)
      if (const Text second = second_line(again); !second.empty()) print(r_, second);
  }

  void close_block(const TranRecord& t) {
    const double whole = std::trunc(block_total_);
    const std::int64_t total =
        whole > static_cast<double>(kBlockTotalCap) ? kBlockTotalCap : static_cast<std::int64_t>(whole);
    in_block_ = false;
    print(r_, con_ + Text(48, ' ') + Text(10, '-') + coff_);
    if (!trim_both(t.reference).empty()) block_ref_ = printable(t.reference);
    Text label = "] Block/Cheque Reference : " + block_ref_;
    label.resize(48, ' ');
    print(r_, con_ + label + money(total, 10) + coff_);
    print(r_, con_ + Text(48, ' ') + Text(10, '=') + coff_);
  }

  // ---- control totals ----
  void control_totals(const PageRecord& page, const Text& name, const Text& title) {
    e_.heading_count = 7;
    e_.heading[3] = "~C~" + name;
    e_.heading[4] = "~C~" + title;
    e_.heading[5] = Text(kLineWidth, '-');
    e_.heading[6] = "";
    e_.heading[7] = "";
    new_page();
    const Text& on = e_.printer.double_on;
    const Text& off = e_.printer.double_off;
    const Text lead(on.empty() ? 21 : 7, ' ');
    const Text ten(10, ' ');
    const Text rule = lead + on + Text(18, ' ') + Text(10, '-') + off + ten;
    auto amount = [](std::int64_t v) { return money(v, 10); };
    print(r_, lead + on + "Opening Balance   " + amount(page.opening_balance) + off + "  " +
                  format_date(page.first_date));
    print(r_, lead + on + "Add Receipts      " + amount(page.receipts_total) + off + ten);
    print(r_, rule);
    print(r_, lead + on + Text(18, ' ') +
                  amount(std::int64_t{page.opening_balance} + page.receipts_total) + off + ten);
    print(r_, lead + on + "Less Payments     " + amount(page.payments_total) + off + ten);
    print(r_, rule);
    print(r_, lead + on + "Closing Balance   " + amount(page.closing_balance) + off + "  " +
                  format_date(page.last_date));
    print(r_, lead + on + Text(18, ' ') + Text(10, '=') + off + ten);
  }
};

}  // namespace

void print_cash_book(ReportRun& r, bool items_brought_forward) {
  CashBookPrint(r, items_brought_forward).run();
}

}  // namespace torv::reports
