// SPDX-License-Identifier: GPL-3.0-or-later
// The page and transaction store of a company: PAGE and UP records (one
// file number for both), TRAN lines and their analysis records, the line
// lists of a page side, new page blocks, balance forward and the free-record
// counters. Used by the posting program, the report program and the menu.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "console/kit.h"
#include "records/records.h"
#include "records/shared_state.h"

namespace torv {

inline constexpr const char* kPageStem = "PAGE";
inline constexpr const char* kUnpresentedStem = "UP";
inline constexpr const char* kTranStem = "TRAN";

inline constexpr int kStoreAccounts = 10;  // bank 1..5, then cash 1..5
inline constexpr int kUpRecords = 5;       // UP record k: bank account k
inline constexpr int kMaxLines = 999;      // lines on one page side
inline constexpr int kLineIndexSize = 1012;
inline constexpr int kAnalysisRecords = 6;
inline constexpr int kMaxPageNo = 9999;
inline constexpr std::int16_t kUnpresentedPageNo = 9999;  // page_no of an UP line
inline constexpr int kMaxRecordNo = 32767;                // record numbers are i16
inline constexpr std::int16_t kAnalysisLive = -1;
inline constexpr std::int16_t kAnalysisDeleted = -2;

// Results beside 0 and minus a file error number: the store refused the
// request and wrote nothing.
inline constexpr int kNoRoom = 1;        // side full, or a file out of record numbers
inline constexpr int kNotLastPages = 2;  // a new page block over pages that have successors
inline constexpr int kTooLarge = 3;      // a stored 32-bit sum would pass its range
// A page chain the request walks loops or leaves the PAGE records: the books
// are damaged (kBooksDamagedMessage), and an update so refused has shown it.
inline constexpr int kDamaged = 4;

// Exit status of the stop for a damaged line list.
inline constexpr int kDamagedListStatus = 1;

// Opens TRAN (128-byte records) as s.tran_file, then PAGE (64) as
// s.page_file. 0, or minus the error number of an ignored open (that
// file number is then 0).
int open_page_files(Kit& k, SharedState& s);

// ---- records ----
// rec 1 .. s.next_free_page-1 addresses PAGE, -k (k = 1..5) UP record k.
// Any other number stops the program with error 250 before anything moves.
// The record passes through s.page_record, and rec becomes s.page_rec_no.
// For UP, PAGE is closed, UP opened, the record moved, UP closed and PAGE
// reopened; the number PAGE is reopened under goes to s.page_file.
// 0, or minus the error number (after an ignored read `out` is untouched).
[[nodiscard]] int read_page(Kit& k, SharedState& s, int rec, PageRecord& out);
[[nodiscard]] int write_page(Kit& k, SharedState& s, int rec, const PageRecord& page);

// rec 1 .. s.next_free_tran (inclusive) reads TRAN record rec; any other
// number gives an all-zero record and no error. After an ignored read `out`
// is all zero too, so a list walk ends there. 0, or minus the error number.
[[nodiscard]] int read_tran(Kit& k, SharedState& s, int rec, TranRecord& out);
// Same range as read_tran. Outside it nothing is written, the trace log
// (when open) notes "Ignoring request to WRITE TRANSACTION RECORD" and the
// number with its sign blank, and the result is 0.
[[nodiscard]] int write_tran(Kit& k, SharedState& s, int rec, const TranRecord& line);

// The next free TRAN number, the counter advanced by 1 (allocate_tran) or
// by 6 (allocate_analysis, records A..A+5). 0 when the counter cannot
// advance that far within the i16 record numbers (nothing changes).
int allocate_tran(SharedState& s);
// True when `records` more TRAN numbers can be allocated.
bool tran_room(const SharedState& s, int records);

// Whether side `side` of page `page_rec` changed by (d_total, d_vat) keeps
// every stored sum within 32 bits: the side's total and VAT, the closing
// balance and every later page's opening and closing balance. Reads only;
// a read ignored there counts as fitting, and so does a chain of later
// pages that loops or leaves the file (see later_pages_sound).
bool side_sums_fit(Kit& k, SharedState& s, int page_rec, char side, std::int64_t d_total,
                   std::int64_t d_vat);
int allocate_analysis(SharedState& s);

// Re-reads the company control record (record 1 of s.control_file), sets its
// next free PAGE and TRAN numbers from s and writes it back. After an
// ignored re-read the copy held in s is written, so the counters still
// reach the file. 0, or minus the first error number.
[[nodiscard]] int write_counters(Kit& k, SharedState& s);

// ---- page chains ----
// Every walk of a chain takes each PAGE record (1 .. s.next_free_page - 1)
// at most once (LinkGuard, company/book_walk.h): a link back to a page
// already walked, or to any other number (UP's -1..-5 too), is damage. An
// update that would carry a balance along such a chain writes nothing,
// shows kBooksDamagedMessage and returns kDamaged.

// The last page of account `account` (1..10): from PAGE record `account`
// along next_page_rec. Its record number goes to `rec` and its page number
// to `page_no` and s.last_page_no; the page itself is left in the buffer.
// 0; kDamaged when the chain loops or leaves the file, the last page then
// being the one before that link; or minus the error number (rec and
// page_no then hold the last page read).
int find_last_page(Kit& k, SharedState& s, int account, int& rec, int& page_no);

// From page record `from_rec` back along prev_page_rec to the page numbered
// `page_no`: its record number in `rec`, or 0 when the chain has no such
// page. 0, kDamaged (rec 0) when the back links loop or leave the file
// before it, or minus the error number.
int find_page(Kit& k, SharedState& s, int from_rec, int page_no, int& rec);

// Whether the pages after PAGE record `page_rec` along next_page_rec make a
// sound chain, as every carry of its balance walks them: 0, kDamaged when
// a link loops or leaves the file, or minus the error number of an ignored
// read. Reads only, one read_page a page; an UP record has no later pages.
int later_pages_sound(Kit& k, SharedState& s, int page_rec);

// Starts the next page of all ten accounts. `last_rec` is the selected
// account's last page, p its page number; its block of ten is the last
// pages of every account. Each of those gets next_page_rec to a new record
// that is page p+1 of its account: sides, dates and totals zero, the opening
// and closing balances equal to the old page's closing balance, linked
// back; the reserved bytes kept. The counter goes to the control record as
// held in s (not re-read). The selected account's new page goes to
// `new_rec` (last_rec + 10 in the block layout), p+1 to s.last_page_no.
// kNoRoom when p is 9999 or the PAGE file has no ten free record numbers,
// kNotLastPages when a page of the block already has a next page; nothing
// is written then, nor when a read of the block was ignored (its minus
// error number is returned). Otherwise 0, or minus the error of an ignored write.
int new_page_block(Kit& k, SharedState& s, int last_rec, int& new_rec);

// Carries the closing balance of page `current_rec` through the pages after
// it: each gets the one before's closing balance as its opening balance and
// closing = opening - payments + receipts. Then page `current_rec` is read
// again into `current` (and the buffer). The later pages are all read
// before any is written: on a chain that loops or leaves the file nothing
// is written (kDamaged, `current` untouched). 0, or minus the error number
// (the carry stops at an ignored read).
int balance_forward(Kit& k, SharedState& s, int current_rec, PageRecord& current);

// Walks the page chain of every account once, from PAGE record 1..10, and
// marks in `stale` each account on which a page's closing balance is not
// opening - payments + receipts, or a page's opening balance is not the
// closing balance of the page before it (a chain that leaves the file's
// records ends there, one that loops after the link back; it is the data
// check's). PAGE is opened for the walk
// under a number of its own and closed again. The number of stale accounts, or
// minus the error number of an ignored step.
int find_stale_chains(Kit& k, SharedState& s, std::array<bool, kStoreAccounts>& stale);
// Puts the closing balances of the marked accounts right and carries them
// forward, all as one update, through a PAGE handle of its own as above.
// 0, or minus the first error number.
int repair_chains(Kit& k, SharedState& s, const std::array<bool, kStoreAccounts>& stale);
// What the start says of books it will not repair.
inline constexpr const char* kBooksDamagedMessage =
    "The books are damaged - run the Data Integrity check (utility 4)~B~";
// Shows kBooksDamagedMessage on the message line for three seconds, a key
// ending it sooner: what every walk that meets a damaged chain tells the user.
void show_books_damaged(Kit& k);
// At the start of a program that posts: when a chain is stale, the books
// are checked whole as the data check checks them. Only when every finding
// is a balance to carry does it ask, and after Y the data check's copy of
// the books is made and its repair written; any other damage is named
// (kBooksDamagedMessage) and nothing is written. Nothing shows when all is
// well. Files held in s stay as they are.
void offer_chain_repair(Kit& k, SharedState& s);

// ---- the line list of one page side ----
// One entry of the line index: a TRAN record number and copies of its links.
struct LineLink {
  std::int16_t rec = 0;
  std::int16_t prev = 0;
  std::int16_t next = 0;
  bool operator==(const LineLink&) const = default;
};

// A loaded page side: which page and side, the side's fields as stored, and
// the line index (entry n is line n; entry 0 and entries past `count` are
// zero). `count` is the number of saved lines: a blank row the grid has
// opened for an insertion is not counted here until it is saved.
struct PageSide {
  std::int16_t page_rec = 0;  // PAGE record, or -k for UP record k
  char side = 'R';            // 'R' receipts, 'P' payments
  std::int16_t page_no = 0;   // the page's own number (0 on UP)
  char account_type = '\0';
  char account_no = '\0';
  std::int16_t first = 0;
  std::int16_t last = 0;
  std::int16_t count = 0;
  std::array<LineLink, kLineIndexSize> index{};

