// SPDX-License-Identifier: GPL-3.0-or-later
// Files that hold secrets (the HMRC settings, the tokens) and the device ID:
// read only when no one but the owner can read them, written 0600 through a
// temporary file, fsync and rename so that a crash leaves the old or the new.
#pragma once

#include <string>
#include <string_view>

namespace torv::hmrc {

struct PrivateRead {
  bool found = false;  // false with no error: the file is not there
  std::string text;
  std::string error;  // why it was refused or could not be read
};

// Reads `path`; refuses it (with a message naming chmod 600) when group or
// others may read or write it, and when it is not a regular file.
PrivateRead read_private_file(const std::string& path);

// Writes `text` as `path` with mode 0600 atomically, creating its directory
// (0700) when missing. Returns "" or why it failed.
std::string write_private_file(const std::string& path, std::string_view text);

// Creates `dir` and its missing parents, new ones 0700. Returns "" or why not.
std::string make_private_dir(const std::string& dir);

}  // namespace torv::hmrc
