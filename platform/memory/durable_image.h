// SPDX-License-Identifier: GPL-3.0-or-later
// What a disk keeps at a power cut, for the fault platform's lost-unsynced
// crashes (services/fault_platform.h): the last synced bytes of each file
// and the directory entries as of their directory's last sync.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace torv {

// The model follows what the POSIX platform asks of the disk: file_sync is
// fsync of the file (its bytes, not its name), directory_sync is fsync of
// the directory that holds a name (every entry of that directory: files
// made, renamed, removed and directories made or renamed in it). So a new
// file, a rename and a removal are durable only once their directory is
// synced, and the bytes of a file only once the file is synced; bytes
// written and never synced are all lost (the harshest power cut), and the
// files that were there before the image was started count as durable.
//
// The image is told of each change before (touch) or after it is made, by
// host path, and keeps only what it was told of; lose_unsynced puts the host
// files back as the disk would have them. Directories are never removed
// through the platform, so a directory made and not yet durable is removed
// with everything in it, and one renamed is renamed back.
class DurableImage {
 public:
  // Before a change to `path` (open for writing, rename, removal, a new
  // directory): what is there now is recorded as durable, once.
  void touch(const std::string& path);
  // After the change: the file or directory now at `path` (made, or given
  // this name by rename from `from`), or nothing there (removed).
  void opened(int fd, const std::string& path);
  void closed(int fd);
  void made_directory(const std::string& path);
  void renamed(const std::string& from, const std::string& to);
  void removed(const std::string& path);
  // After file_sync(fd) succeeded: its bytes as they are now are durable.
  void synced(int fd);
  // After directory_sync(path) succeeded: every entry of the directory that
  // holds `path` is durable as it is now.
  void directory_synced(const std::string& path);
  // Makes the host files what the disk keeps: bytes and names not synced
  // are lost. The image then starts afresh.
  void lose_unsynced();

 private:
  struct Node {
    bool directory = false;
    std::vector<std::uint8_t> durable_bytes;  // a file's last synced bytes
    // A directory's entries that were touched: node, or -1 for none.
    std::map<std::string, int> now;
    std::map<std::string, int> durable;
  };
  // The node of `path`'s parent directory (made and recorded as needed),
  // and the last part of the path.
  int parent_of(const std::string& path, std::string& leaf);
  int record(const std::string& host_path);
  std::string path_now(int node) const;
  std::string durable_path(int node) const;
  void place_durable(int dir, const std::string& at);

  std::vector<Node> nodes_{Node{true, {}, {}, {}}};  // node 0: "/"
  std::map<int, int> fds_;                            // open descriptor -> node
};

}  // namespace torv
