// SPDX-License-Identifier: GPL-3.0-or-later
// Posting on an account whose chain of pages is damaged after the page
// posted to (a link that loops or leaves the PAGE file): the page question
// shows the message naming the data check and goes back to the account; a
// page opened from the find does not ask it, and there a save or a deletion
// would carry the balance along the chain, so it is refused before anything
// is written, with the same message.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "company/pages.h"
#include "posting/posting_test_support.h"

namespace torv::posting_testing {
namespace {

constexpr int kF5 = 63;

class DamagedChain : public PostingSuite {
 protected:
  void link(int rec, int next) {
    auto all = testing::read_bytes(books.file("PAGE.001"));
    PageRecord pr = page(rec);
    pr.next_page_rec = static_cast<std::int16_t>(next);
    const auto b = pr.pack();
    std::copy(b.begin(), b.end(), all.begin() + (rec - 1) * PageRecord::kSize);
    testing::write_bytes(books.file("PAGE.001"), all);
  }
  std::map<std::string, std::vector<std::uint8_t>> files() const {
    std::map<std::string, std::vector<std::uint8_t>> out;
    for (const char* f : {"PAGE.001", "UP.001", "TRAN.001", "NOMINAL.001", "CONTROL.001"})
      out[f] = testing::read_bytes(books.file(f));
    return out;
  }
};

TEST_F(DamagedChain, ASaveOrADeletionAlongItIsRefusedAndWritesNothing) {
  // Bank 1: a receipt on page 1, then page 2 (record 11) started.
  choose('B', '1', "", 'R');
  line_keys("Alpha", "1", "10");
  ASSERT_TRUE(post().script_exhausted) << p.dump_text();
  p.keys("B").keys("1").keys("2\r").keys("Y").keys("R");
  ASSERT_TRUE(post().script_exhausted) << p.dump_text();
  ASSERT_EQ(page(1).next_page_rec, 11);
  ASSERT_EQ(page(11).opening_balance, 1000);
  const auto sound = testing::read_bytes(books.file("PAGE.001"));

  const struct {
    const char* what;
    int link;  // page 2's next link
  } cases[] = {{"onto itself", 11}, {"past the file", 32000}, {"into UP", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::write_bytes(books.file("PAGE.001"), sound);
    link(11, c.link);
    const auto before = files();

    // The page question: the message once the account is chosen, before
    // any page is asked for; a key, and back to the first question, where
    // Esc leaves the program.
    p.keys("B").keys("1");
    ASSERT_TRUE(post().script_exhausted) << p.dump_text();
    EXPECT_NE(p.row_text(25).find("The books are damaged - run the Data Integrity check (utility 4)"),
              std::string::npos)
        << p.dump_text();
    p.keys("B").keys("1").keys(" ").keys("\x1b");
    EXPECT_TRUE(post().handed_over) << p.dump_text();
    EXPECT_EQ(files(), before);

    // Page 1 opened from the find (F5 at the first question, details
    // "Alpha"), the cursor on its line.
    auto found = [&] { p.ext(kF5).keys("\r\r\rAlpha\r\r\r\r").keys("\r"); };
    const struct {
      const char* what;
      std::function<void()> keys;
      const char* then;  // the line the grid is on afterwards: the same one
    } changes[] = {
        {"a new line", [&] { found(), p.ext(kDown), line_keys("Beta", "1", "5"); }, "Line 002 of 002"},
        {"a deletion", [&] { found(), p.keys("D\rY"); }, "Line 001 of 001"},
    };
    for (const auto& change : changes) {
      SCOPED_TRACE(change.what);
      change.keys();
      ASSERT_TRUE(post().script_exhausted) << p.dump_text();
      // The run ends waiting on the message.
      EXPECT_NE(p.row_text(25).find("The books are damaged - run the Data Integrity check (utility 4)"),
                std::string::npos)
          << p.dump_text();
      // Once the message is gone the program goes on, and the files are as before.
      change.keys();
      p.keys(" ");
      ASSERT_TRUE(post().script_exhausted) << p.dump_text();
      EXPECT_EQ(files(), before);
      EXPECT_NE(p.dump_text().find(change.then), std::string::npos) << p.dump_text();
    }
  }
  // The same keys on the sound chain save and delete.
  testing::write_bytes(books.file("PAGE.001"), sound);
  choose('B', '1', "1", 'R');
  line_keys("Beta", "1", "5");
  ASSERT_TRUE(post().script_exhausted) << p.dump_text();
  EXPECT_EQ(page(1).receipts_count, 2);
  EXPECT_EQ(page(11).opening_balance, 1500);
  choose('B', '1', "1", 'R');
  p.ext(kUp).keys("D\rY");
  ASSERT_TRUE(post().script_exhausted) << p.dump_text();
  EXPECT_EQ(page(1).receipts_count, 1);
  EXPECT_EQ(page(11).opening_balance, 1000);
}

}  // namespace
}  // namespace torv::posting_testing
