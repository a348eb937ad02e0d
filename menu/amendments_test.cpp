// SPDX-License-Identifier: GPL-3.0-or-later
// Account and system amendments run through the utility menu on the memory
// platform: the screen, the editing sequence and its Esc rule, settings that
// take effect at once, the printer list, and what is written on leaving:
// the header, the control record and the opening balances of every page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "company/company.h"
#include "company/session.h"
#include "console/screen.h"
#include "menu/menu_test_support.h"
#include "services/fault_platform.h"
#include "services/kill_sweep.h"
#include "records/records.h"

namespace torv {
namespace {

using menu_testing::MenuSuite;
using testing::read_bytes;
using testing::record;
using testing::write_bytes;

using Bytes = std::vector<std::uint8_t>;

// Keys that pass over a whole editing sequence without changing anything:
// Esc in the four columns, Enter at the three settings, Esc at the printer.
const std::string kSkipAll = "\x1b\x1b\x1b\x1b\r\r\r\x1b";

class Amendments : public MenuSuite {
 protected:
  void SetUp() override {
    MenuSuite::SetUp();
    create_books();
  }
  // Cold start into the amendments screen (utility menu item 3).
  void to_amendments() { p.keys("x\r8\r3\r"); }

  ControlRecord company_record() {
    return ControlRecord::unpack(read_bytes(books.file("CONTROL.001")).data());
  }
  void write_company_record(const ControlRecord& c) {
    Bytes file = read_bytes(books.file("CONTROL.001"));
    const auto b = c.pack();
    std::copy(b.begin(), b.end(), file.begin());
    write_bytes(books.file("CONTROL.001"), file);
  }

