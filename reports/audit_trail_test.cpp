// SPDX-License-Identifier: GPL-3.0-or-later
// The audit trail run whole on the memory platform over a change log
// written beside the books: its CSV rows against the log's bytes read here
// on their own, the filter screen's choices, the text printout, a broken
// chain and books without a log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "reports/reports_test_support.h"
#include "services/change_log.h"

namespace torv::reports_testing {
namespace {

using testing::parse_csv;

// Little-endian numbers at an offset of raw bytes.
std::int64_t le(const std::uint8_t* p, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  if (n < 8 && (v >> (8 * n - 1)) != 0) v |= ~std::uint64_t{0} << (8 * n);  // sign
  return static_cast<std::int64_t>(v);
}

// A cash-book line as this test reads it from 128 raw bytes.
struct RawLine {
  std::int64_t date, total, vat, vat_code, nominal;
  std::string details, reference;
  char status;
};
RawLine raw_line(const std::uint8_t* b) {
  auto text = [&](int at, int n) {
    std::string t(reinterpret_cast<const char*>(b + at), static_cast<std::size_t>(n));
    while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
    return t;
  };
  return {le(b + 10, 4), le(b + 34, 4), le(b + 38, 4), le(b + 51, 2), le(b + 53, 2),
          text(14, 20),  text(42, 9),   static_cast<char>(b[91])};
}

// One record of an entry as read here: its file, number, and the raw
// lines before (when present) and after.
struct RawRecord {
  std::string file;
  std::int64_t record;
  bool has_before;
  std::vector<std::uint8_t> before, after;
};
struct RawEntry {
  std::int64_t seq;
  std::string user, kind;
  std::vector<RawRecord> records;
};

// The log's entries walked by their lengths and fields, without the
// product's reader.
std::vector<RawEntry> raw_entries(const std::vector<std::uint8_t>& log) {
  std::vector<RawEntry> out;
  for (std::size_t at = 0; at + 96 <= log.size();) {
    const std::uint8_t* e = log.data() + at;
    const auto length = static_cast<std::size_t>(le(e + 4, 4));
    RawEntry r;
    r.seq = le(e + 8, 8);
    std::size_t p = 24;
    std::string texts[4];
    for (auto& t : texts) {
      t.assign(reinterpret_cast<const char*>(e + p + 1), e[p]);
      p += 1 + e[p];
    }
    r.user = texts[0];
    r.kind = texts[3];
    const auto count = le(e + p, 2);
    p += 2;
    for (int i = 0; i < count; ++i) {
      RawRecord c;
      c.file.assign(reinterpret_cast<const char*>(e + p + 1), e[p]);
      p += 1 + e[p];
      c.record = le(e + p, 4);
      const auto n = static_cast<std::size_t>(le(e + p + 4, 2));
      c.has_before = e[p + 6] == 1;
      p += 7;
      if (c.has_before) {
        c.before.assign(e + p, e + p + n);
        p += n;
      }
      c.after.assign(e + p, e + p + n);
      p += n;
      r.records.push_back(c);
    }
    out.push_back(r);
    at += length;
  }
  return out;
}

std::string pounds(std::int64_t pence) {
  char b[32];
  std::snprintf(b, sizeof b, "%s%lld.%02lld", pence < 0 ? "-" : "", std::llabs(pence) / 100,
                std::llabs(pence) % 100);
  return b;
}

class AuditTrail : public ReportSuite {
 protected:
  std::vector<ChangeEntry> entries;
  ChangeHash last{};
  // 2027-01-04 10:00 UTC, then a day later each entry.
  static constexpr std::int64_t kDay0 = 1799056800;

  TranRecord tline(int page_no, char side, const char* details, int nominal_no, std::int32_t total,
                   std::int32_t vat_amount, const char* reference) {
    TranRecord t = line("00001", 270104, details, nominal_no, total, vat_amount, 1, reference);
    t.page_no = static_cast<std::int16_t>(page_no);
    t.side = side;
    t.account_type = 'B';
    t.account_no = '1';
    return t;
  }
  static std::vector<std::uint8_t> bytes_of(const TranRecord& t) {
    const auto b = t.pack();
    return {b.begin(), b.end()};
  }
  void add_entry(const char* user, const char* kind, std::vector<ChangeRecord> records) {
    ChangeEntry e;
    e.seq = entries.size() + 1;
    e.time = kDay0 + static_cast<std::int64_t>(entries.size()) * 86400;
    e.user = user;
    e.terminal = "pts/1";
    e.program = "TORVPOST";
    e.kind = kind;
    e.records = std::move(records);
    entries.push_back(e);
  }
  std::vector<std::uint8_t> write_log() {
    std::vector<std::uint8_t> log;
    ChangeHash prev{};
    for (ChangeEntry e : entries) {
      e.prev = prev;
      const auto b = change_entry_bytes(e);
      prev = e.hash;
      log.insert(log.end(), b.begin(), b.end());
    }
    testing::write_bytes(books.file("CHANGES.001"), log);
    return log;
  }

