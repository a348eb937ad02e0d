// SPDX-License-Identifier: GPL-3.0-or-later
#include "company/vat_filed.h"

#include <algorithm>

#include "company/company.h"
#include "console/util.h"
#include "records/bytes.h"
#include "services/files.h"

namespace torv::vat {

using namespace bytes;

namespace {

// Writes eight bytes, lowest first, from off on; the caller provides the room. Going through the
// unsigned type keeps the shifts well defined for negative amounts.
void put_i64(std::uint8_t* b, std::size_t off, std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) b[off + i] = static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF);
}

std::int64_t get_i64(const std::uint8_t* b, std::size_t off) {
  std::uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(b[off + i]) << (8 * i);
  return static_cast<std::int64_t>(u);
}

// Two-digit years from 50 to 99 belong to the 1900s and 00 to 49 to the 2000s, so 991231 is in
// 1999 and 229 (29 February) in 2000.
int full_year(std::int32_t yymmdd) {
  const int yy = (yymmdd / 10000) % 100;
  return (yy >= 50 ? 1900 : 2000) + yy;
}

// The month has to be 1 to 12, as it indexes the table. The year 2000 is a leap year by the rule
// of 400, while 1900 would not be.
int days_in(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::int32_t stored(int year, int month, int day) {
  return (year % 100) * 10000 + month * 100 + day;
}

}  // namespace

// Puts the century in front so that plain comparison works: 991231 becomes 19991231 and 101
// becomes 20000101, although 101 is the smaller stored number.
std::int32_t date_order(std::int32_t yymmdd) {
  return full_year(yymmdd) * 10000 + yymmdd % 10000;
}

bool real_date(std::int32_t yymmdd) {
  // The lower bound 101 is 1 January 2000, whose leading zeros vanish in a number. The month is
  // tested before days_in is called, which keeps the table index in range.
  if (yymmdd < 101 || yymmdd > 991231) return false;
  const int month = (yymmdd / 100) % 100, day = yymmdd % 100;
  return month >= 1 && month <= 12 && day >= 1 && day <= days_in(full_year(yymmdd), month);
}

