// SPDX-License-Identifier: GPL-3.0-or-later
// The fault layer: its countdown, its errors and crashes, and what a crash
// in the lost-unsynced mode leaves of files, names and directories.
#include "services/fault_platform.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "company/test_support.h"
#include "platform/posix/posix_platform.h"

namespace torv {
// The layer goes over the terminal platform as over the memory one.
template class testing::Faulty<PosixPlatform>;

namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FaultPlatform;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

const Bytes kOld = {'o', 'l', 'd'};
const Bytes kNew = {'n', 'e', 'w', '!'};

Status put(Platform& p, const std::string& name, const Bytes& bytes, bool sync) {
  int fd = -1;
  Status st = p.file_open(name, OpenMode::Output, fd);
  if (!st.ok()) return st;
  st = p.file_write(fd, bytes.data(), bytes.size());
  if (st.ok() && sync) st = p.file_sync(fd);
  p.file_close(fd);
  return st;
}

// A power cut after `steps` in the lost-unsynced mode: the files as the
// disk keeps them.
class LostUnsynced : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    write_bytes(dir.file("A.DAT"), kOld);
    write_bytes(dir.file("B.DAT"), kOld);
  }
  void cut_after(const std::function<void(Platform&)>& steps) {
    FaultPlatform f(dir.path());
    testing::FaultPlan plan;
    plan.lose_unsynced = true;
    plan.cut_at_end = true;
    f.arm(plan);
    ASSERT_FALSE(f.run([&] { steps(f); }).ended);
  }
  bool has(const std::string& name) const { return std::filesystem::exists(dir.file(name)); }
};

