// SPDX-License-Identifier: GPL-3.0-or-later
// The data check: reading the books whole, finding what does not agree,
// and building the repaired copy whose differences are written back.
#include "company/books_check.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "company/archive.h"
#include "company/book_walk.h"
#include "company/company.h"
#include "company/control.h"
#include "company/defaults.h"
#include "company/nominal.h"
#include "company/pages.h"
#include "console/util.h"
#include "records/money_date.h"
#include "services/files.h"
#include "services/journal.h"

namespace torv::check {
namespace {

constexpr std::size_t kMaxRecords = 32767;  // record numbers are i16

// ---- reading ----

struct FirstError {
  int value = 0;
  void note(int r) {
    if (value == 0 && r < 0) value = r;
  }
};

// Whole records in file n of `len`-byte records; `cut` when the file ends
// inside a record.
std::size_t records_in(Kit& k, int n, std::size_t len, bool& cut) {
  cut = false;
  if (n < 1 || n > kMaxFiles || k.files[static_cast<std::size_t>(n)].fd < 0) return 0;
  std::uint64_t size = 0;
  if (!k.p->file_size(k.files[static_cast<std::size_t>(n)].fd, size).ok()) return 0;
  cut = size % len != 0;
  return static_cast<std::size_t>(size / len);
}

// Records 1..count of file n, read whole in one transfer; after an ignored
// read every record is all zero.
template <typename R>
int read_all_records(Kit& k, int n, std::size_t count, std::vector<R>& out) {
  out.assign(count, R{});
  if (count == 0) return 0;
  RecordBytes image;
  const int res = read_records(k, n, 1, static_cast<int>(count), image);
  if (res != 0 || image.size() < count * R::kSize) return res;
  for (std::size_t r = 1; r <= count; ++r) out[r - 1] = R::unpack(image.data() + (r - 1) * R::kSize);
  return 0;
}

// ---- the books as the check sees them ----

Text side_name(char side) { return side == 'P' ? "payments" : "receipts"; }

bool all_zero(const PageRecord& p) { return p == PageRecord{}; }
bool all_zero(const TranRecord& t) { return t == TranRecord{}; }

char type_of(int position) { return position <= 5 ? 'B' : 'C'; }
char number_of(int position) { return static_cast<char>('0' + (position - 1) % 5 + 1); }

bool fits_i32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

Text money(std::int64_t v) {
  if (!fits_i32(v)) {
    const std::int64_t a = v < 0 ? -v : v;
    const Text cents = std::to_string(a % 100);
    return Text(v < 0 ? "-" : "") + std::to_string(a / 100) + "." + (cents.size() < 2 ? "0" : "") +
           cents;
  }
  const Text m = format_money(static_cast<std::int32_t>(v), 12);
  return m.substr(m.find_first_not_of(' '));
}

// A page side: PAGE record rec (> 0) or UP record -rec, side 'R' or 'P'.
struct SideRef {
  int rec = 0;
  char side = 'R';
  auto operator<=>(const SideRef&) const = default;
};

struct Checker {
  const Books& b;
  CheckResult out;
  Books& fix;  // out.repaired

  // Chain of PAGE records of every account, page 1 first.
  std::array<std::vector<int>, kAccounts + 1> chain{};
  std::vector<int> page_account;  // PAGE record -> account position on whose chain it lies
  // Which page a line naming (type, number, page_no) belongs to; 0 ambiguous.
  std::map<std::tuple<char, char, int>, int> page_by_key;
  std::set<std::tuple<char, char, int>> ambiguous;
  // Lines (TRAN numbers) of every side after the rebuild, in order.
  std::map<SideRef, std::vector<int>> members;
  std::vector<int> on_list;  // TRAN record -> how many walked lists reach it
  std::set<int> homeless;    // live lines naming a page that does not exist
  int highest_tran_used = 0;
  bool pages_lost = false;  // the PAGE file is shorter than the records in use
  bool lines_lost = false;  // so is the TRAN file
  // Sides left as stored: their list runs past the end of a short TRAN file,
  // or their page is on a chain that cannot be relinked but is not the account's own.
  std::set<SideRef> lost_sides;
  std::set<int> strange_pages;  // those pages (PAGE records)
  std::set<int> kept_as_stored;  // the records on those lists, which no repair may change
  std::set<int> held_lines;  // the same, found before the lists are walked
  // Set once the lists are judged: something unrepaired may hide lines, so
  // nothing summed from the lines is repaired.
  bool hidden = false;

  explicit Checker(const Books& books) : b(books), fix(out.repaired) { out.repaired = books; }

  void note(const Text& text, bool repairable) { out.findings.push_back({text, repairable}); }
  void note_balance(const Text& text, bool repairable) {
    out.findings.push_back({text, repairable, true});
  }

  PageRecord& fixed_page(int rec) {
    return rec < 0 ? fix.ups[static_cast<std::size_t>(-rec - 1)]
                   : fix.pages[static_cast<std::size_t>(rec - 1)];
  }
  const PageRecord& page(int rec) const {
    return rec < 0 ? b.ups[static_cast<std::size_t>(-rec - 1)]
                   : b.pages[static_cast<std::size_t>(rec - 1)];
  }
  const TranRecord& tran(int rec) const { return b.trans[static_cast<std::size_t>(rec - 1)]; }
  TranRecord& fixed_tran(int rec) { return fix.trans[static_cast<std::size_t>(rec - 1)]; }
  bool tran_exists(int rec) const {
    return rec >= 1 && static_cast<std::size_t>(rec) <= b.trans.size();
  }

  Text where(int rec) const {
    if (rec < 0) return "Bank " + std::to_string(-rec) + " unpresented items";
    const PageRecord& p = page(rec);
    const int a = page_account[static_cast<std::size_t>(rec)];
    const Text acct = a > 0 ? account_label(a)
                            : Text(1, p.account_type) + Text(1, p.account_no);
    return acct + " page " + std::to_string(p.page_no);
  }
  Text where(const SideRef& r) const { return where(r.rec) + " " + side_name(r.side); }

