// SPDX-License-Identifier: GPL-3.0-or-later
// Drives and DOS-style names on the host: case-insensitive finds, names as
// written for new files, both separators, unmapped drives, find-first
// results and the saturated free space.
#include "platform/host_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace torv {
namespace {

class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ::testing::TempDir() + "/torv_host_files_" + std::to_string(::getpid());
    ::mkdir(root_.c_str(), 0755);
    ::mkdir((root_ + "/Data").c_str(), 0755);
    ::mkdir((root_ + "/other").c_str(), 0755);
    write(root_ + "/Data/control.001", "abc");
    write(root_ + "/Data/README", "x");
    write(root_ + "/other/NOMINAL.002", "n");
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + root_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  static bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }
  std::string root_;
};

TEST_F(HostFilesTest, FindsExistingFilesWhateverTheCase) {
  HostFiles f(root_, {});
  EXPECT_EQ(f.resolve("C:\\DATA\\CONTROL.001"), root_ + "/Data/control.001");
  EXPECT_EQ(f.resolve("data/Control.001"), root_ + "/Data/control.001");
  EXPECT_EQ(f.resolve("c:DATA\\control.001"), root_ + "/Data/control.001");
  // Blank-padded names, as records hold them, name the same file.
  EXPECT_EQ(f.resolve("DATA   \\CONTROL.001    "), root_ + "/Data/control.001");
  int fd = -1;
  ASSERT_TRUE(f.open("\\DATA\\CONTROL.001", OpenMode::Input, fd).ok());
  std::uint8_t buf[8];
  std::size_t got = 0;
  ASSERT_TRUE(f.read(fd, buf, sizeof buf, got).ok());
  EXPECT_EQ(got, 3u);
  f.close(fd);
}

TEST_F(HostFilesTest, NewFileGetsTheNameAsWritten) {
  HostFiles f(root_, {});
  int fd = -1;
  // Existing never makes a file: only the one that is there opens, for writing.
  EXPECT_EQ(f.open("DATA\\TRAN.001", OpenMode::Existing, fd).error, ENOENT);
  EXPECT_FALSE(exists(root_ + "/Data/TRAN.001"));
  ASSERT_TRUE(f.open("DATA\\TRAN.001", OpenMode::Random, fd).ok());
  f.close(fd);
  EXPECT_TRUE(exists(root_ + "/Data/TRAN.001"));  // in the existing folder, named as given
  ASSERT_TRUE(f.open("data\\tran.001", OpenMode::Existing, fd).ok());
  EXPECT_TRUE(f.pwrite(fd, 0, reinterpret_cast<const std::uint8_t*>("t"), 1).ok());
  f.close(fd);
  // Output truncates the existing file found case-insensitively, not a twin.
  ASSERT_TRUE(f.open("DATA\\CONTROL.001", OpenMode::Output, fd).ok());
  f.close(fd);
  EXPECT_FALSE(exists(root_ + "/Data/CONTROL.001"));
  std::uint64_t size = 99;
  ASSERT_TRUE(f.open("data\\control.001", OpenMode::Input, fd).ok());
  f.size(fd, size);
  f.close(fd);
  EXPECT_EQ(size, 0u);
}

TEST_F(HostFilesTest, DriveLetters) {
  HostFiles f(root_, {{'D', root_ + "/other"}});
  EXPECT_EQ(f.resolve("D:\\nominal.002"), root_ + "/other/NOMINAL.002");
  EXPECT_EQ(f.resolve("d:NOMINAL.002"), root_ + "/other/NOMINAL.002");
  EXPECT_EQ(f.resolve("E:\\X"), "");  // not installed
  int fd = -1;
  EXPECT_FALSE(f.open("E:\\X", OpenMode::Random, fd).ok());
  EXPECT_EQ(f.find_first("E:\\*.*"), 3);
  EXPECT_EQ(f.free_bytes('E'), -1);
  EXPECT_EQ(f.free_bytes('Q'), -1);
}

