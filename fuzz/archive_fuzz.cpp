// SPDX-License-Identifier: GPL-3.0-or-later
// A year-end archive's list of files read from outside bytes, alone and as
// the year end's restore and view read the archive. The input holds three
// pieces (framed as the books targets frame theirs):
//   1. the set-up: byte 0 bit 0 puts the data drive on D: (else C:); every
//      further byte says, for one company file in turn, whether the archive
//      holds it (bit 0), whether the company has it (bit 1) and whether the
//      view directory has a copy left from another archive (bit 2);
//   2. the list FILES.nnn in the archive YE261220 (absent: an archive made
//      before archives kept their list);
//   3. the archive's CONTROL file (absent: one control record);
//   4. names of other directories on the data drive, one a line (archives
//      of other dates, or names that only look like one), made empty;
//   5.-8. the bytes of the archive's VATFILED and VATADJ and of the
//      company's, where the set-up has those files (absent: a text).
// A list that parses writes out to the same bytes, a refused one gives no
// stems. What the archive holds must agree with its list and its files, an
// incomplete archive is listed as such and its contents refused (the empty
// directories too, oldest first), and the
// contents name only the company's files. The view may change nothing but
// the view directory, and leaves there exactly what the archive holds; the
// restore (the archive's contents through the file swap) may change nothing
// but the company's files, and leaves them exactly as the archive holds
// them: an optional file its list leaves out removed, one an archive
// without a list says nothing of kept. What a restore puts back keeps the
// returns filed: the archive's, then the company's that begin after them,
// refused only when one of the VAT files is damaged, and otherwise the
// archive's contents.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "company/archive.h"
#include "company/company.h"
#include "company/company_files.h"
#include "company/vat_filed.h"
#include "console/screen.h"
#include "fuzz/fuzz_support.h"
#include "records/records.h"
#include "services/file_swap.h"
#include "yearend/archives.h"