  static std::int16_t* first_of(PageRecord& p, char side) {
    return side == 'P' ? &p.payments_first : &p.receipts_first;
  }
  static std::int16_t* last_of(PageRecord& p, char side) {
    return side == 'P' ? &p.payments_last : &p.receipts_last;
  }
  static std::int16_t* count_of(PageRecord& p, char side) {
    return side == 'P' ? &p.payments_count : &p.receipts_count;
  }
  static std::int32_t* total_of(PageRecord& p, char side) {
    return side == 'P' ? &p.payments_total : &p.receipts_total;
  }
  static std::int32_t* vat_of(PageRecord& p, char side) {
    return side == 'P' ? &p.payments_vat : &p.receipts_vat;
  }

  // ---- page chains ----
  // An account's chain as its links lead, with what was met on the way.
  struct Followed {
    std::vector<int> recs;
    std::vector<Finding> notes;
    bool broken = false;  // the links do not lead through the account's pages
    // recs from this index on are not the account's own pages
    std::size_t strangers = std::numeric_limits<std::size_t>::max();
  };

  // Under the walks' loop guard over the records the PAGE file holds; a page
  // already on another account's chain is a loop too.
  Followed follow(int a) const {
    Followed f;
    LinkGuard guard(static_cast<int>(b.pages.size()));
    int rec = a, prev = 0, expected = 1;
    (void)guard.visit(rec);
    for (;;) {
      const PageRecord& p = page(rec);
      f.recs.push_back(rec);
      const Text here = account_label(a) + " page record " + std::to_string(rec);
      if (p.account_type != type_of(a) || p.account_no != number_of(a)) {
        f.notes.push_back({here + " is marked for another account", false});
        f.broken = true;
        f.strangers = std::min(f.strangers, f.recs.size() - 1);
      }
      if (p.page_no != expected) {
        f.notes.push_back({here + " has page number " + std::to_string(p.page_no) +
                               ", expected " + std::to_string(expected),
                           false});
        f.broken = true;
        f.strangers = std::min(f.strangers, f.recs.size() - 1);
      } else if (rec != 10 * (expected - 1) + a) {
        f.notes.push_back(
            {here + " (page " + std::to_string(expected) + ") lies outside its block of ten", false});
      }
      if (p.prev_page_rec != prev)
        f.notes.push_back({here + ": back link " + std::to_string(p.prev_page_rec) +
                               ", should be " + std::to_string(prev),
                           true});
      const int next = p.next_page_rec;
      if (next == 0) break;
      const LinkGuard::Step step = guard.visit(next);
      if (step == LinkGuard::kOutside) {
        f.notes.push_back(
            {here + ": next page link " + std::to_string(next) + " is outside the PAGE file", false});
        f.broken = true;
        break;
      }
      if (step == LinkGuard::kLoop || page_account[static_cast<std::size_t>(next)] != 0) {
        f.notes.push_back({here + ": next page link " + std::to_string(next) +
                               " leads back into a chain already followed",
                           false});
        f.broken = true;
        break;
      }
      prev = rec;
      rec = next;
      ++expected;
    }
    return f;
  }

  // The account's pages by the block layout: records a, a+10, ... up to the
  // first empty record, each carrying the account and its page number.
  // Empty when the layout does not hold, or when following it would leave a
  // page of the account off the chain. Records past a next-free counter that
  // is too low count too: the repair raises the counter over them.
  std::vector<int> layout_chain(int a) const {
    if (pages_lost) return {};
    std::vector<int> recs;
    for (std::size_t rec = static_cast<std::size_t>(a); rec <= b.pages.size(); rec += 10) {
      const PageRecord& p = b.pages[rec - 1];
      if (all_zero(p)) break;
      if (p.account_type != type_of(a) || p.account_no != number_of(a) ||
          p.page_no != static_cast<int>(recs.size()) + 1 || page_account[rec] != 0)
        return {};
      recs.push_back(static_cast<int>(rec));
    }
    if (recs.empty()) return {};
    const int next = page(recs.back()).next_page_rec;
    if (next != 0) {
      if (next < 1 || static_cast<std::size_t>(next) > b.pages.size()) return {};
      const PageRecord& n = page(next);
      if (n.account_type == type_of(a) && n.account_no == number_of(a) &&
          n.page_no == static_cast<int>(recs.size()) + 1)
        return {};
    }
    return recs;
  }

  void relink_chain(const std::vector<int>& recs) {
    for (std::size_t i = 0; i < recs.size(); ++i) {
      PageRecord& f = fixed_page(recs[i]);
      f.prev_page_rec = static_cast<std::int16_t>(i == 0 ? 0 : recs[i - 1]);
      f.next_page_rec = static_cast<std::int16_t>(i + 1 == recs.size() ? 0 : recs[i + 1]);
    }
  }

  // A file shorter than the records the counters say are in use, or one
  // that ends inside a record: what was cut off is lost.
  bool cut_short(const Text& file, std::size_t whole, bool part, int next_free, const Text& what) {
    const int used = next_free - 1;
    if (!part && used <= static_cast<int>(whole)) return false;
    note("The " + file + " file ends at record " + std::to_string(whole) +
             (part ? " and part of the next" : "") + ", but the books use records to " +
             std::to_string(used) + ": " + what + " were lost - restore a backup",
         false);
    return true;
  }

  void check_files() {
    pages_lost = cut_short("PAGE", b.pages.size(), b.page_file_cut, b.next_free_page, "pages");
    lines_lost = cut_short("TRAN", b.trans.size(), b.tran_file_cut, b.next_free_tran, "lines");
  }

