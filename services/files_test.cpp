// SPDX-License-Identifier: GPL-3.0-or-later
// The file access layer: the file table, record access with its zero records
// past the end, sequential lines and items, the error numbers, Retry and
// Ignore through the dialog, and the trace log byte for byte.
#include "services/files.h"

#include <algorithm>
#include <cerrno>

#include "services/fault_platform.h"
#include "services/services_fixture.h"

namespace torv {
namespace {

using FilesTest = ServicesTest;

// Follows one small file through writing, reading, a partial write, closing and reopening, so the
// byte checks depend on the steps before them.
TEST_F(FilesTest, RecordsRoundTripAndReadAsZerosPastTheEnd) {
  int n = FIL25(k, "C:\\LEDGER.001", 4);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(k.files[1].mode, 'R');
  EXPECT_EQ(k.files[1].reclen, 4);
  // The table pads names with blanks to 64 characters; this one has 13, so 51 blanks follow.
  EXPECT_EQ(k.files[1].name, "C:\\LEDGER.001" + std::string(64 - 13, ' '));

  const std::uint8_t second[4] = {1, 2, 3, 4};
  ASSERT_EQ(write_record(k, n, 2, second, 4), 0);
  // Record 2 starts at (2 - 1) * 4 = offset 4, so the file grows to 8 bytes and the record that
  // was skipped reads as zeros.
  EXPECT_EQ(file_bytes("LEDGER.001"), std::string("\0\0\0\0\1\2\3\4", 8));

  std::uint8_t out[6] = {9, 9, 9, 9, 9, 9};
  ASSERT_EQ(read_record(k, n, 2, out, 6), 0);  // longer buffer: zero-filled
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), std::string("\1\2\3\4\0\0", 6));
  // out still holds 1, 2, 3, 4 from the read before, so the zeros must come from this call.
  ASSERT_EQ(read_record(k, n, 7, out, 4), 0);  // beyond the end: no error
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), std::string(4, '\0'));

  // Only the first two bytes given: the rest of the record stays as stored.
  const std::uint8_t head[2] = {7, 8};
  ASSERT_EQ(write_record(k, n, 2, head, 2), 0);
  // The escape \10 is octal, so the second byte is 8, as in head; 3 and 4 are left from the full
  // write.
  EXPECT_EQ(file_bytes("LEDGER.001").substr(4), std::string("\7\10\3\4", 4));

  FIL30(k, n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(k.files[1].mode, ' ');
  FIL30(k, n);  // file #0: ignored, nothing breaks
  EXPECT_EQ(n, 0);
  EXPECT_EQ(FIL25(k, "LEDGER.001", 4), 1);  // the number is free again
}

TEST_F(FilesTest, ManyRecordsInOneReadZerosPastTheEndAndIgnoredErrors) {
  const int t = FIL10(k, "TRACE.LOG");
  // Set only after the open, so the log has no line about itself; it holds number 1 and the ledger
  // gets 2.
  k.trace_file = static_cast<std::int16_t>(t);
  const int n = FIL25(k, "LEDGER.001", 2);
  for (int r = 1; r <= 3; ++r) {
    const std::uint8_t rec[2] = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(10 * r)};
    ASSERT_EQ(write_record(k, n, r, rec, 2), 0);
  }
  // A buffer used before keeps its room: what it held must not show past
  // the end of the file.
  RecordBytes out(12, 0xEE);
  // Shrinking keeps the storage, and NoFillAllocator leaves bytes as they are on growth, so 0xEE
  // could show again when the vector grows from 1 to 6 bytes.
  out.resize(1);
  // Records 2 to 4 cover offsets 2 to 7 of a 6-byte file: four bytes come from the file and the
  // last two must be zeroed.
  ASSERT_EQ(read_records(k, n, 2, 3, out), 0);  // records 2, 3 and one past the end
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.end()),
            (std::vector<std::uint8_t>{2, 20, 3, 30, 0, 0}));
  ASSERT_EQ(read_records(k, n, 1, 0, out), 0);
  EXPECT_TRUE(out.empty());

  // A wrong file number goes to the dialog; after Ignore the records are zeros.
  p.keys("I");
  int result = 0;
  // Calls that can reach the dialog run inside p.run, with the answers queued first; file 9 was
  // never opened, hence error 52.
  p.run([&] { result = read_records(k, 9, 1, 2, out); });
  EXPECT_EQ(result, -52);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0; }));
  const std::string log = file_bytes("TRACE.LOG");
  EXPECT_NE(log.find("GOT records #2 to #4 from file 'LEDGER.001"), std::string::npos) << log;
  EXPECT_NE(log.find("Attempted to GET records #1 from file #9"), std::string::npos) << log;
}

