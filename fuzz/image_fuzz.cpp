// SPDX-License-Identifier: GPL-3.0-or-later
// Screen image files read from outside bytes: straight from the bytes, through
// the file layer, and quietly as the I/O error dialog reads its help page.
#include <cstdint>
#include <vector>

#include "console/screen.h"
#include "fuzz/fuzz_support.h"
#include "services/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torv;
  const std::vector<std::uint8_t> bytes(data, data + size);
  std::vector<std::uint8_t> cells(4000, 0);
  parse_image(bytes, cells.data());

  fuzz::Env& e = fuzz::env();
  e.reset();
  e.dir.put("SCREEN.IMG", bytes);
  e.p.run([&] {
    Kit k(e.p);
    SCR00(k);
    load_image(k, "SCREEN.IMG", cells.data());
    read_image_quietly(e.p, e.dir.file("SCREEN.IMG"), cells.data());
  });
  return 0;
}