  // Three pages for each account (records 1-10, 11-20, 21-30), linked, with
  // totals that differ from page to page and balances carried correctly
  // from opening balances of 0.
  void three_pages_each() {
    Bytes file;
    for (int rec = 1; rec <= 30; ++rec) {
      const int account = (rec - 1) % 10 + 1;
      const int page_no = (rec - 1) / 10 + 1;
      PageRecord pg;
      pg.page_no = static_cast<std::int16_t>(page_no);
      pg.account_type = account <= 5 ? 'B' : 'C';
      pg.account_no = static_cast<char>('0' + (account - 1) % 5 + 1);
      pg.receipts_total = 1000 * rec + 7;
      pg.payments_total = 300 * rec;
      pg.prev_page_rec = static_cast<std::int16_t>(page_no > 1 ? rec - 10 : 0);
      pg.next_page_rec = static_cast<std::int16_t>(page_no < 3 ? rec + 10 : 0);
      pg.reserved[3] = 0x5A;  // reserved bytes must survive the rewrite
      if (page_no > 1) {
        const PageRecord before = PageRecord::unpack(file.data() + (rec - 11) * 64);
        pg.opening_balance = before.closing_balance;
      }
      pg.closing_balance = pg.opening_balance - pg.payments_total + pg.receipts_total;
      const auto b = pg.pack();
      file.insert(file.end(), b.begin(), b.end());
    }
    write_bytes(books.file("PAGE.001"), file);
    ControlRecord c = company_record();
    c.next_free_page = 31;
    write_company_record(c);
  }
  PageRecord page(int rec) {
    return PageRecord::unpack(record(read_bytes(books.file("PAGE.001")), 64, rec).data());
  }
  SystemHeader header() { return SystemHeader::unpack(read_bytes(books.file("CONTROL")).data()); }
};

TEST_F(Amendments, ScreenShowsAccountsAndSettings) {
  ControlRecord c = company_record();
  c.bank[1].opening = -1234;
  c.cash[0].opening = 1234567890;  // wider than the field
  write_company_record(c);
  to_amendments();
  RunOutcome o = suite();
  ASSERT_TRUE(o.script_exhausted);
  EXPECT_TRUE(row_has(4, "ACCOUNT AND SYSTEM AMENDMENTS"));
  EXPECT_EQ(p.row_text(7).substr(2, 33), "No  BANK ACCOUNTS    OPENING BAL.");
  EXPECT_EQ(p.row_text(7).substr(44, 33), "No  CASH ACCOUNTS    OPENING BAL.");
  EXPECT_EQ(p.row_text(9).substr(2, 33),
            "1\xB3"
            "Bank Account 1.     \xB3      0.00");
  EXPECT_EQ(p.row_text(10).substr(25, 10), "    -12.34");
  EXPECT_EQ(p.row_text(9).substr(67, 10), " <TOO BIG>");
  EXPECT_EQ(p.row_text(13).substr(46, 20), "Cash Account 5.     ");
  EXPECT_EQ(p.screen().ch(8, 2), 0xCC);    // ╠
  EXPECT_EQ(p.screen().ch(8, 4), 0xD1);    // ╤
  EXPECT_EQ(p.screen().ch(14, 25), 0xCF);  // ╧
  EXPECT_EQ(p.row_text(18).substr(3, 32), "SCREEN TYPE SELECTED: COLOUR    ");
  EXPECT_EQ(p.row_text(20).substr(3, 21), "AUTO NUMBER LOCK: Yes");
  EXPECT_EQ(p.row_text(18).substr(45, 22), "AUTO PRINTER TEST: Yes");
  EXPECT_EQ(p.row_text(20).substr(45, 31), "PRINTER SELECTED: Plain printer");
  EXPECT_TRUE(row_has(25, "Press [A] to amend any values/account names or [ESC] to end"));
  EXPECT_EQ(p.screen().col, 75);
}

TEST_F(Amendments, LeavingWithoutAWritesNothing) {
  three_pages_each();
  const Bytes control = read_bytes(books.file("CONTROL"));
  const Bytes company = read_bytes(books.file("CONTROL.001"));
  const Bytes pages = read_bytes(books.file("PAGE.001"));
  to_amendments();
  p.keys("E");
  RunOutcome o = suite();
  ASSERT_TRUE(o.script_exhausted);
  EXPECT_TRUE(row_has(4, "UTILITY PROGRAMS MENU"));  // the screen as it was
  EXPECT_TRUE(row_has(7, "[1] .......... SELECT COMPANY"));
  EXPECT_EQ(read_bytes(books.file("CONTROL")), control);
  EXPECT_EQ(read_bytes(books.file("CONTROL.001")), company);
  EXPECT_EQ(read_bytes(books.file("PAGE.001")), pages);
}

TEST_F(Amendments, CashOpeningBalanceMovesEveryPageOfThatAccountOnly) {
  three_pages_each();
  const Bytes pages = read_bytes(books.file("PAGE.001"));
  to_amendments();
  p.keys("A\x1b\x1b\x1b");  // bank names, bank balances, cash names
  p.keys("\r100\r\x1b");    // cash 1 kept, cash 2 100.00, the rest skipped
  p.keys("\r\r\r\x1b").keys("\x1b");
  RunOutcome o = suite();
  ASSERT_TRUE(o.script_exhausted);
  EXPECT_EQ(company_record().cash[1].opening, 10000);
  EXPECT_EQ(company_record().cash[0].opening, 0);
  for (int rec = 1; rec <= 30; ++rec) {
    SCOPED_TRACE(rec);
    PageRecord was = PageRecord::unpack(pages.data() + (rec - 1) * 64);
    PageRecord now = page(rec);
    if ((rec - 1) % 10 + 1 == 7) {
      EXPECT_EQ(now.opening_balance, was.opening_balance + 10000);
      EXPECT_EQ(now.closing_balance, was.closing_balance + 10000);
      was.opening_balance = now.opening_balance;
      was.closing_balance = now.closing_balance;
      EXPECT_EQ(now, was);  // nothing else changed, reserved bytes included
    } else {
      EXPECT_EQ(now, was);
    }
  }
}

// The carry walks every chain before it writes a page: when one leads out of
// the PAGE records no page is written (the settings are still kept), and
// the message names the data check.
TEST_F(Amendments, ADamagedChainLeavesEveryPageAsItWas) {
  for (const int link : {900, -3}) {
    SCOPED_TRACE(link);
    three_pages_each();
    Bytes pages = read_bytes(books.file("PAGE.001"));
    PageRecord damaged = page(24);  // bank 4's last page
    damaged.next_page_rec = static_cast<std::int16_t>(link);
    const auto b = damaged.pack();
    std::copy(b.begin(), b.end(), pages.begin() + 23 * 64);
    write_bytes(books.file("PAGE.001"), pages);
    auto amend_cash_2 = [&] {
      to_amendments();
      p.keys("A\x1b\x1b\x1b").keys("\r100\r\x1b").keys("\r\r\r\x1b").keys("\x1b");
    };
    amend_cash_2();
    RunOutcome o = suite();
    ASSERT_TRUE(o.script_exhausted);
    EXPECT_TRUE(row_has(25, "The books are damaged - run the Data Integrity check (utility 4)"))
        << picture();
    // Past the message the update goes on without the pages.
    amend_cash_2();
    p.keys(" ");
    o = suite();
    ASSERT_TRUE(o.script_exhausted);
    EXPECT_EQ(company_record().cash[1].opening, 10000);
    EXPECT_EQ(read_bytes(books.file("PAGE.001")), pages);
  }
}

// A crash at any step of leaving the amendments leaves, after the next
// start's replay, the header, the control record and the balances of every
// page all as they were or all amended.
TEST_F(Amendments, EveryCrashOfLeavingLeavesTheAmendmentsWholeOrNone) {
  three_pages_each();
  using Files = std::map<std::string, Bytes>;
  const auto files = [&] {
    Files out;
    for (const char* f : {"CONTROL", "CONTROL.001", "PAGE.001"}) out[f] = read_bytes(books.file(f));
    return out;
  };
  const auto amend = [&](MemoryPlatform& on) {
    on.share_dir = TORV_SHARE;
    on.keys("x\r8\r3\r");
    on.keys("A\x1b\x1b\x1b").keys("\r100\r\x1b");  // cash 2's opening balance 100.00
    on.keys("\r\r\r\x1b").keys("\x1b");
    return on.run([&] { torvalen_program(on); });
  };
  const Files before = files();
  {
    testing::FaultPlatform whole(books.path(), {{'D', d_drive.path()}});
    ASSERT_TRUE(amend(whole).script_exhausted) << whole.dump_text();
  }
  const Files after = files();
  ASSERT_NE(after, before);
  testing::kill_sweep(
      [&] {
        for (const auto& [name, bytes] : before) write_bytes(books.file(name), bytes);
      },
      [&](const testing::FaultPlan& plan) {
        testing::FaultPlatform cut(books.path(), {{'D', d_drive.path()}});
        cut.arm(plan);
        return testing::crashed(cut, amend(cut));
      },
      [&](const testing::CrashPoint&) {
        MemoryPlatform next(books.path(), {{'D', d_drive.path()}});
        EXPECT_FALSE(next.run([&] {
                           Kit k(next);
                           SCR00(k);
                           SharedState s;
                           s.data_drive = "C:";
                           s.control_drive = "C:";
                           set_company_extension(s, 1);
                           EXPECT_EQ(recover_journal(k, s), 0);
                         }).ended);
        const Files now = files();
        EXPECT_TRUE(now == before || now == after);
        EXPECT_FALSE(books.has("JOURNAL.001"));
        return now == after;
      });
}

TEST_F(Amendments, EscInTheBankNamesSkipsOnlyTheRestOfThem) {
  to_amendments();
  // Bank 1 renamed ("~" would be mark-up where the name is shown, so the
  // field does not take it), Esc at bank 2.
  p.keys("A").keys("North~ Bank\r\x1b");
  p.keys("250\r\x1b");  // the bank balances come next
  p.keys("\x1b\x1b\r\r\r\x1b").keys("\x1b");
  RunOutcome o = suite();
  ASSERT_TRUE(o.script_exhausted);
  const ControlRecord c = company_record();
  EXPECT_EQ(c.bank[0].name, "North Bank          ");
  EXPECT_EQ(c.bank[1].name, "Bank Account 2.     ");
  EXPECT_EQ(c.bank[0].opening, 25000);
  EXPECT_EQ(page(1).opening_balance, 25000);
  EXPECT_EQ(page(1).closing_balance, 25000);
  EXPECT_EQ(page(2).opening_balance, 0);
}

TEST_F(Amendments, SettingsTakeEffectAtOnceAndReachTheHeaderOnLeaving) {
  to_amendments();
  p.keys("A\x1b\x1b\x1b\x1b").keys("M");
  suite();
  EXPECT_EQ(p.row_text(18).substr(25, 10), "MONOCHROME");
  EXPECT_EQ(p.attr_at(18, 26), 0x70);    // drawn with the mono pair already
  EXPECT_EQ(header().screen_type, 'C');  // not written yet

  // With auto number lock on, the printer number field switches NUM LOCK
  // on while it is edited; after N it no longer does.
  to_amendments();
  p.keys("A\x1b\x1b\x1b\x1b\r\r\r");
  suite();
  EXPECT_TRUE(p.kbd_flags & kFlagNumLock);
  p.kbd_flags = 0;
  to_amendments();
  p.keys("A\x1b\x1b\x1b\x1b\rN\r");
  suite();
  EXPECT_FALSE(p.kbd_flags & kFlagNumLock);

  to_amendments();
  p.keys("A\x1b\x1b\x1b\x1b").keys("MNn").keys("2\r").keys("E");
  p.keys(
      "\x1b"
      "1\r");  // back to the main menu, then post
  RunOutcome o = suite();
  ASSERT_TRUE(o.handed_over) << picture();
  const SystemHeader h = header();
  EXPECT_EQ(h.screen_type, 'M');
  EXPECT_EQ(h.auto_number_lock, 'N');
  EXPECT_EQ(h.auto_printer_test, 'N');
  EXPECT_EQ(h.printer_code, '2');
  EXPECT_EQ(h.version, kDataVersion);
  const SharedState s = state_of(o);
  EXPECT_EQ(s.screen_type, "M");
  EXPECT_EQ(s.auto_number_lock, "N");
  EXPECT_EQ(s.auto_printer_test, "N");
  EXPECT_EQ(s.printer_code, "2");
}

TEST_F(Amendments, SettingsWaitWhileAnotherSessionChangesTheCompanyList) {
  // Company creation elsewhere raises the company count in the same header
  // record: the settings are not written over it, the company's own are.
  MemoryPlatform other(books.path());
  std::string holder;
  ASSERT_TRUE(other.lock_take("LOCK.SYS", holder).ok());
  const Bytes system = read_bytes(books.file("CONTROL"));
  to_amendments();
  p.keys("A\x1b\x1b\x1b\x1b").keys("MNn").keys("2\r").keys("E");
  suite();
  EXPECT_TRUE(row_has(25, "Settings not saved: the company list is being changed elsewhere"))
      << picture();
  p.keys(" ");
  suite();
  EXPECT_EQ(read_bytes(books.file("CONTROL")), system);
  other.lock_release("LOCK.SYS");
}

TEST_F(Amendments, PrinterListShowsAtMostThirtySix) {
  testing::TempDir share;
  for (const char* name : {"MENU.SCC", "MENU.SCM", "IOERROR.HLP"})
    std::filesystem::copy_file(std::string(TORV_SHARE) + "/" + name, share.file(name));
  {
    std::ofstream drv(share.file("PRINTERS.DRV"), std::ios::binary);
    drv << "40\r\n";
    for (int i = 1; i <= 40; ++i)
      drv << "\"Printer " << i << "\",\"\",\"\",\"\",\"\",\"\",\"" << static_cast<char>('0' + i)
          << "\"\r\n";
  }
  p.share_dir = share.path();
  to_amendments();
  p.keys("A" + kSkipAll.substr(0, 7));
  suite();
  EXPECT_TRUE(row_has(25, "Type number to select printer ["));
  EXPECT_EQ(p.row_text(8).substr(7, 13), " 1: Printer 1");
  EXPECT_EQ(p.row_text(19).substr(7, 14), "12: Printer 12");
  EXPECT_EQ(p.row_text(8).substr(32, 14), "13: Printer 13");
  EXPECT_EQ(p.row_text(19).substr(57, 14), "36: Printer 36");
  EXPECT_FALSE(screen_has("37:"));
  EXPECT_FALSE(screen_has("Printer 37"));

  // 37 is not listed: a beep and the field empty again; 36 is taken.
  p.beeps.clear();
  to_amendments();
  p.keys("A" + kSkipAll.substr(0, 7)).keys("37\r");
  suite();
  EXPECT_EQ(p.beep_count(), 2);
  EXPECT_EQ(p.row_text(25).substr(51, 2), "  ");
  to_amendments();
  p.keys("A" + kSkipAll.substr(0, 7)).keys("37\r36\r");
  suite();
  EXPECT_EQ(p.row_text(20).substr(63, 14), "Printer 36    ");
  to_amendments();
  p.keys("A" + kSkipAll.substr(0, 7)).keys("36\rE");
  suite();
  EXPECT_EQ(header().printer_code, static_cast<char>('0' + 36));
}

}  // namespace
}  // namespace torv