TEST_F(HostFilesTest, FindFirstResults) {
  HostFiles f(root_, {});
  struct Case {
    const char* pattern;
    int result;
  } cases[] = {
      {"DATA\\CONTROL.001", -1}, {"data\\*.001", -1}, {"DATA\\*.*", -1},
      {"DATA\\README", -1},      {"DATA\\READ??", -1}, {"DATA\\*.", -1},
      {"DATA\\CONTROL.002", 0},  {"DATA\\*.TXT", 0},   {"DATA", 0},  // a folder is not a file
      {"NOWHERE\\*.*", 3},       {"NOWHERE\\X\\Y", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(f.find_first(c.pattern), c.result) << c.pattern;
}

TEST_F(HostFilesTest, FreeSpaceSaturatesAtTheLargest32BitCount) {
  HostFiles f(root_, {});
  struct statvfs sv;
  ASSERT_EQ(::statvfs(root_.c_str(), &sv), 0);
  unsigned long long real = static_cast<unsigned long long>(sv.f_bavail) * sv.f_frsize;
  std::int64_t got = f.free_bytes('C');
  EXPECT_GE(got, 0);
  EXPECT_LE(got, 0x7FFFFFFF);
  if (real > 0x7FFFFFFFull) {
    EXPECT_EQ(got, 0x7FFFFFFF);
  }
}

TEST_F(HostFilesTest, MakeDirectoryOnceAndFilesInIt) {
  HostFiles f(root_, {{'D', root_ + "/other"}});
  ASSERT_TRUE(f.make_directory("D:YE261220").ok());
  EXPECT_EQ(f.make_directory("d:ye261220").error, EEXIST);  // found whatever the case
  EXPECT_EQ(f.make_directory("DATA\\CONTROL.001").error, EEXIST);  // a file holds the name
  EXPECT_FALSE(f.make_directory("E:YE261220").ok());        // drive not installed
  EXPECT_FALSE(f.make_directory("NOWHERE\\X").ok());
  int fd = -1;
  ASSERT_TRUE(f.open("D:YE261220\\PAGE.001", OpenMode::Output, fd).ok());
  f.close(fd);
  EXPECT_TRUE(exists(root_ + "/other/YE261220/PAGE.001"));
}

TEST_F(HostFilesTest, FindDirectoriesListsOnlyMatchingDirectoriesSorted) {
  HostFiles f(root_, {{'D', root_ + "/other"}, {'E', root_ + "/missing"}});
  for (const char* d : {"YE261220-2", "ye250101", "YE261220", "XYE1"})
    ASSERT_TRUE(f.make_directory(std::string("D:") + d).ok());
  write(root_ + "/other/YE991231", "a file, not an archive");
  EXPECT_EQ(f.find_directories("D:YE*"),
            (std::vector<std::string>{"YE261220", "YE261220-2", "ye250101"}));
  EXPECT_TRUE(f.find_directories("D:ZZ*").empty());
  EXPECT_TRUE(f.find_directories("E:YE*").empty());  // directory not there
  EXPECT_TRUE(f.find_directories("F:YE*").empty());  // drive not installed
}

TEST_F(HostFilesTest, RenameReplacesTheExistingFileOfAnyCase) {
  HostFiles f(root_, {});
  write(root_ + "/Data/CONTROL.NEW", "new!");
  ASSERT_TRUE(f.rename("DATA\\CONTROL.NEW", "DATA\\CONTROL.001").ok());
  EXPECT_FALSE(exists(root_ + "/Data/CONTROL.NEW"));
  EXPECT_FALSE(exists(root_ + "/Data/CONTROL.001"));  // no twin beside control.001
  std::ifstream in(root_ + "/Data/control.001");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "new!");
  // A missing source changes nothing.
  EXPECT_EQ(f.rename("DATA\\GONE.001", "DATA\\README").error, ENOENT);
  EXPECT_TRUE(exists(root_ + "/Data/README"));
}

TEST_F(HostFilesTest, SyncAndRemoveWorkOnDosNames) {
  HostFiles f(root_, {});
  int fd = -1;
  ASSERT_TRUE(f.open("DATA\\JOURNAL.001", OpenMode::Output, fd).ok());
  const std::uint8_t bytes[] = {1, 2, 3};
  ASSERT_TRUE(f.write(fd, bytes, sizeof bytes).ok());
  EXPECT_TRUE(f.sync(fd).ok());
  f.close(fd);
  EXPECT_EQ(f.sync(fd).error, EBADF);  // a closed descriptor is reported, not ignored
  EXPECT_TRUE(f.sync_directory("DATA\\JOURNAL.001").ok());
  EXPECT_TRUE(f.sync_directory("C:CONTROL").ok());  // top of the drive
  EXPECT_FALSE(f.sync_directory("E:JOURNAL.001").ok());

  ASSERT_TRUE(f.remove("data\\journal.001").ok());  // found whatever the case
  EXPECT_FALSE(exists(root_ + "/Data/JOURNAL.001"));
  EXPECT_EQ(f.remove("DATA\\JOURNAL.001").error, ENOENT);
  EXPECT_TRUE(exists(root_ + "/Data/control.001"));
}

TEST(HostFilesEnvironment, DriveMapFromTorvDriveVariables) {
  ::setenv("TORV_DRIVE_B", "/tmp/b", 1);
  ::setenv("TORV_DRIVE_Z", "", 1);  // empty: not a drive
  auto drives = drives_from_environment();
  EXPECT_EQ(drives['B'], "/tmp/b");
  EXPECT_EQ(drives.count('Z'), 0u);
  ::unsetenv("TORV_DRIVE_B");
  ::unsetenv("TORV_DRIVE_Z");
}

// Session locks: flock is per open file, so two HostFiles in one process
// stand for two sessions.
TEST_F(HostFilesTest, ALockIsRefusedToASecondHolderUntilTheFirstLetsGo) {
  HostFiles first(root_, {}), second(root_, {});
  std::string holder = "stale";
  ASSERT_TRUE(first.lock_take("DATA\\LOCK.001", holder).ok());
  EXPECT_EQ(holder, "");
  EXPECT_TRUE(first.lock_held("data\\lock.001"));  // any case names the same file
  EXPECT_TRUE(first.lock_take("DATA\\LOCK.001", holder).ok()) << "taking it again is no conflict";

  EXPECT_EQ(second.lock_take("DATA\\LOCK.001", holder).error, EWOULDBLOCK);
  EXPECT_FALSE(second.lock_held("DATA\\LOCK.001"));
  // Who holds it: the process id, then the terminal (or "-").
  EXPECT_EQ(holder.substr(0, holder.find(' ')), std::to_string(::getpid()));
  EXPECT_NE(holder.find(' '), std::string::npos);
  // The file names its holder and nothing more, whatever it held before:
  // a longer text of an earlier holder, one as long, or this one's own.
  const std::string mine = holder + "\n";
  for (const std::string& before : {std::string("4711 /dev/pts/99 and a stale tail\n"),
                                    std::string(mine.size() - 1, 'x') + "\n", mine}) {
    first.lock_release_all();
    write(root_ + "/Data/LOCK.001", before);
    ASSERT_TRUE(first.lock_take("DATA\\LOCK.001", holder).ok());
    std::ifstream in(root_ + "/Data/LOCK.001", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), mine) << before;
  }
  // Another company's lock is another file.
  EXPECT_TRUE(second.lock_take("DATA\\LOCK.002", holder).ok());

  first.lock_release("DATA\\LOCK.001");
  EXPECT_FALSE(first.lock_held("DATA\\LOCK.001"));
  EXPECT_TRUE(second.lock_take("DATA\\LOCK.001", holder).ok());
  second.lock_release_all();
  EXPECT_TRUE(first.lock_take("DATA\\LOCK.002", holder).ok());
  first.lock_release_all();
}

