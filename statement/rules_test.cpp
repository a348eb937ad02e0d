// SPDX-License-Identifier: GPL-3.0-or-later
// Bank rules and learning on their own: the rule record against
// hand-written bytes, damaged records, which rule takes a line, the payee
// of a description, the history's majority and the balance column, each a
// table of cases.
#include "statement/rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "company/company.h"
#include "company/session.h"
#include "company/test_support.h"
#include "console/screen.h"
#include "services/fault_platform.h"
#include "services/kill_sweep.h"

namespace torv::statement {
namespace {

Line line(const Text& description, std::int64_t amount, std::int32_t date = 261215) {
  Line l;
  l.date = date;
  l.amount = amount;
  l.description = description;
  return l;
}

TEST(RuleRecord, FieldsSitAtTheirOffsets) {
  Rule r;
  r.contains = "Bt Group";
  r.account = 2;
  r.direction = 'P';
  r.least = 1000;
  r.most = 70000;
  r.nominal = 209;
  r.vat_code = 5;
  r.details = "PHONE";
  r.reference = "DD";
  std::array<std::uint8_t, kRuleLength> want{};
  const std::uint8_t head[] = {'R', 2, 'P', 0,
                               0xE8, 0x03, 0x00, 0x00,  // 1000
                               0x70, 0x11, 0x01, 0x00,  // 70000
                               0xD1, 0x00,              // 209
                               0x05, 0x00};
  std::copy(std::begin(head), std::end(head), want.begin());
  const auto text = [&](std::size_t at, std::size_t width, const Text& t) {
    std::fill(want.begin() + static_cast<std::ptrdiff_t>(at),
              want.begin() + static_cast<std::ptrdiff_t>(at + width), ' ');
    std::copy(t.begin(), t.end(), want.begin() + static_cast<std::ptrdiff_t>(at));
  };
  text(16, 32, "Bt Group");
  text(48, 20, "PHONE");
  text(68, 9, "DD");
  EXPECT_EQ(r.pack(), want);
  Rule back;
  ASSERT_TRUE(Rule::unpack(want.data(), back));
  EXPECT_EQ(back, r);
}

// Records that hold no usable rule are passed over and counted; the first
// unused record ends the rules, whatever follows it.
TEST(RuleRecord, DamagedRecordsAreDroppedAndAnUnusedOneEndsTheFile) {
  Rule good;
  good.contains = "RENT";
  good.nominal = 205;
  good.vat_code = 9;
  struct Case {
    const char* what;
    std::function<void(std::uint8_t*)> spoil;
  } const cases[] = {
      {"another marker", [](std::uint8_t* b) { b[0] = 'X'; }},
      {"bank account 6", [](std::uint8_t* b) { b[1] = 6; }},
      {"side Q", [](std::uint8_t* b) { b[2] = 'Q'; }},
      {"a negative least", [](std::uint8_t* b) { b[7] = 0x80; }},
      {"nominal 501", [](std::uint8_t* b) { b[12] = 0xF5; b[13] = 0x01; }},
      {"nominal 0", [](std::uint8_t* b) { b[12] = 0; }},
      {"VAT code 11", [](std::uint8_t* b) { b[14] = 11; }},
      {"nothing to look for", [](std::uint8_t* b) { std::fill(b + 16, b + 48, ' '); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 3; ++i) {
      const auto b = good.pack();
      bytes.insert(bytes.end(), b.begin(), b.end());
    }
    c.spoil(bytes.data() + kRuleLength);
    bytes.resize(bytes.size() + kRuleLength, 0);  // unused: the rules end
    const auto after = good.pack();
    bytes.insert(bytes.end(), after.begin(), after.end());
    bytes.push_back(7);  // a torn last record is no record
    int dropped = -1;
    EXPECT_EQ(parse_rules(bytes, dropped), (std::vector<Rule>{good, good}));
    EXPECT_EQ(dropped, 1);
  }
}

TEST(RuleMatching, WhichRuleTakesALine) {
  const auto rule = [](Text contains, std::uint8_t account = 0, char direction = '\0',
                       std::int32_t least = 0, std::int32_t most = 0) {
    Rule r;
    r.contains = std::move(contains);
    r.account = account;
    r.direction = direction;
    r.least = least;
    r.most = most;
    r.nominal = 1;
    r.vat_code = 1;
    return r;
  };
  struct Case {
    const char* what;
    Rule r;
    Line l;
    bool takes;
  } const cases[] = {
      {"case and spacing ignored", rule("bt group"), line("BTGROUP PLC DD", -3450), true},
      {"spaces in the description", rule("BTGROUP"), line("BT  GROUP PLC", -3450), true},
      {"another text", rule("BT GROUP"), line("BRITISH GAS", -3450), false},
      {"receipts only: a payment", rule("BT", 0, 'R'), line("BT", -100), false},
      {"receipts only: a receipt", rule("BT", 0, 'R'), line("BT", 100), true},
      {"payments only: a receipt", rule("BT", 0, 'P'), line("BT", 100), false},
      {"other bank account", rule("BT", 2), line("BT", -100), false},
      {"below the least", rule("BT", 0, '\0', 1000, 0), line("BT", -999), false},
      {"at the least", rule("BT", 0, '\0', 1000, 0), line("BT", -1000), true},
      {"at the most", rule("BT", 0, '\0', 0, 1000), line("BT", 1000), true},
      {"above the most", rule("BT", 0, '\0', 0, 1000), line("BT", -1001), false},
      {"a pound sign in latin-1", rule("\x9C" "5 FEE"), line("\xA3" "5 FEE", -500), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rule_takes(c.r, 1, c.l), c.takes);
  }
  // First match wins.
  const std::vector<Rule> rules = {rule("GROUP", 0, 'R'), rule("BT"), rule("BT GROUP")};
  EXPECT_EQ(first_rule(rules, 1, line("BT GROUP", -100)), 1);
  EXPECT_EQ(first_rule(rules, 1, line("BT GROUP", 100)), 0);
  EXPECT_EQ(first_rule(rules, 1, line("GAS", 100)), -1);
}

TEST(Learning, ThePayeeOfADescription) {
  struct Case {
    const char* description;
    const char* payee;
  } const cases[] = {
      {"BT GROUP PLC DD 123456", "BT GROUP PLC DD"},
      {"CARD PAYMENT TO TESCO STORES 3456 ON 02 JAN", "CARD PAYMENT TO TESCO STORES ON"},
      {"Tesco Stores 12/12/26", "TESCO STORES"},
      {"AMAZON.CO.UK*MK2JS0", "AMAZON CO UK"},
      {"INV 10442 SMITH & SONS", "SMITH & SONS"},
      {"REF: ABC123 ACME LTD", "ACME LTD"},
      {"M&S 04DEC", "M&S"},
      {"O'BRIEN JOINERY", "O'BRIEN JOINERY"},
      {"12345 0412", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(payee(c.description), c.payee) << c.description;
  // The statement's description as the details would hold it: cut to 20.
  EXPECT_EQ(statement_payee("NORTHERN POWERGRID ELECTRIC 99"), "NORTHERN POWERGRID E");
}

TEST(Learning, TheHistorysMajority) {
  struct Use {
    const char* details;
    char side;
    std::int16_t nominal, vat;
  };
  struct Case {
    const char* what;
    std::vector<Use> history;
    Text payee;
    char side;
    Learned want;
  };
  const Case cases[] = {
      {"one line is enough", {{"BT GROUP 1", 'P', 209, 5}}, "BT GROUP", 'P', {209, 5, 1, 1}},
      {"dates and numbers do not matter",
       {{"BT GROUP 0412", 'P', 209, 5}, {"BT GROUP 0511", 'P', 209, 5}}, "BT GROUP", 'P', {209, 5, 2, 2}},
      {"two in three is a clear majority",
       {{"ACME", 'P', 400, 5}, {"ACME", 'P', 400, 5}, {"ACME", 'P', 230, 5}}, "ACME", 'P', {400, 5, 2, 3}},
      {"half is not", {{"ACME", 'P', 400, 5}, {"ACME", 'P', 230, 5}}, "ACME", 'P', {0, 0, 0, 2}},
      {"three in five is not",
       {{"ACME", 'P', 400, 5}, {"ACME", 'P', 400, 5}, {"ACME", 'P', 400, 5}, {"ACME", 'P', 230, 5},
        {"ACME", 'P', 220, 5}},
       "ACME", 'P', {0, 0, 0, 5}},
      {"the other side is another history", {{"ACME", 'R', 1, 1}}, "ACME", 'P', {0, 0, 0, 0}},
      {"another payee", {{"ACME", 'P', 400, 5}}, "ACME TWO", 'P', {0, 0, 0, 0}},
      {"analysed lines do not count", {{"ACME", 'P', -1, -1}, {"ACME", 'P', 400, 5}}, "ACME", 'P',
       {400, 5, 1, 1}},
      {"the VAT code most used with the account",
       {{"ACME", 'P', 400, 2}, {"ACME", 'P', 400, 5}, {"ACME", 'P', 400, 5}}, "ACME", 'P', {400, 5, 3, 3}},
      {"the latest of equal VAT codes", {{"ACME", 'P', 400, 5}, {"ACME", 'P', 400, 2}}, "ACME", 'P',
       {400, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    History h;
    for (const Use& u : c.history) h.add({u.details, u.side, u.nominal, u.vat});
    const Learned got = h.learned(c.payee, c.side);
    EXPECT_EQ(got.nominal, c.want.nominal);
    EXPECT_EQ(got.vat_code, c.want.vat_code);
    EXPECT_EQ(got.lines, c.want.lines);
    EXPECT_EQ(got.total, c.want.total);
  }
}

// A rule wins over the history, and gives its own details and reference;
// the history's suggestion keeps the statement's.
TEST(Learning, ARuleComesBeforeTheHistory) {
  Rule r;
  r.contains = "BT";
  r.nominal = 209;
  r.vat_code = 5;
  r.details = "TELEPHONE";
  History h;
  h.add({"BT GROUP PLC DD", 'P', 400, 2});
  h.add({"ACME LTD", 'P', 230, 1});
  Line bt = line("BT GROUP PLC DD 1234567", -3450);
  bt.reference = "DD778";
  Suggestion s = suggest({r}, h, 1, bt);
  EXPECT_EQ(s.source, Source::kRule);
  EXPECT_EQ(s.nominal, 209);
  EXPECT_EQ(s.details, "TELEPHONE");
  EXPECT_EQ(s.reference, "DD778");
  s = suggest({}, h, 1, bt);
  EXPECT_EQ(s.source, Source::kHistory);
  EXPECT_EQ(s.nominal, 400);
  EXPECT_EQ(s.vat_code, 2);
  EXPECT_EQ(s.details, "BT GROUP PLC DD 1234");
  s = suggest({r}, h, 1, line("ACME LTD 99", -100));
  EXPECT_EQ(s.source, Source::kHistory);
  EXPECT_EQ(s.nominal, 230);
  s = suggest({r}, h, 1, line("NEW PAYEE", -100));
  EXPECT_EQ(s.source, Source::kNone);
  EXPECT_EQ(s.nominal, 0);
}

TEST(BalanceColumn, ABreakIsFound) {
  const auto statement = [](std::vector<std::pair<std::int64_t, std::int64_t>> rows) {
    Statement st;
    for (auto [amount, balance] : rows) {
      Line l = line("X", amount);
      l.has_balance = true;
      l.balance = balance;
      st.lines.push_back(l);
    }
    return st;
  };
  struct Case {
    const char* what;
    Statement st;
    std::vector<int> breaks;
  } const cases[] = {
      {"oldest first", statement({{100, 1100}, {-50, 1050}, {25, 1075}}), {}},
      {"newest first", statement({{25, 1075}, {-50, 1050}, {100, 1100}}), {}},
      {"a line missing", statement({{100, 1100}, {-50, 1050}, {25, 1095}, {5, 1100}}), {2}},
      {"two rows swapped", statement({{100, 1100}, {25, 1075}, {-50, 1050}, {5, 1055}}), {1, 2}},
      {"no balance column", Statement{{line("X", 5), line("X", 7)}, false, 0, 0, {}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(balance_breaks(c.st), c.breaks);
  }
}

// The rules are written whole: a crash at each write of a change (a rule
// deleted, the others moved up) leaves after the start-up's replay the old
// list or the new one, never a mix.
TEST(RulesFile, EveryCrashLeavesTheOldRulesOrTheNew) {
  testing::TempDir dir;
  const auto rule = [](const char* text, std::int16_t nominal) {
    Rule r;
    r.contains = text;
    r.nominal = nominal;
    r.vat_code = 1;
    return r;
  };
  const std::vector<Rule> old_rules = {rule("RENT", 205), rule("BT GROUP", 209), rule("FUEL", 230)};
  const std::vector<Rule> new_rules = {rule("FUEL", 230), rule("BT GROUP", 209)};
  std::vector<std::uint8_t> old_bytes;
  for (const Rule& r : old_rules) {
    const auto b = r.pack();
    old_bytes.insert(old_bytes.end(), b.begin(), b.end());
  }
  SharedState s;
  s.data_drive = "C:";
  s.control_drive = "C:";
  set_company_extension(s, 1);
  const std::string file = dir.file("BANKRULE.001");
  const auto read_rules = [&] {
    int dropped = 0;
    return parse_rules(testing::read_bytes(file), dropped);
  };
  torv::testing::kill_sweep(
      [&] {
        testing::write_bytes(file, old_bytes);
        std::filesystem::remove(dir.file("JOURNAL.001"));
        std::filesystem::remove(dir.file("JOURNEW.001"));
      },
      [&](const torv::testing::FaultPlan& plan) {
        torv::testing::FaultPlatform cut(dir.path());
        cut.arm(plan);
        const RunOutcome o = cut.run([&] {
          Kit k(cut);
          SCR00(k);
          SharedState st = s;
          save_rules(k, st, new_rules, {}, static_cast<int>(old_rules.size()));
        });
        return torv::testing::crashed(cut, o);
      },
      [&](const torv::testing::CrashPoint&) {
        torv::testing::FaultPlatform fresh(dir.path());
        EXPECT_FALSE(fresh.run([&] {
                            Kit k(fresh);
                            SCR00(k);
                            SharedState st = s;
                            EXPECT_EQ(recover_journal(k, st), 0);
                          }).ended);
        const std::vector<Rule> got = read_rules();
        EXPECT_TRUE(got == old_rules || got == new_rules) << got.size() << " rules";
        return got == new_rules;
      });
}

}  // namespace
}  // namespace torv::statement
