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
const char* status_suffix(char status) {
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
    prepare_fixed_lines();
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
  // Lines and headings the same on every page, composed once per run.
  std::array<std::array<Text, 3>, 2> side_lines_;  // receipts, payments: headings 6..8
  Text total_rule_, analysis_dashes_, control_lead_, control_rule_, control_equals_;
  // The line being composed, the title of the page, and the records of the
  // line being printed: their room is kept from line to line.
  Text text_, lead_, title_;
  TranRecord tran_, part_, before_;

  // Where the lines being printed are, for their CSV rows.
  int position_ = 0, page_no_ = 0;
  char side_ = 'R';

  bool stopped() const { return e_.cancelled; }

  // A line of the cash book: from the image read for the cash book, or
  // (the items brought forward, a few lines) from the file.
  void line_of(int rec, TranRecord& into) {
    if (items_bf_)
      read_tran(k_, r_.s, rec, into);
    else
      line_at(r_, rec, into);
  }

  // Composes what every page of a section repeats.
  void prepare_fixed_lines() {
    for (const char side : {'R', 'P'}) {
      const Text who = side == 'R' ? "SOURCE" + Text(17, ' ') : "PAYEE" + Text(18, ' ');
      const Text ref = side == 'R' ? "REFERENCE" : "CHEQUE NO";
      auto& lines = side_lines_[side == 'R' ? 0 : 1];
      if (one_line_) {
        lines[0] = con_ + "TRAN      DATE     " + who +
                   "NOM CODE   TOTAL  VAT CONTENT   V/C   <-----------COMMENTS--------->   " + ref +
                   coff_;
        lines[1] = Text(kLineWidth, '-');
      } else {
        lines[0] = "TRAN      DATE     " + who + "NOM CODE   TOTAL  VAT CONTENT   V/C";
        lines[1] = Text(7, ' ') + "(<-----------COMMENTS--------->)   (" + ref + ")";
        lines[2] = Text(kLineWidth, '-');
      }
    }
    total_rule_ = con_ + Text(48, ' ') + Text(23, '=') + coff_;
    analysis_dashes_ = con_ + Text(48, ' ') + Text(10, '-') + "   " + Text(10, '-') + coff_;
    const Text& on = e_.printer.double_on;
    const Text& off = e_.printer.double_off;
    const Text ten(10, ' ');
    control_lead_ = Text(on.empty() ? 21 : 7, ' ') + on;
    control_rule_ = control_lead_ + Text(18, ' ') + Text(10, '-') + off + ten;
    control_equals_ = control_lead_ + Text(18, ' ') + Text(10, '=') + off + ten;
  }

  // Heading line n as "~C~" and the text: centred by the engine.
  void centred_heading(int n, const Text& text) {
    Text& h = e_.heading[static_cast<std::size_t>(n)];
    h.assign("~C~");
    h += text;
  }

  // The page's title, e.g. "RECEIPTS FOR PAGE 12", into title_.
  const Text& page_title(const char* what, int page_no) {
    title_.assign(what);
    title_ += " FOR PAGE ";
    // The number as with_blank writes it (page numbers here are from 1 on).
    char digits[12];
    char* p = digits + sizeof digits;
    unsigned n = static_cast<unsigned>(std::max(page_no, 0));
    do {
      *--p = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    title_.append(p, static_cast<std::size_t>(digits + sizeof digits - p));
    return title_;
  }

  // Every section starts a page of its own, its number following the last.
  void new_page() { NewPage(k_); }

  Text name_of(int position) { return upper(trim_right(printable(slot(r_, position).name))); }

  void walk_cash_book() {
    for (int position = 1; position <= kAccounts && !stopped(); ++position) {
      if (slot(r_, position).include != 'Y') continue;
      int first = 0, last = 0;
      page_range(r_, position, first, last);
      const Text name = name_of(position);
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
        if (!stopped()) side_section(page, 'R', name, page_title("RECEIPTS", page_no));
        if (!stopped()) side_section(page, 'P', name, page_title("PAYMENTS", page_no));
        if (!stopped()) control_totals(page, name, page_title("CONTROL TOTALS", page_no));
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
    const auto& lines = side_lines_[side == 'R' ? 0 : 1];
    centred_heading(3, name);
    centred_heading(4, title);
    e_.heading[5].assign(kLineWidth, '-');
    e_.heading_count = one_line_ ? 7 : 8;
    for (int i = 0; i < e_.heading_count - 5; ++i)
      e_.heading[static_cast<std::size_t>(6 + i)] = lines[static_cast<std::size_t>(i)];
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
      line_of(rec, tran_);
      print_line(rec, tran_);
      total += tran_.total;
      vat += tran_.vat;
      rec = tran_.next_tran_rec;
    }
    if (stopped()) return;
    keep_together(r_, 3);
    print(r_, total_rule_);
    print_amounts(total, vat);
    print(r_, total_rule_);
  }

  // con_, 48 blanks, the two amounts and coff_.
  void print_amounts(std::int64_t total, std::int64_t vat) {
    text_.assign(con_);
    text_.append(48, ' ');
    append_money(text_, total, 10);
    text_ += "   ";
    append_money(text_, vat, 10);
    text_ += coff_;
    print(r_, text_);
  }

  // The columns of a line (77 characters) appended to `l`: each field from
  // its column, cut where the next one starts.
  void append_columns(Text& l, const TranRecord& t) const {
    const std::size_t base = l.size();
    l.resize(base + 77, ' ');
    char* const c = l.data() + base;
    put_field(c, 1, 9, t.tran_no);
    put_date(c + 8, t.date);
    put_field(c, 20, 43, t.details);
    put_field(c, 43, 49, nominal_code_stored(r_, t.nominal));
    put_money(c + 48, std::int64_t{t.total}, 10);
    put_money(c + 61, std::int64_t{t.vat}, 10);
    put_field(c, 75, 78, vat_label_stored(r_, t.vat_code));
  }

  // Stored bytes in columns col .. next - 1 of `c` (blanks there), zero
  // bytes as blanks.
  static void put_field(char* c, int col, int next, std::string_view stored) {
    const std::size_t n = std::min<std::size_t>(stored.size(), static_cast<std::size_t>(next - col));
    char* const at = c + col - 1;
    for (std::size_t i = 0; i < n; ++i) at[i] = stored[i] == '\0' ? ' ' : stored[i];
  }

  static void append_one_line_tail(Text& l, const TranRecord& from) {
    l += "   ";
    append_printable(l, from.comment);
    l += "   ";
    append_printable(l, from.reference);
    l += status_suffix(from.status);
  }

  // The comment and reference line of the two-line layout into `l`; false
  // (and nothing to print) when both are blank.
  static bool second_line(Text& l, const TranRecord& t) {
    const bool no_comment = blank(t.comment);
    const bool no_reference = blank(t.reference);
    if (no_comment && no_reference) return false;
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
    return true;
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
    text_.assign(con_);
    append_columns(text_, t);
    if (one_line_) {
      append_one_line_tail(text_, t);
      text_ += coff_;
      print(r_, text_);
      return;
    }
    print(r_, text_);
    if (second_line(text_, t)) print(r_, text_);
  }

  void print_analysed(int rec, const TranRecord& line) {
    csv_row(line, line, 0);
    int part_no = 0;
    // The number, date and details columns; the parts' details go over these.
    lead_.clear();
    append_columns(lead_, line);
    lead_.resize(42);
    before_ = line;  // whose comment and reference go beside a part
    int next = line.analysis_rec;
    // An analysis chain that loops is followed no further than the file has records.
    for (int steps = 0; next != 0 && steps <= r_.s.next_free_tran && !stopped(); ++steps) {
      line_of(next, part_);
      const TranRecord& a = part_;
      if (!all_zero(a.details)) {
        csv_row(line, a, ++part_no);
        text_.assign(con_);
        const std::size_t base = text_.size();
        text_ += lead_;
        // The part's details in columns 20 on, zero bytes as blanks.
        text_.replace(base + 19, a.details.size(), a.details);
        const auto from = text_.begin() + static_cast<std::ptrdiff_t>(base + 19);
        std::replace(from, from + static_cast<std::ptrdiff_t>(a.details.size()), '\0', ' ');
        append_nominal_code(text_, r_, a.nominal);
        text_ += "   ";
        append_money(text_, std::int64_t{a.total}, 10);
        text_ += "+  ";
        append_money(text_, std::int64_t{a.vat}, 10);
        text_ += "+  ";
        append_vat_label(text_, r_, a.vat_code);
        if (one_line_) {
          append_one_line_tail(text_, before_);
          text_ += coff_;
        }
        print(r_, text_);
        lead_.assign(42, ' ');
      }
      std::swap(before_, part_);
      next = before_.next_tran_rec;
    }
    if (stopped()) return;
    line_of(rec, part_);
    print(r_, analysis_dashes_);
    print_amounts(part_.total, part_.vat);
    print(r_, analysis_dashes_);
    if (!one_line_ && second_line(text_, part_)) print(r_, text_);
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
    centred_heading(3, name);
    centred_heading(4, title);
    e_.heading[5].assign(kLineWidth, '-');
    e_.heading[6].clear();
    e_.heading[7].clear();
    new_page();
    const Text& off = e_.printer.double_off;
    // The lead, the label, the amount, then the date or ten blanks.
    auto line = [&](const char* label, std::int64_t amount, bool dated, std::int32_t date) {
      text_.assign(control_lead_);
      text_ += label;
      append_money(text_, amount, 10);
      text_ += off;
      if (dated) {
        text_ += "  ";
        append_date(text_, date);
      } else {
        text_.append(10, ' ');
      }
      print(r_, text_);
    };
    line("Opening Balance   ", page.opening_balance, true, page.first_date);
    line("Add Receipts      ", page.receipts_total, false, 0);
    print(r_, control_rule_);
    line("                  ", std::int64_t{page.opening_balance} + page.receipts_total, false, 0);
    line("Less Payments     ", page.payments_total, false, 0);
    print(r_, control_rule_);
    line("Closing Balance   ", page.closing_balance, true, page.last_date);
    print(r_, control_equals_);
  }
};

}  // namespace

void print_cash_book(ReportRun& r, bool items_brought_forward) {
  CashBookPrint(r, items_brought_forward).run();
}

}  // namespace torv::reports
