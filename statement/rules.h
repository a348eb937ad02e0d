// SPDX-License-Identifier: GPL-3.0-or-later
// Suggestions for the statement lines the cash book lacks: the company's
// bank rules (BANKRULE beside the company data, first match wins), the
// payee read out of a bank's description, what the books' history of a
// bank account says about a payee, and the balance column's check. Used by
// the reconciliation's import and its rules screen (torvchck).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "console/kit.h"
#include "records/shared_state.h"
#include "statement/statement.h"

namespace torv::statement {

inline constexpr const char* kRulesStem = "BANKRULE";
inline constexpr int kRuleLength = 128;
inline constexpr int kMaxRules = 200;
inline constexpr std::size_t kContainsWidth = 32;
inline constexpr std::size_t kDetailsWidth = 20;
inline constexpr std::size_t kReferenceWidth = 9;

// One rule, BANKRULE record n being the n-th rule tried. 128 bytes:
// 0 'R' for a rule (0: no rule, the rules end), 1 bank account (0 every
// one, 1..5), 2 'R' receipts only, 'P' payments only, 0 both, 3 zero,
// 4 int32 least amount and 8 int32 most amount (pence, the size; 0 no
// bound), 12 int16 nominal account (1..500), 14 int16 VAT code (1..10),
// 16 the text the description contains (32 bytes), 48 details to post
// (20 bytes; blank: the statement's description), 68 reference (9 bytes;
// blank: the statement's), 77..127 zero.
struct Rule {
  Text contains;
  std::uint8_t account = 0;
  char direction = '\0';
  std::int32_t least = 0;
  std::int32_t most = 0;
  std::int16_t nominal = 0;
  std::int16_t vat_code = 0;
  Text details;
  Text reference;
  bool operator==(const Rule&) const = default;

  std::array<std::uint8_t, kRuleLength> pack() const;
  // False when the record holds no rule that could be used (its marker, an
  // account, side, nominal or VAT code out of range, nothing to look for).
  static bool unpack(const std::uint8_t* in, Rule& out);
};

// Data drive + BANKRULE + extension.
std::string rules_file_name(const SharedState& s);
// A stored record as it is.
using RuleBytes = std::array<std::uint8_t, kRuleLength>;
// The rules of BANKRULE's bytes in order, up to the first record that holds
// none; `dropped` counts the damaged records passed over on the way, and
// `damaged` (when given) receives their bytes.
std::vector<Rule> parse_rules(const std::vector<std::uint8_t>& bytes, int& dropped,
                              std::vector<RuleBytes>* damaged = nullptr);
// Reads the company's rules (a missing file: none), with the bytes of the
// damaged records passed over in `damaged`. 0, or minus the error number
// after Ignore (both are then empty).
int load_rules(Kit& k, const SharedState& s, std::vector<Rule>& out,
               std::vector<RuleBytes>& damaged);
// Writes `rules` as records 1..n, then the damaged records as they were read
// (none is lost by a save), and clears the records after them up to
// `old_count` (the records the file held), as one update. 0, or minus the
// error number.
int save_rules(Kit& k, SharedState& s, const std::vector<Rule>& rules,
               const std::vector<RuleBytes>& damaged, int old_count);
// What the screens say of damaged records passed over ("" for none).
std::string damaged_rules_text(std::size_t damaged);

// Upper case with every blank taken out: how a rule's text and a
// description are compared.
Text squeezed(const Text& t);
// True when rule `r` takes statement line `l` of bank account `account`.
bool rule_takes(const Rule& r, int account, const Line& l);
// The first rule that takes the line, -1 none.
int first_rule(const std::vector<Rule>& rules, int account, const Line& l);

// ---- learning from the books ----

// A description's payee: its words in upper case, without the words that
// hold a digit (dates, amounts, card and reference numbers), month names
// and the markers of a reference (REF, INV, NO, ...); words are split at
// blanks and punctuation. Empty when nothing is left.
Text payee(const Text& description);
// The payee of a statement description as the cash book's details would
// hold it: the description as the screen shows it, cut to the details.
Text statement_payee(const Text& description);

// One line of the account's history.
struct HistoryLine {
  Text details;   // as stored
  char side = 'R';
  std::int16_t nominal = 0;
  std::int16_t vat_code = 0;
};

// What the history says of one payee on one side.
struct Learned {
  std::int16_t nominal = 0;  // 0: no clear majority (or no history)
  std::int16_t vat_code = 0;
  int lines = 0;  // the lines behind the nominal
  int total = 0;  // every line of the payee on that side
};

// The lines of a bank account by payee and side. An account takes a payee
// when at least two in three of its lines went to it; the VAT code is the
// one most used with that account (the latest of equals).
class History {
 public:
  void add(const HistoryLine& l);
  Learned learned(const Text& payee_key, char side) const;

 private:
  struct Uses {
    int lines = 0;
    std::map<std::int16_t, int> vat;  // code -> lines
    std::int16_t last_vat = 0;
  };
  std::map<std::pair<char, Text>, std::map<std::int16_t, Uses>> by_payee_;
};

// A line's suggestion.
enum class Source : std::uint8_t { kNone, kRule, kHistory };
struct Suggestion {
  Source source = Source::kNone;
  std::int16_t nominal = 0;
  std::int16_t vat_code = 0;
  Text details;    // to post, 20 characters at most
  Text reference;  // to post, 9 at most
  int rule = -1;   // kRule: its index
  int lines = 0;   // kHistory: lines behind it, of `total`
  int total = 0;
  bool edited = false;  // changed by hand in the preview
};
// The rule that takes the line, else the history's majority, else none;
// details are the rule's or the description as the screen shows it, cut.
Suggestion suggest(const std::vector<Rule>& rules, const History& history, int account,
                   const Line& l);

// ---- the balance column ----
// The lines (indexes) whose balance is not the balance before plus the
// line's amount, in the order the file runs (oldest or newest first,
// whichever holds for more rows). Lines without a balance are passed over.
std::vector<int> balance_breaks(const Statement& st);

}  // namespace torv::statement
