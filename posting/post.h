// SPDX-License-Identifier: GPL-3.0-or-later
// The state of one run of the posting program and the routines its modules
// share: selection (program.cpp), the grid (grid.cpp), line entry
// (entry.cpp), nominal and VAT look-up (lookup.cpp), VAT, analysis and
// totals (vat.cpp) and block banking markers (blocks.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "company/pages.h"
#include "company/search_screen.h"
#include "company/vat_filed.h"
#include "company/tran_no.h"
#include "company/vat_content.h"
#include "company/vat_history.h"
#include "console/kit.h"
#include "records/records.h"
#include "records/shared_state.h"

namespace torv::post {

inline constexpr int kNominals = 500;
inline constexpr int kVatCodes = 10;
inline constexpr int kGridRows = 12;
inline constexpr int kRowOffset = 7;  // screen row = grid row + 7
inline constexpr int kBackgroundSlot = 3;
inline constexpr int kMaxBlocks = 500;
inline constexpr int kVatCodeTen = 10;  // a nominal whose VAT is never asked

inline const Text kTranFullMessage =
    "The transaction file is full - run the year end or the data check~B~";

// Key notation of the function keys the program compares against (F2 is
// the kit's).
inline const Text kKeyF3 = "^=";
inline const Text kKeyF4 = "^>";
inline const Text kKeyF5 = "^?";
inline const Text kKeyF6 = "^@";
inline const Text kKeyF7 = "^A";

// Hot-key entries of the posting grid, filled at start-up.
enum HotEntry {
  kHotEsc = 1,
  kHotUp,
  kHotDown,
  kHotPgUp,
  kHotPgDn,
  kHotHome,
  kHotEnd,
  kHotV,
  kHotF2,
  kHotF3,
  kHotF4,
  kHotCtrlEnter
};

struct Block {
  std::int16_t start = 0;
  std::int16_t end = 0;
  std::int32_t total = 0;
};

// Everything one run holds: the kit, the shared block, the tables, the
// selection and the grid.
struct Post {
  explicit Post(Platform& platform) : k(platform) {}
  Kit k;
  SharedState s;

  // ---- tables (entry 0 stands for -1, the analysed line: code "***") ----
  std::array<NominalRecord, kNominals + 1> nominals{};
  std::array<VatRateRecord, kVatCodes + 1> vats{};
  vat::RateHistories rate_history{};

  // ---- selection ----
  bool unpresented = false;
  char account_type = 'B';
  char account_no = '1';
  std::int16_t page_no = 0;
  std::int16_t current_page_rec = 0;
  std::int16_t last_page_no = 0;
  char side = 'R';
  Text allowed_groups = "TIOIOR";
  PageRecord page{};  // the selected page as last read

  // ---- grid ----
  PageSide lines;  // the store's view of the side (saved lines only)
  int count = 0;   // lines shown: saved lines plus a pending insertion
  std::array<TranRecord, kGridRows + 1> rows{};
  int cur_line = 1;
  int cur_row = 1;
  bool insertion = false;
  bool markers_changed = false;
  bool block_display = false;
  bool line_changed = false;
  bool image_loaded = false;
  std::array<Block, kMaxBlocks + 1> blocks{};

  // ---- analysis window ----
  AnalysisBlock analysis{};
  int analysis_lines = 0;
  std::int32_t line_date = 0;  // the date of the line being typed, for its analysis lines

  // ---- find (search.cpp) ----
  FindForm find;          // the criteria typed last, offered again
  bool jump = false;      // a line was chosen: the screen asking is left for it
  FoundLine found;        // the line chosen
  int open_at_line = 0;   // the grid opens with the cursor on this line (0: the entry line)

  // ---- entry memory (memory.cpp) ----
  struct Remembered {
    bool offered = false;  // the nominal field offers F6
    bool taken = false;    // F6 took it: the VAT code and reference fields offer its values
    std::int16_t nominal = 0, vat_code = 0;
    Text reference;  // as the reference field offers it
  } memory;
  const TranRecord* above = nullptr;  // the line above the one typed (F7), during line entry only