  void check_chains() {
    page_account.assign(b.pages.size() + 1, 0);
    for (int a = 1; a <= kAccounts; ++a) {
      if (static_cast<std::size_t>(a) > b.pages.size()) {
        note(account_label(a) + ": the PAGE file has no first page (record " + std::to_string(a) +
                 ")",
             false);
        continue;
      }
      Followed f = follow(a);
      std::vector<int> recs = f.recs;
      if (f.broken) {
        const std::vector<int> laid = layout_chain(a);
        if (laid.empty()) {
          for (const Finding& n : f.notes) note(n.text, false);
          // Records past the point where the chain leaves the account's
          // pages are kept as stored: repairing their lists could give the
          // layout back to the chain, and the chain would only then be
          // relinked, by a second repair.
          for (std::size_t i = f.strangers; i < recs.size(); ++i) strange_pages.insert(recs[i]);
        } else {
          const auto first_fault = std::find_if(f.notes.begin(), f.notes.end(),
                                                [](const Finding& n) { return !n.repairable; });
          note(first_fault->text + "; the chain is relinked by the blocks of ten: " +
                   std::to_string(laid.size()) + " pages, records " + std::to_string(laid.front()) +
                   " to " + std::to_string(laid.back()),
               true);
          recs = laid;
          relink_chain(recs);
        }
      } else {
        for (const Finding& n : f.notes) note(n.text, n.repairable);
        relink_chain(recs);
      }
      for (int rec : recs) page_account[static_cast<std::size_t>(rec)] = a;
      chain[static_cast<std::size_t>(a)] = recs;
    }
    for (std::size_t r = 1; r <= b.pages.size(); ++r) {
      if (page_account[r] == 0 && !all_zero(b.pages[r - 1]))
        note("PAGE record " + std::to_string(r) + " is on no account's chain of pages", false);
    }
    if (b.up_missing) {
      note("The UP file (unpresented items) is missing: its five records are made again", true);
    } else if (b.up_records < kUpPages) {
      note("The UP file (unpresented items) holds " + std::to_string(b.up_records) +
               " of its five records: the others are made again",
           true);
    }
    for (int u = b.up_missing ? 1 : b.up_records + 1; u <= kUpPages; ++u)
      fixed_page(-u) = default_unpresented_page(u);
    for (int u = 1; u <= std::min(b.up_records, kUpPages); ++u) {
      const PageRecord& p = page(-u);
      if (p.page_no != 0 || p.account_type != 'B' || p.account_no != number_of(u) ||
          p.prev_page_rec != 0 || p.next_page_rec != 0)
        note("UP record " + std::to_string(u) + " is not the unpresented page of Bank " +
                 std::to_string(u),
             false);
    }
  }

  void index_pages() {
    auto add = [&](char type, char no, int page_no, int rec) {
      const auto key = std::make_tuple(type, no, page_no);
      if (page_by_key.count(key) != 0) ambiguous.insert(key);
      page_by_key[key] = rec;
    };
    for (int a = 1; a <= kAccounts; ++a)
      for (int rec : chain[static_cast<std::size_t>(a)])
        add(type_of(a), number_of(a), page(rec).page_no, rec);
    for (int u = 1; u <= kUpPages; ++u) add('B', number_of(u), kUnpresentedPageNo, -u);
  }

  // ---- line lists ----
  // Lines (not analysis records) that name a side, in record order.
  std::map<SideRef, std::vector<int>> claimants() {
    std::map<SideRef, std::vector<int>> out_claims;
    for (std::size_t r = 1; r <= b.trans.size(); ++r) {
      const TranRecord& t = b.trans[r - 1];
      if (t.page_no == 0 || t.analysis_rec < 0) continue;
      const Text line = "Line " + std::to_string(r);
      if (t.side != 'R' && t.side != 'P') {
        note(line + " is live but names no side (receipts or payments)", false);
        continue;
      }
      const auto key = std::make_tuple(t.account_type, t.account_no, static_cast<int>(t.page_no));
      const auto it = page_by_key.find(key);
      if (it == page_by_key.end()) {
        // Judged once the lists are walked: a list that reaches it gives it a home.
        homeless.insert(static_cast<int>(r));
        continue;
      }
      if (ambiguous.count(key) != 0) {
        note(line + " names a page number that two pages of its account carry", false);
        continue;
      }
      out_claims[{it->second, t.side}].push_back(static_cast<int>(r));
    }
    return out_claims;
  }

  bool claims(const TranRecord& t, const SideRef& ref) const {
    if (t.page_no == 0 || t.analysis_rec < 0 || t.side != ref.side) return false;
    const auto key = std::make_tuple(t.account_type, t.account_no, static_cast<int>(t.page_no));
    const auto it = page_by_key.find(key);
    return it != page_by_key.end() && it->second == ref.rec && ambiguous.count(key) == 0;
  }

  // Walks the side as the posting program does and notes what it meets.
  std::vector<int> walk(const SideRef& ref) {
    std::vector<int> walked;
    PageRecord p = page(ref.rec);
    const int first = *first_of(p, ref.side), last = *last_of(p, ref.side);
    const int count = *count_of(p, ref.side);
    const Text w = where(ref);
    const std::size_t first_note = out.findings.size();
    if (count < 0 || count > kMaxLines) note(w + ": line count " + std::to_string(count) +
                                                 " is outside 0 to 999", true);
    LinkGuard guard(static_cast<int>(b.trans.size()));
    int rec = first, prev = 0, found = 0;
    while (rec != 0) {
      const LinkGuard::Step step = guard.visit(rec);
      if (step == LinkGuard::kOutside) {
        if (lines_lost && rec > static_cast<int>(b.trans.size())) {
          // Cut off the end of the file: the lines from here on are gone,
          // and the repair leaves the side as it is, so nothing found on
          // its walk is repaired either.
          lost_sides.insert(ref);
          for (std::size_t i = first_note; i < out.findings.size(); ++i)
            out.findings[i].repairable = false;
          const int lost = std::max(count - found, 1);
          note(w + ": its list goes on to line " + std::to_string(rec) +
                   ", past the end of the TRAN file: " + std::to_string(lost) +
                   (lost == 1 ? " line was" : " lines were") + " lost - restore a backup",
               false);
          return walked;
        }
        note(w + ": link " + std::to_string(rec) + " is outside the TRAN file", true);
        break;
      }
      if (step == LinkGuard::kLoop) {
        note(w + ": the list runs back into line " + std::to_string(rec), true);
        break;
      }
      walked.push_back(rec);
      ++found;
      highest_tran_used = std::max(highest_tran_used, rec);
      const TranRecord& t = tran(rec);
      if (++on_list[static_cast<std::size_t>(rec)] == 2)
        note("Line " + std::to_string(rec) + " is on two lists (again on " + w + ")", true);
      if (!claims(t, ref) && homeless.count(rec) == 0) {
        Text what = t.analysis_rec < 0 ? "an analysis record"
                    : t.page_no == 0   ? "a deleted line"
                                       : "a line of another page or side";
        note(w + ": record " + std::to_string(rec) + " on the list is " + what, true);
      }
      if (t.prev_tran_rec != prev)
        note(w + ": line " + std::to_string(rec) + " links back to " +
                 std::to_string(t.prev_tran_rec) + ", should be " + std::to_string(prev),
             true);
      prev = rec;
      rec = t.next_tran_rec;
    }
    if (found != count)
      note(w + ": count " + std::to_string(count) + ", the list holds " + std::to_string(found) +
               " line" + (found == 1 ? "" : "s"),
           true);
    if (last != prev)
      note(w + ": last line " + std::to_string(last) + ", the list ends at " + std::to_string(prev),
           true);
    return walked;
  }