  // The TRAN record of line n (1-based), 0 when there is none.
  std::int16_t rec_of(int n) const {
    return n >= 1 && n < kLineIndexSize ? index[static_cast<std::size_t>(n)].rec : 0;
  }
};

// The six analysis records of an analysed line, slot 1 first.
using AnalysisBlock = std::array<TranRecord, kAnalysisRecords>;

// Reads page `page_rec` and walks side `side` ('R' or 'P') from its first
// record along next_tran_rec into `out`. When the records found differ from
// the side's count (or the count is more than a side holds) the list is
// damaged: stop_damaged_list. 0, or minus the error number of an ignored
// page read (`out` then holds an empty side).
int load_side(Kit& k, SharedState& s, int page_rec, char side, PageSide& out);

// Clears the screen, shows "Error found in transaction file" on row 1 and
// "Please run Data Integrity check" on row 2, beeps, and ends the program
// at once (status kDamagedListStatus) without handing back to the menu.
[[noreturn]] void stop_damaged_list(Kit& k);

// Saves line `line_no` of the side: an existing line (1..count), a new
// line after the last (count+1), or with `insertion` a new line placed
// before line `line_no` (1..count+1). `stored` is the line as stored (all
// zero for a new one), `line` the working copy; `analysis` the six buffers
// of an analysed line, nullptr for an ordinary one.
// In this order: a new line gets a TRAN record; its neighbours' links
// are set (an insertion always relinks them; otherwise only a link of 0 is
// set) and written; an analysed line without its block gets one (an
// ordinary line gets analysis_rec 0, its old block stays where it is);
// page_no (9999 on UP), side and account are set; `post` runs (the
// nominal postings); the analysis records are written, linked A..A+5; the
// line itself is written back into `line`; the page is read again and its
// side fields, dates (first_date lowered and last_date raised to the line's
// date in plain YYMMDD order; a line without a date leaves them) and totals
// (an existing line's stored amounts off, the new ones on, the closing
// balance recomputed) are written; the balance is carried to every later
// page of the account; last the counters go to the control record. All of
// it is one update. The index and the side fields of `side` follow.
// kNoRoom (nothing written) when a new line does not fit the side or the
// TRAN file; kTooLarge (nothing written) when the side's total or VAT, the
// closing balance or a later page's opening or closing balance would pass
// the 32-bit range (the nominal sums are the caller's to check); kDamaged
// (nothing written, `post` not run, the message shown) when the later pages
// of a PAGE record do not make a sound chain; 0, or minus the first error
// number of an ignored step (a record whose read was ignored is not written
// back). A line_no outside its range stops the program with error 250.
int save_line(Kit& k, SharedState& s, PageSide& side, int line_no, bool insertion,
              const TranRecord& stored, TranRecord& line, const AnalysisBlock* analysis,
              const std::function<void()>& post = {});

// Deletes line `line_no` (1..count; otherwise error 250): its record keeps
// its place with page_no 0, its analysis records get analysis_rec -2, it is
// taken out of the list (its neighbours relinked, the side's first or last
// moved on), and the page is read again, the side's count lowered, its total
// and VAT taken off the side, the closing balance recomputed and written,
// and carried to every later page of the account, all as one update.
// The nominal postings are the caller's, before this call: a caller that
// makes them first asks later_pages_sound before. The index and the side
// fields of `side` follow. kDamaged (nothing written, the message shown) as
// for save_line; 0, or minus the first error number (an ignored read of the
// line leaves everything as it was).
int delete_line(Kit& k, SharedState& s, PageSide& side, int line_no);

// Reads the six analysis records from `first` on into `out`. 0, or minus
// the first error number.
int read_analysis(Kit& k, SharedState& s, int first, AnalysisBlock& out);

}  // namespace torv