TEST_F(LostUnsynced, BytesLastUntilTheirFileIsSyncedAndNamesUntilTheirDirectoryIs) {
  struct Case {
    const char* what;
    std::function<void(Platform&)> steps;
    Bytes a;         // A.DAT after the cut (empty: not there)
    bool c_there;    // C.DAT, made by the steps
    Bytes c;
  };
  const Case cases[] = {
      {"written, not synced", [](Platform& p) { put(p, "A.DAT", kNew, false); }, kOld, false, {}},
      {"written and synced", [](Platform& p) { put(p, "A.DAT", kNew, true); }, kNew, false, {}},
      {"a new file synced, its directory not",
       [](Platform& p) { put(p, "C.DAT", kNew, true); }, kOld, false, {}},
      {"a new file and its directory synced",
       [](Platform& p) {
         put(p, "C.DAT", kNew, true);
         p.directory_sync("C.DAT");
       },
       kOld, true, kNew},
      {"a new file's name synced before its bytes",
       [](Platform& p) {
         put(p, "C.DAT", kNew, false);
         p.directory_sync("C.DAT");
       },
       kOld, true, {}},
      {"renamed over, the directory not synced",
       [](Platform& p) {
         put(p, "C.DAT", kNew, true);
         p.rename_file("C.DAT", "A.DAT");
       },
       kOld, false, {}},
      {"renamed over and the directory synced",
       [](Platform& p) {
         put(p, "C.DAT", kNew, true);
         p.rename_file("C.DAT", "A.DAT");
         p.directory_sync("A.DAT");
       },
       kNew, false, {}},
      {"removed, the directory not synced", [](Platform& p) { p.file_remove("A.DAT"); }, kOld,
       false, {}},
      {"removed and the directory synced",
       [](Platform& p) {
         p.file_remove("A.DAT");
         p.directory_sync("A.DAT");
       },
       {}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    std::filesystem::remove(dir.file("C.DAT"));
    cut_after(c.steps);
    EXPECT_EQ(has("A.DAT"), !c.a.empty());
    if (!c.a.empty()) {
      EXPECT_EQ(read_bytes(dir.file("A.DAT")), c.a);
    }
    EXPECT_EQ(read_bytes(dir.file("B.DAT")), kOld);
    EXPECT_EQ(has("C.DAT"), c.c_there);
    if (c.c_there) {
      EXPECT_EQ(read_bytes(dir.file("C.DAT")), c.c);
    }
  }
}

TEST_F(LostUnsynced, ADirectoryLastsUntilItsParentIsSynced) {
  // Made, filled and synced inside, but never named in the books directory.
  cut_after([](Platform& p) {
    ASSERT_TRUE(p.make_directory("NEWDIR").ok());
    put(p, "NEWDIR\\X.DAT", kNew, true);
    p.directory_sync("NEWDIR\\X.DAT");
  });
  EXPECT_FALSE(has("NEWDIR"));
  // Made, then renamed with the parent synced after the making only.
  cut_after([](Platform& p) {
    ASSERT_TRUE(p.make_directory("WORK").ok());
    put(p, "WORK\\X.DAT", kNew, true);
    p.directory_sync("WORK\\X.DAT");
    p.directory_sync("WORK");
    ASSERT_TRUE(p.rename_file("WORK", "DONE").ok());
  });
  EXPECT_FALSE(has("DONE"));
  ASSERT_TRUE(has("WORK/X.DAT"));
  EXPECT_EQ(read_bytes(dir.file("WORK/X.DAT")), kNew);
  // The rename made durable.
  cut_after([](Platform& p) {
    ASSERT_TRUE(p.rename_file("WORK", "DONE").ok());
    p.directory_sync("DONE");
  });
  EXPECT_FALSE(has("WORK"));
  EXPECT_EQ(read_bytes(dir.file("DONE/X.DAT")), kNew);
}

TEST(FaultCountdown, FailsTheNthCountedCallOnceOrFromThenOnAboutTheChosenFiles) {
  TempDir dir;
  FaultPlatform f(dir.path());
  testing::FaultPlan plan = testing::failing("B.DAT", false, ENOSPC);
  plan.at = 2;
  f.arm(plan);
  std::vector<int> errors;
  ASSERT_FALSE(f.run([&] {
                  for (const char* name : {"A.DAT", "B.DAT", "B.DAT", "B.DAT", "A.DAT"})
                    errors.push_back(put(f, name, kNew, false).error);
                }).ended);
  EXPECT_EQ(errors, (std::vector<int>{0, 0, ENOSPC, 0, 0}));
  EXPECT_EQ(f.counted(), 3);
  EXPECT_EQ(f.made(testing::kWrite), 5);

  plan = testing::failing("", true, EIO, testing::kRead | testing::kOpen);
  plan.at = 2;
  f.arm(plan);
  errors.clear();
  ASSERT_FALSE(f.run([&] {
                  int fd = -1;
                  errors.push_back(f.file_open("A.DAT", OpenMode::Input, fd).error);
                  std::uint8_t buf[4];
                  std::size_t got = 9;
                  errors.push_back(f.file_pread(fd, 0, buf, 4, got).error);
                  EXPECT_EQ(got, 0u);
                  errors.push_back(f.file_read(fd, buf, 4, got).error);
                  f.file_close(fd);
                }).ended);
  EXPECT_EQ(errors, (std::vector<int>{0, EIO, EIO}));
}

TEST(FaultCountdown, ACrashEndsTheRunAndCutsItsWriteShort) {
  TempDir dir;
  FaultPlatform f(dir.path());
  f.arm(testing::crash_at(3));  // the open that empties the file, the write, then its sync
  bool after = false;
  const RunOutcome o = f.run([&] {
    put(f, "A.DAT", kNew, true);
    after = true;
  });
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.status, testing::kCrashStatus);
  EXPECT_TRUE(f.fired());
  EXPECT_FALSE(after);
  EXPECT_EQ(read_bytes(dir.file("A.DAT")), kNew);  // kept: unsynced bytes are not lost in this mode

  FaultPlatform g(dir.path());
  g.arm(testing::crash_at(2));  // the write
  EXPECT_TRUE(g.run([&] { put(g, "A.DAT", kOld, true); }).ended);
  EXPECT_EQ(read_bytes(dir.file("A.DAT")), Bytes(kOld.begin(), kOld.begin() + 1));  // half of it
}

}  // namespace
}  // namespace torv
