// SPDX-License-Identifier: GPL-3.0-or-later
// The bank statements a reconciliation works against: the per-account
// statement file beside the company data (statement date and balance, the
// last reconciled statement, the CSV column mapping, fingerprints of the
// imported lines), the readers of statement files (CSV, OFX) and the
// matching of statement lines to the open lines of the cash book.
// Used by torvchck's reconciliation.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/kit.h"
#include "records/shared_state.h"

namespace torv::statement {

inline constexpr const char* kStatementStem = "STMT";
inline constexpr int kRecordLength = 128;
inline constexpr int kBankAccounts = 5;
inline constexpr int kPrintsPerRecord = 15;
// Records 1..5 are the accounts, then fingerprint records up to this count.
inline constexpr int kMaxRecords = 4005;
inline constexpr int kDefaultWindowDays = 14;
// The selector with which the reconciliation hands a statement line to
// posting, and posting hands back to the reconciliation ("7").
inline constexpr const char* kPostStatementLine = "8";
inline constexpr const char* kReconcileSelector = "7";

// Which columns of a CSV statement hold what (1-based, 0 = none).
struct CsvMapping {
  std::uint8_t date = 0;
  std::uint8_t amount = 0;    // signed: paid in positive
  std::uint8_t paid_in = 0;   // or two columns, both positive
  std::uint8_t paid_out = 0;
  std::uint8_t description = 0;
  std::uint8_t reference = 0;
  std::uint8_t balance = 0;   // running balance after the line
  char date_format = 'D';     // 'D' DD/MM/YYYY, 'I' YYYY-MM-DD
  char separator = ',';
  std::uint8_t heading_rows = 0;  // rows before the first line
  // The layout of the file the columns were chosen for (layout_print); 0
  // when it was not kept (a mapping stored before it was).
  std::uint32_t layout = 0;
  bool operator==(const CsvMapping&) const = default;
  // A date column and an amount (one column, or paid in and out) are chosen.
  bool usable() const { return date != 0 && (amount != 0 || paid_in != 0 || paid_out != 0); }
};

// The statement of one bank account as kept between runs.
struct AccountStatement {
  std::int32_t date = 0;        // YYMMDD of the statement worked on; 0 none
  std::int32_t balance = 0;     // its closing balance, pence
  std::int32_t reconciled_date = 0;     // the last statement finished, 0 none
  std::int32_t reconciled_balance = 0;
  CsvMapping mapping;           // usable() false until chosen
  std::uint8_t window_days = 0;  // 0: kDefaultWindowDays
  Text import_name;             // last statement file imported (64 bytes)
  // A statement line handed to posting to be entered in the cash book
  // (date 0: none waiting).
  std::int32_t pending_date = 0;
  std::int32_t pending_amount = 0;  // pence, paid in positive
  Text pending_details;             // 20 bytes
  bool operator==(const AccountStatement&) const = default;

