// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the closing books and building the new year's files: every page
// side read whole, the lines split at the year-end date, the open bank items
// gathered onto the UP pages, the later lines onto page 1, and every limit
// of the layout checked before anything is written.
#include "yearend/new_year.h"

#include <algorithm>
#include <limits>
#include <set>

#include "company/book_walk.h"
#include "company/company.h"
#include "company/control.h"
#include "company/defaults.h"
#include "company/nominal.h"
#include "company/vat_return_core.h"
#include "services/files.h"

namespace torv::yearend {
namespace {

// Turns the books of a closing year into the starting files of the next one, in three stages.
// read_books fills a ClosingBooks through the file layer and stops at the first error number.
// plan_new_year then works on memory alone: it sorts each line into carried, open or left behind,
// and a Planner lays the kept lines out as new TRAN records with fresh links. Limits that fail do
// not stop the plan but leave their first reason in refusal, so the result counts only while that
// is empty. new_year_contents finally packs the plan into whole file contents.
constexpr const char* kNominalStem = "NOMINAL";
constexpr char kNoMarker = ' ';

// Records are laid end to end in vector order with nothing between them, so the record at index
// n-1 becomes record n of the file. Links built on that numbering hold only while the vector's
// order is kept.
template <typename R>
std::vector<std::uint8_t> bytes_of(const std::vector<R>& records) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(records.size() * R::kSize);
  for (const R& r : records) {
    const auto b = r.pack();
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  return bytes;
}

bool fits_i32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

// YYMMDD with its century (50..99 the 1900s), for comparing dates.
std::int32_t date_order(std::int32_t yymmdd) {
  // 991231 becomes 19991231 and 260630 becomes 20260630, so the two compare correctly. An undated
  // 0 would become 20000000 and pass for a date in 2000, which is why a line's date is tested for
  // 0 before it comes here.
  return (yymmdd / 10000 >= 50 ? 19000000 : 20000000) + yymmdd;
}

// Widened before the sign is changed, so that even the lowest 32-bit total can be negated without
// overflow.
std::int64_t signed_amount(const TranRecord& t) {
  return t.side == 'P' ? -std::int64_t{t.total} : std::int64_t{t.total};
}

// Accounts 1 to 5 are banks and the rest cash, each numbered from 1: account 5 gives "Bank 5",
// account 6 gives "Cash 1".
Text account_text(int a) {
  return Text(a <= 5 ? "Bank " : "Cash ") + std::to_string((a - 1) % 5 + 1);
}

// Both sides of `page` with their analysis blocks, in list order. A list
// that is not whole ends the program (stop_damaged_list).
void read_sides(Kit& k, const BookWalk& books, const PageRecord& page, SideLines& out) {
  for (int sd = 0; sd < 2; ++sd) {
    auto& lines = out[static_cast<std::size_t>(sd)];
    lines.clear();
    const bool whole = books.side(page, sd == 0 ? 'R' : 'P', [&](int, const TranRecord& line) {
      CarriedLine c;
      c.line = line;
      if (line.analysis_rec > 0) c.analysis = books.analysis(line.analysis_rec);
      lines.push_back(std::move(c));
    });
    if (!whole) stop_damaged_list(k);
  }
}

// A block marker whose block did not arrive whole (its start, then its
// end, with no other start between) is dropped.
void settle_blocks(std::vector<CarriedLine>& lines) {
  // Index of a start still waiting for its end, or -1. For the markers B, B, E the first B is
  // dropped and the pair after it stays; for E, B both are dropped, the E at once and the B after
  // the loop. Splitting the lines at the year-end date can cut a block apart in this way.
  int open = -1;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    char& m = lines[static_cast<std::size_t>(i)].line.block_marker;
    if (m == 'B') {
      if (open >= 0) lines[static_cast<std::size_t>(open)].line.block_marker = kNoMarker;
      open = i;
    } else if (m == 'E') {
      if (open < 0) m = kNoMarker;
      open = -1;
    }
  }
  if (open >= 0) lines[static_cast<std::size_t>(open)].line.block_marker = kNoMarker;
}

// Builds the new year and notes the first limit that does not hold.
struct Planner {
  NewYear& y;
  // Records claimed by the lines of all sides placed so far, analysis blocks included. It is
  // raised before the records are added, so once the limit is reached it stays reached and later
  // sides add nothing to TRAN.
  std::int64_t tran_records = 0;

