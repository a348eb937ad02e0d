// SPDX-License-Identifier: GPL-3.0-or-later
// The page and transaction store: record access with its range rules, the
// UP detour through the page file number, allocation, chains and line lists.
#include "company/pages.h"

#include <climits>
#include <cstdlib>
#include <string>

#include "company/book_walk.h"
#include "company/books_check.h"
#include "company/company.h"
#include "company/control.h"
#include "console/editors.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "records/bytes.h"
#include "services/files.h"
#include "services/journal.h"
#include "services/stop.h"

namespace torv {
namespace {

constexpr int kCompanyControlRecord = 1;

// The first error of a sequence of steps; later steps still run.
struct FirstError {
  int value = 0;
  void note(int r) {
    if (value == 0 && r < 0) value = r;
  }
};

bool is_up(int rec) { return rec < 0; }

void check_page_range(Kit& k, const SharedState& s, int rec) {
  const bool page_ok = rec >= 1 && rec < s.next_free_page;
  const bool up_ok = rec <= -1 && rec >= -kUpRecords;
  if (!page_ok && !up_ok)
    stop_error(k, kErrInternal, company_file_name(s, rec < 0 ? kUnpresentedStem : kPageStem), rec);
}

bool tran_in_range(const SharedState& s, int rec) { return rec >= 1 && rec <= s.next_free_tran; }

// PAGE and UP share one file number: UP is opened in PAGE's place for one
// transfer and PAGE is open again afterwards.
int transfer_up(Kit& k, SharedState& s, int up_rec, bool write) {
  int page = s.page_file;
  FIL30(k, page);
  s.page_file = static_cast<std::int16_t>(page);
  FirstError err;
  int up = FIL25(k, company_file_name(s, kUnpresentedStem), PageRecord::kSize);
  if (up > 0) {
    err.note(write ? write_record(k, up, up_rec, s.page_record.data(), PageRecord::kSize)
                   : read_record(k, up, up_rec, s.page_record.data(), PageRecord::kSize));
    FIL30(k, up);
  } else {
    err.note(up);
  }
  const int reopened = FIL25(k, company_file_name(s, kPageStem), PageRecord::kSize);
  s.page_file = static_cast<std::int16_t>(reopened > 0 ? reopened : 0);
  err.note(reopened);
  return err.value;
}

// The three fields of one side of a page.
struct SideFields {
  std::int16_t* first;
  std::int16_t* last;
  std::int16_t* count;
  std::int32_t* total;
  std::int32_t* vat;
};

SideFields fields_of(PageRecord& p, char side) {
  if (side == 'P')
    return {&p.payments_first, &p.payments_last, &p.payments_count, &p.payments_total,
            &p.payments_vat};
  return {&p.receipts_first, &p.receipts_last, &p.receipts_count, &p.receipts_total,
          &p.receipts_vat};
}

std::int64_t wide_closing_of(const PageRecord& p) {
  return std::int64_t{p.opening_balance} - p.payments_total + p.receipts_total;
}

// Sums are checked before they are stored; a wrapped value only comes from
// damaged books, and wraps without undefined behaviour.
std::int32_t closing_of(const PageRecord& p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(wide_closing_of(p)));
}

bool fits_i32(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Walks the pages after PAGE record `from_rec` (whose own page is `from`)
// along next_page_rec, a read_page each, under the loop guard: visit(rec,
// page) for each, in chain order, until it returns false. 0 at the chain's
// end (or where visit ended it), kDamaged at a link that loops or leaves
// the PAGE records, or minus the error number of an ignored read, the walk
// ending there.
template <typename Visit>
int walk_later_pages(Kit& k, SharedState& s, int from_rec, const PageRecord& from, Visit&& visit) {
  LinkGuard guard(s.next_free_page - 1);
  (void)guard.visit(from_rec);
  PageRecord page = from;
  for (int rec = page.next_page_rec; rec != 0; rec = page.next_page_rec) {
    if (guard.visit(rec) != LinkGuard::kNew) return kDamaged;
    if (const int r = read_page(k, s, rec, page); r < 0) return r;
    if (!visit(rec, static_cast<const PageRecord&>(page))) return 0;
  }
  return 0;
}

// Whether page `page_rec` with its side `side` changed by (d_total, d_vat)
// keeps every stored sum within 32 bits: the side's total and VAT, its
// closing balance, and the opening and closing balance of every later page
// the balance is carried to. Reads only. 0, kDamaged when the chain of the
// later pages loops or leaves the file, or minus an ignored read's error.
int sums_fit_steps(Kit& k, SharedState& s, int page_rec, char side, std::int64_t d_total,
                   std::int64_t d_vat, bool& fit) {
  fit = true;
  PageRecord page;
  if (const int r = read_page(k, s, page_rec, page); r < 0) return r;
  const SideFields f = fields_of(page, side);
  const std::int64_t total = *f.total + d_total;
  const std::int64_t vat = *f.vat + d_vat;
  const std::int64_t receipts = side == 'P' ? page.receipts_total : total;
  const std::int64_t payments = side == 'P' ? total : page.payments_total;
  std::int64_t closing = page.opening_balance - payments + receipts;
  if (!fits_i32(total) || !fits_i32(vat) || !fits_i32(closing)) {
    fit = false;
    return 0;
  }
  if (is_up(page_rec)) return 0;
  return walk_later_pages(k, s, page_rec, page, [&](int, const PageRecord& later) {
    closing = closing - later.payments_total + later.receipts_total;  // opening = closing before
    fit = fits_i32(closing);
    return fit;
  });
}

int allocate(SharedState& s, int n) {
  const int next = s.next_free_tran;
  if (next < 1 || next + n > kMaxRecordNo) return 0;
  s.next_free_tran = static_cast<std::int16_t>(next + n);
  return next;
}

void put_counters(SharedState& s) {
  bytes::put_i16(s.control_record.data(), ControlRecord::kNextFreePageOffset, s.next_free_page);
  bytes::put_i16(s.control_record.data(), ControlRecord::kNextFreeTranOffset, s.next_free_tran);
}

// An analysis record carries only the split of its line; the rest is zero.
TranRecord analysis_record(const TranRecord& from, std::int16_t prev, std::int16_t next) {
  TranRecord a;
  a.details = from.details;
  a.total = from.total;
  a.vat = from.vat;
  a.vat_code = from.vat_code;
  a.nominal = from.nominal;
  a.prev_tran_rec = prev;
  a.next_tran_rec = next;
  a.analysis_rec = kAnalysisLive;
  return a;
}

// Reads record `rec`, lets `change` alter it and writes it back; a record
// whose read was ignored is not written.
int update_tran(Kit& k, SharedState& s, int rec, const std::function<void(TranRecord&)>& change) {
  TranRecord t;
  if (const int r = read_tran(k, s, rec, t); r < 0) return r;
  change(t);
  return write_tran(k, s, rec, t);
}

}  // namespace

int open_page_files(Kit& k, SharedState& s) {
  FirstError err;
  const int tran = FIL25(k, company_file_name(s, kTranStem), TranRecord::kSize);
  s.tran_file = static_cast<std::int16_t>(tran > 0 ? tran : 0);
  err.note(tran);
  const int page = FIL25(k, company_file_name(s, kPageStem), PageRecord::kSize);
  s.page_file = static_cast<std::int16_t>(page > 0 ? page : 0);
  err.note(page);
  return err.value;
}

int read_page(Kit& k, SharedState& s, int rec, PageRecord& out) {
  check_page_range(k, s, rec);
  s.page_rec_no = static_cast<std::int16_t>(rec);
  const auto before = s.page_record;
  const int r = is_up(rec)
                    ? transfer_up(k, s, -rec, false)
                    : read_record(k, s.page_file, rec, s.page_record.data(), PageRecord::kSize);
  if (r < 0) {
    s.page_record = before;
    return r;
  }
  out = PageRecord::unpack(s.page_record.data());
  return 0;
}

int write_page(Kit& k, SharedState& s, int rec, const PageRecord& page) {
  check_page_range(k, s, rec);
  s.page_rec_no = static_cast<std::int16_t>(rec);
  s.page_record = page.pack();
  return is_up(rec) ? transfer_up(k, s, -rec, true)
                    : write_record(k, s.page_file, rec, s.page_record.data(), PageRecord::kSize);
}

int read_tran(Kit& k, SharedState& s, int rec, TranRecord& out) {
  out = TranRecord{};
  if (!tran_in_range(s, rec)) return 0;
  std::array<std::uint8_t, TranRecord::kSize> b{};
  const int r = read_record(k, s.tran_file, rec, b.data(), b.size());
  if (r == 0) out = TranRecord::unpack(b.data());
  return r;
}

int write_tran(Kit& k, SharedState& s, int rec, const TranRecord& line) {
  if (!tran_in_range(s, rec)) {
    // The number as printed with its sign place: blank for 0 and up.
    trace_line(k, std::string("Ignoring request to WRITE TRANSACTION RECORD") +
                      (rec >= 0 ? " " : "") + std::to_string(rec));
    return 0;
  }
  const auto b = line.pack();
  return write_record(k, s.tran_file, rec, b.data(), b.size());
}

bool tran_room(const SharedState& s, int records) {
  return s.next_free_tran >= 1 && s.next_free_tran + records <= kMaxRecordNo;
}

int allocate_tran(SharedState& s) { return allocate(s, 1); }

bool side_sums_fit(Kit& k, SharedState& s, int page_rec, char side, std::int64_t d_total,
                   std::int64_t d_vat) {
  bool fit = true;
  sums_fit_steps(k, s, page_rec, side, d_total, d_vat, fit);
  return fit;
}
int allocate_analysis(SharedState& s) { return allocate(s, kAnalysisRecords); }

int write_counters(Kit& k, SharedState& s) {
  // After an ignored re-read the buffer still holds the record as last
  // read; writing it keeps the counters on disk, so that no record number
  // is handed out twice by a later run.
  FirstError err;
  err.note(read_control(k, s, kCompanyControlRecord));
  put_counters(s);
  err.note(write_control(k, s, kCompanyControlRecord));
  return err.value;
}

void show_books_damaged(Kit& k) {
  SCR50(k, kBooksDamagedMessage);
  VAR25(k, -3);
}

int find_last_page(Kit& k, SharedState& s, int account, int& rec, int& page_no) {
  rec = account;
  page_no = 0;
  check_page_range(k, s, account);
  // The chain is followed through the file read whole, not a read a page.
  RecordBytes image;
  if (const int r = read_records(k, s.page_file, 1, s.next_free_page - 1, image); r < 0) return r;
  auto page_in = [&](int at) {
    return PageRecord::unpack(image.data() + static_cast<std::size_t>(at - 1) * PageRecord::kSize);
  };
  PageRecord p = page_in(account);
  // A chain runs through PAGE records only, each once: a link that loops or
  // leads anywhere else (into UP too) is damage, and the last page is the
  // one before it.
  LinkGuard guard(s.next_free_page - 1);
  (void)guard.visit(account);
  bool damaged = false;
  for (int next = p.next_page_rec; next != 0; next = p.next_page_rec) {
    if (guard.visit(next) != LinkGuard::kNew) {
      damaged = true;
      break;
    }
    rec = next;
    p = page_in(next);
  }
  page_no = p.page_no;
  s.last_page_no = p.page_no;
  // The last page is left in the buffer, read as every page is.
  if (const int r = read_page(k, s, rec, p); r < 0) return r;
  return damaged ? kDamaged : 0;
}

int later_pages_sound(Kit& k, SharedState& s, int page_rec) {
  if (is_up(page_rec)) return 0;
  PageRecord page;
  if (const int r = read_page(k, s, page_rec, page); r < 0) return r;
  return walk_later_pages(k, s, page_rec, page, [](int, const PageRecord&) { return true; });
}

int find_page(Kit& k, SharedState& s, int from_rec, int page_no, int& rec) {
  rec = 0;
  LinkGuard guard(s.next_free_page - 1);
  for (int at = from_rec; at != 0;) {
    if (guard.visit(at) != LinkGuard::kNew) return kDamaged;
    PageRecord p;
    if (const int r = read_page(k, s, at, p); r < 0) return r;
    if (p.page_no == page_no) {
      rec = at;
      return 0;
    }
    at = p.prev_page_rec;
  }
  return 0;
}

namespace {

int new_page_block_steps(Kit& k, SharedState& s, int last_rec, int& new_rec) {
  new_rec = 0;
  check_page_range(k, s, last_rec);
  if (is_up(last_rec)) stop_error(k, kErrInternal);  // unpresented pages have no successors
  const int base = ((last_rec - 1) / kStoreAccounts) * kStoreAccounts;
  if (s.next_free_page < 1 || s.next_free_page + kStoreAccounts > kMaxRecordNo + 1) return kNoRoom;

  // The whole block is read before anything is written, so that a read the
  // user ignored leaves no account half started.
  std::array<PageRecord, kStoreAccounts> old{};
  for (int i = 0; i < kStoreAccounts; ++i) {
    if (const int r = read_page(k, s, base + 1 + i, old[static_cast<std::size_t>(i)]); r < 0)
      return r;
  }
  const int p = old[static_cast<std::size_t>(last_rec - base - 1)].page_no;
  if (p >= kMaxPageNo) return kNoRoom;
  for (const PageRecord& page : old) {
    if (page.next_page_rec != 0) return kNotLastPages;
  }

  FirstError err;
  for (int i = 0; i < kStoreAccounts; ++i) {
    PageRecord page = old[static_cast<std::size_t>(i)];
    const int rec = base + 1 + i;
    const int n = s.next_free_page;
    s.next_free_page = static_cast<std::int16_t>(n + 1);
    page.next_page_rec = static_cast<std::int16_t>(n);
    err.note(write_page(k, s, rec, page));

    page.page_no = static_cast<std::int16_t>(p + 1);
    page.receipts_first = page.receipts_last = page.receipts_count = 0;
    page.payments_first = page.payments_last = page.payments_count = 0;
    page.first_date = page.last_date = 0;
    page.opening_balance = page.closing_balance;
    page.receipts_total = page.receipts_vat = page.payments_total = page.payments_vat = 0;
    page.prev_page_rec = static_cast<std::int16_t>(rec);
    page.next_page_rec = 0;
    err.note(write_page(k, s, n, page));
    if (rec == last_rec) new_rec = n;
  }
  put_counters(s);
  err.note(write_control(k, s, kCompanyControlRecord));
  s.last_page_no = static_cast<std::int16_t>(p + 1);
  return err.value;
}

// The later pages are read along the guarded chain before any is written:
// a chain that loops or leaves the file is refused (kDamaged, the message
// shown) with nothing written. After an ignored read the pages before it
// are carried.
int balance_forward_steps(Kit& k, SharedState& s, int current_rec, PageRecord& current) {
  FirstError err;
  PageRecord page;
  if (const int r = read_page(k, s, current_rec, page); r < 0) return r;
  std::vector<std::pair<int, PageRecord>> later;
  const int walked = walk_later_pages(k, s, current_rec, page, [&](int rec, const PageRecord& p) {
    later.emplace_back(rec, p);
    return true;
  });
  if (walked == kDamaged) {
    show_books_damaged(k);
    return kDamaged;
  }
  err.note(walked);
  std::int32_t carried = page.closing_balance;
  for (auto& [rec, p] : later) {
    p.opening_balance = carried;
    p.closing_balance = closing_of(p);
    carried = p.closing_balance;
    err.note(write_page(k, s, rec, p));
  }
  err.note(read_page(k, s, current_rec, current));
  return err.value;
}

}  // namespace

// The store's multi-record changes are each one update: a crash leaves all
// of it or none of it in the files. The first error of the steps wins over
// one of completing the update.
int new_page_block(Kit& k, SharedState& s, int last_rec, int& new_rec) {
  UpdateScope unit(k, s, "new page");
  const int r = new_page_block_steps(k, s, last_rec, new_rec);
  const int done = unit.commit();
  return r != 0 ? r : done;
}

int balance_forward(Kit& k, SharedState& s, int current_rec, PageRecord& current) {
  UpdateScope unit(k, s, "balance forward");
  const int r = balance_forward_steps(k, s, current_rec, current);
  const int done = unit.commit();
  return r != 0 ? r : done;
}

int find_stale_chains(Kit& k, SharedState& s, std::array<bool, kStoreAccounts>& stale) {
  stale = {};
  const int records = s.next_free_page - 1;
  if (records < 1) return 0;
  // A handle of its own (the number in s may be another program's), the
  // file read whole in one transfer and the chains followed through it.
  int opened = FIL25(k, company_file_name(s, kPageStem), PageRecord::kSize);
  if (opened <= 0) return opened < 0 ? opened : -kErrInternal;
  RecordBytes image;
  const int read = read_records(k, opened, 1, records, image);
  FIL30(k, opened);
  if (read < 0) return read;
  auto page_in = [&](int at) {
    return PageRecord::unpack(image.data() + static_cast<std::size_t>(at - 1) * PageRecord::kSize);
  };
  int found = 0;
  for (int a = 1; a <= kStoreAccounts && a <= records; ++a) {
    PageRecord page = page_in(a);
    bool bad = false;
    // Each page once and each link once: the link that loops is still a
    // carry to compare, but the page it leads back to is not walked again.
    LinkGuard guard(records);
    for (bool walk = guard.visit(a) == LinkGuard::kNew; walk && !bad;) {
      const std::int64_t closing = wide_closing_of(page);
      if (page.closing_balance != closing) {
        bad = fits_i32(closing);
        break;
      }
      const int next = page.next_page_rec;
      const LinkGuard::Step step = guard.visit(next);
      if (step == LinkGuard::kOutside) break;
      const PageRecord later = page_in(next);
      bad = later.opening_balance != page.closing_balance;
      page = later;
      walk = step == LinkGuard::kNew;
    }
    stale[static_cast<std::size_t>(a - 1)] = bad;
    if (bad) ++found;
  }
  return found;
}

int repair_chains(Kit& k, SharedState& s, const std::array<bool, kStoreAccounts>& stale) {
  // A handle of its own: the number in s may be another program's.
  const std::int16_t held = s.page_file;
  int opened = FIL25(k, company_file_name(s, kPageStem), PageRecord::kSize);
  if (opened <= 0) return opened < 0 ? opened : -kErrInternal;
  s.page_file = static_cast<std::int16_t>(opened);
  FirstError err;
  {
    UpdateScope unit(k, s, "repair");
    for (int a = 1; a <= kStoreAccounts && a < s.next_free_page; ++a) {
      if (!stale[static_cast<std::size_t>(a - 1)]) continue;
      PageRecord first;
      if (const int r = read_page(k, s, a, first); r < 0) {
        err.note(r);
        continue;
      }
      if (first.closing_balance != closing_of(first)) {
        first.closing_balance = closing_of(first);
        err.note(write_page(k, s, a, first));
      }
      err.note(balance_forward_steps(k, s, a, first));
    }
    err.note(unit.commit());
  }
  FIL30(k, opened);
  s.page_file = held;
  return err.value;
}

void offer_chain_repair(Kit& k, SharedState& s) {
  std::array<bool, kStoreAccounts> stale{};
  const int found = find_stale_chains(k, s, stale);
  if (found <= 0) return;
  Text where;
  if (found == 1) {
    for (int a = 1; a <= kStoreAccounts; ++a)
      if (stale[static_cast<std::size_t>(a - 1)])
        where = Text(a <= 5 ? "Bank " : "Cash ") + std::to_string(a <= 5 ? a : a - 5);
  } else {
    where = std::to_string(found) + " accounts";
  }
  // A read-only session may look but never write: it only says so.
  if (k.read_only) {
    SCR50(k, "Balances carried forward are out of date on " + where +
                 " - run the Data Integrity check~B~");
    VAR25(k, -3);
    return;
  }
  // A carry is only as sound as the chains it runs along: it is offered
  // only when the data check finds nothing but balances to put right, and
  // it is the data check's own repair, after its own copy of the books.
  const check::StartCheck checked = check::check_at_start(k, s);
  if (checked.result.clean()) return;
  if (!checked.balances_only()) {
    show_books_damaged(k);
    return;
  }
  const Text ask = "Balances carried forward are out of date on " + where + " - repair [Y/N]? ";
  SCR50(k, ask);
  k.scr().row = 25;
  k.scr().col = static_cast<int>(ask.size()) + 1;
  if (INP30(k, "YN") != "Y") {
    SCR50(k, "Balances not repaired - please run the Data Integrity check~B~");
    VAR25(k, -3);
    return;
  }
  SCR50(k, "Copying The Company's Files - Please Wait");
  Text directory, failure;
  const int r = check::repair_at_start(k, s, checked, directory, failure);
  if (r == 0)
    SCR50(k, "Balances carried forward repaired - the books as they were are in " + directory);
  else if (r > 0)
    SCR50(k, ("Balances not repaired: " + failure).substr(0, 76) + "~B~");
  else
    SCR50(k, "Balances not repaired - please run the Data Integrity check~B~");
  VAR25(k, -3);
}

void stop_damaged_list(Kit& k) {
  set_colour(k, 7, 0);
  SCR05(k, 1, 1, kRows, kCols, k.attr_byte());
  SCR30(k, 1, 1, "Error found in transaction file");
  SCR30(k, 2, 1, "Please run Data Integrity check");
  SCR30(k, 3, 1, "~B~");
  k.p->end_program(kDamagedListStatus);
  std::abort();  // end_program does not come back
}

int load_side(Kit& k, SharedState& s, int page_rec, char side, PageSide& out) {
  out = PageSide{};
  out.page_rec = static_cast<std::int16_t>(page_rec);
  out.side = side;
  PageRecord page;
  if (const int r = read_page(k, s, page_rec, page); r < 0) return r;
  out.page_no = page.page_no;
  out.account_type = page.account_type;
  out.account_no = page.account_no;
  const SideFields f = fields_of(page, side);
  const int count = *f.count;
  if (count < 0 || count > kMaxLines) stop_damaged_list(k);

  // More records than the count is already a mismatch: stopping there also
  // ends a list that loops back on itself.
  int found = 0;
  FirstError err;
  ListGuard guard(count);
  int rec = *f.first;
  for (; rec != 0; guard.took()) {
    if (!guard.room()) stop_damaged_list(k);
    TranRecord t;
    err.note(read_tran(k, s, rec, t));
    ++found;
    out.index[static_cast<std::size_t>(found)] = {static_cast<std::int16_t>(rec), t.prev_tran_rec,
                                                  t.next_tran_rec};
    rec = t.next_tran_rec;
  }
  if (!guard.whole(rec)) stop_damaged_list(k);
  out.first = *f.first;
  out.last = *f.last;
  out.count = static_cast<std::int16_t>(count);
  return err.value;
}

namespace {

int save_line_steps(Kit& k, SharedState& s, PageSide& side, int line_no, bool insertion,
                    const TranRecord& stored, TranRecord& line, const AnalysisBlock* analysis,
                    const std::function<void()>& post) {
  const int count = side.count;
  if (line_no < 1 || line_no > count + 1) stop_error(k, kErrInternal);
  const bool is_new = insertion || line_no == count + 1;
  const bool needs_block = analysis != nullptr && line.analysis_rec <= 0;

  // Room for everything before anything is written.
  if (is_new && count >= kMaxLines) return kNoRoom;
  const int wanted = (is_new ? 1 : 0) + (needs_block ? kAnalysisRecords : 0);
  if (wanted > 0 && !tran_room(s, wanted)) return kNoRoom;
  {
    // A read ignored here leaves the check to the steps below, which meet it again.
    bool fit = true;
    const std::int64_t d_total = std::int64_t{line.total} - (is_new ? 0 : stored.total);
    const std::int64_t d_vat = std::int64_t{line.vat} - (is_new ? 0 : stored.vat);
    // The walk to the last page is the one the balance is carried along:
    // on a chain that loops or leaves the file nothing is written.
    if (sums_fit_steps(k, s, side.page_rec, side.side, d_total, d_vat, fit) == kDamaged) {
      show_books_damaged(k);
      return kDamaged;
    }
    if (!fit) return kTooLarge;
  }

  FirstError err;
  auto& index = side.index;
  const auto at = static_cast<std::size_t>(line_no);

  // 1. The record, and the index opened up for a new line.
  int rec = 0;
  if (is_new) {
    rec = allocate_tran(s);
    for (std::size_t n = static_cast<std::size_t>(count); n >= at; --n) index[n + 1] = index[n];
    index[at] = {};
  } else {
    rec = index[at].rec;
  }
  const std::int16_t prev = index[at - 1].rec;  // entry 0 is zero: no previous line
  const std::int16_t next = index[at + 1].rec;  // zero past the last line

  // 2. The neighbours' links.
  const auto rec16 = static_cast<std::int16_t>(rec);
  if (prev != 0) {
    err.note(update_tran(k, s, prev, [&](TranRecord& t) {
      if (t.next_tran_rec == 0 || insertion) t.next_tran_rec = rec16;
    }));
    index[at - 1].next = rec16;
  }
  if (next != 0) {
    err.note(update_tran(k, s, next, [&](TranRecord& t) {
      if (t.prev_tran_rec == 0 || insertion) t.prev_tran_rec = rec16;
    }));
    index[at + 1].prev = rec16;
  }
  line.prev_tran_rec = prev;
  line.next_tran_rec = next;
  index[at] = {rec16, prev, next};
  if (is_new) side.count = static_cast<std::int16_t>(count + 1);
  if (prev == 0) side.first = rec16;
  if (next == 0) side.last = rec16;

  // 3. The analysis block.
  if (analysis == nullptr) {
    line.analysis_rec = 0;
  } else if (needs_block) {
    line.analysis_rec = static_cast<std::int16_t>(allocate_analysis(s));
  }

  // 4. The line's place, the postings, the analysis records, the line.
  line.page_no = is_up(side.page_rec) ? kUnpresentedPageNo : side.page_no;
  line.side = side.side;
  line.account_type = side.account_type;
  line.account_no = side.account_no;
  if (post) post();
  if (analysis != nullptr) {
    const int a = line.analysis_rec;
    for (int i = 0; i < kAnalysisRecords; ++i) {
      const auto p = static_cast<std::int16_t>(i == 0 ? rec : a + i - 1);
      const auto n = static_cast<std::int16_t>(i == kAnalysisRecords - 1 ? 0 : a + i + 1);
      err.note(
          write_tran(k, s, a + i, analysis_record((*analysis)[static_cast<std::size_t>(i)], p, n)));
    }
  }
  err.note(write_tran(k, s, rec, line));

  // 5. The page.
  PageRecord page;
  if (const int r = read_page(k, s, side.page_rec, page); r < 0) {
    err.note(r);
  } else {
    const SideFields f = fields_of(page, side.side);
    *f.first = side.first;
    *f.last = side.last;
    *f.count = side.count;
    if (line.date != 0) {
      // Plain numeric order of the stored YYMMDD values.
      if (page.first_date == 0 || page.first_date > line.date) page.first_date = line.date;
      if (page.last_date == 0 || page.last_date < line.date) page.last_date = line.date;
    }
    *f.total += line.total - (is_new ? 0 : stored.total);
    *f.vat += line.vat - (is_new ? 0 : stored.vat);
    page.closing_balance = closing_of(page);
    err.note(write_page(k, s, side.page_rec, page));
    // 6. The later pages of the account, in the same update.
    if (!is_up(side.page_rec) && page.next_page_rec != 0)
      err.note(balance_forward_steps(k, s, side.page_rec, page));
  }

  // 7. The counters.
  err.note(write_counters(k, s));
  return err.value;
}

int delete_line_steps(Kit& k, SharedState& s, PageSide& side, int line_no) {
  const int count = side.count;
  if (line_no < 1 || line_no > count) stop_error(k, kErrInternal);
  auto& index = side.index;
  const auto at = static_cast<std::size_t>(line_no);
  const int rec = index[at].rec;
  if (!is_up(side.page_rec)) {
    // The balance is carried along the later pages: on a chain that loops or
    // leaves the file nothing is written. A read ignored here leaves the
    // chain to the carry below, which meets it again.
    if (later_pages_sound(k, s, side.page_rec) == kDamaged) {
      show_books_damaged(k);
      return kDamaged;
    }
  }

  TranRecord line;
  if (const int r = read_tran(k, s, rec, line); r < 0) return r;
  FirstError err;
  line.page_no = 0;
  err.note(write_tran(k, s, rec, line));
  if (line.analysis_rec > 0) {
    for (int i = 0; i < kAnalysisRecords; ++i) {
      err.note(update_tran(k, s, line.analysis_rec + i,
                           [](TranRecord& t) { t.analysis_rec = kAnalysisDeleted; }));
    }
  }

  // Out of the list: the neighbours meet, or the side's ends move on.
  const std::int16_t prev = index[at - 1].rec;
  const std::int16_t next = index[at + 1].rec;
  if (prev != 0) {
    err.note(update_tran(k, s, prev, [&](TranRecord& t) { t.next_tran_rec = next; }));
    index[at - 1].next = next;
  } else {
    side.first = next;
  }
  if (next != 0) {
    err.note(update_tran(k, s, next, [&](TranRecord& t) { t.prev_tran_rec = prev; }));
    index[at + 1].prev = prev;
  } else {
    side.last = prev;
  }
  for (std::size_t n = at; n < static_cast<std::size_t>(count); ++n) index[n] = index[n + 1];
  index[static_cast<std::size_t>(count)] = {};
  side.count = static_cast<std::int16_t>(count - 1);

  PageRecord page;
  if (const int r = read_page(k, s, side.page_rec, page); r < 0) {
    err.note(r);
    return err.value;
  }
  const SideFields f = fields_of(page, side.side);
  *f.first = side.first;
  *f.last = side.last;
  *f.count = side.count;
  *f.total -= line.total;
  *f.vat -= line.vat;
  page.closing_balance = closing_of(page);
  err.note(write_page(k, s, side.page_rec, page));
  if (!is_up(side.page_rec) && page.next_page_rec != 0)
    err.note(balance_forward_steps(k, s, side.page_rec, page));
  return err.value;
}

}  // namespace

int save_line(Kit& k, SharedState& s, PageSide& side, int line_no, bool insertion,
              const TranRecord& stored, TranRecord& line, const AnalysisBlock* analysis,
              const std::function<void()>& post) {
  UpdateScope unit(k, s, insertion ? "posting insert" : "posting save");
  const int r = save_line_steps(k, s, side, line_no, insertion, stored, line, analysis, post);
  const int done = unit.commit();
  return r != 0 ? r : done;
}

int delete_line(Kit& k, SharedState& s, PageSide& side, int line_no) {
  UpdateScope unit(k, s, "posting delete");
  const int r = delete_line_steps(k, s, side, line_no);
  const int done = unit.commit();
  return r != 0 ? r : done;
}

int read_analysis(Kit& k, SharedState& s, int first, AnalysisBlock& out) {
  FirstError err;
  for (int i = 0; i < kAnalysisRecords; ++i)
    err.note(read_tran(k, s, first + i, out[static_cast<std::size_t>(i)]));
  return err.value;
}

}  // namespace torv
