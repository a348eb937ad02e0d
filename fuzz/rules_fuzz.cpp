// SPDX-License-Identifier: GPL-3.0-or-later
// The bank rules file from outside: BANKRULE's bytes as the reader takes
// them, and every rule it keeps tried on a statement line made from the
// input's first bytes, then the payee and the history's majority of the
// same text. The rules kept pack to records that read back as the same
// rules; the dropped count and the rules kept add up to no more than the
// records before the first unused one; a payee holds no digit and no
// blank at its ends; the history's account has two lines in three.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "statement/rules.h"

namespace {

using namespace torv::statement;

void check_payee(const torv::Text& t) {
  const torv::Text p = payee(t);
  for (char c : p)
    if (c >= '0' && c <= '9') std::abort();
  if (!p.empty() && (p.front() == ' ' || p.back() == ' ')) std::abort();
  if (payee(p) != p) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  int dropped = 0;
  const std::vector<Rule> rules = parse_rules(bytes, dropped);
  std::size_t used = 0;
  while (used < bytes.size() / kRuleLength && used < static_cast<std::size_t>(kMaxRules) &&
         bytes[used * kRuleLength] != 0)
    ++used;
  if (dropped < 0 || rules.size() + static_cast<std::size_t>(dropped) != used) std::abort();
  for (const Rule& r : rules) {
    Rule back;
    const auto b = r.pack();
    if (!Rule::unpack(b.data(), back) || back.pack() != b) std::abort();
  }

  // A line from the first bytes: its text, its sign and size from the next.
  const std::string text(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 40));
  Line l;
  l.date = 261215;
  l.description = text;
  l.amount = size > 41 ? (static_cast<std::int64_t>(data[40]) - 128) * (data[41] + 1) : -100;
  const int first = first_rule(rules, 1, l);
  for (int i = 0; i < first; ++i)
    if (rule_takes(rules[static_cast<std::size_t>(i)], 1, l)) std::abort();
  if (first >= 0 && !rule_takes(rules[static_cast<std::size_t>(first)], 1, l)) std::abort();
  check_payee(text);

  History h;
  for (std::size_t i = 0; i + 1 < size && i < 64; i += 2)
    h.add({text, static_cast<char>(data[i] & 1 ? 'P' : 'R'), static_cast<std::int16_t>(data[i + 1] % 4 + 1), 1});
  for (char side : {'R', 'P'}) {
    const Learned got = h.learned(payee(text), side);
    if (got.nominal != 0 && got.lines * 3 < got.total * 2) std::abort();
    if (got.lines > got.total) std::abort();
  }
  const Suggestion s = suggest(rules, h, 1, l);
  if (s.source == Source::kRule && s.rule != first) std::abort();
  if (s.details.size() > kDetailsWidth || s.reference.size() > kReferenceWidth) std::abort();
  return 0;
}