  // Only the first reason is kept. Planning goes on after it, so later figures may be partial and
  // must not be written out.
  void refuse(const std::string& why) {
    if (y.refusal.empty()) y.refusal = why;
  }

  // Puts `lines` on side sd of `page` as its whole list, page number
  // `page_no` on every line; the side's fields, dates and totals follow.
  void place(PageRecord& page, int sd, std::vector<CarriedLine> lines, std::int16_t page_no,
             const std::string& where) {
    // Tested before any record is added, so a side that is too long leaves TRAN and the page's
    // fields as they were.
    if (static_cast<int>(lines.size()) > kMaxLines) {
      refuse(where + " would hold " + std::to_string(lines.size()) + " lines, more than 999");
      return;
    }
    settle_blocks(lines);
    std::int64_t total = 0, vat = 0;
    std::int16_t first = 0, last = 0;
    for (const CarriedLine& c : lines) {
      const bool analysed = c.line.analysis_rec > 0;
      tran_records += analysed ? 1 + kAnalysisRecords : 1;
      // This must come before the narrowing casts below, which rely on every record number fitting
      // 16 bits.
      if (tran_records >= kMaxRecordNo) {
        refuse("carrying needs more transaction records than the file holds (32766)");
        return;
      }
      // Record numbers start at 1 and the vector at 0. With TRAN empty the first line is record 1;
      // if it is analysed, its block starts at record 2 and the next line follows the end of the
      // block.
      const auto rec = static_cast<std::int16_t>(y.tran.size() + 1);
      TranRecord line = c.line;
      line.page_no = page_no;
      line.prev_tran_rec = last;
      line.next_tran_rec = 0;
      // The next line's number is known only now, because a block of records may lie between two
      // lines, so the link forward is filled in on the line already stored.
      if (last != 0) y.tran[static_cast<std::size_t>(last - 1)].next_tran_rec = rec;
      if (first == 0) first = rec;
      last = rec;
      line.analysis_rec = analysed ? static_cast<std::int16_t>(rec + 1) : 0;
      y.tran.push_back(line);
      if (analysed) {
        for (int i = 0; i < kAnalysisRecords; ++i) {
          TranRecord part = c.analysis[static_cast<std::size_t>(i)];
          const auto at = static_cast<std::int16_t>(rec + 1 + i);
          part.analysis_rec = kAnalysisLive;
          // The block is a chain of its own: its first record points back to the line that owns
          // it, and its last one ends with 0.
          part.prev_tran_rec = i == 0 ? rec : static_cast<std::int16_t>(at - 1);
          part.next_tran_rec = i + 1 < kAnalysisRecords ? static_cast<std::int16_t>(at + 1) : 0;
          y.tran.push_back(part);
        }
      }
      // In the plain YYMMDD order posting keeps them in.
      if (line.date != 0) {
        // A page date of 0 means none yet. Both sides of a page widen the same pair of dates, so
        // the page must come in with dates that belong to the new year.
        if (page.first_date == 0 || line.date < page.first_date) page.first_date = line.date;
        if (page.last_date == 0 || line.date > page.last_date) page.last_date = line.date;
      }
      total += line.total;
      vat += line.vat;
    }
    // The sums are kept in 64 bits so that the excess can be seen: two receipts of 1500000000 make
    // 3000000000, past the 2147483647 a page field can hold.
    if (!fits_i32(total) || !fits_i32(vat)) {
      refuse(where + " would total more than a page holds");
      return;
    }
    const auto count = static_cast<std::int16_t>(lines.size());
    (sd == 0 ? page.receipts_first : page.payments_first) = first;
    (sd == 0 ? page.receipts_last : page.payments_last) = last;
    (sd == 0 ? page.receipts_count : page.payments_count) = count;
    (sd == 0 ? page.receipts_total : page.payments_total) = static_cast<std::int32_t>(total);
    (sd == 0 ? page.receipts_vat : page.payments_vat) = static_cast<std::int32_t>(vat);
  }