TEST_F(FilesTest, LowestFreeNumberIsTakenAndOutputEmptiesTheFile) {
  put_file("OLD.TXT", "old contents");
  int a = FIL10(k, "OLD.TXT");
  int b = FIL25(k, "B.DAT", 16);
  int c = FIL05(k, "OLD.TXT");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
  EXPECT_EQ(file_bytes("OLD.TXT"), "");
  // Closing b frees number 2 while 1 and 3 stay in use, so the next open must fill the gap rather
  // than take 4.
  FIL30(k, b);
  EXPECT_EQ(FIL05(k, "OLD.TXT"), 2);
  ASSERT_EQ(write_line(k, a, "line one"), 0);
  ASSERT_EQ(write_text(k, a, "two"), 0);
  // The file is checked while a is still open, so both writes must reach it without waiting for a
  // close.
  EXPECT_EQ(file_bytes("OLD.TXT"), "line one\ntwo");
}

TEST_F(FilesTest, EleventhOpenShowsError67AndIgnoreLeavesTheTable) {
  for (int i = 1; i <= 10; ++i) ASSERT_EQ(FIL25(k, "F" + std::to_string(i) + ".DAT", 8), i);
  const auto before = k.files;
  p.keys("RI");  // Retry meets the same error; Ignore gives it back
  int result = 0;
  // ONE.MORE does not exist, so getting 67 and not 53 shows that the full table is reported before
  // the missing file.
  RunOutcome o = p.run([&] { result = FIL05(k, "ONE.MORE"); });
  EXPECT_FALSE(o.ended || o.script_exhausted);
  EXPECT_EQ(result, -67);
  EXPECT_EQ(k.error_flag, 'Y');
  EXPECT_EQ(k.error_number, 67);
  EXPECT_EQ(p.beep_count(), 4);  // the dialog came twice
  for (int i = 1; i <= 10; ++i) {
    EXPECT_EQ(k.files[i].name, before[i].name);
    EXPECT_EQ(k.files[i].fd, before[i].fd);
  }
}

TEST_F(FilesTest, RetryAfterTheFileAppearsOpensIt) {
  // Runs when answer D starts the shell. The dialog stays up after the shell returns, so R is
  // still needed to repeat the open.
  p.on_shell = [&] { put_file("LATE.DAT", "x"); };
  p.keys("DR");  // a shell to put the file there, then Retry
  int result = 0;
  RunOutcome o = p.run([&] { result = FIL05(k, "LATE.DAT"); });
  EXPECT_FALSE(o.ended || o.script_exhausted);
  EXPECT_EQ(p.shell_runs, 1);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(k.files[1].mode, 'I');
  EXPECT_EQ(k.error_flag, 'N');  // the retried step succeeded
}

TEST_F(FilesTest, FullDiskOnWriteRetriesOrIsIgnored) {
  testing::FaultPlatform full(dir);  // the next write fails once with ENOSPC when armed
  Kit fk(full);
  SCR00(fk);
  fk.program_name = "TORVPOST";
  int n = FIL25(fk, "PAGE.001", 2);
  const std::uint8_t rec[2] = {0x41, 0x42};

  full.arm(testing::failing("", false, ENOSPC));
  full.keys("R");
  int result = 1;
  RunOutcome o = full.run([&] { result = write_record(fk, n, 1, rec, 2); });
  EXPECT_FALSE(o.script_exhausted);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(file_bytes("PAGE.001"), "AB");

  full.arm(testing::failing("", false, ENOSPC));
  o = full.run([&] { result = write_record(fk, n, 2, rec, 2); });
  ASSERT_TRUE(o.script_exhausted);  // the dialog waits: see what it says
  const std::string said = "Error 61 occured while putting record #2 into file #1 in TORVPOST module.";
  EXPECT_EQ(full.row_text(23).substr(0, said.size()), said);
  full.keys("I");
  o = full.run([&] { result = write_record(fk, n, 2, rec, 2); });
  EXPECT_EQ(result, 0);  // the failure was used up by the first attempt
  full.arm(testing::failing("", false, ENOSPC));
  full.keys("I");
  o = full.run([&] { result = write_record(fk, n, 3, rec, 2); });
  EXPECT_EQ(result, -61);
  EXPECT_EQ(file_bytes("PAGE.001"), "ABAB");  // record 3 was never written
  full.file_close(fk.files[n].fd);
}