  // ---- a statement line to post (statement_line.cpp) ----
  TranRecord prefill{};      // offered on the grid's new line once
  bool has_prefill = false;
};

// ---- names and codes ----
Text account_name(const Post& m);  // the selected account's name, trimmed
Text nominal_code(const Post& m, int n);  // "***" for -1, blanks outside the table
Text vat_code_text(const Post& m, int n);
std::int16_t vat_rate_of(const Post& m, int code);  // 0 outside 1..10
// The rate of `code` in force on `date` (its history, else the current rate).
std::int16_t vat_rate_on(const Post& m, int code, std::int32_t date);
std::int16_t default_vat_of(const Post& m, int nominal);
// A zero-byte text of `width` bytes: the stored form of an empty text.
bool all_zero(const Text& t);
Text shown(const Text& stored);  // zero bytes and trailing blanks removed
Text trimmed(const Text& t);      // blanks and zero bytes removed at both ends

// The statement line the reconciliation handed over (selector "8"): posted
// on its bank account's last page, then back to the reconciliation. Does
// not return.
[[noreturn]] void post_statement_line(Post& m);
// The line the reconciliation's find chose (selector kOpenFoundSelector):
// its page side with the cursor on it, then back to the reconciliation.
// Does not return.
[[noreturn]] void open_found_line(Post& m);
// Hands back to the reconciliation (selector "7"). Does not return.
[[noreturn]] void back_to_reconciliation(Post& m);

// ---- status text and totals line (grid.cpp) ----
void show_status(Post& m);
void show_totals(Post& m);
void draw_row(Post& m, int r);

// ---- line entry (entry.cpp) ----
// Fields 1 and 2..9 of the line on grid row `r`. edit_tran_no returns the
// entry; edit_line_fields returns true for Enter (the working copy holds the
// line to save, m.line_changed says whether it differs).
Text edit_tran_no(Post& m, int r);
bool edit_line_fields(Post& m, int r, TranRecord& work);
// True when `date` (YYMMDD) is more than a year before or after the run date.
bool far_from_run_date(const Post& m, std::int32_t date);
// "42" -> "00042"; other entries left-trimmed.
Text normalise_tran_no(const Text& entry);
// The default of field 1 from the transaction number of the line above
// (company/tran_no.h).
using torv::next_tran_no;
// The default of field 8 from the reference of the line above ("" for none).
Text next_reference(const Text& above);

// ---- entry memory (memory.cpp) ----
// F7 borrows hot-key entry kHotF4 (F4 is a key of the first field only)
// while the fields after it are typed; kLineFieldKeys enables it with Esc.
inline constexpr const char* kLineFieldKeys = "YNNNNNNNNNYN";
class CopyKey {
 public:
  CopyKey(Post& m, const TranRecord& above);
  ~CopyKey();
  CopyKey(const CopyKey&) = delete;
  CopyKey& operator=(const CopyKey&) = delete;

