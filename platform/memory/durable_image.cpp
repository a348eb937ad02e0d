// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/memory/durable_image.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace torv {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> parts(const std::string& host_path) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(host_path), ec).lexically_normal();
  std::vector<std::string> out;
  for (const fs::path& part : p.relative_path()) {
    if (!part.empty() && part != ".") out.push_back(part.string());
  }
  return out;
}

std::vector<std::uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int entry(const std::map<std::string, int>& m, const std::string& name) {
  auto it = m.find(name);
  return it == m.end() ? -1 : it->second;
}

}  // namespace

int DurableImage::record(const std::string& host_path) {
  std::error_code ec;
  if (fs::is_directory(host_path, ec)) {
    nodes_.push_back(Node{true, {}, {}, {}});
  } else if (fs::is_regular_file(host_path, ec)) {
    nodes_.push_back(Node{false, read_all(host_path), {}, {}});
  } else {
    return -1;
  }
  return static_cast<int>(nodes_.size()) - 1;
}

int DurableImage::parent_of(const std::string& path, std::string& leaf) {
  const std::vector<std::string> names = parts(path);
  if (names.empty()) return -1;
  int dir = 0;
  std::string at;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    at += "/" + names[i];
    Node& d = nodes_[static_cast<std::size_t>(dir)];
    auto it = d.now.find(names[i]);
    int next = -1;
    if (it != d.now.end()) {
      next = it->second;
    } else {
      next = record(at);
      nodes_[static_cast<std::size_t>(dir)].now[names[i]] = next;
      nodes_[static_cast<std::size_t>(dir)].durable[names[i]] = next;
    }
    if (next < 0 || !nodes_[static_cast<std::size_t>(next)].directory) return -1;
    dir = next;
  }
  leaf = names.back();
  return dir;
}

void DurableImage::touch(const std::string& path) {
  std::string leaf;
  const int dir = parent_of(path, leaf);
  if (dir < 0 || nodes_[static_cast<std::size_t>(dir)].now.count(leaf) != 0) return;
  const int id = record(path);
  nodes_[static_cast<std::size_t>(dir)].now[leaf] = id;
  nodes_[static_cast<std::size_t>(dir)].durable[leaf] = id;
}

void DurableImage::opened(int fd, const std::string& path) {
  touch(path);
  std::string leaf;
  const int dir = parent_of(path, leaf);
  if (dir < 0) return;
  int id = entry(nodes_[static_cast<std::size_t>(dir)].now, leaf);
  if (id < 0) {
    // Made by this open: empty on the disk until it is synced.
    nodes_.push_back(Node{});
    id = static_cast<int>(nodes_.size()) - 1;
    nodes_[static_cast<std::size_t>(dir)].now[leaf] = id;
  }
  fds_[fd] = id;
}

void DurableImage::closed(int fd) { fds_.erase(fd); }

void DurableImage::made_directory(const std::string& path) {
  touch(path);
  std::string leaf;
  const int dir = parent_of(path, leaf);
  if (dir < 0) return;
  nodes_.push_back(Node{true, {}, {}, {}});
  nodes_[static_cast<std::size_t>(dir)].now[leaf] = static_cast<int>(nodes_.size()) - 1;
}

void DurableImage::renamed(const std::string& from, const std::string& to) {
  std::string from_leaf, to_leaf;
  const int from_dir = parent_of(from, from_leaf);
  const int to_dir = parent_of(to, to_leaf);
  if (from_dir < 0 || to_dir < 0) return;
  const int id = entry(nodes_[static_cast<std::size_t>(from_dir)].now, from_leaf);
  nodes_[static_cast<std::size_t>(from_dir)].now[from_leaf] = -1;
  nodes_[static_cast<std::size_t>(to_dir)].now[to_leaf] = id;
}

void DurableImage::removed(const std::string& path) {
  std::string leaf;
  const int dir = parent_of(path, leaf);
  if (dir >= 0) nodes_[static_cast<std::size_t>(dir)].now[leaf] = -1;
}

