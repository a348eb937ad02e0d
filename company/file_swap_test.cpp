// SPDX-License-Identifier: GPL-3.0-or-later
// Whole files replaced together: the finish at a start of a list left by a
// kill, the clearing of a replacement that never began, and crafted lists
// that must not rename anything.
#include "services/file_swap.h"

#include <gtest/gtest.h>

#include "company/company.h"
#include "company/company_files.h"
#include "services/services_fixture.h"

namespace torv {
namespace {

class FileSwapTest : public ServicesTest {
 protected:
  SharedState s;
  FileSwapTest() {
    p.share_dir = TORV_SHARE;
    s.data_drive = s.control_drive = "C:";
    set_company_extension(s, 1);
  }
  void list(const std::string& bytes) { put_file("SWAP.001", bytes); }
  int finish() {
    int r = 0;
    const RunOutcome o = p.run([&] { r = finish_file_swap(k, s, swappable_files(s)); });
    EXPECT_FALSE(o.ended) << p.dump_text();
    return r;
  }
};

TEST_F(FileSwapTest, AStartFinishesTheRenamesOfAListLeftByAKill) {
  put_file("TRAN.001", "new tran");  // renamed before the kill
  put_file("PAGE.001", "old page");
  put_file("PAGE.001.NEW", "new page");
  put_file("CONTROL.001", "old control");
  put_file("CONTROL.001.NEW", "new control");
  const std::vector<std::uint8_t> bytes =
      swap_list_bytes({"C:TRAN.001", "C:PAGE.001", "C:CONTROL.001"});
  list(std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(finish(), 0);
  EXPECT_EQ(file_bytes("TRAN.001"), "new tran");
  EXPECT_EQ(file_bytes("PAGE.001"), "new page");
  EXPECT_EQ(file_bytes("CONTROL.001"), "new control");
  EXPECT_FALSE(exists("SWAP.001"));
  EXPECT_FALSE(exists("PAGE.001.NEW"));
}

TEST_F(FileSwapTest, WithoutAListTheTemporariesAndTheDraftAreCleared) {
  put_file("PAGE.001", "old page");
  put_file("PAGE.001.NEW", "half a new page");
  put_file("SWAPNEW.001", "TORVSWP1\nC:PAGE.001\n");
  put_file("PAGE.002.NEW", "another company's");
  EXPECT_EQ(finish(), 0);
  EXPECT_EQ(file_bytes("PAGE.001"), "old page");
  EXPECT_FALSE(exists("PAGE.001.NEW"));
  EXPECT_FALSE(exists("SWAPNEW.001"));
  EXPECT_TRUE(exists("PAGE.002.NEW"));  // not this company's to clear
}

TEST_F(FileSwapTest, AListNamingAnythingButTheCompanysFilesIsSetAside) {
  const std::string outside = dir + "/outside";
  struct Case {
    const char* what;
    std::string list;
  } cases[] = {
      {"a host path", "TORVSWP1\n" + outside + "\n"},
      {"a way out of the drive", "TORVSWP1\nC:..\\outside\n"},
      {"another company's file", "TORVSWP1\nC:PAGE.002\n"},
      {"another company's file to remove", "TORVSWP1\n-C:PAGE.002\n"},
      {"a way out to remove", "TORVSWP1\n-C:..\\outside\n"},
      {"a file of the company beside one that is not",
       "TORVSWP1\nC:PAGE.001\nC:JOURNAL.001\n"},
      {"another form", "TORVSWAP\nC:PAGE.001\n"},
      {"cut short", "TORVSWP1\nC:PAGE.001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* f : {"outside", "PAGE.001", "PAGE.002", "JOURNAL.001"}) {
      put_file(f, std::string("old ") + f);
      put_file(std::string(f) + ".NEW", "crafted");
    }
    list(c.list);
    p.keys("x");
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(p.row_text(25).find("File list C:SWAP.001 refused, kept as C:SWAPBAD.001"), 0u)
        << p.row_text(25);
    EXPECT_FALSE(exists("SWAP.001"));
    EXPECT_EQ(file_bytes("SWAPBAD.001"), c.list);
    for (const char* f : {"outside", "PAGE.001", "PAGE.002", "JOURNAL.001"})
      EXPECT_EQ(file_bytes(f), std::string("old ") + f) << f;
  }
}

}  // namespace
}  // namespace torv
