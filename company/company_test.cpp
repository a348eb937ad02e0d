// SPDX-License-Identifier: GPL-3.0-or-later
// Control file operations, the company list and opening the current company,
// on seeded files of the in-memory platform.
#include "company/company.h"

#include <gtest/gtest.h>

#include "company/control.h"
#include "company/defaults.h"
#include "company/nominal.h"
#include "company/test_support.h"
#include "platform/memory/memory_platform.h"
#include "services/files.h"

namespace torv {
namespace {

using testing::read_bytes;
using testing::record;
using testing::TempDir;
using testing::write_bytes;

// Seeds control files byte by byte in temporary directories that stand for drives C and D, runs
// the company code on them through the in-memory platform, and then compares the shared state and
// the raw file bytes. Calls into that code go through p.run, whose outcome tells whether the
// program ended and with what status; a record number out of range must end it with 250. Tests
// that check what was written close the files first. The seeded header takes its count in one
// byte, so it must stay below 256, and its four settings are screen type, printer code, printer
// test and number lock.
std::vector<std::uint8_t> header_record(std::int16_t count, const char* settings) {
  std::vector<std::uint8_t> r(512, 0);
  r[0] = static_cast<std::uint8_t>(count);
  for (int i = 0; i < 4; ++i) r[4 + i] = static_cast<std::uint8_t>(settings[i]);
  r[8] = 45;
  return r;
}

// All five bank and all five cash slots get the same profile texts, so a test that finds them
// where it expects the working record's has the wrong record in the buffer.
ControlRecord profile(const std::string& name, char drive) {
  ControlRecord c;
  c.name = name;
  c.drive = drive;
  for (int i = 0; i < 5; ++i) {
    c.bank[i] = {"Profile bank", 0, 'Y', 'C', 1, 1};
    c.cash[i] = {"Profile cash", 0, 'Y', 'C', 1, 1};
  }
  return c;
}

// A system control file of header + profiles.
void write_system(const std::string& path, const char* settings,
                  const std::vector<ControlRecord>& profiles) {
  // The count is one more than the last record number. The header is record 1 and company n has
  // record n + 1, so seven profiles end at record 8 and give a count of 9.
  auto bytes = header_record(static_cast<std::int16_t>(profiles.size() + 2), settings);
  for (const auto& c : profiles) {
    const auto b = c.pack();
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  write_bytes(path, bytes);
}

class CompanyFiles : public ::testing::Test {
 protected:
  // The order of these members matters: the directories must exist before the platform maps its
  // drives to them, and the kit is built on the platform.
  TempDir c_dir, d_dir;
  MemoryPlatform p{c_dir.path(), {{'D', d_dir.path()}}};
  Kit k{p};
  SharedState s;

  void SetUp() override { p.share_dir = TORV_SHARE; }

  // Opens the system control file and takes its record count.
  SystemHeader open_system() {
    s.data_path = "C:";
    s.control_file = static_cast<std::int16_t>(FIL25(k, system_control_name(s), 512));
    SystemHeader h;
    EXPECT_EQ(read_header(k, s, h), 0);
    // read_control and write_control check record numbers against this count, so it has to be set
    // before either is called.
    s.control_rec_count = h.record_count;
    return h;
  }
};

TEST_F(CompanyFiles, CompanySevenNamesAndOpening) {
  EXPECT_EQ(extension_for(7), ".007");
  EXPECT_EQ(extension_for(12), ".012");
  EXPECT_EQ(extension_for(100), ".100");

  // Seven companies; the seventh's profile says drive D, its own control
  // record still says C (it was moved): the profile wins.
  std::vector<ControlRecord> profiles;
  // With the seventh added below, company 7 lands in record 8, the one open_current_company reads
  // as company number plus 1.
  for (int i = 1; i <= 6; ++i) profiles.push_back(profile("Company " + std::to_string(i), 'C'));
  profiles.push_back(profile("Seventh Ltd", 'D'));
  write_system(c_dir.file("CONTROL"), "M1NY", profiles);

  ControlRecord working = profile("Seventh Ltd", 'C');
  // Name and opening balance differ from the profile's slots, so the checks after the run can tell
  // which of the two records was unpacked last.
  working.bank[0] = {"Working bank", -1234, 'N', 'S', 2, 5};
  working.receipts_nominal = 2;
  working.payments_nominal = 152;
  working.next_free_page = 31;
  working.next_free_tran = 77;
  working.unused[100] = 0x42;  // must survive the drive correction
  const auto w = working.pack();
  write_bytes(d_dir.file("CONTROL.007"), std::vector<std::uint8_t>(w.begin(), w.end()));

  RunOutcome o = p.run([&] {
    const SystemHeader h = open_system();
    set_company_extension(s, 7);
    s.extension_text.clear();  // the fixed form is the one that counts
    EXPECT_EQ(company_number(s), 7);
    EXPECT_EQ(open_current_company(k, s, h), 0);
  });
  ASSERT_FALSE(o.ended) << "status " << o.status;

  // Rebuilt by the opening from the four fixed characters, as the text form was cleared before the
  // call.
  EXPECT_EQ(s.extension_text, ".007");
  EXPECT_EQ(s.company_name, "Seventh Ltd");
  EXPECT_EQ(s.data_drive, "D:");
  EXPECT_EQ(s.control_drive, "D:");
  EXPECT_EQ(company_file_name(s, "CONTROL"), "D:CONTROL.007");
  ASSERT_GT(s.control_file, 0);
  // The opening closes the system control file and puts the company's own in the same field, so
  // the name behind the handle shows that the switch took place.
  EXPECT_NE(k.files[s.control_file].name.find("D:CONTROL.007"), std::string::npos);
  // The working record is in the buffer, with its own slots.
  EXPECT_EQ(trim_right(s.bank[0].name), "Working bank");
  EXPECT_EQ(s.bank[0].opening, -1234);
  EXPECT_EQ(s.control_record[ControlRecord::kDriveOffset], 'D');
  EXPECT_EQ(s.heading1, "Cash Book");
  EXPECT_EQ(s.heading2, "v4.50");
  EXPECT_EQ(s.screen_type, "M");
  // Only screen type C turns colour on (-1); the M seeded here must leave it 0.
  EXPECT_EQ(k.colour, 0);
  EXPECT_EQ(s.printer_code, "1");
  EXPECT_EQ(s.auto_printer_test, "N");
  EXPECT_FALSE(k.auto_printer_test);
  EXPECT_EQ(s.auto_number_lock, "Y");
  EXPECT_TRUE(k.numlock_control);
  EXPECT_EQ(s.next_free_page, 31);
  EXPECT_EQ(s.next_free_tran, 77);
  EXPECT_EQ(s.receipts_nominal, 2);
  EXPECT_EQ(s.payments_nominal, 152);

  close_all_files(k);
  // The correction was written back, and only the drive byte changed.
  auto expected = std::vector<std::uint8_t>(w.begin(), w.end());
  expected[ControlRecord::kDriveOffset] = 'D';
  EXPECT_EQ(read_bytes(d_dir.file("CONTROL.007")), expected);
  // The profile itself is untouched.
  EXPECT_EQ(record(read_bytes(c_dir.file("CONTROL")), 512, 8)[338], 'D');
}

TEST_F(CompanyFiles, ListSkipsDeletedCompanies) {
  // Drive '!' marks a deleted company. The three profiles are records 2 to 4, hence the count of 5
  // checked below.
  write_system(c_dir.file("CONTROL"), "C1YY",
               {profile("First", 'C'), profile("Second", '!'), profile("Third", 'D')});
  CompanyList list;
  int live = 0;
  RunOutcome o = p.run([&] {
    open_system();
    s.control_rec_count = 0;  // the list takes the count from the header itself
    live = build_company_list(k, s, list);
  });
  ASSERT_FALSE(o.ended);
  EXPECT_EQ(live, 2);
  EXPECT_EQ(s.control_rec_count, 5);
  // Names keep all 30 stored bytes, padding included. The number is the record number less one, so
  // Third, in record 4, stays company 3 although it moves up to the second place in the list.
  EXPECT_EQ(list[0], (CompanyListEntry{"First" + std::string(25, ' '), "C:", 1}));
  EXPECT_EQ(list[1], (CompanyListEntry{"Third" + std::string(25, ' '), "D:", 3}));
  for (std::size_t i = 2; i < list.size(); ++i) EXPECT_EQ(list[i], CompanyListEntry{}) << i;
}

TEST_F(CompanyFiles, ControlRecordOutsideTheCountStopsWithError250) {
  write_system(c_dir.file("CONTROL"), "C1YY", {profile("Only One", 'C')});
  for (int bad : {0, 3, -1}) {
    Kit run_kit{p};
    SharedState st;
    st.data_path = "C:";
    RunOutcome o = p.run([&] {
      st.control_file = static_cast<std::int16_t>(FIL25(run_kit, system_control_name(st), 512));
      SystemHeader h;
      (void)read_header(run_kit, st, h);  // a failure shows in the count checked below
      st.control_rec_count = h.record_count;
      EXPECT_EQ(st.control_rec_count, 3);
      EXPECT_EQ(read_control(run_kit, st, 2), 0);
      EXPECT_EQ(trim_right(std::string(st.control_record.begin(), st.control_record.begin() + 30)),
                "Only One");
      st.control_record.fill(0xAA);
      (void)read_control(run_kit, st, bad);  // run for its stop
    });
    EXPECT_TRUE(o.ended) << bad;
    EXPECT_EQ(o.status, 250) << bad;
    EXPECT_NE(p.row_text(1).find("250"), std::string::npos) << p.row_text(1);
    EXPECT_EQ(st.control_record[0], 0xAA) << "nothing is read for record " << bad;
  }
  // A write outside the range is refused the same way and changes nothing.
  const auto before = read_bytes(c_dir.file("CONTROL"));
  RunOutcome o = p.run([&] {
    open_system();
    (void)write_control(k, s, 3);  // run for its stop
  });
  EXPECT_EQ(o.status, 250);
  EXPECT_EQ(read_bytes(c_dir.file("CONTROL")), before);
}

TEST_F(CompanyFiles, WritesPackSlotsAndKeepTheRestOfTheRecord) {
  write_system(c_dir.file("CONTROL"), "C1YY", {profile("Keeper", 'C')});
  auto bytes = read_bytes(c_dir.file("CONTROL"));
  // Each byte gets its own position, modulo 256, as its value, so one that is lost or shifted by
  // the rewrite shows up. The first ten keep the count and settings the header needs.
  for (std::size_t i = 10; i < 512; ++i) bytes[i] = static_cast<std::uint8_t>(i);  // unused header bytes
  bytes[512 + 400] = 0x77;                                                          // unused profile byte
  write_bytes(c_dir.file("CONTROL"), bytes);

  RunOutcome o = p.run([&] {
    SystemHeader h = open_system();
    EXPECT_EQ(h.screen_type, 'C');
    // One setting is changed in the header and two fields in one cash slot; everything else in
    // both records must come back byte for byte.
    h.printer_code = '3';
    EXPECT_EQ(write_header(k, s, h), 0);
    EXPECT_EQ(read_control(k, s, 2), 0);
    s.cash[1].opening = -1234;
    s.cash[1].name = "Float";
    EXPECT_EQ(write_control(k, s, 2), 0);
    close_all_files(k);
  });
  ASSERT_FALSE(o.ended);
  auto expected = bytes;
  expected[5] = '3';
  // Skips the 512-byte header, then 182 bytes to the first cash slot and 30 more for that slot,
  // which gives file offset 724.
  const std::size_t slot = 512 + 182 + 30;  // cash account 2
  const char* name = "Float               ";
  for (int i = 0; i < 20; ++i) expected[slot + i] = static_cast<std::uint8_t>(name[i]);
  // The opening balance -1234 is FFFFFB2E in 32-bit two's complement, stored low byte first as 2E
  // FB FF FF.
  expected[slot + 20] = 0x2E;
  expected[slot + 21] = 0xFB;
  expected[slot + 22] = 0xFF;
  expected[slot + 23] = 0xFF;
  EXPECT_EQ(read_bytes(c_dir.file("CONTROL")), expected);
}

TEST_F(CompanyFiles, DataPathIsTheFirstLine) {
  // The line ending must not get into the path, or names built from it, such as D:CONTROL below,
  // would be wrong.
  write_bytes(c_dir.file("DATAPATH.TRV"), {'D', ':', '\r', '\n'});
  RunOutcome o = p.run([&] { EXPECT_EQ(read_data_path(k, s), 0); });
  ASSERT_FALSE(o.ended);
  EXPECT_EQ(s.data_path, "D:");
  EXPECT_EQ(system_control_name(s), "D:CONTROL");
}

TEST_F(CompanyFiles, NominalAndVatRecordsWithinTheirRanges) {
  s.data_drive = "C:";
  set_company_extension(s, 1);
  RunOutcome o = p.run([&] {
    s.nominal_file = static_cast<std::int16_t>(FIL25(k, "C:NOMINAL.001", 64));
    s.vatrate_file = static_cast<std::int16_t>(FIL25(k, "C:VATRATE.001", 32));
    NominalRecord last = default_nominal(500);
    last.total = 12345;
    last.vat = -17;
    EXPECT_EQ(write_nominal(k, s, 500, last), 0);
    NominalRecord back;
    EXPECT_EQ(read_nominal(k, s, 500, back), 0);
    EXPECT_EQ(back, last);
    EXPECT_EQ(read_nominal(k, s, 3, back), 0);  // beyond the end: an empty number
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(write_vat_rate(k, s, 10, default_vat_rate(10)), 0);
    VatRateRecord rate;
    EXPECT_EQ(read_vat_rate(k, s, 10, rate), 0);
    EXPECT_EQ(rate.code, "O/S");
    close_all_files(k);
  });
  ASSERT_FALSE(o.ended);
  EXPECT_EQ(read_bytes(c_dir.file("NOMINAL.001")).size(), 32000u);
  EXPECT_EQ(read_bytes(c_dir.file("VATRATE.001")).size(), 320u);

  const struct {
    std::function<void()> call;
    const char* named;
  } refused[] = {
      // Each call is run for its stop.
      {[&] { NominalRecord r; (void)read_nominal(k, s, 501, r); }, "Record 501 is outside the file C:NOMINAL.001"},
      {[&] { (void)write_nominal(k, s, 0, NominalRecord{}); }, "Record 0 is outside the file C:NOMINAL.001"},
      {[&] { VatRateRecord r; (void)read_vat_rate(k, s, 11, r); }, "Record 11 is outside the file C:VATRATE.001"},
      {[&] { (void)write_vat_rate(k, s, 0, VatRateRecord{}); }, "Record 0 is outside the file C:VATRATE.001"},
  };
  for (const auto& c : refused) {
    o = p.run(c.call);
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.status, 250);
    EXPECT_EQ(p.row_text(2).rfind(c.named, 0), 0u) << p.dump_text();
  }
  EXPECT_EQ(read_bytes(c_dir.file("NOMINAL.001")).size(), 32000u);
}

TEST(CompanyTexts, FixedTextsAreScrambledInTheProgramFile) {
  EXPECT_EQ(maker_name(), "Torvalen Software");
  EXPECT_EQ(heading_text1(), "Cash Book");
  EXPECT_EQ(heading_text2(), "v4.50");
  const auto program = read_bytes(std::string(TORV_BIN) + "/torvinit");
  // Without the built program there is nothing to search, and the checks below would pass on an
  // empty image.
  if (program.empty()) GTEST_SKIP() << "torvinit not built";
  const std::string image(program.begin(), program.end());
  // The texts are kept as constants scrambled at compile time and unscrambled on each call, so
  // their plain spelling must not occur in the program's bytes.
  EXPECT_EQ(image.find(maker_name()), std::string::npos);
  EXPECT_EQ(image.find(heading_text1()), std::string::npos);
}

}  // namespace
}  // namespace torv
