// SPDX-License-Identifier: GPL-3.0-or-later
// PRINTERS.DRV read from outside bytes: the printer list the menu shows, the
// codes the report engine loads for a printer key, and the code lists.
// The first input byte is the key looked for; the rest is the file.
#include <cstdint>
#include <vector>

#include "console/screen.h"
#include "fuzz/fuzz_support.h"
#include "services/printer_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torv;
  if (size == 0) return 0;
  fuzz::Env& e = fuzz::env();
  e.reset();
  e.dir.put(kPrinterDriverFile, data + 1, size - 1);
  e.p.run([&] {
    Kit k(e.p);
    SCR00(k);
    std::vector<PrinterRecord> list;
    read_printer_list(k, list);
    for (const PrinterRecord& r : list) {
      CodesFromList(r.page_start);
      CodesFromList(r.double_on);
      CodesFromList(r.condensed_off);
    }
    PrinterCodes codes;
    codes.key = Text(1, static_cast<char>(data[0]));
    LoadPrinterDriver(k, codes);
  });
  return 0;
}