TEST_F(HostFilesTest, AnInheritedLockIsKeptOnlyWhenItIsStillHeld) {
  HostFiles before(root_, {}), after(root_, {}), other(root_, {});
  std::string holder;
  ASSERT_TRUE(before.lock_take("LOCK.001", holder).ok());
  ASSERT_EQ(before.lock_descriptors().size(), 1u);
  // What exec hands on: the same open file under the same lock.
  after.lock_adopt(::dup(before.lock_descriptors()[0]));
  before.lock_release_all();  // the old program is gone
  EXPECT_TRUE(after.lock_held("LOCK.001"));
  EXPECT_FALSE(after.lock_held("LOCK.002"));
  EXPECT_EQ(other.lock_take("LOCK.001", holder).error, EWOULDBLOCK);

  // A descriptor of a lock file someone else holds is not taken over.
  int foreign = ::open((root_ + "/LOCK.001").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(foreign, 0);
  other.lock_adopt(foreign);
  EXPECT_FALSE(other.lock_held("LOCK.001"));
  EXPECT_EQ(::fcntl(foreign, F_GETFD), -1) << "the refused descriptor is closed";

  after.lock_release_all();
  EXPECT_TRUE(other.lock_take("LOCK.001", holder).ok());
  other.lock_release_all();
}

// Readers share the lock among themselves; a session's exclusive lock and a
// reader's shared one keep each other out.
TEST_F(HostFilesTest, SharedLocksCoexistButNotWithTheExclusiveOne) {
  HostFiles session(root_, {}), reader1(root_, {}), reader2(root_, {});
  std::string holder;
  ASSERT_TRUE(reader1.lock_share("Data\\LOCK.003", holder).ok());
  EXPECT_TRUE(exists(root_ + "/Data/LOCK.003")) << "a missing lock file is made";
  EXPECT_TRUE(reader2.lock_share("DATA\\lock.003", holder).ok());
  EXPECT_TRUE(reader1.lock_held("DATA\\LOCK.003"));
  EXPECT_EQ(session.lock_take("DATA\\LOCK.003", holder).error, EWOULDBLOCK);
  EXPECT_EQ(holder.substr(0, holder.find(' ')), std::to_string(::getpid())) << "the reader is named";
  reader1.lock_release_all();
  reader2.lock_release("DATA\\LOCK.003");
  ASSERT_TRUE(session.lock_take("DATA\\LOCK.003", holder).ok());
  EXPECT_EQ(reader1.lock_share("DATA\\LOCK.003", holder).error, EWOULDBLOCK);
  EXPECT_EQ(holder.substr(0, holder.find(' ')), std::to_string(::getpid()));
  EXPECT_FALSE(reader1.lock_held("DATA\\LOCK.003"));
  session.lock_release_all();
  EXPECT_EQ(reader1.lock_share("NODIR\\LOCK.001", holder).error, ENOENT);
}

TEST_F(HostFilesTest, ALockFileThatCannotBeMadeSaysWhy) {
  HostFiles f(root_, {});
  std::string holder;
  EXPECT_EQ(f.lock_take("NODIR\\LOCK.001", holder).error, ENOENT);
  EXPECT_EQ(f.lock_take("Q:LOCK.001", holder).error, ENXIO);
  EXPECT_EQ(f.lock_take("DATA", holder).error, EISDIR);
}

}  // namespace
}  // namespace torv
