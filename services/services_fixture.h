// SPDX-License-Identifier: GPL-3.0-or-later
// Test fixture of the services tests: a fresh directory as drive C: (and A:)
// of a memory platform, a started kit, and small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "console/screen.h"
#include "platform/memory/memory_platform.h"

namespace torv {

class ServicesTest : public ::testing::Test {
 protected:
  ServicesTest() : dir(make_dir()), p(dir, {{'A', dir}}), k(p) {
    SCR00(k);
    k.program_name = "TORVTEST";
  }
  ~ServicesTest() override {
    for (int n = 1; n <= kMaxFiles; ++n) {
      if (k.files[n].mode != ' ' && k.files[n].fd >= 0) p.file_close(k.files[n].fd);
    }
    std::filesystem::remove_all(dir);
  }

  static std::string make_dir() {
    char tmpl[] = "/tmp/torv_services_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "/tmp";
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  void put_file(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string file_bytes(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }
  // Text of row r from column c, `len` cells long.
  std::string cells(int r, int c, int len) { return p.row_text(r).substr(c - 1, len); }

  std::string dir;
  MemoryPlatform p;
  Kit k;
};

}  // namespace torv
