// SPDX-License-Identifier: GPL-3.0-or-later
#include "company/itsa_settings.h"

#include <algorithm>
#include <cctype>

#include "company/company.h"
#include "company/vat_filed.h"
#include "records/bytes.h"
#include "services/journal.h"
#include "services/files.h"

namespace torv::itsa {
namespace {

constexpr char kMagic[] = "ITS1";
constexpr std::size_t kNinoAt = 4, kNinoWidth = 9, kBusinessAt = 13, kBusinessWidth = 15;
constexpr std::size_t kBasisAt = 28, kVatAt = 29;

void put_text(std::uint8_t* d, std::size_t at, std::size_t width, const std::string& t) {
  for (std::size_t i = 0; i < width; ++i)
    d[at + i] = static_cast<std::uint8_t>(i < t.size() ? t[i] : ' ');
}

std::string get_text(const std::uint8_t* in, std::size_t at, std::size_t width) {
  std::string t(reinterpret_cast<const char*>(in + at), width);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

bool upper(char c) { return c >= 'A' && c <= 'Z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::array<std::uint8_t, kRecordSize> Settings::pack() const {
  std::array<std::uint8_t, kRecordSize> b{};
  std::copy(kMagic, kMagic + 4, b.begin());
  put_text(b.data(), kNinoAt, kNinoWidth, nino);
  put_text(b.data(), kBusinessAt, kBusinessWidth, business_id);
  b[kBasisAt] = static_cast<std::uint8_t>(basis);
  b[kVatAt] = static_cast<std::uint8_t>(vat_registered);
  return b;
}

bool Settings::unpack(const std::uint8_t* in, Settings& out) {
  out = Settings{};
  if (!std::equal(kMagic, kMagic + 4, in)) return false;
  Settings s;
  s.nino = get_text(in, kNinoAt, kNinoWidth);
  s.business_id = get_text(in, kBusinessAt, kBusinessWidth);
  if (!s.nino.empty() && !nino_valid(s.nino)) return false;
  if (!s.business_id.empty() && !business_id_valid(s.business_id)) return false;
  if (in[kBasisAt] != 0 && in[kBasisAt] != 'C') return false;
  s.basis = static_cast<Basis>(in[kBasisAt]);
  const char v = static_cast<char>(in[kVatAt]);
  if (v != '\0' && v != 'Y' && v != 'N') return false;
  s.vat_registered = v;
  out = s;
  return true;
}

bool nino_valid(const std::string& n) {
  if (n.size() != 9) return false;
  const std::string prefix = n.substr(0, 2);
  if (!upper(n[0]) || !upper(n[1])) return false;
  if (std::string("DFIQUV").find(n[0]) != std::string::npos) return false;
  if (std::string("DFIOQUV").find(n[1]) != std::string::npos) return false;
  for (const char* bad : {"BG", "GB", "KN", "NK", "NT", "TN", "ZZ"})
    if (prefix == bad) return false;
  for (std::size_t i = 2; i < 8; ++i)
    if (!digit(n[i])) return false;
  return n[8] >= 'A' && n[8] <= 'D';
}

bool business_id_valid(const std::string& id) {
  if (id.size() != 15 || id[0] != 'X' || !(upper(id[1]) || digit(id[1])) || id[2] != 'I' ||
      id[3] != 'S')
    return false;
  return std::all_of(id.begin() + 4, id.end(), digit);
}

std::string parse_settings(const std::vector<std::uint8_t>& bytes, Settings& out) {
  out = Settings{};
  if (bytes.empty()) return "";
  if (bytes.size() % kRecordSize != 0) return "its length is not a whole number of records";
  if (bytes.size() / kRecordSize > static_cast<std::size_t>(kMaxRecords))
    return "it holds more records than it may";
  if (!Settings::unpack(bytes.data(), out)) return "its settings record is not valid";
  return "";
}

std::string read_settings(Kit& k, const SharedState& s, Settings& out) {
  out = Settings{};
  const Text name = company_file_name(s, kStem);
  std::vector<std::uint8_t> bytes;
  if (!vat::file_bytes(k, name, bytes)) return "THE FILE " + name + " COULD NOT BE READ";
  if (const std::string bad = parse_settings(bytes, out); !bad.empty())
    return "THE FILE " + name + " IS DAMAGED: " + bad;
  return "";
}

int write_settings(Kit& k, const SharedState& s, const Settings& st) {
  int f = FIL25(k, company_file_name(s, kStem), static_cast<int>(kRecordSize));
  if (f <= 0) return f < 0 ? f : -kErrBadFileNumber;
  const auto b = st.pack();
  name_update(k, "income tax settings");
  const int r = write_record(k, f, 1, b.data(), b.size());
  FIL30(k, f);
  return r;
}

namespace {
constexpr char kReceiptMagic[] = "ITR1";
constexpr std::size_t kCorrelationAt = 16, kCorrelationWidth = 64;
constexpr std::size_t kAcceptedAt = 80, kAcceptedWidth = 32, kFiguresAt = 112;

bool all_zero(const std::uint8_t* in) {
  return std::all_of(in, in + kRecordSize, [](std::uint8_t b) { return b == 0; });
}
}  // namespace

std::array<std::uint8_t, kRecordSize> Receipt::pack() const {
  using namespace bytes;
  std::array<std::uint8_t, kRecordSize> b{};
  std::uint8_t* d = b.data();
  std::copy(kReceiptMagic, kReceiptMagic + 4, d);
  put_i16(d, 4, static_cast<std::int16_t>(tax_year));
  d[6] = static_cast<std::uint8_t>(quarter);
  d[7] = static_cast<std::uint8_t>(basis);
  put_i32(d, 8, from);
  put_i32(d, 12, to);
  put_text(d, kCorrelationAt, kCorrelationWidth, correlation_id);
  put_text(d, kAcceptedAt, kAcceptedWidth, accepted_at);
  for (int i = 0; i < kFigures; ++i) {
    const auto v = static_cast<std::uint64_t>(figures[static_cast<std::size_t>(i)]);
    for (int j = 0; j < 8; ++j) d[kFiguresAt + 8 * i + j] = static_cast<std::uint8_t>(v >> (8 * j));
  }
  return b;
}

bool Receipt::unpack(const std::uint8_t* in, Receipt& out) {
  using namespace bytes;
  out = Receipt{};
  if (!std::equal(kReceiptMagic, kReceiptMagic + 4, in)) return false;
  Receipt r;
  r.tax_year = get_i16(in, 4);
  r.quarter = in[6];
  if (in[7] != 0 && in[7] != 'C') return false;
  r.basis = static_cast<Basis>(in[7]);
  r.from = get_i32(in, 8);
  r.to = get_i32(in, 12);
  if (r.tax_year < 2000 || r.tax_year > 2999 || r.quarter < 1 || r.quarter > 4) return false;
  r.correlation_id = get_text(in, kCorrelationAt, kCorrelationWidth);
  r.accepted_at = get_text(in, kAcceptedAt, kAcceptedWidth);
  for (int i = 0; i < kFigures; ++i) {
    std::uint64_t v = 0;
    for (int j = 7; j >= 0; --j) v = (v << 8) | in[kFiguresAt + 8 * i + j];
    r.figures[static_cast<std::size_t>(i)] = static_cast<std::int64_t>(v);
  }
  out = r;
  return true;
}

std::string parse_receipts(const std::vector<std::uint8_t>& bytes, std::vector<Receipt>& out) {
  out.clear();
  Settings st;
  if (std::string bad = parse_settings(bytes, st); !bad.empty()) return bad;
  std::vector<Receipt> got;
  for (std::size_t r = 1; (r + 1) * kRecordSize <= bytes.size(); ++r) {
    const std::uint8_t* rec = bytes.data() + r * kRecordSize;
    if (all_zero(rec)) continue;
    Receipt one;
    if (!Receipt::unpack(rec, one)) return "record " + std::to_string(r + 1) + " is not a receipt";
    got.push_back(one);
  }
  out = got;
  return "";
}

std::string read_receipts(Kit& k, const SharedState& s, std::vector<Receipt>& out) {
  out.clear();
  const Text name = company_file_name(s, kStem);
  std::vector<std::uint8_t> bytes;
  if (!vat::file_bytes(k, name, bytes)) return "THE FILE " + name + " COULD NOT BE READ";
  if (const std::string bad = parse_receipts(bytes, out); !bad.empty())
    return "THE FILE " + name + " IS DAMAGED: " + bad;
  return "";
}

int store_receipt(Kit& k, SharedState& s, const Receipt& r) {
  const Text name = company_file_name(s, kStem);
  std::vector<std::uint8_t> bytes;
  std::vector<Receipt> kept;
  if (!vat::file_bytes(k, name, bytes) || !parse_receipts(bytes, kept).empty()) return -1;
  const int records = static_cast<int>(bytes.size() / kRecordSize);
  int at = 0, last_used = 1;
  for (int rec = 2; rec <= records; ++rec) {
    const std::uint8_t* in = bytes.data() + static_cast<std::size_t>(rec - 1) * kRecordSize;
    if (all_zero(in)) continue;
    last_used = rec;
    Receipt one;
    if (Receipt::unpack(in, one) && one.tax_year == r.tax_year && one.quarter == r.quarter) at = rec;
  }
  if (at == 0) at = last_used + 1;
  if (at > kMaxRecords) return -1;
  int f = FIL25(k, name, static_cast<int>(kRecordSize));
  if (f <= 0) return f < 0 ? f : -kErrBadFileNumber;
  int err = 0;
  {
    UpdateScope unit(k, s, "income tax submission");
    if (bytes.empty()) {
      const auto settings = Settings{}.pack();
      err = write_record(k, f, 1, settings.data(), settings.size());
    }
    const auto b = r.pack();
    if (err == 0) err = write_record(k, f, at, b.data(), b.size());
    if (err == 0) err = unit.commit();
  }
  FIL30(k, f);
  return err;
}

std::int32_t tax_year_start(int year, Basis basis) {
  return year * 10000 + 400 + (basis == Basis::kCalendar ? 1 : 6);
}

std::int32_t quarter_end(int year, int q, Basis basis) {
  static constexpr int kStandardEnds[4] = {705, 1005, 105, 405};
  static constexpr int kCalendarEnds[4] = {630, 930, 1231, 331};
  const int md = (basis == Basis::kCalendar ? kCalendarEnds : kStandardEnds)[q - 1];
  return (q <= (basis == Basis::kCalendar ? 3 : 2) ? year : year + 1) * 10000 + md;
}

int quarter_ending(int year, std::int32_t end, Basis basis) {
  for (int q = 1; q <= 4; ++q)
    if (quarter_end(year, q, basis) == end) return q;
  return 0;
}

std::string tax_year_text(int year) {
  const int next = (year + 1) % 100;
  return std::to_string(year) + "-" + (next < 10 ? "0" : "") + std::to_string(next);
}

int tax_year_from_text(const std::string& t) {
  if (t.size() != 7 || t[4] != '-') return 0;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u})
    if (!digit(t[i])) return 0;
  const int year = std::stoi(t.substr(0, 4));
  return std::stoi(t.substr(5, 2)) == (year + 1) % 100 ? year : 0;
}

}  // namespace torv::itsa