// Expects a real date. From 991231 the day becomes 32, which rolls over to day 1, then month 13
// rolls over to January 2000, giving 101.
std::int32_t next_day(std::int32_t yymmdd) {
  int year = full_year(yymmdd), month = (yymmdd / 100) % 100, day = yymmdd % 100 + 1;
  if (day > days_in(year, month)) {
    day = 1;
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  return stored(year, month, day);
}

std::int32_t month_end(std::int32_t yymmdd, int months) {
  // Counting in whole months lets the year carry by itself. For 991115 and 3 months, 1999 * 12 +
  // 11 - 1 + 3 is 24001, which is year 2000, month 2, so the result is 229. With 0 months it is
  // the end of the date's own month.
  const int m0 = full_year(yymmdd) * 12 + (yymmdd / 100) % 100 - 1 + months;
  const int year = m0 / 12, month = m0 % 12 + 1;
  return stored(year, month, days_in(year, month));
}

// The offsets are the file format and have to match unpack. The nine boxes take eight bytes each
// from 12 to 83, with box n at 12 + 8 * (n - 1); boxes[0] is not stored.
std::array<std::uint8_t, FiledReturn::kSize> FiledReturn::pack() const {
  std::array<std::uint8_t, kSize> b{};
  std::uint8_t* d = b.data();
  put_i32(d, 0, from);
  put_i32(d, 4, to);
  put_i32(d, 8, filed_on);
  for (std::size_t n = 1; n <= 9; ++n) put_i64(d, 12 + 8 * (n - 1), boxes[n]);
  put_i32(d, 84, late_lines);
  std::copy(reserved.begin(), reserved.end(), d + 88);
  return b;
}

// Reads 96 bytes without testing length or values; parse_filed does both.
FiledReturn FiledReturn::unpack(const std::uint8_t* in) {
  FiledReturn r;
  r.from = get_i32(in, 0);
  r.to = get_i32(in, 4);
  r.filed_on = get_i32(in, 8);
  for (std::size_t n = 1; n <= 9; ++n) r.boxes[n] = get_i64(in, 12 + 8 * (n - 1));
  r.late_lines = get_i32(in, 84);
  std::copy(in + 88, in + 96, r.reserved.begin());
  return r;
}

// The texts have fixed widths that fit between the numbers: tran_no fills 12 to 16 and reference
// 17 to 25, so nominal starts at 26. Offsets and widths have to match unpack.
std::array<std::uint8_t, LateLine::kSize> LateLine::pack() const {
  std::array<std::uint8_t, kSize> b{};
  std::uint8_t* d = b.data();
  put_i16(d, 0, for_return);
  put_char(d, 2, kind);
  put_char(d, 3, side);
  put_char(d, 4, account_type);
  put_char(d, 5, account_no);
  put_i16(d, 6, page_no);
  put_i32(d, 8, date);
  put_text(d, 12, 5, tran_no);
  put_text(d, 17, 9, reference);
  put_i16(d, 26, nominal);
  put_i32(d, 28, total);
  put_i32(d, 32, vat);
  put_i16(d, 36, vat_code);
  put_text(d, 38, 20, details);
  std::copy(reserved.begin(), reserved.end(), d + 58);
  return b;
}

LateLine LateLine::unpack(const std::uint8_t* in) {
  LateLine l;
  l.for_return = get_i16(in, 0);
  l.kind = get_char(in, 2);
  l.side = get_char(in, 3);
  l.account_type = get_char(in, 4);
  l.account_no = get_char(in, 5);
  l.page_no = get_i16(in, 6);
  l.date = get_i32(in, 8);
  l.tran_no = get_text(in, 12, 5);
  l.reference = get_text(in, 17, 9);
  l.nominal = get_i16(in, 26);
  l.total = get_i32(in, 28);
  l.vat = get_i32(in, 32);
  l.vat_code = get_i16(in, 36);
  l.details = get_text(in, 38, 20);
  std::copy(in + 58, in + 64, l.reserved.begin());
  return l;
}

// Returns an empty text when the records are good, otherwise the reason, with out left empty. No
// bytes at all is a valid file without returns.
std::string parse_filed(const std::vector<std::uint8_t>& bytes, std::vector<FiledReturn>& out) {
  out.clear();
  constexpr std::size_t n = FiledReturn::kSize;
  if (bytes.size() % n != 0) return "its length is not a whole number of records";
  if (bytes.size() / n > static_cast<std::size_t>(FiledReturn::kMaxRecords))
    return "it holds more returns than it may";
  std::vector<FiledReturn> got;
  for (std::size_t at = 0; at < bytes.size(); at += n) {
    const FiledReturn r = FiledReturn::unpack(bytes.data() + at);
    const std::string which = "return " + std::to_string(got.size() + 1);
    // The dates are proved real before the tests below compare them.
    if (!real_date(r.from) || !real_date(r.to) || !real_date(r.filed_on))
      return which + " has a date that is not a date";
    if (date_order(r.to) < date_order(r.from)) return which + " ends before it starts";
    // Each return has to start after the one before it ends, so comparing with the last is enough:
    // after an end of 331, a start of 331 is refused and 401 passes. Gaps between returns are
    // allowed.
    if (!got.empty() && date_order(r.from) <= date_order(got.back().to))
      return which + " overlaps the return before it";
    if (r.late_lines < 0) return which + " has a negative count of late lines";
    got.push_back(r);
  }
  out = std::move(got);
  return "";
}

std::string parse_late(const std::vector<std::uint8_t>& bytes, int filed,
                       std::vector<LateLine>& out) {
  out.clear();
  constexpr std::size_t n = LateLine::kSize;
  if (bytes.size() % n != 0) return "its length is not a whole number of records";
  if (bytes.size() / n > static_cast<std::size_t>(LateLine::kMaxRecords))
    return "it holds more lines than it may";
  std::vector<LateLine> got;
  for (std::size_t at = 0; at < bytes.size(); at += n) {
    const LateLine l = LateLine::unpack(bytes.data() + at);
    const std::string which = "line " + std::to_string(got.size() + 1);
    // A late line belongs to a return after the first, up to the one not yet filed: with 3 filed,
    // 2 to 4 pass. With none filed, no number passes.
    if (l.for_return < 2 || l.for_return > filed + 1) return which + " is for no return";
    if (l.kind != 'A' && l.kind != 'R') return which + " is neither added nor removed";
    if (l.side != 'R' && l.side != 'P') return which + " is on no side";
    if (!real_date(l.date)) return which + " has a date that is not a date";
    // Equal numbers may follow each other, since one return can take several late lines.
    if (!got.empty() && l.for_return < got.back().for_return)
      return which + " is out of order";
    got.push_back(l);
  }
  out = std::move(got);
  return "";
}

// Gives the number of the return covering the date, counted from 1 with both end days included, or
// 0 when there is none or the date is not real.
int FiledBooks::period_of(std::int32_t date) const {
  if (!real_date(date)) return 0;
  const std::int32_t d = date_order(date);
  for (std::size_t i = 0; i < filed.size(); ++i)
    if (d >= date_order(filed[i].from) && d <= date_order(filed[i].to))
      return static_cast<int>(i) + 1;
  return 0;
}

namespace {

}  // namespace

bool file_bytes(Kit& k, const Text& name, std::vector<std::uint8_t>& out) {
  out.clear();
  // A file that is not there counts as an empty one and not as a failure, so books without a filed
  // return read normally.
  if (DSK60(k, name) != -1) return true;
  int f = FIL05(k, name);
  if (f <= 0) return false;
  const bool ok = read_all(k, f, out) == 0;
  FIL30(k, f);
  return ok;
}

namespace {

template <std::size_t N>
int append(Kit& k, const Text& name, int first, const std::vector<std::array<std::uint8_t, N>>& records) {
  int f = FIL25(k, name, static_cast<int>(N));
  // Here 0 stands for success, so a file number of 0 is turned into an error code.
  if (f <= 0) return f < 0 ? f : -kErrBadFileNumber;
  int r = 0;
  // Writing stops at the first error; records written before it stay in the file.
  for (std::size_t i = 0; i < records.size() && r == 0; ++i)
    r = write_record(k, f, first + static_cast<int>(i), records[i].data(), N);
  FIL30(k, f);
  return r;
}

}  // namespace

std::string read_filed_books(Kit& k, const SharedState& s, FiledBooks& out) {
  out = FiledBooks{};
  std::vector<std::uint8_t> bytes;
  const Text filed_name = company_file_name(s, kFiledStem);
  if (!file_bytes(k, filed_name, bytes)) return "THE FILE " + filed_name + " COULD NOT BE READ";
  FiledBooks got;
  if (const std::string bad = parse_filed(bytes, got.filed); !bad.empty())
    return "THE FILE " + filed_name + " IS DAMAGED: " + bad;
  const Text late_name = company_file_name(s, kAdjustStem);
  if (!file_bytes(k, late_name, bytes)) return "THE FILE " + late_name + " COULD NOT BE READ";
  if (const std::string bad = parse_late(bytes, static_cast<int>(got.filed.size()), got.late);
      !bad.empty())
    return "THE FILE " + late_name + " IS DAMAGED: " + bad;
  out = std::move(got);
  return "";
}

// The number is the record's place in the file, which is also how parse_filed and period_of count
// returns.
int append_filed(Kit& k, const SharedState& s, int number, const FiledReturn& r) {
  return append(k, company_file_name(s, kFiledStem), number, std::vector{r.pack()});
}

int append_late(Kit& k, const SharedState& s, int first, const std::vector<LateLine>& lines) {
  std::vector<std::array<std::uint8_t, LateLine::kSize>> records;
  for (const LateLine& l : lines) records.push_back(l.pack());
  // With nothing to write, the file is not even opened.
  if (records.empty()) return 0;
  return append(k, company_file_name(s, kAdjustStem), first, records);
}

namespace {

bool all_zero(const std::string& t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return c == '\0'; });
}

