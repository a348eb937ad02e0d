// SPDX-License-Identifier: GPL-3.0-or-later
// The copy of a company's files before the year end or a repair changes
// them: a new directory, a copy of each file made with the platform's file
// calls, and a read-back of every copy, so that the books as they were can
// always be restored.
#include "company/archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "company/company.h"
#include "company/money_date.h"
#include "company/pages.h"
#include "company/vat_filed.h"
#include "company/vat_history.h"

namespace torv {
namespace {

// Large enough for a TRAN file of 32767 records in a few calls.
constexpr std::size_t kChunk = 64 * 1024;
// Archives of one day: YE<date>, then -2 .. -kMaxSameDay.
constexpr int kMaxSameDay = 99;
// The files that are not optional: CONTROL to TRAN.
constexpr std::size_t kBooksFiles = 7;
constexpr char kListMagic[] = "TORVARC1";

std::string describe(const Status& st) { return std::strerror(st.error); }

bool file_exists(Platform& p, const std::string& name) { return p.find_first(name) == -1; }

std::string list_name(const std::string& directory, const SharedState& s) {
  return directory + "\\" + kArchiveListStem + s.extension_text;
}

}  // namespace

std::vector<CompanyFile> company_files(const SharedState& s) {
  std::vector<CompanyFile> files;
  files.push_back({kControlStem, s.control_drive + kControlStem + s.extension_text});
  for (const char* stem : {"NOMINAL", "VATRATE", "VATCONT", kPageStem, kUnpresentedStem, kTranStem})
    files.push_back({stem, company_file_name(s, stem)});
  // The bank statements' stem is the statement module's (statement/statement.h).
  for (const char* stem : {vat::kFiledStem, vat::kAdjustStem, vat::kHistoryStem, "STMT"})
    files.push_back({stem, company_file_name(s, stem), true});
  return files;
}

std::vector<std::uint8_t> archive_list_bytes(const std::vector<std::string>& stems) {
  std::string text = std::string(kListMagic) + "\n";
  for (const std::string& stem : stems) text += stem + "\n";
  return {text.begin(), text.end()};
}

bool parse_archive_list(const std::vector<std::uint8_t>& bytes, std::vector<std::string>& stems) {
  stems.clear();
  const std::string text(bytes.begin(), bytes.end());
  const std::string head = std::string(kListMagic) + "\n";
  if (text.rfind(head, 0) != 0 || text.back() != '\n') return false;
  SharedState any;
  const std::vector<CompanyFile> known = company_files(any);
  for (std::size_t at = head.size(); at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string stem = text.substr(at, end - at);
    const auto is_stem = [&](const CompanyFile& f) { return f.stem == stem; };
    if (std::none_of(known.begin(), known.end(), is_stem)) {
      stems.clear();
      return false;
    }
    stems.push_back(stem);
    at = end + 1;
  }
  return true;
}

ArchiveHolding archive_holding(Platform& p, const SharedState& s, const std::string& directory) {
  ArchiveHolding h;
  const std::string list = list_name(directory, s);
  std::vector<std::string> stems;
  h.listed = file_exists(p, list);
  if (h.listed) {
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!read_whole_file(p, list, bytes, why) || !parse_archive_list(bytes, stems)) return h;
  }
  h.complete = true;
  for (const CompanyFile& f : company_files(s)) {
    const bool held = h.listed ? std::find(stems.begin(), stems.end(), f.stem) != stems.end()
                               : !f.optional;
    if (!held) continue;
    if (!file_exists(p, archived_name(directory, f, s))) h.complete = false;
    h.files.push_back(f);
  }
  // Every archive holds the books themselves.
  if (h.files.size() < kBooksFiles) h.complete = false;
  return h;
}

std::string make_dated_directory(Platform& p, const SharedState& s, const std::string& prefix,
                                 std::int32_t yymmdd, std::string& failure) {
  const std::string base = s.data_drive + archive_base_name(prefix, yymmdd);
  for (int n = 1; n <= kMaxSameDay; ++n) {
    const std::string dir = n == 1 ? base : base + "-" + std::to_string(n);
    const Status st = p.make_directory(dir);
    if (st.ok()) return dir;
    if (st.error != EEXIST) {
      failure = "cannot create the directory " + dir + " (" + describe(st) + ")";
      return {};
    }
  }
  failure = "every name for " + base + " is taken";
  return {};
}

