// SPDX-License-Identifier: GPL-3.0-or-later
// The floors of the source tree, lowest first: platform/, records/, console/,
// services/ (hmrc/ beside it), company/, statement/, the program rooms, and
// tests/, fuzz/ and bench/ on top. A quoted include names a file of its own
// floor or one below, and no files include each other in a circle. Runs over
// the real tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace torv {
namespace {

namespace fs = std::filesystem;

// The floor of every top-level folder with sources. An include of a folder
// that is not here is a fault too: a new room is given its floor here.
const std::map<std::string, int>& floors() {
  static const std::map<std::string, int> table = {
      {"platform", 0}, {"records", 1}, {"console", 2}, {"services", 3}, {"hmrc", 3},   {"company", 4},
      {"statement", 5}, {"menu", 6},   {"create", 6},  {"posting", 6},  {"reports", 6},
      {"tabs", 6},      {"check", 6},  {"history", 6}, {"vat", 6},      {"yearend", 6},
      {"export", 6},    {"mtd", 6},    {"tools", 6},   {"tests", 7},    {"fuzz", 7},
      {"bench", 7},
  };
  return table;
}

std::string top_folder(const std::string& path) { return path.substr(0, path.find('/')); }

// Every .h and .cpp file under the floors' folders of `root`, by its path
// from root, with the quoted includes it makes (path from root, line).
struct Source {
  std::vector<std::pair<std::string, int>> includes;
};

std::map<std::string, Source> read_sources(const fs::path& root) {
  static const std::regex include_line(R"(^\s*#\s*include\s+"([^"]+)\")");
  std::map<std::string, Source> sources;
  for (const auto& [folder, floor] : floors()) {
    if (!fs::is_directory(root / folder)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      Source& src = sources[fs::relative(e.path(), root).generic_string()];
      std::ifstream in(e.path());
      std::string text;
      std::smatch m;
      for (int line = 1; std::getline(in, text); ++line)
        if (std::regex_search(text, m, include_line)) src.includes.emplace_back(m[1].str(), line);
    }
  }
  return sources;
}

// What is wrong with the tree at `root`: one line per include that runs up
// a floor or names a folder without one, and one per circle of includes.
std::vector<std::string> floor_faults(const fs::path& root) {
  const std::map<std::string, Source> sources = read_sources(root);
  std::vector<std::string> faults;
  for (const auto& [file, src] : sources) {
    const int own = floors().at(top_folder(file));
    for (const auto& [target, line] : src.includes) {
      const std::string where = file + ":" + std::to_string(line) + ": " + target;
      const auto floor = floors().find(top_folder(target));
      if (target.find('/') == std::string::npos || floor == floors().end())
        faults.push_back(where + " names a folder with no floor");
      else if (floor->second > own)
        faults.push_back(where + " runs up a floor");
    }
  }
  // Circles: a depth-first walk over the files, a file met again while it
  // is still on the walk's path closes one.
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path;
  std::function<void(const std::string&)> walk = [&](const std::string& file) {
    state[file] = 1;
    path.push_back(file);
    for (const auto& [target, line] : sources.at(file).includes) {
      if (!sources.count(target)) continue;
      if (state[target] == 1) {
        std::string circle;
        for (auto it = std::find(path.begin(), path.end(), target); it != path.end(); ++it)
          circle += *it + " -> ";
        faults.push_back("circle: " + circle + target);
      } else if (state[target] == 0) {
        walk(target);
      }
    }
    path.pop_back();
    state[file] = 2;
  };
  for (const auto& [file, src] : sources)
    if (state[file] == 0) walk(file);
  return faults;
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(Floors, TheCheckFindsAnUpwardIncludeAFolderWithoutAFloorAndACircle) {
  std::string dir_name = (fs::temp_directory_path() / "torv-floors-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir_name.data()), nullptr);
  const fs::path root = dir_name;
  write_file(root / "records/a.h", "#include <vector>\n#include \"platform/p.h\"\n");
  write_file(root / "platform/p.h", "");
  write_file(root / "services/s.cpp", "#include \"records/a.h\"\n  #  include \"company/c.h\"\n");
  write_file(root / "company/c.h", "#include \"company/d.h\"\n");
  write_file(root / "company/d.h", "#include \"services/e.h\"\n#include \"company/c.h\"\n");
  write_file(root / "services/e.h", "#include \"elsewhere/x.h\"\n");
  write_file(root / "tests/t.cpp", "#include \"company/c.h\"\n#include \"bench/b.h\"\n");
  const std::vector<std::string> faults = floor_faults(root);
  fs::remove_all(root);
  EXPECT_EQ(faults, (std::vector<std::string>{
                        "services/e.h:1: elsewhere/x.h names a folder with no floor",
                        "services/s.cpp:2: company/c.h runs up a floor",
                        "circle: company/c.h -> company/d.h -> company/c.h",
                    }));
}

TEST(Floors, NoIncludeRunsUpAFloorAndNoneRunsInACircle) {
  const std::vector<std::string> faults = floor_faults(TORV_SOURCE);
  std::string all;
  for (const std::string& f : faults) all += f + "\n";
  EXPECT_TRUE(faults.empty()) << all;
  // The walk saw the tree: the floors' own headers are among its files.
  EXPECT_TRUE(read_sources(TORV_SOURCE).count("records/records.h"));
}

}  // namespace
}  // namespace torv
