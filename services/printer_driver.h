// SPDX-License-Identifier: GPL-3.0-or-later
// The printer driver file PRINTERS.DRV: a count, then seven items per
// printer (name, page start, double width on/off, condensed on/off, key).
// The report output engine loads the selected printer's codes from it; the
// main menu lists the printers for the user to choose.
#pragma once

#include <vector>

#include "console/kit.h"

namespace torv {

inline constexpr const char* kPrinterDriverFile = "PRINTERS.DRV";

// One record of the file as written (code lists still as text).
struct PrinterRecord {
  Text name;
  Text page_start, double_on, double_off, condensed_on, condensed_off;
  Text key;
};

// The printer part of the report output engine's state.
struct PrinterCodes {
  Text key;   // selected printer key (set by the caller, from SharedState)
  Text name;  // printer name, set by LoadPrinterDriver when the key is found
  Text page_start;
  Text double_on, double_off;
  bool double_available = false;  // double_on is not empty
  Text condensed_on, condensed_off;
};

// Characters of a code list "27,87,1": each entry's value, rounded to a whole
// number, when it is 1..255; empty, zero, negative, larger or non-numeric
// entries add nothing.
Text CodesFromList(const Text& list);

// Reads PRINTERS.DRV (through the file layer: a missing file raises the
// dialog) and takes the codes of the record whose key equals codes.key, or
// of the first record when none has it; the name only from the matching
// record. Reading stops at the matching record.
void LoadPrinterDriver(Kit& k, PrinterCodes& codes);

// Reads every record of PRINTERS.DRV into `list`. 0, or minus the error
// number (after Ignore; `list` then holds the records read so far).
int read_printer_list(Kit& k, std::vector<PrinterRecord>& list);

// Host name under which PRINTERS.DRV is opened (the platform's shipped file,
// else the plain name so that the dialog names it).
Text printer_driver_path(Kit& k);

}  // namespace torv
