// SPDX-License-Identifier: GPL-3.0-or-later
#include "company/mtd_vat.h"

#include <algorithm>
#include <cctype>

#include "company/book_walk.h"
#include "company/company.h"
#include "records/bytes.h"
#include "records/money_date.h"
#include "services/files.h"
#include "services/journal.h"

namespace torv::vat {

using namespace bytes;

namespace {

bool all_zero(const std::uint8_t* b, std::size_t n) {
  return std::all_of(b, b + n, [](std::uint8_t c) { return c == 0; });
}

std::string trimmed(std::string t) {
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// Plain ASCII only: anything else HMRC sent becomes '?', so the record
// holds nothing a screen or printout cannot show.
std::string ascii(const std::string& t) {
  std::string out = t;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
  return out;
}

bool printable(const std::uint8_t* b, std::size_t n) {
  return std::all_of(b, b + n, [](std::uint8_t c) { return c >= 0x20 && c <= 0x7e; });
}

int vrn_sum(const std::string& d) {
  int sum = 0;
  for (int i = 0; i < 7; ++i) sum += (d[static_cast<std::size_t>(i)] - '0') * (8 - i);
  return sum;
}

}  // namespace

std::string check_vrn(const std::string& typed, std::string& vrn) {
  vrn.clear();
  std::string d;
  for (char c : typed)
    if (c != ' ') d += c;
  if (d.size() >= 2 && std::toupper(static_cast<unsigned char>(d[0])) == 'G' &&
      std::toupper(static_cast<unsigned char>(d[1])) == 'B')
    d = d.substr(2);
  if (d.size() != 9 || d.find_first_not_of("0123456789") != std::string::npos)
    return "A VAT registration number is 9 digits";
  if (d == "000000000") return "000000000 is not a VAT registration number";
  const int check = (d[7] - '0') * 10 + (d[8] - '0');
  const int sum = vrn_sum(d);
  if ((sum + check) % 97 != 0 && (sum + 55 + check) % 97 != 0)
    return d + " fails the check of VAT registration numbers: please look at the number again";
  vrn = d;
  return "";
}

std::array<std::uint8_t, Registration::kSize> Registration::pack() const {
  std::array<std::uint8_t, kSize> b{};
  for (std::size_t i = 0; i < vrn.size() && i < 9; ++i) b[i] = static_cast<std::uint8_t>(vrn[i]);
  return b;
}

Registration Registration::unpack(const std::uint8_t* in) {
  Registration r;
  if (!all_zero(in, 9)) r.vrn = get_text(in, 0, 9);
  return r;
}

std::string parse_registration(const std::vector<std::uint8_t>& bytes, std::string& vrn) {
  vrn.clear();
  if (bytes.empty()) return "";
  if (bytes.size() != Registration::kSize) return "it is not one record";
  const Registration r = Registration::unpack(bytes.data());
  if (r.vrn.empty()) return "";
  std::string checked;
  if (!check_vrn(r.vrn, checked).empty()) return "it holds no valid VAT registration number";
  vrn = checked;
  return "";
}

std::string read_vrn(Kit& k, const SharedState& s, std::string& vrn) {
  vrn.clear();
  const Text name = company_file_name(s, kRegistrationStem);
  std::vector<std::uint8_t> bytes;
  if (!file_bytes(k, name, bytes)) return "THE FILE " + name + " COULD NOT BE READ";
  if (const std::string bad = parse_registration(bytes, vrn); !bad.empty())
    return "THE FILE " + name + " IS DAMAGED: " + bad;
  return "";
}

int write_vrn(Kit& k, const SharedState& s, const std::string& vrn) {
  int f = FIL25(k, company_file_name(s, kRegistrationStem), Registration::kSize);
  if (f <= 0) return f < 0 ? f : -kErrBadFileNumber;
  const Registration r{vrn};
  const auto b = r.pack();
  const int done = write_record(k, f, 1, b.data(), b.size());
  FIL30(k, f);
  return done;
}

// ---- receipts ----

namespace {

struct TextField {
  std::size_t at, width;
  std::string Receipt::*field;
};
constexpr TextField kReceiptTexts[] = {
    {8, 4, &Receipt::period_key},          {12, 32, &Receipt::processing_date},
    {44, 16, &Receipt::form_bundle},       {60, 8, &Receipt::payment_indicator},
    {68, 24, &Receipt::charge_ref},        {92, 48, &Receipt::receipt_id},
    {140, 32, &Receipt::receipt_timestamp}, {172, 64, &Receipt::correlation_id},
};
constexpr std::size_t kReceiptUsed = 236;

}  // namespace

std::array<std::uint8_t, Receipt::kSize> Receipt::pack() const {
  std::array<std::uint8_t, kSize> b{};
  if (empty()) return b;
  put_i32(b.data(), 0, from);
  put_i32(b.data(), 4, to);
  for (const TextField& t : kReceiptTexts) put_text(b.data(), t.at, t.width, ascii(this->*t.field));
  return b;
}

Receipt Receipt::unpack(const std::uint8_t* in) {
  Receipt r;
  if (all_zero(in, kSize)) return r;
  r.from = get_i32(in, 0);
  r.to = get_i32(in, 4);
  for (const TextField& t : kReceiptTexts) r.*t.field = trimmed(get_text(in, t.at, t.width));
  return r;
}

std::string parse_receipts(const std::vector<std::uint8_t>& bytes, std::vector<Receipt>& out) {
  out.clear();
  constexpr std::size_t n = Receipt::kSize;
  if (bytes.size() % n != 0) return "its length is not a whole number of records";
  if (bytes.size() / n > static_cast<std::size_t>(FiledReturn::kMaxRecords))
    return "it holds more receipts than returns may be filed";
  std::vector<Receipt> got;
  for (std::size_t at = 0; at < bytes.size(); at += n) {
    const std::uint8_t* b = bytes.data() + at;
    const std::string which = "receipt " + std::to_string(got.size() + 1);
    if (all_zero(b, n)) {
      got.emplace_back();
      continue;
    }
    const Receipt r = Receipt::unpack(b);
    if (!real_date(r.from) || !real_date(r.to) || date_order(r.to) < date_order(r.from))
      return which + " has no period";
    if (!printable(b + 8, kReceiptUsed - 8)) return which + " holds bytes that are not text";
    if (r.period_key.size() != 4) return which + " has no period key";
    got.push_back(r);
  }
  out = std::move(got);
  return "";
}

std::string read_receipts(Kit& k, const SharedState& s, std::vector<Receipt>& out) {
  out.clear();
  const Text name = company_file_name(s, kReceiptStem);
  std::vector<std::uint8_t> bytes;
  if (!file_bytes(k, name, bytes)) return "THE FILE " + name + " COULD NOT BE READ";
  if (const std::string bad = parse_receipts(bytes, out); !bad.empty())
    return "THE FILE " + name + " IS DAMAGED: " + bad;
  return "";
}

const Receipt* receipt_of(const std::vector<Receipt>& receipts, const FiledBooks& books,
                          int number) {
  if (number < 1 || number > static_cast<int>(receipts.size()) ||
      number > static_cast<int>(books.filed.size()))
    return nullptr;
  const Receipt& r = receipts[static_cast<std::size_t>(number - 1)];
  const FiledReturn& f = books.filed[static_cast<std::size_t>(number - 1)];
  // A receipt belongs to the return whose period it names (a restore may
  // have put back other returns under the number).
  if (r.empty() || r.from != f.from || r.to != f.to) return nullptr;
  return &r;
}

std::string keep_receipts(const std::string& archived_name,
                          const std::vector<std::uint8_t>& archived,
                          const std::string& current_name,
                          const std::vector<std::uint8_t>& current,
                          const std::vector<FiledReturn>& filed, std::vector<std::uint8_t>& out) {
  out.clear();
  std::vector<Receipt> a, c;
  if (const std::string bad = parse_receipts(archived, a); !bad.empty())
    return "THE FILE " + archived_name + " IS DAMAGED: " + bad;
  if (const std::string bad = parse_receipts(current, c); !bad.empty())
    return "THE FILE " + current_name + " IS DAMAGED: " + bad;
  // The stored bytes of the receipt for a period, taken as they are.
  const auto of_period = [](const std::vector<Receipt>& rs, const std::vector<std::uint8_t>& bytes,
                            const FiledReturn& f) -> const std::uint8_t* {
    for (std::size_t i = 0; i < rs.size(); ++i)
      if (!rs[i].empty() && rs[i].from == f.from && rs[i].to == f.to)
        return bytes.data() + i * Receipt::kSize;
    return nullptr;
  };
  std::size_t used = 0;
  for (const FiledReturn& f : filed) {
    const std::uint8_t* r = of_period(c, current, f);
    if (r == nullptr) r = of_period(a, archived, f);
    if (r != nullptr) {
      out.insert(out.end(), r, r + Receipt::kSize);
      used = out.size();
    } else {
      out.insert(out.end(), Receipt::kSize, 0);
    }
  }
  out.resize(used);
  return "";
}

std::vector<std::string> receipt_lines(const Receipt& r) {
  std::vector<std::string> out;
  out.push_back("Submitted to HMRC: period key " + r.period_key +
                (r.processing_date.empty() ? "" : ", processed " + r.processing_date));
  if (r.form_bundle.empty()) {
    // Filed from HMRC's copy after the answer to the sending was lost.
    out.push_back("Receipt not known: HMRC's answer was lost; HMRC's copy has these figures");
  } else {
    std::string bundle = "Form bundle " + r.form_bundle;
    if (!r.payment_indicator.empty()) bundle += ", payment " + r.payment_indicator;
    if (!r.charge_ref.empty()) bundle += ", charge reference " + r.charge_ref;
    out.push_back(bundle);
  }
  if (!r.receipt_id.empty()) out.push_back("Receipt-ID " + r.receipt_id);
  if (!r.receipt_timestamp.empty()) out.push_back("Receipt-Timestamp " + r.receipt_timestamp);
  if (!r.correlation_id.empty()) out.push_back("X-CorrelationId " + r.correlation_id);
  for (std::string& l : out)
    if (l.size() > 76) l.resize(76);
  return out;
}

// ---- a period sent ----

bool walk_period(Kit& k, SharedState& s, std::int32_t from, std::int32_t to,
                 const PeriodTake& take) {
  BookWalk books;
  (void)read_book_walk(k, s, books);  // a failed read leaves books.complete false
  for (int position = 1; position <= kStoreAccounts; ++position) {
    books.chain(position, [&](int, const PageRecord& page) {
      for (const char side : {'R', 'P'}) {
        books.side(page, side, [&](int, const TranRecord& line) {
          if (!line_counts(line, from, to)) return;
          if (line.analysis_rec > 0) {
            for (const TranRecord& part : books.analysis(line.analysis_rec))
              if (part_counts(part)) take(page, line, part, side);
          } else {
            take(page, line, line, side);
          }
        });
      }
    });
  }
  return books.complete;
}

std::vector<ReturnSource> period_items(Kit& k, SharedState& s, std::int32_t from, std::int32_t to,
                                       bool& complete) {
  std::vector<ReturnSource> items;
  complete = walk_period(k, s, from, to, [&](const PageRecord& page, const TranRecord& line,
                                             const TranRecord& item, char side) {
    items.push_back({line.date, side, page.account_type, page.account_no, page.page_no,
                     line.tran_no, line.reference, item.details, item.nominal, item.total,
                     item.vat, item.vat_code});
  });
  return items;
}

std::string submission_refusal(const FiledBooks& books, std::int32_t from, std::int32_t to,
                               std::int32_t today) {
  if (!real_date(from) || !real_date(to) || date_order(to) < date_order(from))
    return "the period has no dates";
  const PeriodStanding st = standing_of(books, from, to);
  const auto named = [&](int n) {
    const FiledReturn& f = books.filed[static_cast<std::size_t>(n - 1)];
    return "VAT return " + std::to_string(n) + " (" + format_date(f.from) + " to " +
           format_date(f.to) + ", filed " + format_date(f.filed_on) + ")";
  };
  if (st.matches != 0) return "the period is filed already as " + named(st.matches);
  if (st.overlaps != 0) return "the period overlaps " + named(st.overlaps);
  if (!st.next) return "the period comes before " + named(static_cast<int>(books.filed.size()));
  if (date_order(to) >= date_order(today))
    return "the period has not ended: it can be sent from " + format_date(next_day(to));
  return "";
}

int file_submitted(Kit& k, SharedState& s, const FiledBooks& books, const WorkedReturn& r,
                   std::int32_t today, Receipt receipt) {
  FiledReturn f;
  f.from = r.from;
  f.to = r.to;
  f.filed_on = today;
  f.boxes = r.boxes;
  f.late_lines = r.late_count();
  receipt.from = r.from;
  receipt.to = r.to;
  const int number = books.next_number();
  UpdateScope unit(k, s, "VAT submission");
  int done = append_filed(k, s, number, f);
  if (done == 0) {
    int rf = FIL25(k, company_file_name(s, kReceiptStem), Receipt::kSize);
    done = rf > 0 ? 0 : rf < 0 ? rf : -kErrBadFileNumber;
    if (rf > 0) {
      const auto b = receipt.pack();
      done = write_record(k, rf, number, b.data(), b.size());
      FIL30(k, rf);
    }
  }
  if (done == 0) done = unit.commit();
  return done;
}

}  // namespace torv::vat
