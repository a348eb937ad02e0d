// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the fuzz targets: a private books directory per fuzzing
// process, the in-memory platform confined to it, and the framing that
// splits one input into the files of a company.
#pragma once

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "company/test_support.h"
#include "platform/memory/memory_platform.h"

namespace torv::fuzz {

using Bytes = std::vector<std::uint8_t>;

// A directory under /tmp made once per process, emptied before every input
// and removed at exit.
class FuzzDir {
 public:
  const std::string& path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }

  // Removes everything in the directory (the directory stays).
  void clear() const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(path(), ec))
      std::filesystem::remove_all(e.path(), ec);
  }
  void put(const std::string& name, const std::uint8_t* data, std::size_t n) const {
    testing::write_bytes(file(name), Bytes(data, data + n));
  }
  void put(const std::string& name, const Bytes& b) const { testing::write_bytes(file(name), b); }

 private:
  testing::TempDir dir_;
};

// The memory platform with every file call kept inside `dir` (and read-only
// access to the shipped data in `share`). A call that would reach any other
// host path fails as a refused access and is counted, so a target can tell
// that the program tried; files left open by a program stop are closed.
// Not the fault layer: it refuses by where a name leads, not by a count.
class ConfinedPlatform : public MemoryPlatform {
 public:
  ConfinedPlatform(const std::string& dir, std::map<char, std::string> drives,
                   const std::string& share)
      : MemoryPlatform(dir, std::move(drives)), dir_(normal(dir)), share_(normal(share)) {
    share_dir = share;
  }
  ~ConfinedPlatform() override { close_all(); }

  int refused = 0;            // calls turned away
  int refused_writes = 0;     // ... of them, ones that would create or change a file
  std::string first_refused;  // the first name turned away

  void close_all() {
    for (int fd : open_) MemoryPlatform::file_close(fd);
    open_.clear();
  }

  Status file_open(const std::string& name, OpenMode mode, int& fd) override {
    const std::string path = files_.resolve(name);
    if (!inside(path, dir_) && !(mode == OpenMode::Input && inside(path, share_)))
      return refuse(name, mode != OpenMode::Input);
    const Status st = MemoryPlatform::file_open(name, mode, fd);
    if (st.ok()) open_.insert(fd);
    return st;
  }
  Status file_close(int fd) override {
    open_.erase(fd);
    return MemoryPlatform::file_close(fd);
  }
  Status make_directory(const std::string& name) override {
    if (!inside(files_.resolve(name), dir_)) return refuse(name);
    return MemoryPlatform::make_directory(name);
  }
  Status rename_file(const std::string& from, const std::string& to) override {
    if (!inside(files_.resolve(from), dir_)) return refuse(from);
    if (!inside(files_.resolve(to), dir_)) return refuse(to);
    return MemoryPlatform::rename_file(from, to);
  }
  Status file_remove(const std::string& name) override {
    if (!inside(files_.resolve(name), dir_)) return refuse(name);
    return MemoryPlatform::file_remove(name);
  }
  Status directory_sync(const std::string& name) override {
    if (!inside(files_.resolve(name), dir_)) return refuse(name);
    return MemoryPlatform::directory_sync(name);
  }
  int find_first(const std::string& pattern) override {
    if (!inside(files_.resolve(pattern), dir_)) {
      refuse(pattern, false);
      return 3;  // path not found
    }
    return MemoryPlatform::find_first(pattern);
  }