TEST_F(FilesTest, ErrorNumbersFollowTheRunTimeNumbering) {
  struct Case {
    int err;
    const char* name;
    int number;
  };
  // SUB has to exist for the last case: ENOENT gives 53 when only the file is missing, but 76 when
  // its directory is missing, as with NODIR.
  std::filesystem::create_directory(path("SUB"));
  const Case cases[] = {
      {ENOENT, "NOFILE.DAT", 53},  {ENOENT, "NODIR\\X.DAT", 76}, {ENOTDIR, "X", 76},
      {ENOSPC, "X", 61},           {EACCES, "X", 70},            {EROFS, "X", 70},
      {EIO, "X", 57},              {ENXIO, "X", 71},             {EMFILE, "X", 67},
      {EISDIR, "X", 75},           {ENAMETOOLONG, "X", 64},      {ENODEV, "X", 68},
      {EPIPE, "X", 25},            {ENOENT, "SUB\\NOFILE", 53},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_number_for(k, c.err, c.name), c.number) << c.err << " " << c.name;
  }
  // And through real opens: a directory, an unmapped drive, a missing path.
  const std::pair<const char*, int> opens[] = {{"SUB", 75}, {"Q:FILE.DAT", 71},
                                               {"NODIR\\FILE.DAT", 76}, {"", 64}};
  for (const auto& [name, number] : opens) {
    p.keys("I");
    int result = 0;
    p.run([&] { result = FIL05(k, name); });
    EXPECT_EQ(result, -number) << name;
  }
}

TEST_F(FilesTest, RecordAccessOnAWrongNumberOrRecordGoesToTheDialog) {
  int seq = FIL10(k, "SEQ.TXT");
  // Number 7 is in range but not open, 0 and 11 lie outside 1 to 10, and seq is open but for
  // output, which gives 54 instead of 52.
  const std::pair<int, int> cases[] = {{7, 52}, {seq, 54}, {0, 52}, {11, 52}};
  for (const auto& [n, number] : cases) {
    p.keys("I");
    int result = 0;
    p.run([&] { result = FIL35(k, n, 1); });
    EXPECT_EQ(result, -number) << n;
  }
  int r = FIL25(k, "R.DAT", 8);
  p.keys("I");
  int result = 0;
  // Records count from 1, so 0 is refused with error 63 although the file itself is open for
  // records.
  p.run([&] { result = FIL40(k, r, 0); });
  EXPECT_EQ(result, -63);
}

TEST_F(FilesTest, LinesEndAtCrLfOrLfAndTheEndRaisesError62) {
  put_file("LINES.TXT", "first\r\nsecond\nthird\rfourth\r\n\r\nlast");
  int n = FIL05(k, "LINES.TXT");
  // CR LF counts as one end, so the doubled pair after "fourth" gives a single empty line, and
  // "last" is returned although no line end follows it.
  const char* expected[] = {"first", "second", "third", "fourth", "", "last"};
  Text line;
  for (const char* e : expected) {
    ASSERT_FALSE(at_eof(k, n));
    ASSERT_EQ(read_line(k, n, line), 0);
    EXPECT_EQ(line, e);
  }
  EXPECT_TRUE(at_eof(k, n));
  p.keys("I");
  int result = 0;
  RunOutcome o = p.run([&] { result = read_line(k, n, line); });
  EXPECT_FALSE(o.script_exhausted);
  EXPECT_EQ(result, -62);

  put_file("CTRLZ.TXT", "only\x1a" "garbage after the end mark");
  int z = FIL05(k, "CTRLZ.TXT");
  ASSERT_EQ(read_line(k, z, line), 0);
  // The Ctrl+Z byte ends the line as well as the file: it is not part of the text, and the bytes
  // after it are not read.
  EXPECT_EQ(line, "only");
  EXPECT_TRUE(at_eof(k, z));
}

