// SPDX-License-Identifier: GPL-3.0-or-later
// The year end's file-replacement list read from outside bytes, alone and as
// a start of the programs finds it. The input holds three pieces (framed as
// the books targets frame theirs):
//   1. the set-up: byte 0 bit 0 puts the data drive on D: (else C:), bit 1
//      the control file drive; every further byte says, for one name of
//      decoys() in turn, whether the file is there (bit 0) and whether its
//      temporary NAME.NEW is (bit 1);
//   2. the list SWAP.nnn (absent: no list);
//   3. the draft list SWAPNEW.nnn (absent: none).
// The list parsed must write out to the same bytes, a refused one gives no
// names. The start (recover_journal, as every program calls it) must leave
// the directory exactly as a model of the list says: an accepted list's
// temporaries renamed over their targets and its marked targets removed, in
// order; a refused list kept as SWAPBAD.nnn with nothing else changed; the
// draft and, without a list, the company's temporaries removed. Apart from
// the model, no file but the company's own, their temporaries and its lists
// may change, and a second start is one without a list.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "company/company.h"
#include "company/company_files.h"
#include "company/session.h"
#include "console/screen.h"
#include "fuzz/fuzz_support.h"
#include "services/file_swap.h"
#include "services/journal.h"

namespace {

using namespace torv;

// Every name on both drives that a list could reach for: the company's own
// files, the same stems of company 2, a file of no program and the refused list.
const std::vector<std::string>& decoys() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const char* drive : {"C:", "D:"})
      for (const char* ext : {".001", ".002"})
        for (const char* stem : {"CONTROL", "NOMINAL", "VATRATE", "VATCONT", "PAGE", "UP", "TRAN",
                                 "VATFILED", "VATADJ", "VATHIST", "STMT", "LOCK", "SWAPBAD"})
          out.push_back(std::string(drive) + stem + ext);
    return out;
  }();
  return names;
}

fuzz::Bytes text(const std::string& t) { return {t.begin(), t.end()}; }

// The directory after one start, by the model of the list.
fuzz::Tree expected_after(fuzz::Tree t, const SharedState& s, const fuzz::Bytes* list) {
  const std::string list_key = fuzz::tree_key(company_file_name(s, kSwapStem));
  t.erase(fuzz::tree_key(company_file_name(s, kSwapDraftStem)));
  const std::vector<std::string> own = swappable_files(s);
  if (list == nullptr) {
    for (const std::string& n : own) t.erase(fuzz::tree_key(swap_temporary_name(n)));
    return t;
  }
  std::vector<std::string> names;
  if (!parse_swap_list(*list, own, names)) {
    t[fuzz::tree_key(company_file_name(s, kSwapRefusedStem))] = *list;
    t.erase(list_key);
    return t;
  }
  for (const std::string& n : names) {
    if (n[0] == kSwapRemoveMark) {
      t.erase(fuzz::tree_key(n.substr(1)));
      continue;
    }
    const auto temp = t.find(fuzz::tree_key(swap_temporary_name(n)));
    if (temp == t.end()) continue;
    t[fuzz::tree_key(n)] = temp->second;
    t.erase(temp);
  }
  t.erase(list_key);
  return t;
}

// The files a start may create, change or remove, whatever the list says:
// the company's own, their temporaries, and its lists.
std::set<std::string> may_change(const SharedState& s) {
  std::set<std::string> keys;
  for (const std::string& n : swappable_files(s)) {
    keys.insert(fuzz::tree_key(n));
    keys.insert(fuzz::tree_key(swap_temporary_name(n)));
  }
  for (const char* stem : {kSwapStem, kSwapDraftStem, kSwapRefusedStem})
    keys.insert(fuzz::tree_key(company_file_name(s, stem)));
  return keys;
}

// True when the trees differ only in files of `keys`.
bool same_but(const fuzz::Tree& a, const fuzz::Tree& b, const std::set<std::string>& keys) {
  const auto others = [&](const fuzz::Tree& t) {
    fuzz::Tree out;
    for (const auto& [k, v] : t)
      if (keys.count(k) == 0) out[k] = v;
    return out;
  };
  return others(a) == others(b);
}

void check_parse(const fuzz::Bytes& bytes, const std::vector<std::string>& own) {
  std::vector<std::string> names = {"left over"};
  if (parse_swap_list(bytes, own, names)) {
    if (swap_list_bytes(names) != bytes) std::abort();
    std::set<std::string> keys;
    for (const std::string& n : own) keys.insert(fuzz::tree_key(n));
    for (const std::string& n : names)  // only the company's files, marked or not
      if (keys.count(fuzz::tree_key(n[0] == kSwapRemoveMark ? n.substr(1) : n)) == 0) std::abort();
  } else if (!names.empty()) {
    std::abort();  // a refused list gives no names
  }
}

// One start of a program on the company: true when it came back by itself.
bool start(fuzz::Env& e, SharedState& s) {
  e.p.keys("x");  // for the message of a refused list
  int r = 0;
  const RunOutcome o = e.p.run([&] {
    Kit k(e.p);
    SCR00(k);
    k.program_name = "TORVFUZZ";
    r = recover_journal(k, s);
  });
  e.drop_keys();
  e.p.close_all();
  return !o.ended && !o.handed_over && !o.script_exhausted && r == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Env& e = fuzz::env();
  e.reset();
  fuzz::Pieces pieces(data, size);
  fuzz::Bytes setup, list, draft;
  pieces.next(setup);
  const bool has_list = pieces.next(list);
  const bool has_draft = pieces.next(draft);

  SharedState s;
  const std::uint8_t drives = setup.empty() ? 0 : setup[0];
  s.data_drive = (drives & 1) != 0 ? "D:" : "C:";
  s.control_drive = (drives & 2) != 0 ? "D:" : "C:";
  set_company_extension(s, 1);
  const std::vector<std::string> own = swappable_files(s);
  if (has_list) check_parse(list, own);

  for (std::size_t i = 0; i < decoys().size() && i + 1 < setup.size(); ++i) {
    const std::string& name = decoys()[i];
    const std::string key = fuzz::tree_key(name);
    if ((setup[i + 1] & 1) != 0) e.dir.put(key, text(name + " old"));
    if ((setup[i + 1] & 2) != 0) e.dir.put(key + ".NEW", text(name + " new"));
  }
  if (has_list) e.dir.put(fuzz::tree_key(company_file_name(s, kSwapStem)), list);
  if (has_draft) e.dir.put(fuzz::tree_key(company_file_name(s, kSwapDraftStem)), draft);

  const fuzz::Tree before = fuzz::snapshot(e.dir.path());
  if (!start(e, s)) std::abort();  // every file is there to rename: nothing may fail
  if (e.p.refused > 0) std::abort();  // reached for a file outside the books
  const fuzz::Tree after = fuzz::snapshot(e.dir.path());
  if (!same_but(before, after, may_change(s))) std::abort();  // whatever the list named
  if (after != expected_after(before, s, has_list ? &list : nullptr)) std::abort();
  // The list is gone: a second start is one without a list.
  if (!start(e, s) || fuzz::snapshot(e.dir.path()) != expected_after(after, s, nullptr))
    std::abort();
  return 0;
}
