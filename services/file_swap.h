// SPDX-License-Identifier: GPL-3.0-or-later
// Whole files of a company replaced together: each new file is written
// beside its target as NAME.NEW and read back, then a list of the targets
// is saved (the point of no return), the new files are renamed over their
// targets, the files the new books do not have are removed, and the list
// is removed. A start of the menu or the posting
// program finishes the renames of a list that a kill left behind. Used by
// the year end and its restore (the files a swap may replace are the
// company's: swappable_files, company/company_files.h); the files are
// written with write_verified (services/whole_file.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/kit.h"
#include "platform/platform.h"
#include "records/shared_state.h"

namespace torv {

// The list of files being replaced: data drive + "SWAP" + extension; it is
// saved as a draft (SWAPNEW) and renamed into place once whole. A list that
// names anything but the company's own files is set aside as SWAPBAD.
inline constexpr const char* kSwapStem = "SWAP";
inline constexpr const char* kSwapDraftStem = "SWAPNEW";
inline constexpr const char* kSwapRefusedStem = "SWAPBAD";

// The name a new file has while it waits beside its target.
std::string swap_temporary_name(const std::string& name);

struct NewContent {
  std::string name;  // one of the company's files (swappable_files)
  std::vector<std::uint8_t> bytes;
  // The new books do not have the file: the target is removed in its turn
  // (after the list is saved, like a rename), and `bytes` is not used.
  bool remove = false;
};

// In the list, a target to remove is written with this mark before its name.
inline constexpr char kSwapRemoveMark = '-';

enum class SwapResult {
  Done,        // every file replaced
  NotStarted,  // a new file or the list could not be written: nothing replaced
  Unfinished,  // the list is saved but a rename failed: the next start finishes it
};

// Replaces the files as one step: every new content written verified under
// its temporary name, then the list, then the renames and removals in the
// order given, then the list removed. `failure` tells what went wrong otherwise.
SwapResult swap_files(Kit& k, const SharedState& s, const std::vector<NewContent>& files,
                      std::string& failure);

// At a program's start: finishes the renames of a list left by a kill
// (each file whose temporary is still there), removes the targets it marks
// for removal that are still there, and removes the list; a draft
// list and temporaries without a list are removed, since no file had been
// replaced yet. `own` names the files a list may name, as the programs open
// them (the caller's: the company's swappable_files); a list naming any
// other is set aside unused. A rename that fails goes to the I/O error
// dialog; after Ignore the list stays. Nothing to do when s names no company.
// 0, or minus the error number after Ignore.
int finish_file_swap(Kit& k, const SharedState& s, const std::vector<std::string>& own);

// The list's byte form: "TORVSWP1\n", then each target name and "\n"; a
// name to remove carries kSwapRemoveMark before it.
std::vector<std::uint8_t> swap_list_bytes(const std::vector<std::string>& names);
// The names of a list (marks kept); false unless it has the form above and
// every name, without its mark, is one of `allowed` (compared ignoring case).
bool parse_swap_list(const std::vector<std::uint8_t>& bytes, const std::vector<std::string>& allowed,
                     std::vector<std::string>& names);

}  // namespace torv