void add_items(std::vector<LateLine>& out, const FiledBooks& books, const LineSide& where,
               char kind, const TranRecord& line, const std::vector<TranRecord>& parts) {
  // Only a line dated inside a filed period becomes late; other lines produce nothing.
  if (books.period_of(line.date) == 0) return;
  // A removal is stored with its signs turned, so a line of 11750 with VAT 1750 becomes -11750 and
  // -1750 and adding up the records needs no special case.
  const int sign = kind == 'R' ? -1 : 1;
  auto blank = [](std::string t) {
    for (char& c : t) c = c == '\0' ? ' ' : c;
    return t;
  };
  // Date, number and reference come from the line, while nominal, amounts, code and details come
  // from the item, which may be a part of it.
  auto one = [&](const TranRecord& item) {
    LateLine l;
    l.for_return = static_cast<std::int16_t>(books.next_number());
    l.kind = kind;
    l.side = where.side;
    l.account_type = where.account_type;
    l.account_no = where.account_no;
    l.page_no = where.page_no;
    l.date = line.date;
    l.tran_no = blank(line.tran_no);
    l.reference = blank(line.reference);
    l.nominal = item.nominal;
    l.total = sign * item.total;
    l.vat = sign * item.vat;
    l.vat_code = item.vat_code;
    l.details = blank(item.details);
    out.push_back(l);
  };
  // A nominal of -1 marks a line split into parts. Its parts are recorded instead of the line
  // itself, and parts whose details are all zero bytes are skipped as unused.
  if (line.nominal == -1) {
    for (const TranRecord& part : parts)
      if (!all_zero(part.details)) one(part);
  } else {
    one(line);
  }
}

}  // namespace

