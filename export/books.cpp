// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a company's books for the export: whole files into memory, then
// walks along the links that refuse anything a damaged file could make of
// them (a record outside its file, a loop, a line of another page).
#include "export/books.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>

#include "company/book_walk.h"
#include "company/company.h"
#include "company/company_files.h"
#include "company/defaults.h"
#include "company/pages.h"
#include "company/session.h"
#include "company/vat_filed.h"
#include "services/file_swap.h"
#include "services/journal.h"

namespace torv::exporting {
namespace {

// A file of fixed-length records held whole.
struct RecordFile {
  std::string name;
  std::size_t length = 0;
  std::vector<std::uint8_t> bytes;

  // Integer division drops a cut-off record at the end: 250 bytes at length 100 make 2 records.
  // The length must be set before this is called, as load does, because its default of 0 would
  // divide by zero.
  std::size_t count() const { return bytes.size() / length; }
  // Record n (1-based); null when the file has no whole record n.
  const std::uint8_t* record(long n) const {
    // The test for n below 1 comes first, so a negative link from a damaged file is refused before
    // the cast could turn it into a huge unsigned number.
    if (n < 1 || static_cast<std::size_t>(n) > count()) return nullptr;
    return bytes.data() + (static_cast<std::size_t>(n) - 1) * length;
  }
};

class Reader {
 public:
  Reader(HostFiles& files, Books& out) : files_(files), out_(out) {}

  ReadError run(int company, const std::function<void()>& between) {
    if (company < 1 || company > kMaxCompanies) {
      fail("no such company " + std::to_string(company) + " (companies are 1 to 100)");
      return error_;
    }
    if (!locate(company)) return error_;
    if (!open_session()) return error_;
    raw_.clear();  // the system files read to find the company are not part of the view
    if (holder_.empty()) {
      if (quiet()) take_view();
      return error_;
    }
    // The books are open in another session, which may start an update at
    // any moment: a view counts when no update was being written before or
    // after it and a second view read right after is the same, byte for byte.
    for (int attempt = 0; attempt < kViewAttempts; ++attempt) {
      if (!quiet()) return error_;
      take_view();
      const std::vector<std::vector<std::uint8_t>> first = std::move(raw_);
      if (between) between();
      reset_view();
      if (!quiet()) return error_;
      take_view();
      if (raw_ == first) return error_;  // a damage seen twice alike is the books' own
      if (between) between();
      reset_view();
    }
    fail("the books kept changing in the other session (" + holder_ +
         ") while they were read; try again");
    return error_;
  }

 private:
  // Views taken at most while another session keeps changing the books.
  static constexpr int kViewAttempts = 5;

  HostFiles& files_;
  Books& out_;
  ReadError error_;
  std::string drive_;     // "C:"
  SharedState company_;  // the drives and extension the company's names are made of
  RecordFile page_, up_, tran_;
  BookWalk walk_;  // PAGE and TRAN as the one walk of the books walks them
  std::set<long> used_trans_;
  // The session that has the books ("" when this reader holds the lock), and
  // the bytes of every file of the company read for the view, in order.
  std::string holder_;
  std::vector<std::vector<std::uint8_t>> raw_;

  void take_view() {
    if (!load_tables()) return;
    for (int position = 1; position <= kStoreAccounts && !error_.failed; ++position)
      walk_account(position);
    for (int k = 1; k <= kUpRecords && !error_.failed; ++k) walk_unpresented(k);
  }

  void reset_view() {
    error_ = {};
    raw_.clear();
    used_trans_.clear();
    out_.accounts.clear();
    out_.nominal.clear();
    out_.vat.clear();
    out_.lines.clear();
    out_.vat_filed.clear();
    out_.vat_late.clear();
  }

  // True when no update of the books is being written: none of the files
  // an update or a replacement of whole files lives in while it runs.
  bool quiet() {
    for (const std::string& name : update_in_flight_names(company_)) {
      int fd = -1;
      if (!files_.open(name, OpenMode::Input, fd).ok()) continue;
      files_.close(fd);
      if (!holder_.empty())
        return fail("an update of the books is being written in another session (" + holder_ +
                    "); try again in a moment");
      return fail("an update of the books was not finished (" + name +
                  "); start torvalen on the company first, which finishes it");
    }
    return true;
  }