  // A line on this side's list that names a page which does not exist
  // stays where its list has it and takes the side's page, side and account.
  void adopt(const SideRef& ref, const std::vector<int>& walked, std::vector<int>& claimed) {
    for (int rec : walked) {
      // A line a list left as stored holds is changed by no repair.
      if (homeless.count(rec) == 0 || held_lines.count(rec) != 0) continue;
      homeless.erase(rec);
      const TranRecord& t = tran(rec);
      note(where(ref) + ": line " + std::to_string(rec) + " on the list names " +
               Text(1, t.account_type) + Text(1, t.account_no) + " page " +
               std::to_string(t.page_no) + ", which does not exist",
           true);
      TranRecord& f = fixed_tran(rec);
      const PageRecord& p = page(ref.rec);
      f.page_no = ref.rec < 0 ? kUnpresentedPageNo : p.page_no;
      f.side = ref.side;
      if (ref.rec < 0) {
        f.account_type = 'B';
        f.account_no = number_of(-ref.rec);
      } else {
        f.account_type = type_of(page_account[static_cast<std::size_t>(ref.rec)]);
        f.account_no = number_of(page_account[static_cast<std::size_t>(ref.rec)]);
      }
      claimed.insert(std::lower_bound(claimed.begin(), claimed.end(), rec), rec);
    }
  }

  // The side's lines after the rebuild: its own order from the first line
  // forward and from the last line backward as far as the links hold,
  // the lines between in record order.
  std::vector<int> rebuild(const SideRef& ref, const std::vector<int>& claimed) {
    // A line held on a list left as stored is not this side's to order.
    std::set<int> claim_set;
    for (int rec : claimed)
      if (held_lines.count(rec) == 0) claim_set.insert(rec);
    std::set<int> used;
    std::vector<int> head, tail;
    PageRecord p = page(ref.rec);
    // A first-line field that points into the list: the lines before it
    // are found through their back links.
    int start = *first_of(p, ref.side);
    if (claim_set.count(start) != 0) {
      std::set<int> behind{start};
      for (int rec = tran(start).prev_tran_rec; claim_set.count(rec) != 0 && behind.count(rec) == 0;
           rec = tran(rec).prev_tran_rec) {
        behind.insert(rec);
        start = rec;
      }
    }
    for (int rec = start; claim_set.count(rec) != 0 && used.count(rec) == 0;
         rec = tran(rec).next_tran_rec) {
      head.push_back(rec);
      used.insert(rec);
    }
    for (int rec = *last_of(p, ref.side); claim_set.count(rec) != 0 && used.count(rec) == 0;
         rec = tran(rec).prev_tran_rec) {
      tail.push_back(rec);
      used.insert(rec);
    }
    std::vector<int> order = head;
    for (int rec : claimed) {
      if (held_lines.count(rec) != 0) {
        // It stays on the list left as stored that holds it: taking it in
        // here too would put it on two lists.
        note(where(ref) + ": line " + std::to_string(rec) +
                 " belongs here but is held on a list that is left as stored",
             false);
        continue;
      }
      if (used.count(rec) != 0) continue;
      note(where(ref) + ": line " + std::to_string(rec) + " belongs here but is not on the list",
           true);
      order.push_back(rec);
    }
    order.insert(order.end(), tail.rbegin(), tail.rend());
    return order;
  }

  void apply_order(const SideRef& ref, const std::vector<int>& order) {
    PageRecord& fp = fixed_page(ref.rec);
    const int n = static_cast<int>(order.size());
    *first_of(fp, ref.side) = static_cast<std::int16_t>(n == 0 ? 0 : order.front());
    *last_of(fp, ref.side) = static_cast<std::int16_t>(n == 0 ? 0 : order.back());
    *count_of(fp, ref.side) = static_cast<std::int16_t>(n);
    for (int i = 0; i < n; ++i) {
      TranRecord& t = fixed_tran(order[static_cast<std::size_t>(i)]);
      t.prev_tran_rec = static_cast<std::int16_t>(i == 0 ? 0 : order[static_cast<std::size_t>(i - 1)]);
      t.next_tran_rec =
          static_cast<std::int16_t>(i == n - 1 ? 0 : order[static_cast<std::size_t>(i + 1)]);
    }
  }

  std::vector<SideRef> all_sides() const {
    std::vector<SideRef> sides;
    for (int a = 1; a <= kAccounts; ++a)
      for (int rec : chain[static_cast<std::size_t>(a)])
        for (char side : {'R', 'P'}) sides.push_back({rec, side});
    for (int u = 1; u <= kUpPages; ++u)
      for (char side : {'R', 'P'}) sides.push_back({-u, side});
    return sides;
  }

