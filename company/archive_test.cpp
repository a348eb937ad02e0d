// SPDX-License-Identifier: GPL-3.0-or-later
// The list of files an archive holds: what the writer makes reads back, and
// anything else is refused without a stem.
#include "company/archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torv {
namespace {

// Checks the archive list's byte form in memory, with no platform or file: lists of stems are
// turned into bytes and parsed back, and hand-written texts that break the form must be refused.
// This helper turns such a text into the bytes the parser takes.
std::vector<std::uint8_t> bytes(const std::string& t) { return {t.begin(), t.end()}; }

TEST(ArchiveList, ReadsBackWhatItWrote) {
  // No stems at all is a valid list, the header line alone, which archive_company writes before it
  // makes the copies.
  const std::vector<std::vector<std::string>> lists = {
      {},
      {"CONTROL", "NOMINAL", "VATRATE", "VATCONT", "PAGE", "UP", "TRAN"},
      {"CONTROL", "NOMINAL", "VATRATE", "VATCONT", "PAGE", "UP", "TRAN", "VATFILED", "VATADJ",
       "VATHIST", "STMT"},
  };
  for (const auto& stems : lists) {
    std::vector<std::string> read;
    ASSERT_TRUE(parse_archive_list(archive_list_bytes(stems), read));
    EXPECT_EQ(read, stems);
  }
}

TEST(ArchiveList, ARefusedListGivesNoStems) {
  struct Case {
    const char* what;
    std::string list;
  } cases[] = {
      {"empty", ""},
      {"another form", "TORVARC2\nPAGE\n"},
      {"cut short", "TORVARC1\nPAGE\nTRAN"},
      {"a stem that is not a company file after ones that are", "TORVARC1\nPAGE\nTRAN\nJOURNAL\n"},
      {"an empty line", "TORVARC1\nPAGE\n\n"},
      {"a stem in small letters", "TORVARC1\npage\n"},
      {"a file name for a stem", "TORVARC1\nPAGE.001\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts filled, so that the emptiness check proves a refusal also drops what the caller held.
    std::vector<std::string> stems = {"from before"};
    EXPECT_FALSE(parse_archive_list(bytes(c.list), stems));
    EXPECT_TRUE(stems.empty());
  }
}

}  // namespace
}  // namespace torv