bool read_whole_file(Platform& p, const std::string& name, std::vector<std::uint8_t>& bytes,
                     std::string& failure) {
  bytes.clear();
  int fd = -1;
  Status st = p.file_open(name, OpenMode::Input, fd);
  if (!st.ok()) {
    failure = "cannot open " + name + " (" + describe(st) + ")";
    return false;
  }
  std::uint64_t size = 0;
  st = p.file_size(fd, size);
  if (st.ok()) {
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (st.ok() && done < bytes.size()) {
      std::size_t got = 0;
      const std::size_t want = std::min(kChunk, bytes.size() - done);
      st = p.file_pread(fd, done, bytes.data() + done, want, got);
      if (st.ok() && got != want) st = Status::Errno(EIO);  // the file shrank under us
      done += got;
    }
  }
  const Status closed = p.file_close(fd);
  if (st.ok()) st = closed;
  if (!st.ok()) {
    failure = "cannot read " + name + " (" + describe(st) + ")";
    return false;
  }
  return true;
}

bool write_verified(Platform& p, const std::string& name, const std::vector<std::uint8_t>& bytes,
                    std::string& failure) {
  int fd = -1;
  Status st = p.file_open(name, OpenMode::Output, fd);
  if (!st.ok()) {
    failure = "cannot create " + name + " (" + describe(st) + ")";
    return false;
  }
  for (std::size_t done = 0; st.ok() && done < bytes.size(); done += kChunk)
    st = p.file_pwrite(fd, done, bytes.data() + done, std::min(kChunk, bytes.size() - done));
  // The copy must be on the disk, name and all, before the books change.
  if (st.ok()) st = p.file_sync(fd);
  const Status closed = p.file_close(fd);
  if (st.ok()) st = closed;
  if (st.ok()) st = p.directory_sync(name);
  if (!st.ok()) {
    failure = "cannot write " + name + " (" + describe(st) + ")";
    return false;
  }
  std::vector<std::uint8_t> back;
  if (!read_whole_file(p, name, back, failure)) return false;
  if (back != bytes) {
    failure = "the copy " + name + " does not match its original";
    return false;
  }
  return true;
}

std::int32_t copy_date(Platform& p, const SharedState& s) {
  const std::string& d = s.run_date;
  if (d.size() == 8) {
    const std::int32_t n = parse_date(d.substr(0, 2) + d.substr(3, 2) + d.substr(6, 2));
    if (n != 0) return n;
  }
  const Date t = p.today();
  return (t.year % 100) * 10000 + t.month * 100 + t.day;
}

std::string archive_base_name(const std::string& prefix, std::int32_t yymmdd) {
  std::string digits = std::to_string(yymmdd);
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  return prefix + digits;
}

std::string archived_name(const std::string& directory, const CompanyFile& file,
                          const SharedState& s) {
  return directory + "\\" + file.stem + s.extension_text;
}

Archive archive_company(Platform& p, const SharedState& s, const std::string& prefix,
                        std::int32_t yymmdd, bool absent_ok) {
  Archive a;
  a.directory = make_dated_directory(p, s, prefix, yymmdd, a.failure);
  if (a.directory.empty()) return a;
  // Until the copies are all made the list names none of them, so that an
  // archive cut short by a kill is never taken for a whole one.
  const std::string list = list_name(a.directory, s);
  if (!write_verified(p, list, archive_list_bytes({}), a.failure)) return a;
  std::vector<std::string> held;
  for (const CompanyFile& f : company_files(s)) {
    if ((absent_ok || f.optional) && !file_exists(p, f.name)) {
      a.absent.push_back(f.name);
      continue;
    }
    std::vector<std::uint8_t> bytes;
    if (!read_whole_file(p, f.name, bytes, a.failure)) return a;
    if (!write_verified(p, archived_name(a.directory, f, s), bytes, a.failure)) return a;
    held.push_back(f.stem);
  }
  // Last, whole or not at all: the list of what the archive holds.
  const std::string draft = list + ".NEW";
  if (!write_verified(p, draft, archive_list_bytes(held), a.failure)) return a;
  if (const Status st = p.rename_file(draft, list); !st.ok()) {
    a.failure = "cannot save the list " + list + " (" + describe(st) + ")";
    return a;
  }
  p.directory_sync(list);
  a.ok = true;
  return a;
}

}  // namespace torv