namespace {

using namespace torv;

constexpr const char* kArchive = "YE261220";

fuzz::Bytes text(const std::string& t) { return {t.begin(), t.end()}; }

void check_parse(const fuzz::Bytes& bytes) {
  std::vector<std::string> stems = {"left over"};
  if (parse_archive_list(bytes, stems)) {
    if (archive_list_bytes(stems) != bytes) std::abort();
  } else if (!stems.empty()) {
    std::abort();  // a refused list gives no stems
  }
}

// The bytes `contents` put in place as `name` (none when it is removed or not among them).
fuzz::Bytes put_back_of(const std::vector<NewContent>& contents, const std::string& name) {
  for (const NewContent& c : contents)
    if (c.name == name && !c.remove) return c.bytes;
  return {};
}

bool holds(const std::vector<CompanyFile>& files, const CompanyFile& f) {
  return std::any_of(files.begin(), files.end(),
                     [&](const CompanyFile& h) { return h.stem == f.stem; });
}

// Everything but the entries under `prefix` (a key of the tree) the same.
bool same_but(const fuzz::Tree& a, const fuzz::Tree& b, const std::string& prefix) {
  const auto outside = [&](const fuzz::Tree& t) {
    fuzz::Tree out;
    for (const auto& [k, v] : t)
      if (k.compare(0, prefix.size(), prefix) != 0) out[k] = v;
    return out;
  };
  return outside(a) == outside(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Env& e = fuzz::env();
  e.reset();
  fuzz::Pieces pieces(data, size);
  fuzz::Bytes setup, list, control;
  pieces.next(setup);
  const bool has_list = pieces.next(list);
  const bool has_control = pieces.next(control);
  fuzz::Bytes others;
  pieces.next(others);
  // The VAT files' bytes: the archive's VATFILED and VATADJ, the company's.
  std::array<fuzz::Bytes, 4> vat_bytes;
  std::array<bool, 4> has_vat{};
  for (std::size_t i = 0; i < vat_bytes.size(); ++i) has_vat[i] = pieces.next(vat_bytes[i]);
  if (has_list) check_parse(list);

  SharedState s;
  s.data_drive = s.control_drive = !setup.empty() && (setup[0] & 1) != 0 ? "D:" : "C:";
  set_company_extension(s, 1);
  const std::string archive = s.data_drive + kArchive;
  const std::string view = s.data_drive + yearend::kViewDirectory;
  const std::string archive_key = fuzz::tree_key(archive) + "/";
  const std::string view_key = fuzz::tree_key(view) + "/";
  std::filesystem::create_directories(e.dir.file(fuzz::tree_key(archive)));
  std::filesystem::create_directories(e.dir.file(fuzz::tree_key(view)));

  const std::vector<CompanyFile> files = company_files(s);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const CompanyFile& f = files[i];
    const std::uint8_t bits = i + 1 < setup.size() ? setup[i + 1] : 0;
    // Of the VAT files, the index of the archive's copy in vat_bytes; the
    // company's follows two on.
    const int vat = f.stem == vat::kFiledStem ? 0 : f.stem == vat::kAdjustStem ? 1 : -1;
    const auto vat_or = [&](int at, const fuzz::Bytes& otherwise) {
      return vat >= 0 && has_vat[static_cast<std::size_t>(vat + at)]
                 ? vat_bytes[static_cast<std::size_t>(vat + at)]
                 : otherwise;
    };
    if ((bits & 1) != 0) {
      fuzz::Bytes b = vat_or(0, text(f.stem + " archived"));
      if (f.stem == kControlStem)
        b = has_control ? control : fuzz::Bytes(ControlRecord::kSize, 'A');
      e.dir.put(fuzz::tree_key(archived_name(archive, f, s)), b);
    }
    if ((bits & 2) != 0) e.dir.put(fuzz::tree_key(f.name), vat_or(2, text(f.stem + " current")));
    if ((bits & 4) != 0) e.dir.put(fuzz::tree_key(archived_name(view, f, s)), text("stale"));
  }
  if (has_list) e.dir.put(archive_key + "FILES.001", list);
  // Not the company's: never copied, never removed.
  for (const std::string& other :
       {archive_key + "FILES.001.NEW", archive_key + "PAGE.002", archive_key + "LOCK.001",
        fuzz::tree_key(s.data_drive + "PAGE.002"), fuzz::tree_key(s.data_drive + "LOCK.001"),
        fuzz::tree_key(s.data_drive == "C:" ? "D:PAGE.001" : "C:PAGE.001")})
    e.dir.put(other, text(other));
  std::set<std::string> made = {kArchive};
  for (std::size_t at = 0; at < others.size() && made.size() < 9;) {
    std::size_t end = at;
    while (end < others.size() && others[end] != '\n') ++end;
    const std::string name(others.begin() + static_cast<long>(at),
                           others.begin() + static_cast<long>(end));
    at = end + 1;
    // A name the host can hold as one directory beside the archive.
    const std::string key = fuzz::tree_key(name);
    if (name.empty() || name.size() > 12 || name == "." || name == ".." ||
        name.find_first_of(std::string("/\\:\0", 4)) != std::string::npos ||
        key == yearend::kViewDirectory || key == kArchive)
      continue;
    std::error_code ec;
    if (std::filesystem::create_directory(e.dir.file(fuzz::tree_key(s.data_drive) + name), ec))
      made.insert(name);
  }
  const fuzz::Tree before = fuzz::snapshot(e.dir.path());

  // What the archive holds, against its list and its files.
  std::vector<std::string> stems;
  const bool parsed = has_list && parse_archive_list(list, stems);
  const ArchiveHolding held = archive_holding(e.p, s, archive);
  if (held.listed != has_list) std::abort();
  const bool readable_list = !has_list || parsed;
  bool whole = readable_list;
  for (const CompanyFile& f : files) {
    const bool in_list =
        has_list ? std::count(stems.begin(), stems.end(), f.stem) > 0 : !f.optional;
    if (readable_list && in_list != holds(held.files, f)) std::abort();
    if (in_list && before.count(fuzz::tree_key(archived_name(archive, f, s))) == 0) whole = false;
  }
  if (held.files.size() < 7) whole = false;
  if (held.complete != whole) std::abort();
  // The archives found: directories made here only, the archive once, the
  // empty ones incomplete, in the order of their dates.
  const std::vector<yearend::ArchiveEntry> listed = yearend::list_archives(e.p, s);
  int found = 0;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const yearend::ArchiveEntry& a = listed[i];
    if (made.count(a.name) == 0 || a.directory != s.data_drive + a.name) std::abort();
    if (a.name == kArchive ? (++found, a.complete != held.complete) : a.complete) std::abort();
    const auto order = [](std::int32_t d) { return d + (d / 10000 >= 50 ? 0 : 1000000); };
    if (i > 0 && order(listed[i - 1].made) > order(a.made)) std::abort();
  }
  if (found != 1) std::abort();

  std::vector<NewContent> contents;
  std::string failure;
  const bool readable = yearend::archived_contents(e.p, s, archive, contents, failure);
  if (readable && !held.complete) std::abort();  // an incomplete archive is refused
  const std::vector<std::string> own = swappable_files(s);
  for (const NewContent& c : contents)
    if (std::find(own.begin(), own.end(), c.name) == own.end()) std::abort();

