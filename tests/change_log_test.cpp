// SPDX-License-Identifier: GPL-3.0-or-later
// The company's change log with real books: a crash at every write of a
// saved line leaves the log and the books agreeing; the entry's records are
// the records in the files; the data check reports a broken chain; the year
// end's archive and the new log that goes on from it.
#include "company/change_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>

#include "check/books.h"
#include "company/company.h"
#include "company/control.h"
#include "company/nominal.h"
#include "company/pages.h"
#include "company/session.h"
#include "company/test_support.h"
#include "console/screen.h"
#include "export/export.h"
#include "menu/menu_test_support.h"
#include "services/fault_platform.h"
#include "services/files.h"
#include "services/journal.h"
#include "services/kill_sweep.h"

namespace torv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FaultPlatform;
using testing::read_bytes;
using testing::write_bytes;

SharedState company_one() {
  SharedState s;
  s.data_drive = "C:";
  s.control_drive = "C:";
  set_company_extension(s, 1);
  return s;
}

// An outside reader of the export: rebuilds each entry's bytes from the JSON
// by the README's layout with Python's hashlib, and checks every hash and
// link. Prints one line per entry, "seq kind records", then "ok".
constexpr const char* kVerifier = R"PY(
import hashlib, json, struct, sys
prev = None
for line in open(sys.argv[1]):
    e = json.loads(line)
    def text(t):
        b = t.encode()
        return bytes([len(b)]) + b
    import calendar, time
    t = calendar.timegm(time.strptime(e["time"], "%Y-%m-%dT%H:%M:%SZ"))
    body = text(e["user"]) + text(e["terminal"]) + text(e["program"]) + text(e["kind"])
    body += struct.pack("<H", len(e["records"]))
    for r in e["records"]:
        after = bytes.fromhex(r["after"])
        body += text(r["file"]) + struct.pack("<IH", r["record"], len(after))
        if r["before"] is None:
            body += b"\x00"
        else:
            before = bytes.fromhex(r["before"])
            assert len(before) == len(after)
            body += b"\x01" + before
        body += after
    length = -(-(24 + len(body) + 96) // 32) * 32
    head = b"TVCL" + struct.pack("<IQq", length, e["seq"], t)
    entry = head + body + bytes(length - 96 - len(head) - len(body))
    entry += struct.pack("<QI", e["seq"], length) + bytes(20) + bytes.fromhex(e["prev_hash"])
    assert hashlib.sha256(entry).hexdigest() == e["hash"], "hash of seq %d" % e["seq"]
    if prev is not None:
        assert e["prev_hash"] == prev["hash"], "link of seq %d" % e["seq"]
        assert e["seq"] == prev["seq"] + 1
    elif e["seq"] == 1:
        assert e["prev_hash"] == "0" * 64
    prev = e
    print(e["seq"], e["kind"], len(e["records"]))
print("ok")
)PY";

