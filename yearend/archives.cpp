// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the year-end archives of a company by their directory names,
// reading one back whole, and the report copy of a closed year.
#include "yearend/archives.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "company/company.h"
#include "company/itsa_settings.h"
#include "company/mtd_vat.h"
#include "company/pages.h"
#include "records/records.h"
#include "yearend/new_year.h"

namespace torv::yearend {
namespace {

// "YE" + six digits + optionally "-n": the date and the number n (1 without).
bool parse_archive_name(const std::string& name, std::int32_t& date, int& n) {
  const auto digits_only = [](const std::string& t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (name.size() < 8 || std::toupper(static_cast<unsigned char>(name[0])) != 'Y' ||
      std::toupper(static_cast<unsigned char>(name[1])) != 'E' || !digits_only(name.substr(2, 6)))
    return false;
  date = std::stoi(name.substr(2, 6));
  n = 1;
  if (name.size() == 8) return true;
  const std::string rest = name.substr(9);
  if (name[8] != '-' || rest.size() > 2 || !digits_only(rest)) return false;
  n = std::stoi(rest);
  return n >= 2;
}

// YYMMDD with its century (50..99 the 1900s), for ordering.
std::int32_t date_order(std::int32_t yymmdd) {
  return (yymmdd / 10000 >= 50 ? 19000000 : 20000000) + yymmdd;
}

}  // namespace

std::vector<ArchiveEntry> list_archives(Platform& p, const SharedState& s) {
  struct Found {
    ArchiveEntry e;
    int n = 1;
  };
  std::vector<Found> found;
  for (const std::string& name : p.find_directories(s.data_drive + kYearEndArchivePrefix + "*")) {
    Found f;
    if (!parse_archive_name(name, f.e.made, f.n)) continue;
    f.e.name = name;
    f.e.directory = s.data_drive + name;
    f.e.complete = archive_holding(p, s, f.e.directory).complete;
    found.push_back(f);
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    const auto da = date_order(a.e.made), db = date_order(b.e.made);
    return da != db ? da < db : a.n < b.n;
  });
  std::vector<ArchiveEntry> out;
  for (const Found& f : found) out.push_back(f.e);
  return out;
}

bool archived_contents(Platform& p, const SharedState& s, const std::string& directory,
                       std::vector<NewContent>& out, std::string& failure) {
  out.clear();
  const ArchiveHolding held = archive_holding(p, s, directory);
  // An archive cut short, or with a list that cannot be read, is not the
  // books of any day: nothing of it is put back.
  if (!held.complete) {
    failure = "the archive " + directory + " is incomplete";
    return false;
  }
  for (const CompanyFile& f : company_files(s)) {
    const bool in_it = std::any_of(held.files.begin(), held.files.end(),
                                   [&](const CompanyFile& h) { return h.stem == f.stem; });
    if (!in_it && f.optional) {
      if (held.listed) out.push_back({f.name, {}, true});
      continue;
    }
    NewContent c{f.name, {}};
    if (!read_whole_file(p, archived_name(directory, f, s), c.bytes, failure)) return false;
    // The working control record is what the programs that follow start from.
    if (f.stem == kControlStem && c.bytes.size() < ControlRecord::kSize) {
      failure = archived_name(directory, f, s) + " is shorter than its control record";
      return false;
    }
    out.push_back(std::move(c));
  }
  return true;
}

bool restore_contents(Platform& p, const SharedState& s, const std::string& directory,
                      Restore& out, std::string& failure) {
  out = Restore{};
  if (!archived_contents(p, s, directory, out.contents, failure)) return false;
  // The VAT files as the archive puts them back and as the company has them.
  const std::string filed_name = company_file_name(s, vat::kFiledStem);
  const std::string late_name = company_file_name(s, vat::kAdjustStem);
  vat::FiledFiles archived{archived_name(directory, {vat::kFiledStem, filed_name}, s),
                           archived_name(directory, {vat::kAdjustStem, late_name}, s), {}, {}};
  vat::FiledFiles current{filed_name, late_name, {}, {}};
  NewContent* filed_content = nullptr;
  NewContent* late_content = nullptr;
  for (NewContent& c : out.contents) {
    if (c.name == filed_name) filed_content = &c;
    if (c.name == late_name) late_content = &c;
  }
  const auto own = [&](const std::string& name, std::vector<std::uint8_t>& bytes) {
    return p.find_first(name) != -1 || read_whole_file(p, name, bytes, failure);
  };
  if (!own(filed_name, current.filed) || !own(late_name, current.late)) return false;
  // An archive without a list leaves the company's VAT files as they are.
  const bool speaks = filed_content != nullptr && late_content != nullptr;
  if (speaks) {
    archived.filed = filed_content->bytes;
    archived.late = late_content->bytes;
  } else {
    archived = current;
  }
  if (const std::string bad = vat::keep_filed_returns(archived, current, out.returns); !bad.empty()) {
    failure = bad;
    return false;
  }
  if (speaks && out.returns.kept > 0) {
    *filed_content = {filed_name, out.returns.files.filed, false};
    *late_content = {late_name, out.returns.files.late, out.returns.files.late.empty()};
  }
  // The registration number is the company's, not a year's, and a receipt
  // stays with the return it is for: both are kept as the company has them.
  const std::string vrn_name = company_file_name(s, vat::kRegistrationStem);
  const std::string receipt_name = company_file_name(s, vat::kReceiptStem);
  // The income-tax settings and the receipts of the updates sent are the
  // company's too: its own file stays; the archive's only fills a lack.
  const std::string itsa_name = company_file_name(s, itsa::kStem);
  for (NewContent& c : out.contents) {
    if (c.name == itsa_name) {
      std::vector<std::uint8_t> own_itsa;
      if (!own(itsa_name, own_itsa)) return false;
      if (!own_itsa.empty()) c = {itsa_name, std::move(own_itsa), false};
      continue;
    }
    if (c.name == vrn_name) {
      std::vector<std::uint8_t> own_vrn;
      std::string vrn;
      if (!own(vrn_name, own_vrn)) return false;
      if (vat::parse_registration(own_vrn, vrn).empty() && !vrn.empty()) c = {vrn_name, own_vrn, false};
    } else if (c.name == receipt_name) {
      std::vector<std::uint8_t> own_receipts, kept;
      if (!own(receipt_name, own_receipts)) return false;
      const std::string bad = vat::keep_receipts(
          archived_name(directory, {vat::kReceiptStem, receipt_name}, s), c.bytes, receipt_name,
          own_receipts, out.returns.filed, kept);
      if (!bad.empty()) {
        failure = bad;
        return false;
      }
      if (!kept.empty()) c = {receipt_name, std::move(kept), false};
    }
  }

  // The dated lines on the pages of the restored books.
  for (const NewContent& c : out.contents) {
    if (c.name != company_file_name(s, kTranStem)) continue;
    TranRecord t;
    for (std::size_t at = 0; at + TranRecord::kSize <= c.bytes.size(); at += TranRecord::kSize) {
      TranRecord::unpack(c.bytes.data() + at, t);
      if (t.page_no == 0 || t.page_no == kUnpresentedPageNo || !vat::real_date(t.date)) continue;
      if (out.first_line == 0 || vat::date_order(t.date) < vat::date_order(out.first_line))
        out.first_line = t.date;
      if (out.last_line == 0 || vat::date_order(t.date) > vat::date_order(out.last_line))
        out.last_line = t.date;
    }
  }
  return true;
}

std::pair<int, int> returns_in_year(const Restore& r) {
  if (r.first_line == 0) return {0, 0};
  const std::int32_t from = vat::date_order(r.first_line);
  const std::int32_t to = std::max(vat::date_order(r.last_line),
                                   vat::date_order(day_before_anniversary(r.first_line)));
  int first = 0, last = 0;
  for (std::size_t i = 0; i < r.returns.filed.size(); ++i) {
    const vat::FiledReturn& f = r.returns.filed[i];
    if (vat::date_order(f.to) < from || vat::date_order(f.from) > to) continue;
    if (first == 0) first = static_cast<int>(i) + 1;
    last = static_cast<int>(i) + 1;
  }
  return {first, last};
}

Archive copy_for_viewing(Platform& p, const SharedState& s, const std::string& directory) {
  Archive a;
  a.directory = s.data_drive + kViewDirectory;
  if (const Status st = p.make_directory(a.directory); !st.ok() && st.error != EEXIST) {
    a.failure = "cannot create the directory " + a.directory + " (" + std::strerror(st.error) + ")";
    return a;
  }
  std::vector<NewContent> contents;
  if (!archived_contents(p, s, directory, contents, a.failure)) return a;
  for (const CompanyFile& f : company_files(s)) {
    const std::string copy = archived_name(a.directory, f, s);
    const auto c = std::find_if(contents.begin(), contents.end(),
                                [&](const NewContent& n) { return n.name == f.name && !n.remove; });
    if (c != contents.end()) {
      if (!write_verified(p, copy, c->bytes, a.failure)) return a;
    } else if (p.find_first(copy) == -1) {
      // Left from the view of another archive.
      if (const Status st = p.file_remove(copy); !st.ok()) {
        a.failure = "cannot remove " + copy + " (" + std::strerror(st.error) + ")";
        return a;
      }
    }
  }
  a.ok = true;
  return a;
}

}  // namespace torv::yearend