  // The restore's own contents: the archive's, but for the returns filed.
  {
    yearend::Restore restore;
    std::string why;
    const bool restorable = yearend::restore_contents(e.p, s, archive, restore, why);
    e.p.close_all();
    if (fuzz::snapshot(e.dir.path()) != before) std::abort();  // it only reads
    if (restorable && !readable) std::abort();
    const std::string filed_name = company_file_name(s, vat::kFiledStem);
    const std::string late_name = company_file_name(s, vat::kAdjustStem);
    // The VAT files as the archive puts them back (an archive without a list:
    // as the company has them) and as the company has them.
    const auto company_bytes = [&](const std::string& name) {
      const auto at = before.find(fuzz::tree_key(name));
      return at == before.end() ? fuzz::Bytes{} : at->second;
    };
    const auto put_back = [&](const std::string& name) {
      for (const NewContent& c : contents)
        if (c.name == name) return c.remove ? fuzz::Bytes{} : c.bytes;
      return company_bytes(name);
    };
    std::vector<vat::FiledReturn> a, c;
    std::vector<vat::LateLine> al, cl;
    const bool sound =
        vat::parse_filed(put_back(filed_name), a).empty() &&
        vat::parse_late(put_back(late_name), static_cast<int>(a.size()), al).empty() &&
        vat::parse_filed(company_bytes(filed_name), c).empty() &&
        vat::parse_late(company_bytes(late_name), static_cast<int>(c.size()), cl).empty();
    if (readable && sound != restorable) std::abort();
    if (restorable) {
      std::vector<vat::FiledReturn> want = a;
      for (const vat::FiledReturn& r : c)
        if (a.empty() || vat::date_order(r.from) > vat::date_order(a.back().to)) want.push_back(r);
      if (restore.returns.filed != want) std::abort();
      if (restore.returns.kept != static_cast<int>(want.size() - a.size())) std::abort();
      if (restore.contents.size() != contents.size()) std::abort();
      for (std::size_t i = 0; i < contents.size(); ++i) {
        const NewContent& got = restore.contents[i];
        const NewContent& was = contents[i];
        if (got.name != was.name) std::abort();
        const bool vat_file = got.name == filed_name || got.name == late_name;
        if ((!vat_file || restore.returns.kept == 0) &&
            (got.remove != was.remove || got.bytes != was.bytes))
          std::abort();
      }
      if (restore.returns.kept > 0) {
        std::vector<vat::FiledReturn> filed;
        std::vector<vat::LateLine> late;
        if (!vat::parse_filed(put_back_of(restore.contents, filed_name), filed).empty() ||
            filed != want ||
            !vat::parse_late(put_back_of(restore.contents, late_name),
                             static_cast<int>(want.size()), late)
                 .empty())
          std::abort();
      }
    }
  }

  // The view: the archive's files alone in the view directory.
  const Archive copy = yearend::copy_for_viewing(e.p, s, archive);
  e.p.close_all();
  const fuzz::Tree viewed = fuzz::snapshot(e.dir.path());
  if (e.p.refused > 0 || copy.ok != readable || !same_but(before, viewed, view_key)) std::abort();
  if (copy.ok) {
    for (const CompanyFile& f : files) {
      const auto at = viewed.find(fuzz::tree_key(archived_name(view, f, s)));
      const auto from = before.find(fuzz::tree_key(archived_name(archive, f, s)));
      if (holds(held.files, f) ? at == viewed.end() || at->second != from->second
                               : at != viewed.end())
        std::abort();
    }
  }
  if (!readable) return 0;

  // The restore: the company's files are the archive's.
  SwapResult r = SwapResult::NotStarted;
  e.p.run([&] {
    Kit k(e.p);
    SCR00(k);
    k.program_name = "TORVFUZZ";
    r = swap_files(k, s, contents, failure);
  });
  e.p.close_all();
  if (r != SwapResult::Done || e.p.refused > 0) std::abort();
  fuzz::Tree expected = viewed;
  for (const CompanyFile& f : files) {
    const std::string key = fuzz::tree_key(f.name);
    if (holds(held.files, f))
      expected[key] = before.at(fuzz::tree_key(archived_name(archive, f, s)));
    else if (held.listed)
      expected.erase(key);
  }
  if (fuzz::snapshot(e.dir.path()) != expected) std::abort();
  return 0;
}
