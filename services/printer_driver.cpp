// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/printer_driver.h"

#include <cctype>
#include <cmath>

#include "console/util.h"
#include "services/files.h"

namespace torv {
namespace {

constexpr int kItemsPerPrinter = 7;

Text trim_blanks(const Text& s) {
  std::size_t a = s.find_first_not_of(' ');
  if (a == Text::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The numeric value at the start of a text, read as far as it goes:
// blanks skipped, an optional sign, digits with an optional point; 0 when
// there is no number.
double leading_value(const Text& t) {
  std::size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = (t[i++] == '-');
  double v = 0;
  bool digits = false;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
    v = v * 10 + (t[i++] - '0');
    digits = true;
  }
  if (i < t.size() && t[i] == '.') {
    // Each further digit weighs a tenth of the one before: "66.5" gives 66 + 5 * 0.1.
    double scale = 0.1;
    for (++i; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) {
      v += (t[i] - '0') * scale;
      scale /= 10;
      digits = true;
    }
  }
  if (!digits) return 0;
  return negative ? -v : v;
}

// The printer count of the file's first item (a whole number).
int count_value(const Text& t) {
  double v = std::nearbyint(leading_value(t));
  // Limited while still a double, since converting a value outside int's range is undefined;
  // "40000" gives 32767.
  return v < 0 ? 0 : v > 32767 ? 32767 : static_cast<int>(v);
}

// Needs at least six items. Name and key are left to the caller, because the fallback record must
// not set the name.
void take_codes(const std::vector<Text>& items, PrinterCodes& codes) {
  codes.page_start = CodesFromList(trim_blanks(items[1]));
  codes.double_on = CodesFromList(trim_blanks(items[2]));
  codes.double_off = CodesFromList(trim_blanks(items[3]));
  codes.condensed_on = CodesFromList(trim_blanks(items[4]));
  codes.condensed_off = CodesFromList(trim_blanks(items[5]));
  codes.double_available = !codes.double_on.empty();
}

}  // namespace

Text CodesFromList(const Text& list) {
  Text out;
  int p = 0;
  // Runs at least once, since p is 0 both at the start and after the last entry.
  do {
    Text entry = STR05(list, ",", p);
    // nearbyint takes halves to the even neighbour.
    double v = std::nearbyint(leading_value(entry));
    if (v >= 1 && v <= 255) out.push_back(static_cast<char>(static_cast<int>(v)));
  } while (p != 0);
  return out;
}

Text printer_driver_path(Kit& k) {
  std::string path = k.p->shipped_file(kPrinterDriverFile);
  return path.empty() ? Text(kPrinterDriverFile) : path;
}

void LoadPrinterDriver(Kit& k, PrinterCodes& codes) {
  int n = FIL05(k, printer_driver_path(k));
  if (n <= 0) return;
  Text first;
  if (read_item(k, n, first) == 0) {
    int count = count_value(first);
    std::vector<Text> items;
    for (int i = 1; i <= count; ++i) {
      if (read_items(k, n, kItemsPerPrinter, items) != 0) break;
      bool match = (items[6] == codes.key);
      // The first record is taken at once as the fallback; a later match overwrites all its codes,
      // with empty ones too.
      if (match || i == 1) take_codes(items, codes);
      if (match) {
        codes.name = items[0];
        break;
      }
    }
  }
  FIL30(k, n);
}

int read_printer_list(Kit& k, std::vector<PrinterRecord>& list) {
  list.clear();
  int n = FIL05(k, printer_driver_path(k));
  if (n <= 0) return n;
  Text first;
  int result = read_item(k, n, first);
  if (result == 0) {
    int count = count_value(first);
    std::vector<Text> items;
    for (int i = 1; i <= count; ++i) {
      result = read_items(k, n, kItemsPerPrinter, items);
      if (result != 0) break;
      list.push_back(PrinterRecord{items[0], items[1], items[2], items[3], items[4], items[5],
                                   items[6]});
    }
  }
  FIL30(k, n);
  // A failed read is still reported after the close, so a partial list can be told from a full
  // one.
  return result;
}

}  // namespace torv