std::vector<LateLine> late_lines_for(const FiledBooks& books, const LineSide& where,
                                     const TranRecord* stored,
                                     const std::vector<TranRecord>& stored_parts,
                                     const TranRecord* line, const std::vector<TranRecord>& parts) {
  std::vector<LateLine> out;
  // A null stored means a new line and a null line a deletion. A changed line gives both records:
  // 11750 altered to 12000 yields -11750 and 12000, together 250. Each date is tested by itself,
  // so a line moved out of a filed period leaves just the removal.
  if (stored && stored->page_no != 0) add_items(out, books, where, 'R', *stored, stored_parts);
  if (line) add_items(out, books, where, 'A', *line, parts);
  return out;
}

std::string keep_filed_returns(const FiledFiles& archived, const FiledFiles& current,
                               KeptReturns& out) {
  out = KeptReturns{};
  struct Read {
    std::vector<FiledReturn> filed;
    std::vector<LateLine> late;
  };
  const auto read = [](const FiledFiles& f, Read& r) -> std::string {
    if (const std::string bad = parse_filed(f.filed, r.filed); !bad.empty())
      return "THE FILE " + f.filed_name + " IS DAMAGED: " + bad;
    if (const std::string bad = parse_late(f.late, static_cast<int>(r.filed.size()), r.late);
        !bad.empty())
      return "THE FILE " + f.late_name + " IS DAMAGED: " + bad;
    return "";
  };
  Read a, c;
  if (const std::string bad = read(archived, a); !bad.empty()) return bad;
  if (const std::string bad = read(current, c); !bad.empty()) return bad;

  // The current returns from `first` on (0-based) were filed after the archive.
  const std::int32_t archived_to = a.filed.empty() ? 0 : date_order(a.filed.back().to);
  std::size_t first = 0;
  while (first < c.filed.size() && date_order(c.filed[first].from) <= archived_to) ++first;
  out.filed = a.filed;
  out.kept = static_cast<int>(c.filed.size() - first);
  if (out.kept == 0) return "";
  out.filed.insert(out.filed.end(), c.filed.begin() + static_cast<std::ptrdiff_t>(first),
                   c.filed.end());

  // Return n takes the late lines tagged n: the archive's own returns keep
  // theirs, a kept one takes its lines under its new number.
  const auto archived_count = static_cast<int>(a.filed.size());
  std::vector<LateLine> late;
  for (const LateLine& l : a.late)
    if (l.for_return <= archived_count) late.push_back(l);
  for (LateLine l : c.late) {
    if (l.for_return <= static_cast<int>(first) || l.for_return > static_cast<int>(c.filed.size()))
      continue;
    l.for_return = static_cast<std::int16_t>(l.for_return - static_cast<int>(first) + archived_count);
    late.push_back(l);
  }
  out.files.filed_name = current.filed_name;
  out.files.late_name = current.late_name;
  for (const FiledReturn& r : out.filed) {
    const auto b = r.pack();
    out.files.filed.insert(out.files.filed.end(), b.begin(), b.end());
  }
  for (const LateLine& l : late) {
    const auto b = l.pack();
    out.files.late.insert(out.files.late.end(), b.begin(), b.end());
  }
  return "";
}

}  // namespace torv::vat