  // Keeps the first failure; false, for `return fail(...)`.
  bool fail(const std::string& message) {
    // A later failure is often a consequence of an earlier one, so a message once set is not
    // replaced.
    if (!error_.failed) error_ = {true, message};
    return false;
  }
  bool damaged(const std::string& what) {
    fail("the books are damaged: " + what + "; run the data check (utility menu, item 4)");
    return false;
  }

  bool load(const std::string& name, std::size_t length, RecordFile& f) {
    f.name = name;
    f.length = length;
    out_.files.push_back(files_.resolve(name));
    int fd = -1;
    Status st = files_.open(name, OpenMode::Input, fd);
    if (!st.ok()) {
      fail("cannot read " + name + ": " + std::strerror(st.error));
      return false;
    }
    std::uint64_t size = 0;
    st = files_.size(fd, size);
    std::size_t got = 0;
    if (st.ok()) {
      // Past the last record number nothing can be addressed (and a text
      // file of one line is short): a huge damaged file is not read whole.
      const std::uint64_t most = length == 1 ? 4096 : std::uint64_t{kMaxRecordNo} * length;
      f.bytes.resize(std::min(size, most));
      st = files_.pread(fd, 0, f.bytes.data(), f.bytes.size(), got);
      f.bytes.resize(got);
    }
    files_.close(fd);
    if (!st.ok()) {
      fail("cannot read " + name + ": " + std::strerror(st.error));
      return false;
    }
    raw_.push_back(f.bytes);
    return true;
  }

  std::string company_file(const std::string& stem) const { return company_file_name(company_, stem); }