  // Every start marker of a side is closed by an end marker before the next
  // start, as the posting program's leaving check requires. A marker
  // without its partner (an F3 saved by a run that then ended) is removed:
  // which line should close a block is the user's to say again.
  // `may_repair` false for a list left as it is.
  void check_block_markers(const SideRef& ref, const std::vector<int>& order, bool may_repair) {
    int open = 0;  // the line number of the open block's start
    // Removes the marker of `line` unless a list left as stored holds it.
    auto unmark = [&](int line, const Text& text) {
      const int rec = order[static_cast<std::size_t>(line - 1)];
      const bool fix_it =
          may_repair && held_lines.count(rec) == 0 && kept_as_stored.count(rec) == 0;
      note(text + (fix_it ? "; the marker is removed" : ""), fix_it);
      if (fix_it) fixed_tran(rec).block_marker = ' ';
    };
    auto unclosed = [&] {
      unmark(open, where(ref) + ": the block started on line " + std::to_string(open) +
                       " has no end marker");
    };
    for (std::size_t i = 0; i < order.size(); ++i) {
      const int line = static_cast<int>(i) + 1;
      const char marker = tran(order[i]).block_marker;
      if (marker == 'B') {
        if (open != 0) unclosed();
        open = line;
      } else if (marker == 'E') {
        if (open == 0)
          unmark(line, where(ref) + ": the block end marker on line " + std::to_string(line) +
                           " has no start marker");
        open = 0;
      }
    }
    if (open != 0) unclosed();
  }

  // The lines on a side's list as its links lead, without notes; `past_end`
  // when the list runs past the end of a TRAN file cut short.
  std::vector<int> quiet_walk(const SideRef& ref, bool& past_end) const {
    std::vector<int> lines;
    LinkGuard guard(static_cast<int>(b.trans.size()));
    PageRecord p = page(ref.rec);
    for (int rec = *first_of(p, ref.side); rec != 0; rec = tran(rec).next_tran_rec) {
      const LinkGuard::Step step = guard.visit(rec);
      if (step == LinkGuard::kOutside) {
        past_end = lines_lost && rec > static_cast<int>(b.trans.size());
        break;
      }
      if (step == LinkGuard::kLoop) break;
      lines.push_back(rec);
    }
    return lines;
  }

  void check_lists() {
    on_list.assign(b.trans.size() + 1, 0);
    auto claimed = claimants();
    // The lists left as stored are known before any list is rebuilt, so
    // that no side takes in a line one of them holds, whichever comes first.
    for (const SideRef& ref : all_sides()) {
      // Only these can be left as stored: the others are walked once, below.
      if (strange_pages.count(ref.rec) == 0 && !lines_lost) continue;
      bool past_end = false;
      const std::vector<int> lines = quiet_walk(ref, past_end);
      if (strange_pages.count(ref.rec) != 0 || past_end) held_lines.insert(lines.begin(), lines.end());
    }
    for (const SideRef& ref : all_sides()) {
      const std::size_t first_note = out.findings.size();
      const std::vector<int> walked = walk(ref);
      if (strange_pages.count(ref.rec) != 0) {
        lost_sides.insert(ref);
        for (std::size_t i = first_note; i < out.findings.size(); ++i)
          out.findings[i].repairable = false;
      }
      if (lost_sides.count(ref) != 0) {
        members[ref] = walked;  // kept as stored: what is left cannot be judged
        kept_as_stored.insert(walked.begin(), walked.end());
        continue;
      }
      adopt(ref, walked, claimed[ref]);
      std::vector<int> order = rebuild(ref, claimed[ref]);
      if (static_cast<int>(order.size()) > kMaxLines) {
        note(where(ref) + ": " + std::to_string(order.size()) +
                 " lines name this side, more than a side holds; the list is left as it is",
             false);
        order.clear();
        PageRecord p = page(ref.rec);
        for (int rec = *first_of(p, ref.side), steps = 0;
             rec != 0 && tran_exists(rec) && steps < kMaxLines; rec = tran(rec).next_tran_rec, ++steps)
          order.push_back(rec);
        check_block_markers(ref, order, false);
      } else {
        apply_order(ref, order);
        check_block_markers(ref, order, true);
      }
      members[ref] = order;
    }
    for (int rec : homeless) {
      const TranRecord& t = tran(rec);
      note("Line " + std::to_string(rec) + " names " + Text(1, t.account_type) +
               Text(1, t.account_no) + " page " + std::to_string(t.page_no) +
               ", which does not exist, and no list reaches it",
           false);
    }
  }

  // ---- analysis blocks ----
  void check_analysis() {
    std::vector<int> block_owner(b.trans.size() + 1, 0);
    for (const auto& [ref, order] : members) {
      for (int rec : order) {
        const TranRecord& t = tran(rec);
        const Text line = "Line " + std::to_string(rec) + " (" + where(ref) + ")";
        if (t.analysis_rec <= 0) {
          if (t.nominal < 0 || t.nominal > kNominalCount)
            note(line + " has nominal account " + std::to_string(t.nominal), false);
          continue;
        }
        const int a = t.analysis_rec;
        if (!tran_exists(a + kAnalysisRecords - 1)) {
          note(line + ": its analysis records " + std::to_string(a) + " to " +
                   std::to_string(a + 5) + " are outside the TRAN file",
               false);
          continue;
        }
        highest_tran_used = std::max(highest_tran_used, a + kAnalysisRecords - 1);
        if (t.nominal != -1)
          note(line + " is analysed but carries nominal account " + std::to_string(t.nominal),
               false);
        for (int i = 0; i < kAnalysisRecords; ++i) {
          const int r = a + i;
          const TranRecord& x = tran(r);
          const Text slot = line + ": analysis record " + std::to_string(r);
          if (block_owner[static_cast<std::size_t>(r)] != 0) {
            note(slot + " also belongs to line " +
                     std::to_string(block_owner[static_cast<std::size_t>(r)]),
                 false);
            continue;
          }
          block_owner[static_cast<std::size_t>(r)] = rec;
          if (x.analysis_rec >= 0 && x.page_no != 0) {
            note(slot + " is a line, not an analysis record", false);
            continue;
          }
          // A side left as stored keeps its lines' analysis records as they
          // are too, and a record on such a list is never relinked here.
          const bool keep = lost_sides.count(ref) != 0 || kept_as_stored.count(r) != 0;
          const auto prev = static_cast<std::int16_t>(i == 0 ? rec : r - 1);
          const auto next = static_cast<std::int16_t>(i == kAnalysisRecords - 1 ? 0 : r + 1);
          TranRecord& f = fixed_tran(r);
          if (x.analysis_rec != kAnalysisLive) {
            note(slot + " is marked " + std::to_string(x.analysis_rec) + ", not live (-1)", !keep);
            if (!keep) f.analysis_rec = kAnalysisLive;
          }
          if (x.prev_tran_rec != prev || x.next_tran_rec != next) {
            note(slot + " is linked " + std::to_string(x.prev_tran_rec) + "/" +
                     std::to_string(x.next_tran_rec) + ", should be " + std::to_string(prev) +
                     "/" + std::to_string(next),
                 !keep);
            if (!keep) {
              f.prev_tran_rec = prev;
              f.next_tran_rec = next;
            }
          }
          if (x.page_no != 0) {
            note(slot + " carries page number " + std::to_string(x.page_no), !keep);
            if (!keep) f.page_no = 0;
          }
        }
      }
    }
  }

