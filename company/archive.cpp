// SPDX-License-Identifier: GPL-3.0-or-later
// The copy of a company's files before the year end or a repair changes
// them: a directory of its own, a copy of each file made with the platform's
// file calls, a read-back of every copy, and the directory's dated name
// given last, so that the books as they were can always be restored.
#include "company/archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "company/company.h"
#include "records/money_date.h"

namespace torv {
namespace {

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

bool directory_exists(Platform& p, const std::string& name) {
  return !p.find_directories(name).empty();
}

// Removes from `directory` every file a copy of the company puts there.
// `cleared` tells whether there was any. False with the reason in `failure`
// when one stays.
bool empty_copy(Platform& p, const SharedState& s, const std::string& directory, bool& cleared,
                std::string& failure) {
  cleared = false;
  std::vector<std::string> names = {list_name(directory, s)};
  for (const CompanyFile& f : company_files(s)) names.push_back(archived_name(directory, f, s));
  for (const std::string& name : names) {
    if (!file_exists(p, name)) continue;
    if (const Status st = p.file_remove(name); !st.ok() && st.error != ENOENT) {
      failure = "cannot remove " + name + " (" + describe(st) + ")";
      return false;
    }
    cleared = true;
  }
  if (cleared) p.directory_sync(names.front());
  return true;
}

// Gives the copy in `from` the name <prefix><yymmdd> on the data drive, or
// with -2, -3 ... when that is taken. A name taken by anything is passed
// over: a rename would replace an empty directory of that name. Empty with
// the reason in `failure` when no name can be given.
std::string name_copy(Platform& p, const SharedState& s, const std::string& from,
                      const std::string& prefix, std::int32_t yymmdd, std::string& failure) {
  const std::string base = s.data_drive + archive_base_name(prefix, yymmdd);
  for (int n = 1; n <= kMaxSameDay; ++n) {
    const std::string dir = n == 1 ? base : base + "-" + std::to_string(n);
    if (directory_exists(p, dir) || file_exists(p, dir)) continue;
    const Status st = p.rename_file(from, dir);
    if (st.ok()) {
      p.directory_sync(dir);
      return dir;
    }
    if (st.error != EEXIST && st.error != ENOTEMPTY) {
      failure = "cannot name the copy " + dir + " (" + describe(st) + ")";
      return {};
    }
  }
  failure = "every name for " + base + " is taken";
  return {};
}

}  // namespace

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
  // The copies are made where no archive is looked for, and the directory
  // is named only once it is whole.
  const std::string work = unfinished_directory(s, prefix);
  bool cleared = false;
  if (!empty_copy(p, s, work, cleared, a.failure)) return a;
  if (const Status st = p.make_directory(work); !st.ok() && st.error != EEXIST) {
    a.failure = "cannot create the directory " + work + " (" + describe(st) + ")";
    return a;
  }
  std::vector<std::string> held;
  for (const CompanyFile& f : company_files(s)) {
    if ((absent_ok || f.optional) && !file_exists(p, f.name)) {
      a.absent.push_back(f.name);
      continue;
    }
    std::vector<std::uint8_t> bytes;
    if (!read_whole_file(p, f.name, bytes, a.failure)) return a;
    if (!write_verified(p, archived_name(work, f, s), bytes, a.failure)) return a;
    held.push_back(f.stem);
  }
  if (!write_verified(p, list_name(work, s), archive_list_bytes(held), a.failure)) return a;
  a.directory = name_copy(p, s, work, prefix, yymmdd, a.failure);
  a.ok = !a.directory.empty();
  return a;
}

std::string unfinished_directory(const SharedState& s, const std::string& prefix) {
  return s.data_drive + prefix + "NEW" + s.extension_text;
}

std::vector<std::string> clear_unfinished_copies(Platform& p, const SharedState& s) {
  std::vector<std::string> cleared;
  if (s.data_drive.empty() || s.extension_text.empty()) return cleared;
  for (const char* prefix : {kYearEndArchivePrefix, kCheckBackupPrefix}) {
    const std::string dir = unfinished_directory(s, prefix);
    if (!directory_exists(p, dir)) continue;
    bool any = false;
    std::string failure;
    empty_copy(p, s, dir, any, failure);
    if (any) cleared.push_back(dir);
  }
  return cleared;
}

}  // namespace torv