  // DATAPATH.TRV names the drive of the system control file; the company's
  // profile there names the drive of its books.
  bool locate(int company) {
    RecordFile datapath;
    if (!load(kDataPathFile, 1, datapath)) {
      error_.message = "no books here: " + error_.message + " (run torvexport in the books directory)";
      return false;
    }
    std::string path(datapath.bytes.begin(), datapath.bytes.end());
    path = path.substr(0, path.find_first_of("\r\n"));
    path = trim_right(path);
    if (path.size() != 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0])))
      return damaged(std::string(kDataPathFile) + " does not hold a drive such as C:");
    RecordFile control;
    if (!load(path + kControlStem, kControlRecordLength, control)) return false;
    const std::uint8_t* first = control.record(1);
    if (first == nullptr) return damaged("the system control file " + control.name + " is empty");
    const SystemHeader h = SystemHeader::unpack(first);
    if (h.version != kDataVersion)
      return fail("the books are of another version of the suite (data version " +
                  std::to_string(h.version) + ")");
    const std::uint8_t* profile = company + 1 < h.record_count ? control.record(company + 1) : nullptr;
    if (profile == nullptr || profile[ControlRecord::kDriveOffset] == ControlRecord::kDeletedDrive) {
      fail("no such company " + std::to_string(company));
      return false;
    }
    const ControlRecord p = ControlRecord::unpack(profile);
    if (!std::isalpha(static_cast<unsigned char>(p.drive)))
      return damaged("the profile of company " + std::to_string(company) + " names no drive");
    drive_ = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(p.drive)))) + ":";
    if (!files_.drive_dir(drive_[0]))
      return fail("the books of company " + std::to_string(company) + " are on drive " + drive_ +
                  ", which is not mapped (set TORV_DRIVE_" + drive_.substr(0, 1) + ")");
    company_.data_drive = drive_;
    company_.control_drive = path;
    out_.data_drive = drive_;
    out_.control_drive = path;
    company_.extension_text = extension_for(company);
    for (const std::string& name : company_drive_names(company_))
      out_.company_names.push_back(files_.resolve(name));
    out_.company = company;
    out_.company_name = trim_right(p.name);
    return true;
  }

  // The lock taken shared; while a session has it, the view is read beside
  // it as a read-only session reads (holder_ names that session).
  bool open_session() {
    std::string holder;
    out_.files.push_back(files_.resolve(company_file(kLockStem)));
    const Status st = files_.lock_share(company_file(kLockStem), holder);
    if (st.error == EWOULDBLOCK) {
      holder_ = holder.empty() ? std::string("another session") : holder;
      return true;
    }
    if (!st.ok()) {
      fail("cannot take the lock " + company_file(kLockStem) + ": " + std::strerror(st.error));
      return false;
    }
    return true;
  }

  bool load_tables() {
    RecordFile control, nominal, vat;
    if (!load(company_file(kControlStem), ControlRecord::kSize, control) ||
        !load(company_file("NOMINAL"), NominalRecord::kSize, nominal) ||
        !load_optional(company_file(vat::kFiledStem), vat::FiledReturn::kSize, out_.vat_filed) ||
        !load_optional(company_file(vat::kAdjustStem), vat::LateLine::kSize, out_.vat_late) ||
        !load(company_file("VATRATE"), VatRateRecord::kSize, vat) ||
        !load(company_file(kPageStem), PageRecord::kSize, page_) ||
        !load(company_file(kUnpresentedStem), PageRecord::kSize, up_) ||
        !load(company_file(kTranStem), TranRecord::kSize, tran_))
      return false;
    // Every record the files hold is in the walk, whatever the counters say.
    walk_.pages.assign(page_.bytes.begin(), page_.bytes.end());
    walk_.next_free_page = static_cast<int>(page_.count()) + 1;
    walk_.trans.assign(tran_.bytes.begin(), tran_.bytes.end());
    walk_.next_free_tran = static_cast<int>(tran_.count());
    out_.walk = walk_;
    const std::uint8_t* c = control.record(1);
    if (c == nullptr) return damaged(control.name + " is empty");
    const ControlRecord working = ControlRecord::unpack(c);
    out_.accounts.clear();
    for (int position = 1; position <= kStoreAccounts; ++position) {
      const AccountSlot& slot = position <= 5 ? working.bank[static_cast<std::size_t>(position - 1)]
                                              : working.cash[static_cast<std::size_t>(position - 6)];
      out_.accounts.push_back(Account{trim_right(slot.name), 0, 0});
    }
    // A table shorter than its records reads as empty entries.
    out_.nominal.assign(kNominalRecords + 1, NominalRecord{});
    for (int n = 1; n <= kNominalRecords; ++n)
      if (const std::uint8_t* r = nominal.record(n)) out_.nominal[static_cast<std::size_t>(n)] = NominalRecord::unpack(r);
    out_.vat.assign(kVatRates + 1, VatRateRecord{});
    for (int n = 1; n <= kVatRates; ++n)
      if (const std::uint8_t* r = vat.record(n)) out_.vat[static_cast<std::size_t>(n)] = VatRateRecord::unpack(r);
    return true;
  }

  // A file the books may lack: empty when it is missing.
  bool load_optional(const std::string& name, std::size_t length, std::vector<std::uint8_t>& bytes) {
    int fd = -1;
    const Status st = files_.open(name, OpenMode::Input, fd);
    if (st.error == ENOENT) {
      raw_.emplace_back();
      return true;
    }
    if (st.ok()) files_.close(fd);
    RecordFile f;
    if (!load(name, length, f)) return false;
    bytes = std::move(f.bytes);
    return true;
  }

  static std::string account_label(int position) {
    return (position <= 5 ? "bank account " : "cash account ") +
           std::to_string(position <= 5 ? position : position - 5);
  }

  // The pages of one account from PAGE record `position` on.
  void walk_account(int position) {
    const char type = position <= 5 ? 'B' : 'C';
    const char number = static_cast<char>('0' + (position <= 5 ? position : position - 5));
    Account& account = out_.accounts[static_cast<std::size_t>(position - 1)];
    long prev = 0;
    int prev_page_no = 0;
    const BookWalk::ChainEnd end = walk_.chain(position, [&](int rec, const PageRecord& page) {
      const std::string where = account_label(position) + ", page record " + std::to_string(rec);
      if (page.account_type != type || page.account_no != number || page.page_no <= prev_page_no ||
          page.prev_page_rec != prev)
        return damaged(where + " does not follow page " + std::to_string(prev_page_no) +
                       " of the account");
      if (prev == 0) account.opening = page.opening_balance;
      account.closing = page.closing_balance;
      if (!walk_side(position, page, 'R', where) || !walk_side(position, page, 'P', where))
        return false;
      prev = rec;
      prev_page_no = page.page_no;
      return true;
    });
    if (end.reason == BookWalk::ChainEnd::kOutside)
      damaged(account_label(position) + ", page record " + std::to_string(end.rec) + " is outside " +
              page_.name);
    else if (end.reason == BookWalk::ChainEnd::kLoop)
      damaged(account_label(position) + ": its pages loop back to record " + std::to_string(end.rec));
  }

  void walk_unpresented(int k) {
    const std::uint8_t* b = up_.record(k);
    // A company made before the unpresented pages were used may lack them.
    if (b == nullptr) return;
    const PageRecord page = PageRecord::unpack(b);
    // walk_side compares the page number of each line with that of its page, so the copy carries
    // the number that marks unpresented items. The exported lines take it over too.
    PageRecord as_page = page;
    as_page.page_no = kUnpresentedPageNo;
    const std::string where = "unpresented items of " + account_label(k);
    // The result can be dropped because a failure is already held in error_, which run tests.
    walk_side(k, as_page, 'R', where) && walk_side(k, as_page, 'P', where);
  }

  // One side's line list: `count` records from its first along next_tran_rec,
  // ending at its last.
  bool walk_side(int position, const PageRecord& page, char side, const std::string& where) {
    const long last = side == 'R' ? page.receipts_last : page.payments_last;
    const int count = side == 'R' ? page.receipts_count : page.payments_count;
    const std::string at = where + " (page " + std::to_string(page.page_no) + ", " +
                           (side == 'R' ? "receipts" : "payments") + ")";
    if (count < 0 || count > kMaxLines) return damaged(at + " counts " + std::to_string(count) + " lines");
    long prev = 0;
    int n = 0;
    bool sound = true;
    const bool whole = walk_.side(page, side, [&](int rec, const TranRecord& t) {
      ++n;
      const std::string line_at = at + ", line " + std::to_string(n);
      if (rec < 1 || rec > walk_.next_free_tran) return sound = damaged(line_at + " is outside " + tran_.name);
      if (!used_trans_.insert(rec).second)
        return sound = damaged(line_at + ": transaction record " + std::to_string(rec) +
                               " is listed twice");
      if (t.page_no != page.page_no || t.side != side || t.prev_tran_rec != prev)
        return sound = damaged(line_at + ": transaction record " + std::to_string(rec) +
                               " belongs to another list");
      Line line;
      line.position = position;
      line.page_no = page.page_no;
      line.side = side;
      line.line_no = n;
      line.record = t;
      if (t.analysis_rec > 0) {
        if (!analysis(t, line, line_at)) return sound = false;
      } else {
        line.parts.push_back(Posting{0, trim_right(t.details), t.total, t.vat, t.nominal, t.vat_code});
      }
      out_.lines.push_back(std::move(line));
      prev = rec;
      return true;
    });
    if (!sound) return false;
    // A link of 0 before the count's last line: that line is no record.
    if (n < count) return damaged(at + ", line " + std::to_string(n + 1) + " is outside " + tran_.name);
    if (prev != last || !whole)
      return damaged(at + ": the list does not end at its last line after " +
                     std::to_string(count) + " lines");
    return true;
  }

  // The six analysis records of a line; a slot with no details and no
  // amounts is empty.
  bool analysis(const TranRecord& t, Line& line, const std::string& at) {
    for (int i = 0; i < kAnalysisRecords; ++i) {
      const long rec = long{t.analysis_rec} + i;
      const std::uint8_t* b = tran_.record(rec);
      if (b == nullptr) return damaged(at + ": its analysis record " + std::to_string(rec) + " is outside " + tran_.name);
      const TranRecord a = TranRecord::unpack(b);
      if (a.analysis_rec != kAnalysisLive)
        return damaged(at + ": record " + std::to_string(rec) + " is not one of its analysis records");
      line.analysis.push_back(a);
      const bool blank = a.details.find_first_not_of('\0') == std::string::npos;
      if (blank && a.total == 0 && a.vat == 0) continue;
      line.parts.push_back(Posting{i + 1, trim_right(a.details), a.total, a.vat, a.nominal, a.vat_code});
    }
    return true;
  }
};

}  // namespace

ReadError read_books(HostFiles& files, int company, Books& out, const std::function<void()>& between) {
  out = Books{};
  return Reader(files, out).run(company, between);
}

}  // namespace torv::exporting
