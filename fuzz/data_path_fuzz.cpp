// SPDX-License-Identifier: GPL-3.0-or-later
// DATAPATH.TRV read from outside bytes, and the system control file named by
// the path it gives (which must stay inside the books directory here).
#include <cstdint>

#include "company/company.h"
#include "console/screen.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torv;
  fuzz::Env& e = fuzz::env();
  e.reset();
  e.dir.put(kDataPathFile, data, size);
  e.p.run([&] {
    Kit k(e.p);
    SCR00(k);
    SharedState s;
    if (read_data_path(k, s) < 0) return;
    (void)system_control_name(s);
  });
  return 0;
}