  std::array<std::uint8_t, kRecordLength> pack() const;
  static AccountStatement unpack(const std::uint8_t* in);
  int window() const { return window_days == 0 ? kDefaultWindowDays : window_days; }
};

// One record of fingerprints of the lines imported into an account.
struct PrintRecord {
  std::uint8_t account = 0;  // 1..5; 0 unused record
  std::vector<std::uint64_t> prints;  // at most kPrintsPerRecord
  std::array<std::uint8_t, kRecordLength> pack() const;
  static PrintRecord unpack(const std::uint8_t* in);
};

// The whole statement file in memory.
struct StatementFile {
  std::array<AccountStatement, kBankAccounts> accounts{};
  std::vector<PrintRecord> print_records;  // records 6.. in order
  // Records the file held when read (0: there is none yet). The first write
  // creates the file with the five account records, so that it never has a
  // gap before a record written.
  int records = 0;
  // True when `print` is kept for `account`.
  bool known(int account, std::uint64_t print) const;
};

// Data drive + STMT + extension.
std::string statement_file_name(const SharedState& s);

// Reads the statement file (a missing or short file reads as empty records;
// a missing one is not created). 0, or minus the error number after Ignore.
int load_statements(Kit& k, const SharedState& s, StatementFile& out);
// Writes the record of account `account` (1..5) of `file` through the file
// layer, so that an open update unit holds it with the rest of its update;
// a file not there yet is created with all five account records.
int save_account(Kit& k, const SharedState& s, StatementFile& file, int account);
// Adds `prints` to the account's fingerprints in `file` and writes the
// records that changed (inside the caller's update unit).
int save_prints(Kit& k, const SharedState& s, StatementFile& file, int account,
                const std::vector<std::uint64_t>& prints);

// ---- statement lines ----

struct Line {
  std::int32_t date = 0;     // YYMMDD
  std::int64_t amount = 0;   // pence, paid in positive, paid out negative
  Text description;
  Text reference;            // cheque number or reference
  int source_row = 0;        // row (CSV) or transaction number (OFX) it came from
  std::uint64_t print = 0;   // its fingerprint (fingerprint_lines)
  bool has_balance = false;  // the balance column's figure after the line (CSV)
  std::int64_t balance = 0;
};

// Hands statement line `l` of `account` to posting: kept as the account's
// pending line (one update). 0, or minus the error number.
int save_pending(Kit& k, SharedState& s, StatementFile& file, int account, const Line& l);
// Takes the pending line of the first account that has one: its account
// number (0 when none waits) and the line, cleared from the file at once.
int take_pending(Kit& k, SharedState& s, Line& l);

struct Statement {
  std::vector<Line> lines;
  bool has_closing = false;
  std::int64_t closing = 0;       // closing balance, pence
  std::int32_t closing_date = 0;  // YYMMDD, 0 unknown
  std::vector<Text> problems;     // rows that could not be read, with why
};

// "DD/MM/YYYY" (also "-" or "." separators and two-digit years) or
// "YYYY-MM-DD" (also "YYYYMMDD") to YYMMDD; 0 when it is not a date of
// 1950..2049 in that form.
std::int32_t parse_statement_date(const Text& text, char format);
// A money amount as banks write it: optional sign or parentheses, a pound
// sign (UTF-8, CP1252/latin-1 or the PC's), "GBP", "$" or the euro sign
// before it or "GBP" after it, thousands separators, "CR"/"DR" suffix.
// False when it is none.
bool parse_amount(const Text& text, std::int64_t& pence);
// Text from a bank's file (UTF-8, or CP1252/latin-1 where it is not valid
// UTF-8) as the screen's PC characters: one character a character, "?"
// where the PC has none, control characters as blanks.
Text pc_text(const Text& outside);
// The fields of each row of CSV text (quotes as RFC 4180, CR LF or LF).
std::vector<std::vector<Text>> csv_rows(const std::string& bytes, char separator);
// The separator a CSV text most likely uses: ',', ';' or tab.
char guess_separator(const std::string& bytes);
// Reads a CSV statement with `m` (rows that fail go to problems).
Statement read_csv(const std::string& bytes, const CsvMapping& m);
// The columns a CSV's heading row names (and its first line bears out): a
// first proposal for `rows` split with `separator`. A column headed with a
// date, or holding one, is never an amount. Its layout is the file's.
CsvMapping propose_mapping(const std::vector<std::vector<Text>>& rows, char separator);
// A fingerprint of a CSV's layout as a mapping with `heading_rows` sees it:
// the separator and the last heading row's names (blanks around them and
// case ignored), or without a heading row the first row's field count.
// Never 0.
std::uint32_t layout_print(const std::vector<std::vector<Text>>& rows, char separator,
                           int heading_rows);
// True when the CSV `bytes` is not in the layout mapping `m` was made for:
// its separator or heading differs from the one kept, or (for a mapping kept
// without its heading) the heading names other columns for the date or the
// amount than `m` reads.
bool layout_changed(const CsvMapping& m, const std::string& bytes);
// Reads an OFX/QFX statement from the host file `path`. False with `why`
// when it cannot be read or OFX support is not built in.
bool read_ofx(const std::string& path, Statement& out, Text& why);
// True when the program was built with OFX support.
bool ofx_available();

// Gives every line its fingerprint: account, date, amount, description,
// reference and how many equal lines came before it in the statement.
void fingerprint_lines(int account, Statement& st);

// ---- matching ----

// A line of the cash book that the statement may show: one open line, or a
// whole marked block banking as one amount.
struct BookItem {
  std::int32_t date = 0;
  std::int64_t amount = 0;   // paid in positive
  Text reference;
  Text details;
  std::vector<int> lines;    // the caller's line numbers it stands for
  bool block = false;
};

enum class Outcome { kMatched, kAmbiguous, kUnmatched, kImported };

struct Match {
  Outcome outcome = Outcome::kUnmatched;
  std::vector<int> items;  // indexes into the items: the match, or the choices
  int ticked = -1;         // kImported: the ticked item it stands for, -1 none
};

// A YYMMDD date as a day count that orders by calendar (years 50..99 are
// 19YY, the rest 20YY); 0 for no date.
std::int64_t day_number(std::int32_t yymmdd);
// Days between two YYMMDD dates (b - a).
int days_between(std::int32_t a, std::int32_t b);
// Matches each statement line to at most one item: same amount, dates no
// more than `window` days apart, a cheque number or reference that does not
// disagree; an item whose reference agrees with the line's wins over the
// others. One item goes to one line, and an item that two lines could
// take is left for the user to choose. A line whose fingerprint `file` knows
// for `account` is kImported and takes nothing. So is a line that meets one
// of the lines already ticked, `ticked` (same amount, dates within the
// window, the reference not looked at), unless an open item fits it more
// closely in date: each ticked item stands for one line, the lines known
// by fingerprint first, then the closest dates.
std::vector<Match> match_lines(const std::vector<Line>& lines, const std::vector<BookItem>& items,
                               int window, const StatementFile& file, int account,
                               const std::vector<BookItem>& ticked = {});

}  // namespace torv::statement
