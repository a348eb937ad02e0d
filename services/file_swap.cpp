// SPDX-License-Identifier: GPL-3.0-or-later
// The replacement of several company files as one step through a list
// saved before the first rename.
// Every step goes straight to the platform; the renames of a finish go
// through the I/O error dialog.
#include "services/file_swap.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "console/keyboard.h"
#include "console/screen.h"
#include "services/files.h"
#include "services/whole_file.h"

namespace torv {
namespace {

// Replaces a set of company files so that a kill leaves either the old set or a list from which
// the next start can complete the new one. swap_files writes the temporaries, then the list, then
// changes the targets. finish_file_swap reads the same list back and repeats whatever is still
// outstanding. Both derive the names from SharedState and keep no state in memory between runs, so
// the files on disk alone tell how far a swap came.
constexpr char kMagic[] = "TORVSWP1";

std::string describe(const Status& st) { return std::strerror(st.error); }

std::string upper(const std::string& t) {
  std::string u = t;
  // toupper needs a value in the unsigned char range; a plain char may be negative for bytes above
  // 127.
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// find_first gives -1 for a name that was found; other values are error numbers, such as 3 for a
// missing path.
bool exists(Platform& p, const std::string& name) { return p.find_first(name) == -1; }

bool marked_remove(const std::string& entry) {
  return !entry.empty() && entry[0] == kSwapRemoveMark;
}

// One rename, or with an empty `from` one removal, as a guarded step:
// Retry repeats it, Ignore gives false.
bool guarded_replace(Kit& k, const std::string& from, const std::string& to) {
  k.op_text = (from.empty() ? "removing '" : "replacing '") + to + "'";
  k.error_flag = 'N';
  // The lambda runs again on each Retry, so it must hold the whole operation and return 0 only
  // when that succeeded.
  return guarded_step(k, [&] {
    const Status st = from.empty() ? k.p->file_remove(to) : k.p->rename_file(from, to);
    return st.ok() ? 0 : error_number_for(k, st.error, to);
  });
}

}  // namespace

std::string swap_temporary_name(const std::string& name) { return name + ".NEW"; }

std::vector<std::uint8_t> swap_list_bytes(const std::vector<std::string>& names) {
  std::string text = std::string(kMagic) + "\n";
  for (const std::string& n : names) text += n + "\n";
  return {text.begin(), text.end()};
}

bool parse_swap_list(const std::vector<std::uint8_t>& bytes, const std::vector<std::string>& allowed,
                     std::vector<std::string>& names) {
  names.clear();
  const std::string text(bytes.begin(), bytes.end());
  const std::string head = std::string(kMagic) + "\n";
  // The closing newline is required so that a cut list is refused, and so that the find in the
  // loop always meets a line end.
  if (text.rfind(head, 0) != 0 || text.back() != '\n') return false;
  std::vector<std::string> allowed_keys;
  for (const std::string& a : allowed) allowed_keys.push_back(upper(a));
  std::vector<std::string> out;
  for (std::size_t at = head.size(); at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string name = text.substr(at, end - at);
    // The mark is dropped only for the comparison: "-C:PAGE.001" is checked as "C:PAGE.001" but
    // kept with its mark. An empty line gives an empty target, which must be in the allowed names
    // like any other.
    const std::string target = marked_remove(name) ? name.substr(1) : name;
    if (std::find(allowed_keys.begin(), allowed_keys.end(), upper(target)) == allowed_keys.end())
      return false;
    out.push_back(name);
    at = end + 1;
  }
  // Handed over only after the last name has passed, so a refused list leaves `names` empty rather
  // than half filled.
  names = std::move(out);
  return true;
}

SwapResult swap_files(Kit& k, const SharedState& s, const std::vector<NewContent>& files,
                      std::string& failure) {
  Platform& p = *k.p;
  std::vector<std::string> names;
  for (const NewContent& f : files) {
    if (f.remove) {
      names.push_back(kSwapRemoveMark + f.name);
      continue;
    }
    const std::string temp = swap_temporary_name(f.name);
    // Returning here may leave earlier temporaries behind. No list names them, so finish_file_swap
    // deletes them at the next start.
    if (!write_verified(p, temp, f.bytes, failure)) return SwapResult::NotStarted;
    names.push_back(f.name);
  }
  // The list reaches its name whole or not at all.
  const std::string list = company_file_name(s, kSwapStem);
  const std::string draft = company_file_name(s, kSwapDraftStem);
  if (!write_verified(p, draft, swap_list_bytes(names), failure)) return SwapResult::NotStarted;
  if (const Status st = p.rename_file(draft, list); !st.ok()) {
    failure = "cannot save the list " + list + " (" + describe(st) + ")";
    return SwapResult::NotStarted;
  }
  p.directory_sync(list);
  // From here on the new files are the books: a failure is finished later.
  for (const NewContent& f : files) {
    // A target that is already absent counts as removed; without this check the removal could fail
    // and leave the swap Unfinished.
    if (f.remove && !exists(p, f.name)) continue;
    const Status st =
        f.remove ? p.file_remove(f.name) : p.rename_file(swap_temporary_name(f.name), f.name);
    if (!st.ok()) {
      failure = "cannot " + std::string(f.remove ? "remove " : "replace ") + f.name + " (" +
                describe(st) + ")";
      return SwapResult::Unfinished;
    }
  }
  if (!files.empty()) p.directory_sync(files.front().name);
  // The list goes last, because it is the only record of the renames and removals still to do.
  p.file_remove(list);
  p.directory_sync(list);
  return SwapResult::Done;
}

int finish_file_swap(Kit& k, const SharedState& s, const std::vector<std::string>& own) {
  if (s.data_drive.empty() || s.extension_text.empty()) return 0;
  Platform& p = *k.p;
  const std::string list = company_file_name(s, kSwapStem);
  const std::string draft = company_file_name(s, kSwapDraftStem);
  if (exists(p, draft)) p.file_remove(draft);
  if (!exists(p, list)) {
    // Temporaries without a list: the step never began.
    for (const std::string& n : own)
      if (exists(p, swap_temporary_name(n))) p.file_remove(swap_temporary_name(n));
    return 0;
  }
  std::vector<std::uint8_t> bytes;
  std::string why;
  std::vector<std::string> names;
  if (!read_whole_file(p, list, bytes, why) || !parse_swap_list(bytes, own, names)) {
    // Not written by this suite: nothing is renamed on its word.
    const std::string kept = company_file_name(s, kSwapRefusedStem);
    p.rename_file(list, kept);
    p.directory_sync(kept);
    SCR50(k, "File list " + list + " refused, kept as " + kept +
                 ": run the data check - press a key~B~");
    KEY70(k);
    return 0;
  }
  for (const std::string& n : names) {
    if (marked_remove(n)) {
      const std::string target = n.substr(1);
      if (exists(p, target) && !guarded_replace(k, "", target)) return -k.error_number;
      continue;
    }
    const std::string temp = swap_temporary_name(n);
    if (exists(p, temp) && !guarded_replace(k, temp, n)) return -k.error_number;
  }
  if (!names.empty()) p.directory_sync(marked_remove(names.front()) ? names.front().substr(1)
                                                                   : names.front());
  p.file_remove(list);
  p.directory_sync(list);
  return 0;
}

}  // namespace torv
