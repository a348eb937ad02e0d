// SPDX-License-Identifier: GPL-3.0-or-later
// The cash book print and its reduced form, the items brought forward: for
// each included account and page, the receipts, the payments and the
// control totals, analysed lines with their subtotals, block banking
// totals on request, and the list of unused pages.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "company/pages.h"
#include "console/screen.h"
#include "records/money_date.h"
#include "reports/report_run.h"
#include "services/csv.h"
#include "services/report_engine.h"

namespace torv::reports {

namespace {

constexpr std::int64_t kBlockTotalCap = 999999999;

// Where the fields of a TRAN record are (see TranRecord).
namespace at {
constexpr std::size_t kTranNo = 5, kDate = 10, kDetails = 14, kTotal = 34, kVat = 38,
                      kReference = 42, kVatCode = 51, kNominal = 53, kComment = 55, kNext = 87,
                      kAnalysis = 89, kStatus = 91, kMarker = 92;
constexpr std::size_t kTranNoLen = 5, kDetailsLen = 20, kReferenceLen = 9, kCommentLen = 30;
}  // namespace at

std::int16_t i16_at(const std::uint8_t* b, std::size_t off) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8)));
}
std::int32_t i32_at(const std::uint8_t* b, std::size_t off) {
  std::uint32_t u;
  std::memcpy(&u, b + off, 4);
  if constexpr (std::endian::native == std::endian::big) u = __builtin_bswap32(u);
  return static_cast<std::int32_t>(u);
}
std::string_view text_at(const std::uint8_t* b, std::size_t off, std::size_t len) {
  return {reinterpret_cast<const char*>(b + off), len};
}