// What the verifier prints for the JSON lines `json`.
std::string verified(const testing::TempDir& dir, const std::string& json) {
  const std::string data = dir.file("audit.jsonl"), script = dir.file("verify.py");
  std::ofstream(data, std::ios::binary) << json;
  std::ofstream(script) << kVerifier;
  std::string out;
  if (FILE* f = ::popen(("python3 " + script + " " + data + " 2>&1").c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    ::pclose(f);
  }
  return out;
}

// A company made through the menu with one receipt on Bank 1 page 1 (its
// first log entry); the change is an analysed receipt inserted before it.
class CompanyChangeLog : public menu_testing::MenuSuite {
 protected:
  static constexpr const char* kFiles[] = {"CONTROL.001", "PAGE.001", "UP.001",
                                           "TRAN.001",    "NOMINAL.001", "CHANGES.001"};
  using Snapshot = std::map<std::string, Bytes>;

  void SetUp() override {
    MenuSuite::SetUp();
    create_books();
    FaultPlatform clean(books.path());
    const RunOutcome o = on(clean, [&](Kit& k, SharedState& s) { save(k, s, false); });
    ASSERT_FALSE(o.ended) << clean.dump_text();
    before = snapshot();
  }

  Snapshot snapshot() const {
    Snapshot out;
    for (const char* f : kFiles) out[f] = read_bytes(books.file(f));
    return out;
  }
  void restore(const Snapshot& snap) const {
    for (const auto& [name, bytes] : snap) write_bytes(books.file(name), bytes);
  }
  ChangeLogReading log() {
    std::string failure;
    const ChangeLogReading r = check_company_change_log(p, company_one(), failure);
    EXPECT_EQ(failure, "");
    return r;
  }

  // `body` on `platform` with the company's files open as posting opens
  // them and the log on; with `recover`, the start-up's replay first.
  static RunOutcome on(MemoryPlatform& platform,
                       const std::function<void(Kit&, SharedState&)>& body,
                       bool recover = false) {
    return platform.run([&] {
      Kit k(platform);
      SCR00(k);
      k.program_name = "TORVTEST";
      SharedState s = company_one();
      if (recover) {
        ASSERT_EQ(recover_journal(k, s), 0);
      }
      start_change_log(k, s);
      s.control_file = static_cast<std::int16_t>(FIL25(k, company_file_name(s, "CONTROL"), 512));
      s.control_rec_count = 2;
      (void)read_control(k, s, 1);  // a failure shows in what the test compares
      const ControlRecord rec = ControlRecord::unpack(s.control_record.data());
      s.next_free_page = rec.next_free_page;
      s.next_free_tran = rec.next_free_tran;
      open_page_files(k, s);
      s.nominal_file = static_cast<std::int16_t>(FIL25(k, company_file_name(s, "NOMINAL"), 64));
      body(k, s);
      close_all_files(k);
    });
  }

  static void post(Kit& k, SharedState& s, const TranRecord& t) {
    NominalRecord r;
    (void)read_nominal(k, s, t.nominal, r);  // a failure shows in what the test compares
    r.total += t.total;
    r.vat += t.vat;
    (void)write_nominal(k, s, t.nominal, r);
  }

  static void save(Kit& k, SharedState& s, bool analysed) {
    PageSide side;
    ASSERT_EQ(load_side(k, s, 1, 'R', side), 0);
    TranRecord line;
    line.details = analysed ? "Mixed takings" : "Takings";
    line.date = 261201;
    line.tran_no = "00001";
    line.total = analysed ? 9000 : 11500;
    line.vat = analysed ? 0 : 1500;
    line.nominal = analysed ? -1 : 1;
    line.vat_code = analysed ? -1 : 1;
    AnalysisBlock parts{};
    parts[0].details = "shop";
    parts[0].nominal = 1;
    parts[0].total = 6000;
    parts[0].vat_code = 10;
    parts[1].details = "grant";
    parts[1].nominal = 142;
    parts[1].total = 3000;
    parts[1].vat_code = 10;
    ASSERT_EQ(save_line(k, s, side, 1, analysed, TranRecord{}, line, analysed ? &parts : nullptr,
                        [&] {
                          if (!analysed) return post(k, s, line);
                          post(k, s, parts[0]);
                          post(k, s, parts[1]);
                        }),
              0);
  }

  // The records of `e` as they are in the files now, read independently of
  // the log's own code: each file's bytes at (record - 1) * length.
  void expect_records_in_files(const ChangeEntry& e) const {
    for (const ChangeRecord& c : e.records) {
      SCOPED_TRACE(c.file + " record " + std::to_string(c.record));
      const std::string name = c.file.substr(c.file.find(':') + 1);
      const Bytes file = read_bytes(books.file(name));
      const std::size_t at = (c.record - 1) * c.after.size();
      ASSERT_LE(at + c.after.size(), file.size());
      EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
                      file.begin() + static_cast<std::ptrdiff_t>(at + c.after.size())),
                c.after);
    }
  }

  Snapshot before;
};