  void close_page(PageRecord& page, const std::string& where) {
    // Needs both sides placed first, as it works from their totals. Widening the first operand
    // makes the whole sum 64-bit.
    const std::int64_t c =
        std::int64_t{page.opening_balance} - page.payments_total + page.receipts_total;
    if (!fits_i32(c)) refuse(where + ": its closing balance would not fit a page");
    page.closing_balance = static_cast<std::int32_t>(c);
  }
};

}  // namespace

int read_books(Kit& k, SharedState& s, ClosingBooks& b) {
  const int control = FIL25(k, s.control_drive + kControlStem + s.extension_text,
                            kControlRecordLength);
  if (control < 0) return control;
  s.control_file = static_cast<std::int16_t>(control);
  // Record 1 is read whatever count the block brought.
  const std::int16_t count = s.control_rec_count;
  s.control_rec_count = std::max<std::int16_t>(count, 2);
  const int read = read_control(k, s, 1);
  s.control_rec_count = count;
  if (read < 0) return read;
  b.control = ControlRecord::unpack(s.control_record.data());
  s.next_free_page = b.control.next_free_page;
  s.next_free_tran = b.control.next_free_tran;

  if (int r = open_page_files(k, s); r < 0) return r;
  // The books read whole; nothing is built from books read in part.
  BookWalk books;
  if (int r = read_book_walk(k, s, books, true); r < 0) return r;
  for (int a = 1; a <= kStoreAccounts; ++a) {
    auto& pages = b.pages[static_cast<std::size_t>(a - 1)];
    pages.clear();
    books.chain(a, [&](int, const PageRecord& page) {
      SideLines sides;
      read_sides(k, books, page, sides);
      pages.push_back(std::move(sides));
      b.closing[static_cast<std::size_t>(a - 1)] = page.closing_balance;
    });
  }
  for (int u = 1; u <= kUpRecords; ++u) {
    const auto ui = static_cast<std::size_t>(u - 1);
    b.up[ui] = books.ups[ui];
    read_sides(k, books, b.up[ui], b.up_lines[ui]);
  }

  const int nominal = FIL25(k, company_file_name(s, kNominalStem), NominalRecord::kSize);
  if (nominal < 0) return nominal;
  s.nominal_file = static_cast<std::int16_t>(nominal);
  RecordBytes image;
  if (int r = read_records(k, nominal, 1, kNominalAccounts, image); r < 0) return r;
  b.nominal.assign(kNominalAccounts, NominalRecord{});
  for (int n = 1; n <= kNominalAccounts; ++n)
    b.nominal[static_cast<std::size_t>(n - 1)] =
        NominalRecord::unpack(image.data() + static_cast<std::size_t>(n - 1) * NominalRecord::kSize);
  return 0;
}

// 0 stands for "none yet" as well as for the result without dated lines. The comparison uses the
// century but the plain YYMMDD is returned, so 991231 is earlier than 000105.
std::int32_t earliest_line_date(const ClosingBooks& b) {
  std::int32_t earliest = 0;
  for (const auto& pages : b.pages)
    for (const SideLines& sides : pages)
      for (const auto& lines : sides)
        for (const CarriedLine& c : lines)
          if (c.line.date != 0 && (earliest == 0 || date_order(c.line.date) < date_order(earliest)))
            earliest = c.line.date;
  return earliest;
}

int vat_lines_between(const ClosingBooks& b, std::int32_t after, std::int32_t upto) {
  const auto counted = [&](const TranRecord& item, char side) {
    const bool known = item.nominal >= 1 && item.nominal <= static_cast<int>(b.nominal.size());
    const char scope = known ? b.nominal[static_cast<std::size_t>(item.nominal - 1)].vat_scope()
                             : NominalRecord::kScopeByCode;
    vat::BoxSums ignored;
    return vat::add_to_boxes(side, scope, item.vat_code, item.total, item.vat, ignored);
  };
  int n = 0;
  for (const auto& pages : b.pages)
    for (const SideLines& sides : pages)
      for (int sd = 0; sd < 2; ++sd)
        for (const CarriedLine& c : sides[static_cast<std::size_t>(sd)]) {
          const char side = sd == 0 ? 'R' : 'P';
          if (c.line.date == 0 || date_order(c.line.date) <= date_order(after) ||
              date_order(c.line.date) > date_order(upto))
            continue;
          bool counts = false;
          if (c.line.analysis_rec > 0) {
            for (const TranRecord& part : c.analysis)
              counts = counts || (vat::part_counts(part) && counted(part, side));
          } else {
            counts = counted(c.line, side);
          }
          n += counts ? 1 : 0;
        }
  return n;
}

