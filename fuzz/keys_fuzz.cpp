// SPDX-License-Identifier: GPL-3.0-or-later
// Key playback files (TORV_KEYS_IN) read from outside bytes: every key is
// read until playback ends, which it must do within one key per byte.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/keyboard.h"
#include "console/screen.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torv;
  fuzz::Env& e = fuzz::env();
  e.reset();
  e.dir.put("PLAY.KEY", data, size);
  e.p.settings["TORV_KEYS_IN"] = "PLAY.KEY";
  e.p.keys("!");  // the keyboard's key, once playback is over
  const RunOutcome o = e.p.run([&] {
    Kit k(e.p);
    SCR00(k);
    apply_keyboard_settings(k);
    std::size_t keys = 0;
    while (k.playback_file != 0) {
      const Text key = KEY70(k);
      if (key.empty() || ++keys > size + 1) std::abort();
    }
    if (KEY70(k) != "!") std::abort();
    close_key_files(k);
  });
  if (o.ended || o.handed_over) std::abort();
  return 0;
}
