// SPDX-License-Identifier: GPL-3.0-or-later
// The bank rules file packed little-endian at its offsets (README "Bank
// rules"), the matching of a rule to a statement line, the payee of a
// description, the majority of the books' history, and the balance column.
#include "statement/rules.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "company/company.h"
#include "records/bytes.h"
#include "services/files.h"
#include "services/journal.h"

namespace torv::statement {
namespace {

using namespace torv::bytes;

constexpr char kMarker = 'R';
constexpr int kNominals = 500;
constexpr int kVatCodes = 10;

Text stored_text(const std::uint8_t* in, std::size_t off, std::size_t width) {
  Text t = get_text(in, off, width);
  std::replace(t.begin(), t.end(), '\0', ' ');
  return trim_right(t);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\0'; }

}  // namespace

std::array<std::uint8_t, kRuleLength> Rule::pack() const {
  std::array<std::uint8_t, kRuleLength> b{};
  b[0] = static_cast<std::uint8_t>(kMarker);
  b[1] = account;
  put_char(b.data(), 2, direction == 'R' || direction == 'P' ? direction : '\0');
  put_i32(b.data(), 4, least);
  put_i32(b.data(), 8, most);
  put_i16(b.data(), 12, nominal);
  put_i16(b.data(), 14, vat_code);
  put_text(b.data(), 16, kContainsWidth, contains);
  put_text(b.data(), 48, kDetailsWidth, details);
  put_text(b.data(), 68, kReferenceWidth, reference);
  return b;
}

bool Rule::unpack(const std::uint8_t* in, Rule& out) {
  out = Rule{};
  if (in[0] != static_cast<std::uint8_t>(kMarker)) return false;
  out.account = in[1];
  out.direction = get_char(in, 2);
  out.least = get_i32(in, 4);
  out.most = get_i32(in, 8);
  out.nominal = get_i16(in, 12);
  out.vat_code = get_i16(in, 14);
  out.contains = stored_text(in, 16, kContainsWidth);
  out.details = stored_text(in, 48, kDetailsWidth);
  out.reference = stored_text(in, 68, kReferenceWidth);
  return out.account <= kBankAccounts && (out.direction == '\0' || out.direction == 'R' ||
                                          out.direction == 'P') &&
         out.least >= 0 && out.most >= 0 && out.nominal >= 1 && out.nominal <= kNominals &&
         out.vat_code >= 1 && out.vat_code <= kVatCodes && !squeezed(out.contains).empty();
}

std::string rules_file_name(const SharedState& s) { return company_file_name(s, kRulesStem); }

std::vector<Rule> parse_rules(const std::vector<std::uint8_t>& bytes, int& dropped,
                              std::vector<RuleBytes>* damaged) {
  std::vector<Rule> rules;
  dropped = 0;
  if (damaged != nullptr) damaged->clear();
  const std::size_t records = std::min<std::size_t>(bytes.size() / kRuleLength, kMaxRules);
  for (std::size_t n = 0; n < records; ++n) {
    const std::uint8_t* in = bytes.data() + n * kRuleLength;
    if (in[0] == 0) break;
    Rule r;
    if (Rule::unpack(in, r)) {
      rules.push_back(std::move(r));
    } else {
      ++dropped;
      if (damaged != nullptr) {
        RuleBytes b;
        std::copy(in, in + kRuleLength, b.begin());
        damaged->push_back(b);
      }
    }
  }
  return rules;
}

int load_rules(Kit& k, const SharedState& s, std::vector<Rule>& out,
               std::vector<RuleBytes>& damaged) {
  out.clear();
  damaged.clear();
  const std::string name = rules_file_name(s);
  if (k.p->find_first(name) != -1) return 0;
  int n = FIL25(k, name, kRuleLength);
  if (n < 0) return n;
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, kRuleLength> b{};
  int result = 0;
  std::uint64_t size = 0;
  if (!k.p->file_size(k.files[static_cast<std::size_t>(n)].fd, size).ok()) size = 0;
  const int records = static_cast<int>(std::min<std::uint64_t>(size / kRuleLength, kMaxRules));
  for (int rec = 1; rec <= records; ++rec) {
    if ((result = read_record(k, n, rec, b.data(), b.size())) < 0) break;
    if (b[0] == 0) break;
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  FIL30(k, n);
  if (result < 0) return result;
  int dropped = 0;
  out = parse_rules(bytes, dropped, &damaged);
  return 0;
}

int save_rules(Kit& k, SharedState& s, const std::vector<Rule>& rules,
               const std::vector<RuleBytes>& damaged, int old_count) {
  UpdateScope unit(k, s, "bank rules");
  int n = FIL25(k, rules_file_name(s), kRuleLength);
  if (n < 0) return n;
  int result = 0;
  const int count = std::min<int>(static_cast<int>(rules.size()), kMaxRules);
  const int kept = std::min<int>(static_cast<int>(damaged.size()), kMaxRules - count);
  const int through = std::max(count + kept, std::min(old_count, kMaxRules));
  for (int rec = 1; rec <= through && result >= 0; ++rec) {
    const RuleBytes b = rec <= count           ? rules[static_cast<std::size_t>(rec - 1)].pack()
                        : rec <= count + kept ? damaged[static_cast<std::size_t>(rec - 1 - count)]
                                               : RuleBytes{};
    result = write_record(k, n, rec, b.data(), b.size());
  }
  FIL30(k, n);
  const int done = unit.commit();
  return result < 0 ? result : done;
}

std::string damaged_rules_text(std::size_t damaged) {
  if (damaged == 0) return "";
  return std::to_string(damaged) +
         (damaged == 1 ? " damaged rule record is" : " damaged rule records are") +
         " passed over (kept in the file)";
}

Text squeezed(const Text& t) {
  Text out;
  for (char c : t)
    if (!is_blank(c)) out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return out;
}

bool rule_takes(const Rule& r, int account, const Line& l) {
  if (r.account != 0 && r.account != account) return false;
  if (r.direction == 'R' && l.amount < 0) return false;
  if (r.direction == 'P' && l.amount >= 0) return false;
  const std::int64_t size = std::llabs(l.amount);
  if (r.least != 0 && size < r.least) return false;
  if (r.most != 0 && size > r.most) return false;
  const Text want = squeezed(r.contains);
  return !want.empty() && squeezed(pc_text(l.description)).find(want) != Text::npos;
}

int first_rule(const std::vector<Rule>& rules, int account, const Line& l) {
  for (std::size_t i = 0; i < rules.size(); ++i)
    if (rule_takes(rules[i], account, l)) return static_cast<int>(i);
  return -1;
}

// ---- learning ----

namespace {

bool word_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) != 0 || c == '&' || c == '\'';
}

bool left_out(const Text& w) {
  if (std::any_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
  static const char* const kWords[] = {
      "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "SEPT", "OCT", "NOV", "DEC",
      "JANUARY", "FEBRUARY", "MARCH", "APRIL", "JUNE", "JULY", "AUGUST", "SEPTEMBER", "OCTOBER",
      "NOVEMBER", "DECEMBER", "REF", "REFERENCE", "INV", "INVOICE", "NO", "TXN", "ID"};
  return std::any_of(std::begin(kWords), std::end(kWords), [&](const char* x) { return w == x; });
}

}  // namespace

Text payee(const Text& description) {
  Text out, word;
  const auto flush = [&] {
    if (!word.empty() && !left_out(word)) {
      if (!out.empty()) out.push_back(' ');
      out += word;
    }
    word.clear();
  };
  for (char c : description) {
    if (word_char(c)) {
      word.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    } else {
      flush();
    }
  }
  flush();
  return out;
}

Text statement_payee(const Text& description) {
  return payee(pc_text(description).substr(0, kDetailsWidth));
}

void History::add(const HistoryLine& l) {
  if (l.nominal < 1 || l.nominal > kNominals) return;  // analysed lines and damaged ones
  const Text key = payee(l.details);
  if (key.empty()) return;
  Uses& u = by_payee_[{l.side, key}][l.nominal];
  ++u.lines;
  ++u.vat[l.vat_code];
  u.last_vat = l.vat_code;
}

Learned History::learned(const Text& payee_key, char side) const {
  Learned out;
  if (payee_key.empty()) return out;
  const auto found = by_payee_.find({side, payee_key});
  if (found == by_payee_.end()) return out;
  const std::pair<const std::int16_t, Uses>* top = nullptr;
  for (const auto& entry : found->second) {
    out.total += entry.second.lines;
    if (top == nullptr || entry.second.lines > top->second.lines) top = &entry;
  }
  // A clear majority: at least two lines in three.
  if (top == nullptr || top->second.lines * 3 < out.total * 2) return out;
  out.nominal = top->first;
  out.lines = top->second.lines;
  int best = -1;
  for (const auto& [code, n] : top->second.vat) {
    if (n > best || (n == best && code == top->second.last_vat)) {
      best = n;
      out.vat_code = code;
    }
  }
  return out;
}

Suggestion suggest(const std::vector<Rule>& rules, const History& history, int account,
                   const Line& l) {
  Suggestion s;
  const Text shown = pc_text(l.description).substr(0, kDetailsWidth);
  s.details = trim_right(shown);
  s.reference = trim_right(pc_text(l.reference).substr(0, kReferenceWidth));
  if (const int r = first_rule(rules, account, l); r >= 0) {
    const Rule& rule = rules[static_cast<std::size_t>(r)];
    s.source = Source::kRule;
    s.rule = r;
    s.nominal = rule.nominal;
    s.vat_code = rule.vat_code;
    if (!trim_right(rule.details).empty()) s.details = trim_right(rule.details);
    if (!trim_right(rule.reference).empty()) s.reference = trim_right(rule.reference);
    return s;
  }
  const Learned got = history.learned(payee(shown), l.amount < 0 ? 'P' : 'R');
  s.total = got.total;
  if (got.nominal == 0) return s;
  s.source = Source::kHistory;
  s.nominal = got.nominal;
  s.vat_code = got.vat_code;
  s.lines = got.lines;
  return s;
}

// ---- the balance column ----

std::vector<int> balance_breaks(const Statement& st) {
  std::vector<int> oldest_first, newest_first;
  const Line* before = nullptr;
  for (std::size_t i = 0; i < st.lines.size(); ++i) {
    const Line& l = st.lines[i];
    if (!l.has_balance) continue;
    if (before != nullptr) {
      if (l.balance != before->balance + l.amount) oldest_first.push_back(static_cast<int>(i));
      if (before->balance != l.balance + before->amount) newest_first.push_back(static_cast<int>(i));
    }
    before = &l;
  }
  return newest_first.size() < oldest_first.size() ? newest_first : oldest_first;
}

}  // namespace torv::statement