// The year moves on first, then one day is taken off, borrowing from month and year. 260101
// becomes 1 January 27, then day 0, month 0, and so 261231. 240229 is first turned into 1 March 25
// and gives 250228.
std::int32_t day_before_anniversary(std::int32_t yymmdd) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int yy = (yymmdd / 10000 + 1) % 100;
  int mm = yymmdd / 100 % 100;
  int dd = yymmdd % 100;
  if (mm == 2 && dd == 29) {  // the anniversary of 29 February is 1 March
    mm = 3;
    dd = 1;
  }
  if (--dd == 0) {
    if (--mm == 0) {
      mm = 12;
      // Adding 99 steps back one year without going negative: 00 becomes 99.
      yy = (yy + 99) % 100;
    }
    const int year = (yy >= 50 ? 1900 : 2000) + yy;
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    dd = kDays[mm - 1] + (mm == 2 && leap ? 1 : 0);
  }
  return yy * 10000 + mm * 100 + dd;
}

NewYear plan_new_year(const ClosingBooks& b, std::int32_t year_end) {
  NewYear y;
  Planner plan{y};
  y.control = b.control;
  const std::int32_t cut = date_order(year_end);
  const auto later = [&](const TranRecord& t) { return t.date != 0 && date_order(t.date) > cut; };

  // The lines of each account after the date, and the open bank items up to it.
  std::array<SideLines, kStoreAccounts> carried;
  std::array<SideLines, kUpRecords> open;
  for (int u = 0; u < kUpRecords; ++u)
    for (int sd = 0; sd < 2; ++sd)
      for (const CarriedLine& c : b.up_lines[static_cast<std::size_t>(u)][static_cast<std::size_t>(sd)])
        if (c.line.status != 'Y')
          open[static_cast<std::size_t>(u)][static_cast<std::size_t>(sd)].push_back(c);
  for (int a = 0; a < kStoreAccounts; ++a)
    for (const SideLines& sides : b.pages[static_cast<std::size_t>(a)])
      for (int sd = 0; sd < 2; ++sd)
        for (const CarriedLine& c : sides[static_cast<std::size_t>(sd)]) {
          if (later(c.line))
            carried[static_cast<std::size_t>(a)][static_cast<std::size_t>(sd)].push_back(c);
          else if (a < kUpRecords && c.line.status != 'Y')
            open[static_cast<std::size_t>(a)][static_cast<std::size_t>(sd)].push_back(c);
        }

  for (int u = 0; u < kUpRecords; ++u) {
    PageRecord up = b.up[static_cast<std::size_t>(u)];
    up.first_date = up.last_date = 0;
    for (int sd = 0; sd < 2; ++sd) {
      auto& lines = open[static_cast<std::size_t>(u)][static_cast<std::size_t>(sd)];
      y.carried_items += static_cast<int>(lines.size());
      const char* kind = sd == 0 ? "receipts" : "payments";
      // The one page whose lines cannot go on to another.
      if (static_cast<int>(lines.size()) > kMaxLines)
        plan.refuse(account_text(u + 1) + " has " + std::to_string(lines.size()) + " open " + kind +
                    "; its unpresented-items page holds 999");
      else
        plan.place(up, sd, lines, kUnpresentedPageNo,
                   account_text(u + 1) + " unpresented " + kind);
    }
    plan.close_page(up, account_text(u + 1) + " unpresented items");
    y.up.push_back(up);
  }

  y.nominal = b.nominal;
  for (NominalRecord& n : y.nominal) n.total = n.vat = 0;
  std::vector<std::int64_t> total(kNominalAccounts + 1, 0), vat(kNominalAccounts + 1, 0);
  const auto post = [&](const TranRecord& t) {
    if (t.nominal < 1 || t.nominal > kNominalAccounts) return;
    total[static_cast<std::size_t>(t.nominal)] += t.total;
    vat[static_cast<std::size_t>(t.nominal)] += t.vat;
  };

  // The later lines go on from page 1 as posting would put them: 999 on a
  // side, then the next page, every account moving on together (new pages
  // come in blocks of ten, page n of account a at record 10(n-1)+a).
  std::size_t most = 0;
  for (const SideLines& sides : carried)
    for (const auto& lines : sides) most = std::max(most, lines.size());
  y.page_count = std::max<int>(1, static_cast<int>((most + kMaxLines - 1) / kMaxLines));
  y.pages.assign(static_cast<std::size_t>(kStoreAccounts * y.page_count), PageRecord{});
  const auto record_of = [](int account, int page_no) { return kStoreAccounts * (page_no - 1) + account; };

  for (int a = 1; a <= kStoreAccounts; ++a) {
    const auto ai = static_cast<std::size_t>(a - 1);
    std::int64_t moved = 0;
    for (const auto& lines : carried[ai])
      for (const CarriedLine& c : lines) {
        moved += signed_amount(c.line);
        if (c.line.analysis_rec > 0) {
          for (const TranRecord& part : c.analysis) post(part);
        } else {
          post(c.line);
        }
      }
    // The balance at the year end: what the lines after it had added comes off.
    const std::int64_t balance = std::int64_t{b.closing[ai]} - moved;
    if (!fits_i32(balance)) plan.refuse(account_text(a) + ": the balance at the year end does not fit");
    for (int sd = 0; sd < 2; ++sd)
      y.carried_lines += static_cast<int>(carried[ai][static_cast<std::size_t>(sd)].size());
    std::int32_t opening = static_cast<std::int32_t>(balance);
    for (int n = 1; n <= y.page_count; ++n) {
      const std::string where = account_text(a) + " page " + std::to_string(n);
      PageRecord page = default_page(a);
      page.page_no = static_cast<std::int16_t>(n);
      page.opening_balance = opening;
      page.prev_page_rec = n > 1 ? static_cast<std::int16_t>(record_of(a, n - 1)) : 0;
      page.next_page_rec = n < y.page_count ? static_cast<std::int16_t>(record_of(a, n + 1)) : 0;
      for (int sd = 0; sd < 2; ++sd) {
        const auto& lines = carried[ai][static_cast<std::size_t>(sd)];
        const std::size_t from = std::min(lines.size(), static_cast<std::size_t>(n - 1) * kMaxLines);
        const std::size_t to = std::min(lines.size(), from + kMaxLines);
        plan.place(page, sd,
                   std::vector<CarriedLine>(lines.begin() + static_cast<std::ptrdiff_t>(from),
                                            lines.begin() + static_cast<std::ptrdiff_t>(to)),
                   static_cast<std::int16_t>(n), where + (sd == 0 ? " receipts" : " payments"));
      }
      plan.close_page(page, where);
      opening = page.closing_balance;
      y.pages[static_cast<std::size_t>(record_of(a, n) - 1)] = page;
    }
    AccountSlot& slot = a <= 5 ? y.control.bank[ai] : y.control.cash[ai - 5];
    slot.opening = static_cast<std::int32_t>(balance);
  }
  for (int n = 1; n <= kNominalAccounts; ++n) {
    const auto i = static_cast<std::size_t>(n);
    if (!fits_i32(total[i]) || !fits_i32(vat[i])) {
      plan.refuse("nominal account " + std::to_string(n) + " would total more than it holds");
      continue;
    }
    y.nominal[i - 1].total = static_cast<std::int32_t>(total[i]);
    y.nominal[i - 1].vat = static_cast<std::int32_t>(vat[i]);
  }

  y.control.next_free_page = static_cast<std::int16_t>(kStoreAccounts * y.page_count + 1);
  y.control.next_free_tran = static_cast<std::int16_t>(y.tran.size() + 1);
  return y;
}

std::vector<NewContent> new_year_contents(const SharedState& s, const NewYear& y) {
  // The order of this list is the order of replacement, so a new entry must keep CONTROL last.
  // CONTROL is also the only one named from the control drive.
  return {
      {company_file_name(s, kTranStem), bytes_of(y.tran)},
      {company_file_name(s, kUnpresentedStem), bytes_of(y.up)},
      {company_file_name(s, kPageStem), bytes_of(y.pages)},
      {company_file_name(s, kNominalStem), bytes_of(y.nominal)},
      {s.control_drive + kControlStem + s.extension_text, bytes_of(std::vector{y.control})},
  };
}

}  // namespace torv::yearend