  // Three changes to one line of B1 page 1 and a sale on page 2 by another user.
  void SetUp() override {
    ReportSuite::SetUp();
    const TranRecord first = tline(1, 'R', "Bread sales", 1, 11500, 1500, "R100");
    TranRecord amended = first;
    amended.total = 23000;
    amended.vat = 3000;
    amended.status = 'Y';
    TranRecord deleted = amended;
    deleted.page_no = 0;
    add_entry("ann", "posting save",
              {{"C:TRAN.001", 1, std::nullopt, bytes_of(first)},
               {"C:PAGE.001", 1, std::vector<std::uint8_t>(256, 0), std::vector<std::uint8_t>(256, 1)}});
    add_entry("ann", "posting save", {{"C:TRAN.001", 1, bytes_of(first), bytes_of(amended)}});
    add_entry("bob", "posting delete", {{"C:TRAN.001", 1, bytes_of(amended), bytes_of(deleted)}});
    add_entry("bob", "posting save",
              {{"C:TRAN.001", 2, std::nullopt, bytes_of(tline(2, 'P', "Flour", 151, 5750, 750, "C7"))}});
  }

  std::string file_text(const std::string& name) {
    const std::string path = books.file(name);
    EXPECT_TRUE(std::filesystem::exists(path)) << name << "\n" << p.dump_text();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The filter screen's seven fields typed (each then Enter), the printout
  // to `printer`, its message taken and the screen left with Esc.
  RunOutcome run_with(const std::vector<std::string>& fields, const char* printer) {
    printer_code = printer;
    std::string keys;
    for (int i = 0; i < 7; ++i) keys += (i < static_cast<int>(fields.size()) ? fields[i] : "") + "\r";
    p.keys(keys);
    later(" ");
    later("\x1b");
    return run(kAuditTrailSelector);
  }
  std::vector<std::vector<std::string>> csv_rows(const std::vector<std::string>& fields) {
    EXPECT_TRUE(run_with(fields, "S").handed_over) << p.dump_text();
    return parse_csv(file_text("audit-trail-acme-trading-2026-12-20.csv"));
  }
};

TEST_F(AuditTrail, EachRecordsRowsAgreeWithTheLogsBytes) {
  const auto log = write_log();
  const auto rows = csv_rows({});
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].size(), 21u);
  // What the rows should say, built from the bytes as read here.
  std::vector<std::vector<std::string>> want;
  for (const RawEntry& e : raw_entries(log)) {
    for (const RawRecord& c : e.records) {
      auto row = [&](const std::string& state, const std::vector<std::uint8_t>* b) {
        std::vector<std::string> r{std::to_string(e.seq), e.user, e.kind, c.file,
                                   std::to_string(c.record), state};
        if (b != nullptr) {
          const RawLine l = raw_line(b->data());
          r.insert(r.end(), {l.details, l.reference, std::to_string(l.nominal), pounds(l.total),
                             pounds(l.vat), l.status == 'Y' ? "Y" : ""});
        }
        return r;
      };
      if (c.file.find("TRAN") == std::string::npos) {
        want.push_back(row(c.has_before ? "changed" : "new", nullptr));
        continue;
      }
      if (!c.has_before) {
        want.push_back(row("new", &c.after));
        continue;
      }
      want.push_back(row("before", &c.before));
      const bool gone = le(c.after.data(), 2) == 0;
      want.push_back(gone ? row("deleted", nullptr) : row("after", &c.after));
    }
  }
  std::vector<std::vector<std::string>> got;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto& r = rows[i];
    ASSERT_EQ(r.size(), 21u);
    std::vector<std::string> g{r[0], r[2], r[5], r[6], r[7], r[8]};
    if (!r[13].empty()) g.insert(g.end(), {r[13], r[14], r[15], r[17], r[18], r[20]});
    got.push_back(g);
  }
  EXPECT_EQ(got, want);
  ASSERT_EQ(want.size(), 7u);  // the fixture's records, as the bytes hold them
  // Times are UTC, the codes the company's own.
  EXPECT_EQ(rows[1][1], "04.01.27 10:00:00");
  EXPECT_EQ(rows[1][16], "SRS");
  EXPECT_EQ(rows[1][9], "B1");
  EXPECT_EQ(rows[1][12], "2027-01-04");
}