 private:
  static std::string normal(const std::string& p) {
    return std::filesystem::path(p).lexically_normal().string();
  }
  // True when `path` names `root` or something below it. Names are taken
  // lexically: the fuzz directory holds no links.
  static bool inside(const std::string& path, const std::string& root) {
    if (path.empty() || root.empty()) return false;
    std::string p = normal(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p == root || (p.size() > root.size() && p.compare(0, root.size(), root) == 0 &&
                         p[root.size()] == '/');
  }
  Status refuse(const std::string& name, bool write = true) {
    if (refused++ == 0) first_refused = name;
    if (write) ++refused_writes;
    return Status::Errno(EACCES);
  }

  std::string dir_, share_;
  std::set<int> open_;
};

// Splits an input into pieces: each piece is a 16-bit little-endian length
// and that many bytes (cut short by the end of the input); the length FFFFh
// marks an absent piece. Pieces past the end of the input are absent.
class Pieces {
 public:
  Pieces(const std::uint8_t* data, std::size_t n) : data_(data), n_(n) {}
  // False when the piece is absent.
  bool next(Bytes& out) {
    out.clear();
    if (at_ + 2 > n_) return false;
    const std::size_t len = data_[at_] | (static_cast<std::size_t>(data_[at_ + 1]) << 8);
    at_ += 2;
    if (len == 0xFFFF) return false;
    const std::size_t take = std::min(len, n_ - at_);
    out.assign(data_ + at_, data_ + at_ + take);
    at_ += take;
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t n_;
  std::size_t at_ = 0;
};

// The other direction, for the seed generator.
inline void add_piece(Bytes& out, const Bytes* piece) {
  if (piece == nullptr) {
    out.push_back(0xFF);
    out.push_back(0xFF);
    return;
  }
  const std::size_t len = std::min<std::size_t>(piece->size(), 0xFFFE);
  out.push_back(static_cast<std::uint8_t>(len & 0xFF));
  out.push_back(static_cast<std::uint8_t>(len >> 8));
  out.insert(out.end(), piece->begin(), piece->begin() + static_cast<std::ptrdiff_t>(len));
}

// CRC-32 as the journal uses it, so that a target can seal the bytes it makes.
inline std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= data[i];
    for (int b = 0; b < 8; ++b) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

// `body` under the journal's magic (kept when it is there already) and closed
// by a checksum that holds.
inline Bytes sealed_journal(const std::uint8_t* body, std::size_t n) {
  static const char kMagic[] = "TORVJNL1";
  Bytes out(kMagic, kMagic + 8);
  const std::size_t skip = n >= 8 && std::equal(kMagic, kMagic + 8, body) ? 8 : 0;
  out.insert(out.end(), body + skip, body + n);
  const std::uint32_t c = crc32(out.data(), out.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(c >> (8 * i)));
  return out;
}

// The company files one books input is split into, in this order.
inline const std::vector<std::string>& books_files() {
  static const std::vector<std::string> names = {
      "DATAPATH.TRV", "CONTROL",     "CONTROL.001", "PAGE.001", "UP.001",
      "TRAN.001",     "NOMINAL.001", "VATRATE.001", "VATCONT.001"};
  return names;
}

}  // namespace torv::fuzz

namespace torv::fuzz {

// One books directory and one confined platform for the life of the fuzzing
// process; drive D: is a directory inside it.
struct Env {
  FuzzDir dir;
  ConfinedPlatform p;
  Env() : p(dir.path(), {{'D', dir.file("D")}}, TORV_SHARE) {}

  // Drops the keys a program left unread.
  void drop_keys() {
    std::string raw;
    while (!p.script_empty() && p.read_key(raw)) {
    }
  }
  // Empties the directory and the platform's state for the next input.
  void reset() {
    p.close_all();
    dir.clear();
    std::filesystem::create_directory(dir.file("D"));
    p.settings.clear();
    p.incoming_block.clear();
    p.printed.clear();
    drop_keys();
    p.refused = 0;
    p.refused_writes = 0;
    p.first_refused.clear();
  }
};

inline Env& env() {
  static Env e;
  return e;
}

}  // namespace torv::fuzz

namespace torv::fuzz {

// Writes the books pieces of an input into the directory (an absent piece
// leaves its file out). Returns the size of each file written, by name.
inline std::map<std::string, std::size_t> put_books(Env& e, Pieces& pieces) {
  std::map<std::string, std::size_t> sizes;
  Bytes b;
  for (const std::string& name : books_files()) {
    if (!pieces.next(b)) continue;
    e.dir.put(name, b);
    sizes[name] = b.size();
  }
  return sizes;
}

// Runs one step; true when it came back without ending the program. Keys it
// left unread are dropped.
inline bool step(Env& e, const std::function<void()>& body) {
  const RunOutcome o = e.p.run(body);
  e.drop_keys();
  return !o.ended && !o.handed_over && !o.script_exhausted;
}

}  // namespace torv::fuzz

namespace torv::fuzz {

// The main menu started on the books with `keys`; its outcome, files closed.
inline RunOutcome menu_run(Env& e, const std::string& keys, void (*program)(Platform&)) {
  e.p.keys(keys);
  const RunOutcome o = e.p.run([&] { program(e.p); });
  e.drop_keys();
  e.p.close_all();
  return o;
}

}  // namespace torv::fuzz

namespace torv::fuzz {

// Every regular file under `root`: its path relative to `root`, in capitals
// (names resolve ignoring case), and its bytes. Directories are left out.
using Tree = std::map<std::string, Bytes>;
inline Tree snapshot(const std::string& root) {
  Tree t;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root, ec)) {
    if (!e.is_regular_file()) continue;
    std::string name = std::filesystem::relative(e.path(), root).string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    t[name] = testing::read_bytes(e.path().string());
  }
  return t;
}

// `name` as the programs open it ("C:PAGE.001", "D:YE261220\FILES.001") as
// a key of snapshot(): relative to the fuzz directory, drive D: being its
// directory D, in capitals.
inline std::string tree_key(const std::string& name) {
  std::string rest = name;
  std::string key;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (std::toupper(static_cast<unsigned char>(rest[0])) == 'D') key = "D/";
    rest = rest.substr(2);
  }
  for (char c : rest)
    key += c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace torv::fuzz
