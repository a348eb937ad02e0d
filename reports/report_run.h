// SPDX-License-Identifier: GPL-3.0-or-later
// The report program's working state for one run and the routines its
// reports share: the nominal and VAT tables, the account summaries, money
// and date texts, line composition, page ranges and the nominal reports'
// title, total and banner forms. Used only by the files of reports/.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "company/book_walk.h"
#include "console/kit.h"
#include "records/money_date.h"
#include "records/records.h"
#include "records/shared_state.h"
#include "services/files.h"

namespace torv::reports {

inline constexpr int kNominalCount = 500;
inline constexpr int kVatCount = 10;
inline constexpr int kAccounts = 10;  // slot positions: bank 1..5, cash 6..10
inline constexpr int kBankAccounts = 5;
inline constexpr int kLineWidth = 80;

// One account's pages as found when the report starts.
struct AccountSummary {
  std::int32_t start_balance = 0;    // opening balance of its first page
  std::int32_t current_balance = 0;  // closing balance of its last page
  std::int16_t current_page = 0;     // page number of its last page
};

// The company's PAGE and TRAN files as read whole for one report, and each
// account's pages as found so far along its chain: every page is found in
// one walk of the chain, not by a walk from the first page each time.
struct BookImage {
  RecordBytes pages;  // PAGE records 1 .. next_free_page - 1
  RecordBytes trans;  // TRAN records 1 .. next_free_tran
  // An image read whole without an error in a session that holds the
  // company lock (no other session writes the books) serves the next report
  // of the run while it has the same number of records and nothing of this
  // run has written a record since (Kit::record_writes).
  struct Kept {
    bool whole = false;
    int records = 0;
    std::uint64_t writes = 0;
  };
  Kept pages_kept, trans_kept;
  struct Chain {
    bool started = false;
    int next_rec = 0;  // the next record of the walk, 0 at its end
    LinkGuard guard;   // the records taken so far
    // By page number: its first record on the chain so far, or 0 (as for
    // the numbers past its end).
    std::vector<std::int16_t> rec_of;
  };
  std::array<Chain, 11> chain{};  // by position 1..10
};

// The four page-based reports, told apart by the selector.
enum class Variant { CashBook, ItemsBroughtForward, NominalSummary, TrialBalance };

struct ReportRun {
  explicit ReportRun(Platform& p) : k(p) {}
  Kit k;
  SharedState s;
  // Entries 1..500 and 1..10; entry 0 stays empty. Number -1 (an analysed
  // line) has its own code "***" through nominal_code / vat_label.
  std::array<NominalRecord, kNominalCount + 1> nominal{};
  std::array<VatRateRecord, kVatCount + 1> vat{};
  std::array<AccountSummary, kAccounts + 1> summary{};  // 1..10
  bool block_totals = false;  // the cash book prints block banking totals
  BookImage books;
};

// The slot of position 1..10 (bank 1..5, then cash 1..5).
AccountSlot& slot(ReportRun& r, int position);

// The 3-character code of nominal n: "***" for -1, the record's code for
// 1..500, blanks for any other number. Zero bytes show as blanks.
Text nominal_code(const ReportRun& r, int n);
// The 3-character code label of VAT rate n, by the same rules.
Text vat_label(const ReportRun& r, int n);

// Money display of a pence amount `width` wide; amounts beyond 32 bits get
// the same treatment (their text is simply longer).
Text money(std::int64_t pence, int width);
// The same appended to `line`, without a text between.
void append_money(Text& line, std::int64_t pence, int width);
// The same written at `out` (room for `width` characters): the characters
// written, `width` or those of "<TOO BIG>" that fit.
std::size_t put_money(char* out, std::int64_t pence, int width);
// An amount's digits, pence first, written backwards ending at `end`, with
// the point and at least one digit before it; where they begin is returned.
template <typename U>
char* write_amount(char* end, U a) {
  char* p = end;
  a = two_digits_before(p, a);
  *--p = '.';
  return write_unsigned(p, a);
}
// The date display of format_date appended to `line`, or written at `out`
// (8 characters).
void append_date(Text& line, std::int32_t yymmdd);
void put_date(char* out, std::int32_t yymmdd);
// nominal_code and vat_label appended to `line`.
void append_nominal_code(Text& line, const ReportRun& r, int n);
void append_vat_label(Text& line, const ReportRun& r, int n);
// The same codes as stored (zero bytes not yet blanks).
std::string_view nominal_code_stored(const ReportRun& r, int n);
std::string_view vat_label_stored(const ReportRun& r, int n);
// A floating-point pence amount: its whole part, then as above.
Text money(double pence, int width);
// A number written with its leading blank (" 3", "-2").
Text with_blank(std::int64_t n);
// Stored bytes as printable text: zero bytes become blanks.
Text printable(const Text& stored);
// Appends the printable form of `stored` to `line` without a copy between.
void append_printable(Text& line, std::string_view stored);
// Writes `text` into `line` from 1-based column `col`, growing the line with
// blanks when needed.
void put(Text& line, int col, const Text& text);
// put of the printable form of stored bytes.
void put_printable(Text& line, int col, const Text& stored);
// The text right-aligned in `width` characters (cut to its last `width`).
Text right(const Text& text, int width);
Text upper(Text text);
// The company name from the first 30 characters of the control record,
// trailing blanks removed.
Text company_heading(const ReportRun& r);

// Page range of position p as the reports apply it.
void page_range(ReportRun& r, int position, int& first, int& last);

// Reads the PAGE file, and with `lines` the TRAN file, whole into r.books
// (once per report; after an ignored read error the image is all zeros).
// An image kept from the report before (BookImage::Kept) is used as it is,
// with the chains found in it so far; a PAGE file read again forgets them.
// A read-only session always reads again, since another session may be
// posting.
void read_books(ReportRun& r, bool lines);
// PAGE record `rec` from the image. A number outside the file's records
// stops the program (error 250) as read_page does.
PageRecord page_at(ReportRun& r, int rec);
// Where PAGE record `rec` is in the image; nullptr when it is not one of the
// file's records there (page_at then reads it as read_page does).
inline const std::uint8_t* page_in_image(const ReportRun& r, int rec) {
  const std::size_t at = static_cast<std::size_t>(rec - 1) * PageRecord::kSize;
  if (rec < 1 || rec >= r.s.next_free_page || at + PageRecord::kSize > r.books.pages.size())
    return nullptr;
  return r.books.pages.data() + at;
}
// The page number, balances and next link of PAGE record `rec` from the
// image, read without the rest of the record; outside the file's records
// as page_at.
PageRecord::Links page_links_at(ReportRun& r, int rec);
// TRAN record `rec` from the image: all zero outside 1 .. next_free_tran,
// as read_tran gives it.
TranRecord line_at(const ReportRun& r, int rec);
// The same into `into`, whose texts keep their room (see TranRecord::unpack).
void line_at(const ReportRun& r, int rec, TranRecord& into);
// Its amounts and links only (all zero by the same rule).
TranRecord::Figures figures_at(const ReportRun& r, int rec);

// Takes PAGE record `rec` (whose number, balances and link are `page`) into
// the chain of the account at `position` when it is the next record of the
// chain's walk: a walk that reads the whole chain anyway (the summaries)
// leaves find_account_page nothing to walk again.
// The chain of the account at `position`, its walk started at PAGE record
// `position`.
inline BookImage::Chain& chain_of(ReportRun& r, int position) {
  BookImage::Chain& c = r.books.chain[static_cast<std::size_t>(position)];
  if (!c.started) {
    c.started = true;
    c.next_rec = position;
    c.guard = LinkGuard(r.s.next_free_page - 1);
  }
  return c;
}
// True while the walk of `c` goes on: its next record is one of the PAGE
// file's, not taken before. A chain that loops ends at the first page it
// meets again, one that leaves the file at its last page there.
inline bool walking(const ReportRun&, const BookImage::Chain& c) {
  return c.guard.admits(c.next_rec);
}
// Takes the walk's next record, `page`, into the chain.
inline void take(BookImage::Chain& c, const PageRecord::Links& page) {
  const int rec = c.next_rec;
  (void)c.guard.visit(rec);
  c.next_rec = page.next_page_rec;
  if (page.page_no < 1) return;
  const auto at = static_cast<std::size_t>(page.page_no);
  if (c.rec_of.size() <= at) c.rec_of.resize(std::max(at + 1, 2 * c.rec_of.size()), 0);
  if (c.rec_of[at] == 0) c.rec_of[at] = static_cast<std::int16_t>(rec);
}
inline void take_chain_page(ReportRun& r, int position, int rec, const PageRecord::Links& page) {
  BookImage::Chain& c = chain_of(r, position);
  if (walking(r, c) && c.next_rec == rec) take(c, page);
}

// Finds page `page_no` of the account at `position` on its chain from PAGE
// record `position` (the first record with that number, the chain walked
// under the loop guard as `walking` says). True and the page in `out` when
// found. Works from r.books.
bool find_account_page(ReportRun& r, int position, int page_no, PageRecord& out);

// Opens the printer output for the next print: the printer device when the
// printouts go to the printer and it is ready, a report file named after
// `report` when the printer entry is a file, else the screen preview.
void open_output(ReportRun& r, const Text& report);
// True when the run has been stopped by the user.
bool cancelled(ReportRun& r);
// Double width in effect: the printer has the codes and the output is the printer.
bool double_in_effect(ReportRun& r);
// Keep-together count for the next group of lines.
void keep_together(ReportRun& r, int lines);
void print(ReportRun& r, const Text& line);

// The nominal reports' forms: title, total line, banner.
void print_title(ReportRun& r, const Text& title);
void print_total_line(ReportRun& r, const Text& label, double amount);
// The total lines and banners of the nominal summary; each is also a CSV
// row (group, account, code, description, amount) with the label.
void print_banner(ReportRun& r, const Text& label, char fill, double amount);

// What the nominal reports gather from the lines of the selected pages.
struct NominalTotals {
  std::array<std::int64_t, kNominalCount + 1> net{};  // total - VAT by nominal number
  std::int64_t vat_outputs = 0;  // VAT of receipts
  std::int64_t vat_inputs = 0;   // VAT of payments
  int first_page = 0, last_page = 0;  // range of the last account taken
  std::array<std::int64_t, kAccounts + 1> opening{}, closing{};  // by position
};
// Walks every included account's page range; each receipt and payment (or
// each record of an analysed line) adds its net amount to its nominal number.
// Reads the books whole first. Inside a started print run: Esc between pages
// (looked for at the first page, then every few tens of milliseconds) brings
// the stop dialog, and a stopped run ends the walk.
void accumulate(ReportRun& r, NominalTotals& t);

// ---- the reports ----
// Computes the account summaries (before the selection screen is drawn).
void compute_summaries(ReportRun& r);
// The selection screen of a page-based report and its command loop; prints
// on P, ends on Esc (with the save question).
void run_selection(ReportRun& r, Variant v);
void print_code_list(ReportRun& r);
void print_cash_book(ReportRun& r, bool items_brought_forward);
void print_nominal_summary(ReportRun& r);
void print_trial_balance(ReportRun& r);
// The audit trail's filter screen and its printouts, until Esc.
void run_audit_trail(ReportRun& r);

}  // namespace torv::reports