  // True when `hidden`; counts what is held back for the closing finding.
  int held = 0;
  bool held_back() {
    if (hidden) ++held;
    return hidden;
  }

  bool created(int n) const {
    return n >= 1 && n <= kNominalCount && static_cast<std::size_t>(n) <= b.nominals.size() &&
           !b.nominals[static_cast<std::size_t>(n - 1)].empty();
  }

  // ---- what the lines carry ----
  static bool valid_date(std::int32_t d) {
    if (d == 0) return true;  // a line without a date
    if (d < 0 || d > 991231) return false;
    return parse_date(date_to_ddmmyy(d)) == d;
  }

  void check_fields(const Text& what, const TranRecord& t, bool slot) {
    if (t.vat_code < 1 || t.vat_code > kVatRates)
      note(what + " has VAT code " + std::to_string(t.vat_code) + ", outside 1 to 10", false);
    if (!created(t.nominal))
      note(what + " is posted to nominal " + std::to_string(t.nominal) +
               ", which has no account (create it in nominal maintenance)",
           false);
    if (!slot && !valid_date(t.date))
      note(what + " has the date " + std::to_string(t.date) + ", which is not a valid date", false);
  }

  void check_content() {
    for (const auto& [ref, order] : members) {
      for (int rec : order) {
        const TranRecord& t = tran(rec);
        const Text line = "Line " + std::to_string(rec) + " (" + where(ref) + ")";
        if (t.analysis_rec <= 0) {
          if (t.nominal >= 0 && t.nominal <= kNominalCount) check_fields(line, t, false);
          continue;
        }
        if (!valid_date(t.date))
          note(line + " has the date " + std::to_string(t.date) + ", which is not a valid date",
               false);
        if (!tran_exists(t.analysis_rec + kAnalysisRecords - 1)) continue;
        for (int i = 0; i < kAnalysisRecords; ++i) {
          const TranRecord& x = tran(t.analysis_rec + i);
          if (x.nominal == 0 && x.total == 0 && x.vat == 0) continue;  // a slot not used
          check_fields(line + " analysis " + std::to_string(i + 1), x, true);
        }
      }
    }
  }

  // ---- totals and balances ----
  void check_totals() {
    for (const auto& [ref, order] : members) {
      std::int64_t total = 0, vat = 0;
      for (int rec : order) {
        total += tran(rec).total;
        vat += tran(rec).vat;
      }
      PageRecord p = page(ref.rec);
      const Text w = where(ref);
      if (total != *total_of(p, ref.side) || vat != *vat_of(p, ref.side)) {
        const bool fits = fits_i32(total) && fits_i32(vat) && !held_back();
        note(w + ": total " + money(*total_of(p, ref.side)) + " VAT " + money(*vat_of(p, ref.side)) +
                 ", the lines add up to " + money(total) + " VAT " + money(vat),
             fits);
        if (fits) {
          *total_of(fixed_page(ref.rec), ref.side) = static_cast<std::int32_t>(total);
          *vat_of(fixed_page(ref.rec), ref.side) = static_cast<std::int32_t>(vat);
        }
      }
    }
  }

  // The closing balance of a page from its own fields; false when it does
  // not fit the 32-bit field.
  static bool closing_of(const PageRecord& p, std::int32_t& out) {
    const std::int64_t v = std::int64_t{p.opening_balance} - p.payments_total + p.receipts_total;
    if (!fits_i32(v)) return false;
    out = static_cast<std::int32_t>(v);
    return true;
  }

  void check_balances() {
    for (int a = 1; a <= kAccounts; ++a) {
      const auto& pages_of = chain[static_cast<std::size_t>(a)];
      if (pages_of.empty()) continue;
      if (page(pages_of.front()).opening_balance != b.slot_opening[static_cast<std::size_t>(a - 1)])
        note(account_label(a) + " page 1: opening balance " +
                 money(page(pages_of.front()).opening_balance) + ", the account's own is " +
                 money(b.slot_opening[static_cast<std::size_t>(a - 1)]) +
                 " (set it again in the opening balances)",
             false);
      bool carried = true;
      for (std::size_t i = 0; i < pages_of.size(); ++i) {
        const int rec = pages_of[i];
        const PageRecord& p = page(rec);
        const Text w = where(rec);
        if (i > 0 && p.opening_balance != page(pages_of[i - 1]).closing_balance)
          note_balance(w + ": opening balance " + money(p.opening_balance) +
                   ", the page before closes at " + money(page(pages_of[i - 1]).closing_balance),
               !held_back());
        std::int32_t c = 0;
        if (!closing_of(p, c) || c != p.closing_balance)
          note_balance(w + ": closing balance " + money(p.closing_balance) +
                   " is not opening - payments + receipts",
               !held_back());
        // The repaired chain: each page opens at the one before's closing.
        PageRecord& f = fixed_page(rec);
        if (!carried || hidden) continue;
        if (i > 0) f.opening_balance = fixed_page(pages_of[i - 1]).closing_balance;
        if (!closing_of(f, f.closing_balance)) {
          note(w + ": the closing balance does not fit its field; balances from here are left",
               false);
          carried = false;
        }
      }
    }
    for (int u = 1; u <= kUpPages; ++u) {
      const PageRecord& p = page(-u);
      std::int32_t c = 0;
      if (!closing_of(p, c) || c != p.closing_balance)
        note_balance(where(-u) + ": closing balance " + money(p.closing_balance) +
                 " is not opening - payments + receipts",
             !held_back());
      PageRecord& f = fixed_page(-u);
      if (!hidden) closing_of(f, f.closing_balance);
    }
  }