bool all_zero(std::string_view t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return c == '\0'; });
}
// Stored texts are looked at eight bytes at a time.
std::uint64_t word_at(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
constexpr std::uint64_t kBlanks = 0x2020202020202020ULL;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
// Each byte of `v` blank or zero.
bool blank_word(std::uint64_t v) { return (v | kBlanks) == kBlanks; }
// `v` with its zero bytes made blanks.
std::uint64_t zeros_blank(std::uint64_t v) {
  const std::uint64_t nonzero = (((v & kLow7) + kLow7) | v) & kHigh;
  return v | (((~nonzero & kHigh) >> 7) * 0x20);
}
bool blank(std::string_view t) {
  std::size_t i = 0;
  for (; i + 8 <= t.size(); i += 8)
    if (!blank_word(word_at(t.data() + i))) return false;
  for (; i < t.size(); ++i)
    if (t[i] != ' ' && t[i] != '\0') return false;
  return true;
}
Text trim_both(std::string_view t) {
  const std::size_t a = t.find_first_not_of(" \0", 0, 2);
  if (a == std::string_view::npos) return "";
  return Text(t.substr(a, t.find_last_not_of(" \0", std::string_view::npos, 2) - a + 1));
}
Text stored_printable(std::string_view stored) {
  Text t(stored);
  std::replace(t.begin(), t.end(), '\0', ' ');
  return t;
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

// Text composed in place: each line is written through a pointer into
// room made for it, without a text per field.
class Composer {
 public:
  std::string_view view() const { return {buf_.data(), n_}; }
  std::string_view view(std::size_t from) const { return {buf_.data() + from, n_ - from}; }
  std::size_t size() const { return n_; }
  void clear() { n_ = 0; }
  // The end, with room for at least `more` bytes after it.
  char* end(std::size_t more) {
    if (buf_.size() - n_ < more) buf_.resize(std::max(2 * buf_.size(), n_ + more));
    return buf_.data() + n_;
  }
  void set_end(const char* e) { n_ = static_cast<std::size_t>(e - buf_.data()); }
  const char* data() const { return buf_.data(); }

 private:
  std::vector<char> buf_;
  std::size_t n_ = 0;
};

char* put(char* p, std::string_view t) {
  // Often empty: the print codes of a printer that has none.
  if (!t.empty()) std::memcpy(p, t.data(), t.size());
  return p + t.size();
}
char* blanks(char* p, std::size_t n) {
  std::memset(p, ' ', n);
  return p + n;
}
// Stored bytes as printed: zero bytes become blanks.
template <std::size_t N>
char* put_stored(char* p, const std::uint8_t* stored) {
  const char* in = reinterpret_cast<const char*>(stored);
  if constexpr (N < 8) {
    for (std::size_t i = 0; i < N; ++i) p[i] = in[i] == '\0' ? ' ' : in[i];
  } else {
    // Whole words, the last one overlapping the one before.
    for (std::size_t i = 0; i < N; i += 8) {
      const std::size_t from = i + 8 <= N ? i : N - 8;
      const std::uint64_t v = zeros_blank(word_at(in + from));
      std::memcpy(p + from, &v, 8);
    }
  }
  return p + N;
}
// An amount in a column of 10 as put_money writes it, the amounts of the
// books (32 bits) written straight into the column: the characters written.
std::size_t put_amount10(char* out, std::int64_t pence) {
  const bool negative = pence < 0;
  const std::uint64_t a = negative ? 0 - static_cast<std::uint64_t>(pence) : static_cast<std::uint64_t>(pence);
  // Ten characters hold 7 digits before the point, 6 after a sign.
  if (a >= (negative ? 100000000u : 1000000000u)) return put_money(out, pence, 10);
  std::memcpy(out, "          ", 10);
  char* p = write_amount(out + 10, static_cast<std::uint32_t>(a));
  if (negative) *--p = '-';
  return 10;
}
char* put_amount(char* p, std::int64_t pence) { return p + put_amount10(p, pence); }

// Three-character codes of a table as printed, made once from the codes as
// stored (nominal_code_stored or vat_label_stored) with their zero bytes as
// blanks, by number from -1 to N - 1.
template <std::size_t N>
struct Codes {
  std::array<std::array<char, 3>, N + 1> shown{};  // by number + 1
  Codes(const ReportRun& r, std::string_view (*stored)(const ReportRun&, int)) {
    for (std::size_t i = 0; i <= N; ++i) {
      const std::string_view code = stored(r, static_cast<int>(i) - 1);
      std::array<char, 3>& c = shown[i];
      c = {' ', ' ', ' '};
      for (std::size_t j = 0; j < c.size() && j < code.size(); ++j) c[j] = code[j] == '\0' ? ' ' : code[j];
    }
  }
  // Number n's code; blanks for numbers outside the table.
  const char* of(int n) const {
    static constexpr std::array<char, 3> kNone{' ', ' ', ' '};
    return n >= -1 && n < static_cast<int>(N) ? shown[static_cast<std::size_t>(n + 1)].data() : kNone.data();
  }
};

class CashBookPrint {
 public:
  CashBookPrint(ReportRun& r, bool items_bf)
      : r_(r), k_(r.k), e_(PRN05(r.k)), items_bf_(items_bf), nominal_codes_(r, nominal_code_stored),
        vat_codes_(r, vat_label_stored) {}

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
    // The longest line: the codes, the columns and the one-line tail.
    room_ = con_.size() + coff_.size() + e_.printer.double_on.size() +
            e_.printer.double_off.size() + 256;
    e_.heading[1] = "~C~" + upper(company_heading(r_));
    e_.heading[2] = r_.s.run_date + Text(72, ' ');
    prepare_fixed_lines();
    csv_ = CsvWanted(k_);
    CsvRow(k_, {"account", "page", "side", "transaction", "date", "details", "slot", "nominal",
                "code", "gross", "vat", "vat code", "comment", "reference", "status"});
    if (items_bf_)
      walk_items_brought_forward();
    else
      walk_cash_book();
    flush();
    EndPrintRun(k_);
  }

 private:
  using Bytes = std::array<std::uint8_t, TranRecord::kSize>;

  ReportRun& r_;
  Kit& k_;
  ReportEngine& e_;
  bool items_bf_;
  bool one_line_ = false;
  bool csv_ = false;  // a CSV file run: each line is a row too
  Text con_, coff_;
  std::size_t room_ = 256;
  Codes<kNominalCount + 1> nominal_codes_;
  Codes<kVatCount + 1> vat_codes_;
  // Block banking totals.
  double block_total_ = 0;
  bool in_block_ = false;
  Text block_ref_;
  // The open run of unused pages.
  bool run_open_ = false;
  int run_position_ = 0, run_first_ = 0, run_last_ = 0;
  // The headings of the receipts, the payments and the control totals:
  // all but the account's name (heading 3) and the title (4) the same on
  // every page of the run.
  enum Kind : std::size_t { kReceipts, kPayments, kControlTotals };
  std::array<PageHeadings, 3> headings_;
  // Lines the same on every page, composed once per run.
  Text total_rule_, analysis_dashes_, control_rule_, control_equals_;
  // The control totals' leads and labels: opening, receipts, the sum,
  // payments, closing.
  std::array<Text, 5> control_labels_;
  // Records read from the file (items brought forward) and the records
  // beside an analysis part.
  TranRecord tran_;
  Bytes read_, part_copy_, before_;
  // Lines go to the engine in blocks: each group (a line with its comment,
  // an analysed line, a total) is composed into block_, which is handed
  // over when a group might not fit on the page and before other output.
  Composer block_;
  int block_lines_ = 0;        // whole groups in block_
  std::size_t group_at_ = 0;   // where the group being composed starts
  int group_lines_ = 0;

  // The account whose name is heading 3 of headings_ (0: none yet).
  int account_headings_for_ = 0;
  // Where the lines being printed are, for their CSV rows.
  int position_ = 0, page_no_ = 0;
  char side_ = 'R';

  bool stopped() const { return e_.cancelled; }

  // TRAN record `rec` as stored: from the image read for the cash book
  // (all zero outside its records), or (the items brought forward, a few
  // lines) read from the file into `into`.
  const std::uint8_t* line_of(int rec, Bytes& into) {
    static constexpr Bytes kNone{};
    if (items_bf_) {
      // An ignored read gives the zero record, as outside the file.
      (void)read_tran(k_, r_.s, rec, tran_);
      into = tran_.pack();
      return into.data();
    }
    const std::size_t off = static_cast<std::size_t>(rec - 1) * TranRecord::kSize;
    if (rec < 1 || rec > r_.s.next_free_tran || off + TranRecord::kSize > r_.books.trans.size())
      return kNone.data();
    return r_.books.trans.data() + off;
  }

  // ---- blocks of lines ----
  void begin_group() {
    group_at_ = block_.size();
    group_lines_ = 0;
  }
  // The start of a line, with room for the longest.
  char* line_start() { return block_.end(room_); }
  // Ends the line written from `from` to `p`: without its trailing blanks.
  void end_line(const char* from, char* p) {
    // Most lines end in a mark; blank dates and the rules' blank ends go
    // eight at a time.
    if (p > from && p[-1] == ' ') {
      while (p - from >= 8 && word_at(p - 8) == kBlanks) p -= 8;
      while (p > from && p[-1] == ' ') --p;
    }
    *p++ = '\r';
    *p++ = '\n';
    block_.set_end(p);
    ++group_lines_;
  }
  void add_line(const Text& line) {
    char* const from = line_start();
    end_line(from, put(from, line));
  }
  // Ends the group, to be kept together on a page as keep_together would
  // keep `together` lines: added to the block when it is sure to fit with
  // the lines before it, else the block goes and the group goes alone
  // through the engine's page decisions.
  void end_group(int together) {
    // Lines still free on the page; a new page asked for (or none yet) is
    // started for the first line with all its lines free.
    const int left =
        e_.lines_left < 1 ? e_.page_length - e_.heading_count - 3 : e_.lines_left;
    if (block_lines_ + std::max(together, group_lines_) <= left) {
      block_lines_ += group_lines_;
      return;
    }
    if (block_lines_ > 0) PrintBlock(k_, block_.view().substr(0, group_at_), block_lines_);
    keep_together(r_, together);
    PrintBlock(k_, block_.view(group_at_), group_lines_);
    block_.clear();
    block_lines_ = 0;
  }
  void flush() {
    if (block_lines_ > 0) PrintBlock(k_, block_.view(), block_lines_);
    block_.clear();
    block_lines_ = 0;
  }
  // A line outside the blocks (centred and rare lines), after the block.
  void out(const Text& line) {
    flush();
    print(r_, line);
  }

  // Composes what every page of a section repeats.
  void prepare_fixed_lines() {
    for (PageHeadings& h : headings_) {
      h.set(1, e_.heading[1]);
      h.set(2, e_.heading[2]);
      h.set(5, Text(kLineWidth, '-'));
    }
    for (const Kind side : {kReceipts, kPayments}) {
      const Text who = side == kReceipts ? "SOURCE" + Text(17, ' ') : "PAYEE" + Text(18, ' ');
      const Text ref = side == kReceipts ? "REFERENCE" : "CHEQUE NO";
      PageHeadings& h = headings_[side];
      if (one_line_) {
        h.count = 7;
        h.set(6, con_ + "TRAN      DATE     " + who +
                     "NOM CODE   TOTAL  VAT CONTENT   V/C   <-----------COMMENTS--------->   " +
                     ref + coff_);
        h.set(7, Text(kLineWidth, '-'));
      } else {
        h.count = 8;
        h.set(6, "TRAN      DATE     " + who + "NOM CODE   TOTAL  VAT CONTENT   V/C");
        h.set(7, Text(7, ' ') + "(<-----------COMMENTS--------->)   (" + ref + ")");
        h.set(8, Text(kLineWidth, '-'));
      }
    }
    headings_[kControlTotals].count = 7;
    total_rule_ = con_ + Text(48, ' ') + Text(23, '=') + coff_;
    analysis_dashes_ = con_ + Text(48, ' ') + Text(10, '-') + "   " + Text(10, '-') + coff_;
    const Text& on = e_.printer.double_on;
    const Text& off = e_.printer.double_off;
    const Text ten(10, ' ');
    const Text lead = Text(on.empty() ? 21 : 7, ' ') + on;
    control_rule_ = lead + Text(18, ' ') + Text(10, '-') + off + ten;
    control_equals_ = lead + Text(18, ' ') + Text(10, '=') + off + ten;
    const char* const labels[] = {"Opening Balance   ", "Add Receipts      ", "                  ",
                                  "Less Payments     ", "Closing Balance   "};
    for (std::size_t i = 0; i < control_labels_.size(); ++i) control_labels_[i] = lead + labels[i];
  }

  // The page's title, e.g. "RECEIPTS FOR PAGE 12", centred ("~C~" first),
  // made in `text`.
  static std::string_view page_title(std::array<char, 64>& text, std::string_view what, int page_no) {
    // Made in one piece: "~C~", the words, " FOR PAGE " and the number as
    // with_blank writes it (page numbers here are from 1 on).
    char* const end = text.data() + text.size();
    char* p = write_unsigned(end, static_cast<unsigned>(std::max(page_no, 0)));
    p -= 10;
    std::memcpy(p, " FOR PAGE ", 10);
    const std::size_t words = std::min<std::size_t>(what.size(), static_cast<std::size_t>(p - text.data()) - 3);
    p -= words;
    std::memcpy(p, what.data(), words);
    p -= 3;
    std::memcpy(p, "~C~", 3);
    return {p, static_cast<std::size_t>(end - p)};
  }

  // Every section starts a page of its own, its number following the last.
  void new_page() {
    flush();
    NewPage(k_);
  }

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
        std::array<char, 64> title;
        if (!stopped()) side_section(page, 'R', name, page_title(title, "RECEIPTS", page_no));
        if (!stopped()) side_section(page, 'P', name, page_title(title, "PAYMENTS", page_no));
        if (!stopped()) control_totals(page, name, page_title(title, "CONTROL TOTALS", page_no));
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
      if (!stopped()) side_section(page, 'R', name, "~C~BANKINGS IN TRANSIT AT START");
      if (!stopped()) side_section(page, 'P', name, "~C~UNPRESENTED CHEQUES AT START");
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
      flush();  // the lines before go under their own headings
      UseHeadings(k_, nullptr);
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
    out("~C~" + t);
  }

  // ---- receipts and payments ----
  // The headings of a section with its title ("~C~" and the text) for the
  // pages from the next one on; the account's name is set again only when
  // another account's is there. The lines before go first, under the
  // headings they had.
  void use_headings(Kind kind, const Text& name, std::string_view title) {
    flush();
    if (account_headings_for_ != position_) {
      account_headings_for_ = position_;
      const Text centred_name = "~C~" + name;
      for (PageHeadings& h : headings_) h.set(3, centred_name);
    }
    headings_[kind].set(4, title);
    UseHeadings(k_, &headings_[kind]);
  }

  void side_section(const PageRecord& page, char side, const Text& name, std::string_view title) {
    use_headings(side == 'R' ? kReceipts : kPayments, name, title);
    new_page();
    side_ = side;
    page_no_ = page.page_no;
    const int count = side == 'R' ? page.receipts_count : page.payments_count;
    int rec = side == 'R' ? page.receipts_first : page.payments_first;
    if (count == 0) {
      out("~C~NO TRANSACTIONS FOUND");
      return;
    }
    std::int64_t total = 0, vat = 0;
    // The count's lines along the links, under the walks' list guard.
    for (ListGuard guard(count); guard.room() && !stopped(); guard.took()) {
      const std::uint8_t* t = line_of(rec, read_);
      total += i32_at(t, at::kTotal);
      vat += i32_at(t, at::kVat);
      rec = i16_at(t, at::kNext);
      print_line(t);
    }
    if (stopped()) return;
    csv_total(side, 0, side == 'R' ? "TOTAL RECEIPTS" : "TOTAL PAYMENTS", total,
              csv_amount(static_cast<double>(vat)));
    begin_group();
    add_line(total_rule_);
    add_amounts(total, vat);
    add_line(total_rule_);
    end_group(3);
  }

  // con_, 48 blanks, the two amounts and coff_.
  void add_amounts(std::int64_t total, std::int64_t vat) {
    char* const from = line_start();
    char* p = put(from, con_);
    p = blanks(p, 48);
    p = put_amount(p, total);
    p = blanks(p, 3);
    p = put_amount(p, vat);
    end_line(from, put(p, coff_));
  }

  // The columns of a line (77 characters) written at `c`: each field from
  // its column, cut where the next one starts.
  char* put_columns(char* c, const std::uint8_t* t) const {
    blanks(c, 77);
    put_stored<at::kTranNoLen>(c, t + at::kTranNo);
    put_date(c + 8, i32_at(t, at::kDate));
    put_stored<at::kDetailsLen>(c + 19, t + at::kDetails);
    std::memcpy(c + 42, nominal_codes_.of(i16_at(t, at::kNominal)), 3);
    put_amount10(c + 48, i32_at(t, at::kTotal));
    put_amount10(c + 61, i32_at(t, at::kVat));
    std::memcpy(c + 74, vat_codes_.of(i16_at(t, at::kVatCode)), 3);
    return c + 77;
  }

  // The comment, reference and mark of the one-line layout.
  static char* put_one_line_tail(char* p, const std::uint8_t* from) {
    p = blanks(p, 3);
    p = put_stored<at::kCommentLen>(p, from + at::kComment);
    p = blanks(p, 3);
    p = put_stored<at::kReferenceLen>(p, from + at::kReference);
    return put(p, status_suffix(static_cast<char>(from[at::kStatus])));
  }

  // The comment and reference line of the two-line layout added to the
  // group; nothing when both are blank.
  void add_second_line(const std::uint8_t* t) {
    const bool no_comment = blank(text_at(t, at::kComment, at::kCommentLen));
    const bool no_reference = blank(text_at(t, at::kReference, at::kReferenceLen));
    if (no_comment && no_reference) return;
    char* const from = line_start();
    char* p = from;
    if (no_comment) {
      p = blanks(p, 39);
    } else {
      p = blanks(p, 7);
      *p++ = '(';
      p = put_stored<at::kCommentLen>(p, t + at::kComment);
      *p++ = ')';
    }
    if (!no_reference) {
      p = put(p, "   (");
      p = put_stored<at::kReferenceLen>(p, t + at::kReference);
      *p++ = status_mark(static_cast<char>(t[at::kStatus]));
      *p++ = ')';
    }
    end_line(from, p);
  }

  void print_line(const std::uint8_t* t) {
    const char marker = static_cast<char>(t[at::kMarker]);
    if (r_.block_totals) {
      if (marker == 'B') {
        out("[");
        block_total_ = 0;
        in_block_ = true;
        block_ref_ = stored_printable(text_at(t, at::kReference, at::kReferenceLen));
      }
      if (in_block_) block_total_ += i32_at(t, at::kTotal);
    }
    begin_group();
    if (i16_at(t, at::kAnalysis) > 0)
      print_analysed(t);
    else
      print_plain(t);
    end_group(one_line_ ? 1 : 2);
    if (r_.block_totals && marker == 'E') close_block(t);
  }

  // A line or analysis part as a CSV row: the line's own fields, the part's
  // details, nominal and amounts (slot 1 on for the parts).
  void csv_row(const std::uint8_t* line_bytes, const std::uint8_t* part_bytes, int part_no) {
    if (!csv_ || !CsvWanted(k_)) return;
    const TranRecord line = TranRecord::unpack(line_bytes);
    const TranRecord part = TranRecord::unpack(part_bytes);
    CsvRow(k_, {csv_account(), std::to_string(page_no_), Text(1, side_), printable(line.tran_no),
                csv_date(line.date), printable(part.details), std::to_string(part_no),
                part.nominal >= 1 ? std::to_string(part.nominal) : "",
                trim_both(nominal_code(r_, part.nominal)), csv_amount(part.total),
                csv_amount(part.vat), trim_both(vat_label(r_, part.vat_code)),
                printable(line.comment), printable(line.reference),
                line.status == 'Y' || line.status == 'M' ? Text(1, line.status) : ""});
  }

  // "B1" .. "C5" for the account being printed.
  Text csv_account() const {
    const bool bank = position_ <= kBankAccounts;
    return (bank ? "B" : "C") + std::to_string(bank ? position_ : position_ - kBankAccounts);
  }

  // A total or balance as a CSV row: named in the details column, the
  // amount (and VAT) in their columns.
  void csv_total(char side, std::int32_t date, const Text& label, std::int64_t amount,
                 const Text& vat) {
    if (!csv_ || !CsvWanted(k_)) return;
    CsvRow(k_, {csv_account(), std::to_string(page_no_), side == 0 ? Text() : Text(1, side), "",
                csv_date(date), label, "", "", "", csv_amount(static_cast<double>(amount)), vat,
                "", "", "", ""});
  }

  void print_plain(const std::uint8_t* t) {
    csv_row(t, t, 0);
    char* const from = line_start();
    char* p = put_columns(put(from, con_), t);
    if (one_line_) {
      p = put_one_line_tail(p, t);
      end_line(from, put(p, coff_));
      return;
    }
    end_line(from, p);
    add_second_line(t);
  }

  // `line` stays as it is while the parts are read (into part_copy_).
  void print_analysed(const std::uint8_t* line) {
    csv_row(line, line, 0);
    int part_no = 0;
    std::memcpy(before_.data(), line, TranRecord::kSize);  // whose comment and reference go beside a part
    bool first = true;
    // The block is its six records from its first, whatever their links
    // hold, as every walk of the books takes it.
    const int block = i16_at(line, at::kAnalysis);
    for (int i = 0; i < kAnalysisRecords && !stopped(); ++i) {
      const std::uint8_t* a = line_of(block + i, part_copy_);
      if (!all_zero(text_at(a, at::kDetails, at::kDetailsLen))) {
        csv_row(line, a, ++part_no);
        char* const from = line_start();
        char* p = put(from, con_);
        // The number, date and details columns of the line on its first
        // part, blanks on the others; the part's details over them.
        if (first) {
          char cols[80];
          put_columns(cols, line);
          p = put(p, std::string_view(cols, 42));
        } else {
          p = blanks(p, 42);
        }
        put_stored<at::kDetailsLen>(p - 42 + 19, a + at::kDetails);
        p = put(p, std::string_view(nominal_codes_.of(i16_at(a, at::kNominal)), 3));
        p = blanks(p, 3);
        p = put_amount(p, i32_at(a, at::kTotal));
        p = put(p, "+  ");
        p = put_amount(p, i32_at(a, at::kVat));
        p = put(p, "+  ");
        p = put(p, std::string_view(vat_codes_.of(i16_at(a, at::kVatCode)), 3));
        if (one_line_) {
          p = put_one_line_tail(p, before_.data());
          p = put(p, coff_);
        }
        end_line(from, p);
        first = false;
      }
      std::memcpy(before_.data(), a, TranRecord::kSize);
    }
    if (stopped()) return;
    add_line(analysis_dashes_);
    add_amounts(i32_at(line, at::kTotal), i32_at(line, at::kVat));
    add_line(analysis_dashes_);
    if (!one_line_) add_second_line(line);
  }

  void close_block(const std::uint8_t* t) {
    const double whole = std::trunc(block_total_);
    const std::int64_t total =
        whole > static_cast<double>(kBlockTotalCap) ? kBlockTotalCap : static_cast<std::int64_t>(whole);
    in_block_ = false;
    const Text reference = stored_printable(text_at(t, at::kReference, at::kReferenceLen));
    out(con_ + Text(48, ' ') + Text(10, '-') + coff_);
    if (!trim_both(reference).empty()) block_ref_ = reference;
    Text label = "] Block/Cheque Reference : " + block_ref_;
    label.resize(48, ' ');
    out(con_ + label + money(total, 10) + coff_);
    out(con_ + Text(48, ' ') + Text(10, '=') + coff_);
  }

  // ---- control totals ----
  void control_totals(const PageRecord& page, const Text& name, std::string_view title) {
    use_headings(kControlTotals, name, title);
    new_page();
    const Text& off = e_.printer.double_off;
    // The lead, the label, the amount, then the date (ten blanks, dropped
    // with the line's trailing blanks, when there is none).
    auto line = [&](std::size_t label, std::int64_t amount, bool dated, std::int32_t date) {
      char* const from = line_start();
      char* p = put(from, control_labels_[label]);
      p = put_amount(p, amount);
      p = put(p, off);
      if (dated) {
        p = blanks(p, 2);
        put_date(p, date);
        p += 8;
      }
      end_line(from, p);
    };
    page_no_ = page.page_no;
    csv_total(0, page.first_date, "OPENING BALANCE", page.opening_balance, "");
    csv_total(0, 0, "ADD RECEIPTS", page.receipts_total, "");
    csv_total(0, 0, "LESS PAYMENTS", page.payments_total, "");
    csv_total(0, page.last_date, "CLOSING BALANCE", page.closing_balance, "");
    begin_group();
    line(0, page.opening_balance, true, page.first_date);
    line(1, page.receipts_total, false, 0);
    add_line(control_rule_);
    line(2, std::int64_t{page.opening_balance} + page.receipts_total, false, 0);
    line(3, page.payments_total, false, 0);
    add_line(control_rule_);
    line(4, page.closing_balance, true, page.last_date);
    add_line(control_equals_);
    end_group(0);
  }
};

}  // namespace

void print_cash_book(ReportRun& r, bool items_brought_forward) {
  CashBookPrint(r, items_brought_forward).run();
}

}  // namespace torv::reports