TEST_F(FilesTest, ItemsFollowTheCommaAndQuoteRules) {
  put_file("ITEMS.TXT",
           "3\r\n"
           "\"Name, with comma\" , plain  ,\"\",  \"27,87,1\"junk,last\n"
           "\n"
           "  spaced out  ,\n"
           "\"x\"");
  int n = FIL05(k, "ITEMS.TXT");
  // The second empty item lies between the comma after "spaced out" and its line end. The blank
  // line before that row gives no item.
  const char* expected[] = {"3",  "Name, with comma", "plain", "", "27,87,1",
                            "last", "spaced out", "", "x"};
  for (const char* e : expected) {
    // Starts as "?" so that an empty item passes only if read_item really stored it.
    Text item = "?";
    ASSERT_EQ(read_item(k, n, item), 0) << e;
    EXPECT_EQ(item, e);
  }
  EXPECT_TRUE(at_eof(k, n));
  Text item;
  p.keys("I");
  int result = 0;
  p.run([&] { result = read_item(k, n, item); });
  EXPECT_EQ(result, -62);
}

TEST_F(FilesTest, TraceLinesWordForWord) {
  int t = FIL10(k, "TRACE.LOG");  // opened before the trace is set: no line
  k.trace_file = static_cast<std::int16_t>(t);
  int n = FIL25(k, "A:CONTROL.001", 16);
  ASSERT_EQ(FIL35(k, n, 12), 0);
  ASSERT_EQ(FIL40(k, n, 3), 0);
  p.keys("I");
  p.run([&] { (void)FIL35(k, n, 0); });  // run for its dialog
  p.keys("I");
  p.run([&] { (void)FIL40(k, n, -1); });  // run for its dialog
  int seven = 7;
  FIL30(k, seven);
  EXPECT_EQ(seven, 7);
  int in = FIL05(k, "A:CONTROL.001");
  FIL30(k, n);
  FIL30(k, n);
  FIL30(k, in);
  const std::string name64 = "A:CONTROL.001" + std::string(51, ' ');
  EXPECT_EQ(file_bytes("TRACE.LOG"),
            "Opened 'A:CONTROL.001' for RANDOM as #2\n"
            "GOT record #12 from file '" + name64 + "\n"
            "PUT record #3 into file '" + name64 + "'\n"
            "Attempted to GET record #0 from file #2\n"
            "Attempted to PUT record #-1 into file #2\n"
            "Asked to CLOSE file #7 which was not open : REQUEST IGNORED\n"
            "Opened 'A:CONTROL.001' for INPUT as #3\n"
            "CLOSED file #2\n"
            "Asked to CLOSE file #0 which was not open : REQUEST IGNORED\n"
            "CLOSED file #3\n");
}

TEST_F(FilesTest, NoTraceFileNoTraceLines) {
  int n = FIL25(k, "DATA.001", 8);
  ASSERT_EQ(FIL35(k, n, 1), 0);
  FIL30(k, n);
  int seven = 7;
  FIL30(k, seven);
  // Only DATA.001 was written: no stray log anywhere in the directory.
  int files = 0;
  // Counts every entry of the directory, so a log under an unexpected name would be noticed too.
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(FilesTest, CloseAllKeepsTheTraceFile) {
  ASSERT_EQ(open_trace(k, path("trace.log")), 1);
  int a = FIL25(k, "A.DAT", 4);
  int b = FIL10(k, "B.TXT");
  close_all_files(k);
  // close_all_files works on the table and leaves a and b at 2 and 3, so they can still index
  // their entries.
  EXPECT_EQ(k.files[a].mode, ' ');
  EXPECT_EQ(k.files[b].mode, ' ');
  EXPECT_EQ(k.files[1].mode, 'O');
  // The CLOSED lines can appear only because the trace file in entry 1 outlives the others.
  EXPECT_EQ(file_bytes("trace.log"),
            "Opened 'A.DAT' for RANDOM as #2\nOpened 'B.TXT' for OUTPUT as #3\n"
            "CLOSED file #2\nCLOSED file #3\n");
}

}  // namespace
}  // namespace torv