// Which entries each choice takes, by seq.
TEST_F(AuditTrail, TheFilterScreensChoicesTakeTheirEntries) {
  write_log();
  struct Case {
    std::vector<std::string> fields;  // from, to, account, page, nominal, kind, user
    std::set<std::string> seqs;
  };
  const Case cases[] = {
      {{}, {"1", "2", "3", "4"}},
      {{"050127"}, {"2", "3", "4"}},
      {{"", "050127"}, {"1", "2"}},
      {{"050127", "060127"}, {"2", "3"}},
      {{"", "", "b1"}, {"1", "2", "3", "4"}},
      {{"", "", "C1"}, {}},
      {{"", "", "B1", "2"}, {"4"}},
      {{"", "", "", "1"}, {"1", "2", "3"}},  // the deleted line was on page 1 before
      {{"", "", "", "", "151"}, {"4"}},
      {{"", "", "", "", "srs"}, {"1", "2", "3"}},
      {{"", "", "", "", "", "DELETE"}, {"3"}},
      {{"", "", "", "", "", "", "Bob"}, {"3", "4"}},
      {{"", "", "", "", "", "save", "ann"}, {"1", "2"}},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const auto& f : c.fields) label += "[" + f + "]";
    SCOPED_TRACE(label);
    std::filesystem::remove(books.file("audit-trail-acme-trading-2026-12-20.csv"));
    const auto rows = csv_rows(c.fields);
    std::set<std::string> seqs;
    for (std::size_t i = 1; i < rows.size(); ++i)
      if (!rows[i].empty() && !rows[i][0].empty()) seqs.insert(rows[i][0]);
    EXPECT_EQ(seqs, c.seqs);
  }
}

TEST_F(AuditTrail, AWrongChoiceIsSaidAndAskedAgain) {
  write_log();
  // A date that is no date, then corrected: the report still prints.
  p.keys("310227\r\r\r\r\r\r\r");
  later(" ");  // the message's pause; the first date is asked again
  later("050127\r\r\r\r\r\r\r");
  later(" ");
  later("\x1b");
  printer_code = "S";
  const RunOutcome o = run(kAuditTrailSelector);
  ASSERT_TRUE(o.handed_over) << p.dump_text();
  const auto rows = parse_csv(file_text("audit-trail-acme-trading-2026-12-20.csv"));
  EXPECT_EQ(rows.size(), 6u);  // the header, then the rows of the three changes from 5 Jan on
}

TEST_F(AuditTrail, TheTextPrintoutShowsLinesBeforeAndAfterNewAndDeleted) {
  write_log();
  ASSERT_TRUE(run_with({"", "", "", "1"}, "T").handed_over) << p.dump_text();
  const std::string text = file_text("audit-trail-acme-trading-2026-12-20.txt");
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  auto has = [&](const std::string& want) {
    return std::find(lines.begin(), lines.end(), want) != lines.end();
  };
  EXPECT_TRUE(has("     1  04.01.27 10:00:00  ann pts/1  TORVPOST  posting save")) << text;
  EXPECT_TRUE(has("  C:TRAN.001 record 1: B1 page 1 receipts")) << text;
  EXPECT_TRUE(has("   before (new)")) << text;
  EXPECT_TRUE(has("   after  04.01.27 Bread sales          R100      SRS    115.00     15.00 STD")) << text;
  EXPECT_TRUE(has("   before 04.01.27 Bread sales          R100      SRS    230.00     30.00 STD Y")) << text;
  EXPECT_TRUE(has("   after  (deleted)")) << text;
  EXPECT_TRUE(has("  C:PAGE.001 record 1")) << text;
  EXPECT_FALSE(has("     4  07.01.27 10:00:00  bob pts/1  TORVPOST  posting save")) << text;
}

TEST_F(AuditTrail, ABrokenChainPrintsTheSoundEntriesAndWhereItBreaks) {
  auto log = write_log();
  const auto third = raw_entries(log);
  ASSERT_EQ(third.size(), 4u);
  // One byte of the third entry's user edited.
  std::size_t at = 0;
  for (int i = 0; i < 2; ++i) at += static_cast<std::size_t>(le(log.data() + at + 4, 4));
  log[at + 25] ^= 0x20;
  testing::write_bytes(books.file("CHANGES.001"), log);
  ASSERT_TRUE(run_with({}, "1").handed_over) << p.dump_text();
  const auto lines = printed_lines();
  int heads = 0;
  for (const auto& l : lines)
    if (l.find("  TORVPOST  ") != std::string::npos) ++heads;
  EXPECT_EQ(heads, 2) << p.printed;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("The change log (C:CHANGES.001) breaks after 2 sound entries: ", 0), 0u)
      << lines.back();
  // The CSV's last row says the same.
  const auto rows = csv_rows({});
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back()[8], "break");
  EXPECT_EQ(rows.back()[13], lines.back());
  EXPECT_EQ(rows[rows.size() - 2][0], "2");
}

TEST_F(AuditTrail, BooksWithoutALogSaySoAndPrintNothing) {
  // No key: the run stops at the message's pause, for a look.
  ASSERT_TRUE(run(kAuditTrailSelector).script_exhausted) << p.dump_text();
  EXPECT_NE(p.row_text(25).find("No changes are recorded yet"), std::string::npos) << p.dump_text();
  EXPECT_EQ(p.dump_text().find("Dates from"), std::string::npos);  // no filter screen
  EXPECT_TRUE(p.printed.empty());
}

}  // namespace
}  // namespace torv::reports_testing