void DurableImage::synced(int fd) {
  auto it = fds_.find(fd);
  if (it == fds_.end()) return;
  const std::string at = path_now(it->second);
  if (!at.empty()) nodes_[static_cast<std::size_t>(it->second)].durable_bytes = read_all(at);
}

void DurableImage::directory_synced(const std::string& path) {
  std::string leaf;
  const int dir = parent_of(path, leaf);
  if (dir < 0) return;
  Node& d = nodes_[static_cast<std::size_t>(dir)];
  d.durable = d.now;
}

namespace {

// The path of `node` through the entries `pick` gives each directory; empty
// when it is not reached.
bool find_path(const std::vector<std::vector<std::pair<std::string, int>>>& edges, int from,
               int node, std::string& path) {
  if (from == node) return true;
  for (const auto& [name, to] : edges[static_cast<std::size_t>(from)]) {
    if (to < 0) continue;
    const std::size_t keep = path.size();
    path += "/" + name;
    if (find_path(edges, to, node, path)) return true;
    path.resize(keep);
  }
  return false;
}

}  // namespace

std::string DurableImage::path_now(int node) const {
  std::vector<std::vector<std::pair<std::string, int>>> edges(nodes_.size());
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    for (const auto& e : nodes_[i].now) edges[i].push_back(e);
  std::string path;
  return find_path(edges, 0, node, path) ? (path.empty() ? "/" : path) : "";
}

std::string DurableImage::durable_path(int node) const {
  std::vector<std::vector<std::pair<std::string, int>>> edges(nodes_.size());
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    for (const auto& e : nodes_[i].durable) edges[i].push_back(e);
  std::string path;
  return find_path(edges, 0, node, path) ? (path.empty() ? "/" : path) : "";
}

// Makes the touched entries of directory `dir`, which is at host path `at`,
// what the disk keeps, and then those of its directories.
void DurableImage::place_durable(int dir, const std::string& at) {
  std::vector<std::string> names;
  for (const auto& e : nodes_[static_cast<std::size_t>(dir)].now) names.push_back(e.first);
  for (const auto& e : nodes_[static_cast<std::size_t>(dir)].durable)
    if (nodes_[static_cast<std::size_t>(dir)].now.count(e.first) == 0) names.push_back(e.first);
  std::error_code ec;
  for (const std::string& name : names) {
    const std::string path = (at == "/" ? "" : at) + "/" + name;
    const int want = entry(nodes_[static_cast<std::size_t>(dir)].durable, name);
    const int have = entry(nodes_[static_cast<std::size_t>(dir)].now, name);
    if (want != have && have >= 0) {
      // What is here now goes: a directory that the disk keeps elsewhere
      // is set aside to be moved there.
      const bool keep = nodes_[static_cast<std::size_t>(have)].directory && !durable_path(have).empty();
      if (keep) {
        fs::rename(path, (at == "/" ? "" : at) + "/.durable-" + std::to_string(have), ec);
        nodes_[static_cast<std::size_t>(dir)].now[".durable-" + std::to_string(have)] = have;
      } else {
        fs::remove_all(path, ec);
      }
      nodes_[static_cast<std::size_t>(dir)].now[name] = -1;
    }
    if (want < 0) continue;
    Node& w = nodes_[static_cast<std::size_t>(want)];
    if (!w.directory) {
      write_all(path, w.durable_bytes);
    } else if (want != have) {
      const std::string from = path_now(want);
      if (!from.empty()) {
        fs::rename(from, path, ec);
        std::string leaf;
        const int old = parent_of(from, leaf);
        if (old >= 0) nodes_[static_cast<std::size_t>(old)].now.erase(leaf);
      } else {
        fs::create_directory(path, ec);
      }
    }
    nodes_[static_cast<std::size_t>(dir)].now[name] = want;
    if (nodes_[static_cast<std::size_t>(want)].directory) place_durable(want, path);
  }
}

void DurableImage::lose_unsynced() {
  place_durable(0, "/");
  nodes_.assign(1, Node{true, {}, {}, {}});
  fds_.clear();
}

}  // namespace torv