TEST_F(CompanyChangeLog, ASavedLineIsOneEntryWhoseRecordsAreTheFiles) {
  ASSERT_EQ(log().entries.size(), 1u);
  const Snapshot first = snapshot();
  FaultPlatform f(books.path());
  ASSERT_FALSE(on(f, [&](Kit& k, SharedState& s) { save(k, s, true); }).ended);
  const ChangeLogReading r = log();
  ASSERT_EQ(r.fault, "");
  ASSERT_EQ(r.entries.size(), 2u);
  const ChangeEntry& e = r.entries[1];
  EXPECT_EQ(e.kind, "posting insert");
  EXPECT_EQ(e.program, "TORVTEST");
  EXPECT_EQ(e.user, "tester");
  EXPECT_EQ(e.terminal, "tty1");
  expect_records_in_files(e);
  // Every file the save changed is in the entry, with the bytes it had.
  std::map<std::string, int> per_file;
  for (const ChangeRecord& c : e.records) {
    ++per_file[c.file];
    const std::string name = c.file.substr(c.file.find(':') + 1);
    const Bytes& old = first.at(name);
    const std::size_t at = (c.record - 1) * c.after.size();
    if (!c.before) {
      EXPECT_GE(at, old.size());  // a record the save made
    } else {
      ASSERT_LE(at + c.after.size(), old.size());
      EXPECT_EQ(*c.before, Bytes(old.begin() + static_cast<std::ptrdiff_t>(at),
                                 old.begin() + static_cast<std::ptrdiff_t>(at + c.after.size())));
    }
  }
  for (const char* name : {"CONTROL.001", "PAGE.001", "TRAN.001", "NOMINAL.001"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(read_bytes(books.file(name)), first.at(name));
    EXPECT_GT(per_file["C:" + std::string(name)], 0);
  }
  EXPECT_EQ(per_file["C:TRAN.001"], 8);  // the line, six analysis records, the neighbour
}

TEST_F(CompanyChangeLog, EveryCrashLeavesTheLogAndTheBooksAgreeing) {
  const auto change = [&](FaultPlatform& f) {
    return on(f, [&](Kit& k, SharedState& s) { save(k, s, true); });
  };
  FaultPlatform whole(books.path());
  ASSERT_FALSE(change(whole).ended);
  const Snapshot after = snapshot();
  ASSERT_NE(after.at("CHANGES.001"), before.at("CHANGES.001"));
  const testing::SweepCount count = testing::kill_sweep(
      [&] { restore(before); },
      [&](const testing::FaultPlan& plan) {
        FaultPlatform cut(books.path());
        cut.arm(plan);
        return testing::crashed(cut, change(cut));
      },
      [&](const testing::CrashPoint&) {
        MemoryPlatform start(books.path());
        EXPECT_FALSE(on(start, [](Kit&, SharedState&) {}, true).ended);
        const Snapshot now = snapshot();
        // The log and the books move together: both before, or both after.
        EXPECT_TRUE(now == before || now == after);
        const ChangeLogReading r = log();
        EXPECT_EQ(r.fault, "");
        EXPECT_EQ(r.entries.size(), now == after ? 2u : 1u);
        EXPECT_FALSE(books.has("JOURNAL.001"));
        return now == after;
      });
  EXPECT_GT(count.kept, 10);
  EXPECT_GT(count.lost, 10);
}

TEST_F(CompanyChangeLog, TheDataCheckSaysWhereTheChainBreaks) {
  FaultPlatform f(books.path());
  ASSERT_FALSE(on(f, [&](Kit& k, SharedState& s) { save(k, s, true); }).ended);
  const Bytes good = read_bytes(books.file("CHANGES.001"));
  const ChangeLogReading sound = log();
  ASSERT_EQ(sound.entries.size(), 2u);
  const auto findings = [&](const Bytes& bytes) {
    write_bytes(books.file("CHANGES.001"), bytes);
    std::vector<check::Finding> out;
    const RunOutcome o = p.run([&] {
      Kit k(p);
      SCR00(k);
      add_change_log_findings(k, company_one(), out);
    });
    EXPECT_FALSE(o.ended);
    return out;
  };
  EXPECT_TRUE(findings(good).empty());
  Bytes edited = good;
  edited[sound.offsets[1] + 40] ^= 0x20;
  const std::vector<check::Finding> f1 = findings(edited);
  ASSERT_EQ(f1.size(), 1u);
  EXPECT_FALSE(f1[0].repairable);
  EXPECT_NE(f1[0].text.find("after 1 sound entry"), std::string::npos) << f1[0].text;
  EXPECT_NE(f1[0].text.find("entry 2 at byte " + std::to_string(sound.offsets[1])),
            std::string::npos)
      << f1[0].text;
  const std::vector<check::Finding> f2 = findings(Bytes(good.begin(), good.end() - 50));
  ASSERT_EQ(f2.size(), 1u);
  EXPECT_NE(f2[0].text.find("cut tail"), std::string::npos) << f2[0].text;
  // The check reads; it never cuts or mends the log.
  EXPECT_EQ(read_bytes(books.file("CHANGES.001")), Bytes(good.begin(), good.end() - 50));
}

TEST_F(CompanyChangeLog, TheYearEndArchivesTheLogAndTheNewOneGoesOnFromIt) {
  FaultPlatform f(books.path());
  ASSERT_FALSE(on(f, [&](Kit& k, SharedState& s) { save(k, s, true); }).ended);
  const Bytes year = read_bytes(books.file("CHANGES.001"));
  const ChangeLogReading old = log();
  ASSERT_EQ(old.entries.size(), 2u);
  ASSERT_EQ(archive_change_log(p, company_one(), 2026), "");
  EXPECT_EQ(read_bytes(books.file("CHG2026.001")), year);
  EXPECT_EQ(read_bytes(books.file("CHANGES.001")),
            Bytes(year.begin() + static_cast<std::ptrdiff_t>(old.offsets[1]), year.end()));
  // The next change follows the archived year's last entry.
  const RunOutcome o = p.run([&] {
    Kit k(p);
    SCR00(k);
    SharedState s = company_one();
    start_change_log(k, s);
    ASSERT_EQ(log_change(k, s, "year end"), 0);
  });
  ASSERT_FALSE(o.ended);
  ChangeLogReading now = log();
  EXPECT_EQ(now.fault, "");
  ASSERT_EQ(now.entries.size(), 2u);
  EXPECT_EQ(now.entries[0], old.entries[1]);
  EXPECT_EQ(now.entries[1].seq, 3u);
  EXPECT_EQ(now.entries[1].prev, old.entries[1].hash);
  // A second archive in the same year takes the next letter.
  ASSERT_EQ(archive_change_log(p, company_one(), 2026), "");
  EXPECT_TRUE(books.has("CHG2026B.001"));
  // Without its archive the new log's start is reported.
  std::filesystem::remove(books.file("CHG2026.001"));
  std::filesystem::remove(books.file("CHG2026B.001"));
  now = log();
  EXPECT_NE(now.fault.find("follows neither"), std::string::npos) << now.fault;
}

TEST_F(CompanyChangeLog, TheAuditExportIsVerifiedByAnOutsideReader) {
  FaultPlatform f(books.path());
  ASSERT_FALSE(on(f, [&](Kit& k, SharedState& s) { save(k, s, true); }).ended);
  // A third entry a day later, so that the dates choose.
  p.date = {2026, 12, 21};
  ASSERT_FALSE(p.run([&] {
                  Kit k(p);
                  SCR00(k);
                  k.program_name = "TORVTEST";
                  SharedState s = company_one();
                  start_change_log(k, s);
                  ASSERT_EQ(log_change(k, s, "restore"), 0);
                }).ended);
  const ChangeLogReading r = log();
  ASSERT_EQ(r.fault, "");
  ASSERT_EQ(r.entries.size(), 3u);
  HostFiles files(books.path(), {});
  const exporting::ExportRun all = exporting::run_export({"--format", "audit"}, files, files);
  ASSERT_EQ(all.status, 0) << all.err;
  std::string want;
  for (const ChangeEntry& e : r.entries)
    want += std::to_string(e.seq) + " " + e.kind + " " + std::to_string(e.records.size()) + "\n";
  EXPECT_EQ(verified(books, all.out), want + "ok\n");
  EXPECT_NE(all.out.find("\"time\":\"2026-12-20T08:00:00Z\""), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("\"before\":null"), std::string::npos);  // the records the insert made
  // The outside reader is not taken in by an edited entry.
  std::string edited = all.out;
  edited.replace(edited.find("\"user\":\"tester\""), 15, "\"user\":\"tester2\"");
  EXPECT_NE(verified(books, edited).find("hash of seq 1"), std::string::npos);

  // The dates choose the entries; a broken chain is told after the sound ones.
  const exporting::ExportRun later =
      exporting::run_export({"--format", "audit", "--from", "211226"}, files, files);
  ASSERT_EQ(later.status, 0) << later.err;
  EXPECT_EQ(verified(books, later.out), "3 restore 0\nok\n");
  Bytes cut = read_bytes(books.file("CHANGES.001"));
  cut.resize(r.offsets[2] + 40);
  write_bytes(books.file("CHANGES.001"), cut);
  const exporting::ExportRun broken = exporting::run_export({"--format", "audit"}, files, files);
  EXPECT_EQ(broken.status, exporting::kExitBooks);
  EXPECT_NE(broken.err.find("entry 3 at byte"), std::string::npos) << broken.err;
  const std::string two = want.substr(0, want.find('\n', want.find('\n') + 1) + 1);
  EXPECT_EQ(verified(books, broken.out), two + "ok\n");
}

}  // namespace
}  // namespace torv