 private:
  Post& m_;
  Text before_;
};
// After the details of a new line: the latest line before it on the same
// side of this account (its earlier pages, then this page above the line)
// whose details are the same in any case, with a nominal account of its
// own, goes to m.memory (offered); none clears it.
void recall_line(Post& m, const Text& details);
// The nominal field's message line: the offer of m.memory.
void show_memory_offer(Post& m);
// The reference offered after an earlier one: its last run of digits one
// more, in as many digits at least ("INV0041" -> "INV0042", "099" -> "100");
// a reference without digits as it is.
Text reference_pattern(const Text& reference);

// ---- look-up (lookup.cpp) ----
// Nominal field at screen row `row`: true with `nominal` set (-1 for an
// analysed line), false on Escape. With analysis allowed, the analysis
// window may be opened; its totals are typed ahead.
bool edit_nominal(Post& m, int row, std::int16_t& nominal, bool analysis_allowed,
                  const TranRecord* line);
int pick_nominal(Post& m, int top, int left, int start);
// VAT code field: true with `code` set, false on Escape.
bool edit_vat_code(Post& m, int row, std::int16_t& code, int nominal);
int pick_vat_code(Post& m, int top, int left, int current);
// The refusal text for nominal n on this side, "" when it may be used.
Text nominal_refusal(const Post& m, int n);

// ---- VAT and totals (vat.cpp) ----
// The VAT content of a VAT-inclusive amount (company/vat_content.h).
using vat::vat_content;
// Field 6: true with work.vat (and maybe work.vat_code) set, and
// `code_chosen` when V chose the VAT code (field 7 is then skipped);
// `typed` when the VAT taken is not the one offered. A VAT larger than the
// total in size is refused and the field asked again (not on an analysed
// line, whose VAT is its slots').
bool edit_vat_amount(Post& m, int row, TranRecord& work, const TranRecord& stored,
                     bool& code_chosen, bool& typed);
// Fields 6 and 7 of a grid line (`line_entry`, each field showing the
// status text) or fields 4 and 5 of an analysis line: false on Escape. A
// VAT typed by hand that is more than a penny off the taken code's rate is
// asked about once (Y keeps it, N asks the VAT again offering the rate's).
bool edit_vat_fields(Post& m, int row, TranRecord& work, const TranRecord& stored,
                     bool line_entry);
// The window opened by "*" in the nominal field; true when it holds at
// least one analysis line. `ctrl_enter` tells how it was closed.
bool run_analysis_window(Post& m, int top, int left, std::int32_t& total, std::int32_t& vat,
                         bool& ctrl_enter);
// The nominal side of saving and deleting a line.
void reverse_postings(Post& m, const TranRecord& stored);
void apply_postings(Post& m, const TranRecord& work);
// Whether saving `work` over `stored` keeps every nominal account's total
// and VAT within 32 bits (every slot's nominal for an analysed line, whose
// slots are in m.analysis).
bool nominal_sums_fit(Post& m, const TranRecord& stored, const TranRecord& work);

// ---- VAT returns already filed (vat.cpp) ----
// The late adjustments a change makes to periods whose VAT return is filed.
struct LateChange {
  std::vector<vat::LateLine> lines;
  int first_record = 1;  // where they go in VATADJ
};
// Before `stored` is replaced by `work` (nullptr: deleted): when either
// has a date in a filed VAT period, warns "VAT for this date has already
// been returned" and asks. False when the user said no (nothing is to be
// written); otherwise `late` holds the late adjustments to write with the
// change (none for an unpresented item, which the return does not take).
bool ask_filed_period(Post& m, const TranRecord& stored, const TranRecord* work,
                      LateChange& late);
// Writes the late adjustments through the file layer (inside the caller's update).
void write_late_lines(Post& m, const LateChange& late);

// ---- blocks (blocks.cpp) ----
// The block check over the lines of the side; fills m.blocks. Returns the
// error message ("" when correct) and the line it names in `at`.
Text check_blocks(Post& m, bool with_totals, int& at);
int block_of(const Post& m, int line);
// Before line `line` of the side is deleted: a block marker it holds moves
// to the neighbouring line inside its block (an end marker to the line
// above, a start marker to the line below); when that neighbour holds the
// block's other marker, the block had only these two lines and that marker
// goes too. Written through the file layer (inside the caller's update).
// True when the line held a marker.
bool keep_markers_on_delete(Post& m, int line);

// ---- grid (grid.cpp) ----
void run_grid(Post& m);

// ---- find (search.cpp) ----
// F5 borrows hot-key entry kHotV (V is a key of the VAT amount field only)
// while a field that offers the find is edited; the entry is enabled with
// find_keys.
class FindKey {
 public:
  explicit FindKey(Kit& k);
  ~FindKey();
  FindKey(const FindKey&) = delete;
  FindKey& operator=(const FindKey&) = delete;

 private:
  Kit& k_;
  Text before_;
};
// `enable` (INP20's form) with entry kHotV enabled.
Text find_keys(Text enable);
// The find box and list over the screen: true with m.found and m.jump set
// when a line was chosen; the screen is as it was either way.
bool find_line(Post& m);
// A one-key question (INP30's `allowed`) that also takes F5: the answer,
// or kKeyF5 when F5 was pressed.
Text answer_or_find(Post& m, const Text& allowed);
// The grid of m.found's page side with the cursor on its line, then of
// each line chosen by a find from there, until one is left without; the
// selection and the program's mode (posting or unpresented items) are put
// back afterwards.
void run_found(Post& m);
// run_grid, then run_found when a find in it chose a line.
void run_grids(Post& m);

// ---- undo (undo.cpp) ----
// U in the grid: the last change on record of this page side, what undoing
// it does, Y/N, the undo (company/undo.h). True when it was undone; the
// caller reads the side again either way (the grid was drawn over).
bool undo_on_side(Post& m);
// In run_grid: the cursor to m.open_at_line when it names a line of the side.
void cursor_to_found(Post& m);

// ---- the whole run (program.cpp) ----
void run_program(Post& m);

}  // namespace torv::post