  // ---- counters ----
  void check_counters() {
    int highest_page = 0;
    for (std::size_t r = b.pages.size(); r >= 1; --r)
      if (!all_zero(b.pages[r - 1]) || page_account[r] != 0) {
        highest_page = static_cast<int>(r);
        break;
      }
    for (std::size_t r = b.trans.size(); r >= 1; --r)
      if (!all_zero(b.trans[r - 1])) {
        highest_tran_used = std::max(highest_tran_used, static_cast<int>(r));
        break;
      }
    if (b.tran_file_too_long)
      note("The TRAN file holds more records than record numbers reach", false);
    if (b.next_free_page <= highest_page || b.next_free_page < 1) {
      note("Next free page record is " + std::to_string(b.next_free_page) +
               ", but record " + std::to_string(highest_page) + " is in use",
           true);
      fix.next_free_page = static_cast<std::int16_t>(highest_page + 1);
    }
    if (b.next_free_tran <= highest_tran_used || b.next_free_tran < 1) {
      const bool fits = highest_tran_used < static_cast<int>(kMaxRecords);
      note("Next free transaction record is " + std::to_string(b.next_free_tran) +
               ", but record " + std::to_string(highest_tran_used) + " is in use",
           fits);
      if (fits) fix.next_free_tran = static_cast<std::int16_t>(highest_tran_used + 1);
    }
  }

