// SPDX-License-Identifier: GPL-3.0-or-later
// Replay of a journal left by a crash, read from outside bytes. The input is
// split into the files of company 1 (as the books target), then the journal
// JOURNAL.001 (sealed with a checksum that holds when its first byte is odd,
// so that the fuzzer reaches the writes) and the draft JOURNEW.001. The
// replay may write only the company's own files: nothing is turned away by
// the confined platform, and no file appears in the books directory beyond
// those it held, the company's data files and the set-aside JOURBAD.001.
// A journal it applies grows each file only from the end the file has at
// that write (no hole of records no update wrote).
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "company/company.h"
#include "company/session.h"
#include "console/screen.h"
#include "fuzz/fuzz_support.h"
#include "services/journal.h"

namespace {

using namespace torv;

std::set<std::string> files_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    names.insert(std::filesystem::relative(e.path(), dir).string());
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Env& e = fuzz::env();
  e.reset();
  fuzz::Pieces pieces(data, size);
  fuzz::put_books(e, pieces);
  fuzz::Bytes b, journal;
  if (pieces.next(b)) {
    if (!b.empty() && (b[0] & 1) != 0) b = fuzz::sealed_journal(b.data() + 1, b.size() - 1);
    e.dir.put("JOURNAL.001", b);
    journal = b;
  }
  if (pieces.next(b)) e.dir.put("JOURNEW.001", b);

  std::set<std::string> allowed = files_in(e.dir.path());
  // The size of every file before the replay, by its name in the directory.
  std::map<std::string, std::uintmax_t> sizes;
  for (const std::string& name : allowed) {
    std::error_code ec;
    const std::uintmax_t n = std::filesystem::file_size(e.dir.file(name), ec);
    if (!ec) sizes[name] = n;  // directories have none
  }
  SharedState s;
  s.data_drive = "C:";
  s.control_drive = "C:";
  set_company_extension(s, 1);
  for (const char* stem : {"CONTROL", "PAGE", "UP", "TRAN", "NOMINAL", "VATRATE", "VATCONT",
                           kJournalRefusedStem})
    allowed.insert(std::string(stem) + extension_for(1));
  allowed.insert("CONTROL");

  e.p.run([&] {
    Kit k(e.p);
    SCR00(k);
    k.program_name = "TORVFUZZ";
    recover_journal(k, s);
  });
  e.p.close_all();
  if (e.p.refused > 0) std::abort();  // the replay reached for a file outside the books
  for (const std::string& name : files_in(e.dir.path()))
    if (allowed.count(name) == 0) std::abort();  // ... or made one the company does not have

  // Applied (gone, and not set aside): each write began at or before the
  // end its file had then, a last record cut short counted whole.
  std::vector<KeptWrite> writes;
  if (std::filesystem::exists(e.dir.file("JOURNAL.001")) ||
      std::filesystem::exists(e.dir.file(std::string(kJournalRefusedStem) + extension_for(1))) ||
      !parse_journal(journal, writes))
    return 0;
  for (const KeptWrite& w : writes) {
    // Every write of an applied journal names a file of the books as "C:NAME"
    // or, for the system control file, "CONTROL", in any case.
    std::string name = w.file.size() > 2 && w.file[1] == ':' ? w.file.substr(2) : w.file;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::uintmax_t& end = sizes[name];
    const std::size_t n = w.bytes.size();
    const std::uintmax_t whole = n == 0 ? end : (end + n - 1) / n * n;
    if (w.offset > whole) std::abort();
    end = std::max<std::uintmax_t>(end, w.offset + n);
  }
  return 0;
}