  // ---- nominal accumulators ----
  void check_nominals() {
    std::vector<std::int64_t> total(kNominalCount + 1, 0), vat(kNominalCount + 1, 0);
    // Lines on a number with no account are reported with the lines; an
    // empty number's accumulators stay zero.
    auto post = [&](int n, const TranRecord& t) {
      if (!created(n)) return;
      total[static_cast<std::size_t>(n)] += t.total;
      vat[static_cast<std::size_t>(n)] += t.vat;
    };
    for (const auto& [ref, order] : members) {
      if (ref.rec < 0) continue;  // unpresented items never reach the nominal accounts
      for (int rec : order) {
        const TranRecord& t = tran(rec);
        if (t.analysis_rec > 0 && tran_exists(t.analysis_rec + kAnalysisRecords - 1)) {
          for (int i = 0; i < kAnalysisRecords; ++i) {
            const TranRecord& x = tran(t.analysis_rec + i);
            post(x.nominal, x);
          }
        }
        post(t.nominal, t);
      }
    }
    fix.nominals.resize(kNominalCount);
    for (int n = 1; n <= kNominalCount; ++n) {
      const NominalRecord have = static_cast<std::size_t>(n) <= b.nominals.size()
                                     ? b.nominals[static_cast<std::size_t>(n - 1)]
                                     : NominalRecord{};
      const std::int64_t t = total[static_cast<std::size_t>(n)], v = vat[static_cast<std::size_t>(n)];
      if (have.total == t && have.vat == v) continue;
      const bool fits = fits_i32(t) && fits_i32(v) && !held_back();
      Text code = have.code;
      std::replace(code.begin(), code.end(), '\0', ' ');
      note("Nominal " + std::to_string(n) + " " + trim_right(code) + ": total " +
               money(have.total) + " VAT " + money(have.vat) + ", its lines add up to " +
               money(t) + " VAT " + money(v),
           fits);
      if (fits) {
        NominalRecord& f = fix.nominals[static_cast<std::size_t>(n - 1)];
        f.total = static_cast<std::int32_t>(t);
        f.vat = static_cast<std::int32_t>(v);
      }
    }
  }
};

}  // namespace

bool CheckResult::any_repairable() const {
  return std::any_of(findings.begin(), findings.end(), [](const Finding& f) { return f.repairable; });
}

bool CheckResult::only_balances() const {
  return !findings.empty() && std::all_of(findings.begin(), findings.end(), [](const Finding& f) {
    return f.balance && f.repairable;
  });
}

Text account_label(int position) {
  return Text(position <= 5 ? "Bank " : "Cash ") + std::to_string((position - 1) % 5 + 1);
}

int load_books(Kit& k, SharedState& s, Books& b) {
  FirstError err;
  b = Books{};
  err.note(read_control(k, s, 1));
  const ControlRecord c = ControlRecord::unpack(s.control_record.data());
  b.next_free_page = c.next_free_page;
  b.next_free_tran = c.next_free_tran;
  // The store's range checks follow the counters on disk, not a copy
  // handed over earlier.
  s.next_free_page = c.next_free_page;
  s.next_free_tran = c.next_free_tran;
  for (int a = 1; a <= kAccounts; ++a)
    b.slot_opening[static_cast<std::size_t>(a - 1)] =
        a <= 5 ? s.bank[static_cast<std::size_t>(a - 1)].opening
               : s.cash[static_cast<std::size_t>(a - 6)].opening;

  // UP is never open beside PAGE.
  if (s.page_file > 0) {
    int page = s.page_file;
    FIL30(k, page);
    s.page_file = 0;
  }
  const Text up_name = company_file_name(s, kUnpresentedStem);
  b.up_missing = DSK60(k, up_name) != -1;
  if (b.up_missing) b.up_records = 0;
  const int up = b.up_missing ? 0 : FIL25(k, up_name, PageRecord::kSize);
  if (up > 0) {
    std::vector<PageRecord> ups;
    bool part = false;
    b.up_records = static_cast<int>(
        std::min(records_in(k, up, PageRecord::kSize, part), static_cast<std::size_t>(kUpPages)));
    err.note(read_all_records(k, up, static_cast<std::size_t>(b.up_records), ups));
    ups.resize(kUpPages);
    std::copy(ups.begin(), ups.end(), b.ups.begin());
    int n = up;
    FIL30(k, n);
  } else if (!b.up_missing) {
    err.note(up);
  }
  err.note(open_page_files(k, s));
  if (s.nominal_file <= 0) {
    const int n = FIL25(k, company_file_name(s, "NOMINAL"), NominalRecord::kSize);
    s.nominal_file = static_cast<std::int16_t>(n > 0 ? n : 0);
    err.note(n);
  }

  err.note(read_all_records(
      k, s.page_file,
      std::min(records_in(k, s.page_file, PageRecord::kSize, b.page_file_cut), kMaxRecords),
      b.pages));
  const std::size_t trans = records_in(k, s.tran_file, TranRecord::kSize, b.tran_file_cut);
  b.tran_file_too_long = trans > kMaxRecords;
  err.note(read_all_records(k, s.tran_file, std::min(trans, kMaxRecords), b.trans));
  err.note(read_all_records(k, s.nominal_file, kNominalCount, b.nominals));
  return err.value;
}

CheckResult check_books(const Books& b) {
  Checker c(b);
  c.check_files();
  c.check_chains();
  c.index_pages();
  c.check_lists();
  c.check_analysis();
  // What is left unrepaired up to here can hide lines or pages.
  c.hidden = std::any_of(c.out.findings.begin(), c.out.findings.end(),
                         [](const Finding& f) { return !f.repairable; });
  c.check_content();
  c.check_totals();
  c.check_balances();
  c.check_counters();
  c.check_nominals();
  if (c.held > 0)
    c.note("Page totals, balances and nominal totals are not repaired while lines or pages "
           "cannot be reached: they would be summed from part of the books",
           false);
  // Counters first in the report: they decide what every other program may overwrite.
  std::stable_partition(c.out.findings.begin(), c.out.findings.end(), [](const Finding& f) {
    return f.text.rfind("Next free", 0) == 0;
  });
  return c.out;
}

int write_repairs(Kit& k, SharedState& s, const Books& before, const Books& after) {
  FirstError err;
  // The whole repair reaches the files as one update.
  UpdateScope unit(k, s);
  // The counters are raised before any record is written, so that every
  // record written below lies inside them and no later posting reuses one.
  if (after.next_free_page != before.next_free_page || after.next_free_tran != before.next_free_tran) {
    s.next_free_page = after.next_free_page;
    s.next_free_tran = after.next_free_tran;
    err.note(write_counters(k, s));
  }
  for (std::size_t r = 1; r <= after.trans.size() && r <= before.trans.size(); ++r)
    if (after.trans[r - 1] != before.trans[r - 1])
      err.note(write_tran(k, s, static_cast<int>(r), after.trans[r - 1]));
  for (std::size_t r = 1; r <= after.pages.size() && r <= before.pages.size(); ++r)
    if (after.pages[r - 1] != before.pages[r - 1])
      err.note(write_page(k, s, static_cast<int>(r), after.pages[r - 1]));
  for (int u = 1; u <= kUpPages; ++u)
    if (after.ups[static_cast<std::size_t>(u - 1)] != before.ups[static_cast<std::size_t>(u - 1)])
      err.note(write_page(k, s, -u, after.ups[static_cast<std::size_t>(u - 1)]));
  for (int n = 1; n <= kNominalCount; ++n) {
    const auto i = static_cast<std::size_t>(n - 1);
    const NominalRecord have = i < before.nominals.size() ? before.nominals[i] : NominalRecord{};
    if (i < after.nominals.size() && after.nominals[i] != have)
      err.note(write_nominal(k, s, n, after.nominals[i]));
  }
  err.note(unit.commit());
  return err.value;
}

namespace {

// Runs `body` on a copy of s whose PAGE, TRAN and NOMINAL numbers are its
// own: the files a program holds in s stay open, unmoved, and every file
// opened here is closed again.
template <typename Body>
void on_own_files(Kit& k, const SharedState& s, Body body) {
  SharedState own = s;
  own.page_file = own.tran_file = own.nominal_file = 0;
  body(own);
  for (std::int16_t* n : {&own.page_file, &own.tran_file, &own.nominal_file}) {
    int file = *n;
    if (file > 0) FIL30(k, file);
  }
}

}  // namespace

Archive backup_for_repair(Platform& p, const SharedState& s) {
  return archive_company(p, s, kCheckBackupPrefix, copy_date(p, s), true);
}

StartCheck check_at_start(Kit& k, const SharedState& s) {
  StartCheck out;
  on_own_files(k, s, [&](SharedState& own) {
    out.complete = load_books(k, own, out.books) == 0;
    out.result = check_books(out.books);
  });
  return out;
}

int repair_at_start(Kit& k, const SharedState& s, const StartCheck& checked, Text& directory,
                    Text& failure) {
  int r = 0;
  on_own_files(k, s, [&](SharedState& own) {
    // Read again for the file numbers write_repairs writes through; books
    // that changed since they were checked are not repaired from that view.
    Books now;
    if (load_books(k, own, now) != 0 || !(now == checked.books)) {
      failure = "the books changed after they were checked";
      r = 1;
      return;
    }
    const Archive backup = backup_for_repair(*k.p, own);
    directory = backup.directory;
    if (!backup.ok) {
      failure = backup.failure;
      r = 1;
      return;
    }
    r = write_repairs(k, own, checked.books, checked.result.repaired);
  });
  return r;
}

}  // namespace torv::check
