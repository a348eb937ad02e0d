// SPDX-License-Identifier: GPL-3.0-or-later
// NOMINAL and VATRATE record transfer with their range checks.
#include "company/nominal.h"

#include "company/company.h"
#include "company/defaults.h"
#include "services/files.h"
#include "services/stop.h"

namespace torv {

namespace {

// A record number from the books that the file cannot hold.
void check_number(Kit& k, const SharedState& s, const char* stem, int n, int last) {
  // Both ends are valid numbers: with last = 500, 500 passes and 501 stops. The stem only names
  // the file in the error.
  if (n < 1 || n > last) stop_error(k, kErrInternal, company_file_name(s, stem), n);
}

// Decodes from a local buffer and assigns r only on result 0, so a failed read leaves the caller's
// record as it was.
template <typename Record>
int read_checked(Kit& k, int file, int n, Record& r) {
  std::uint8_t b[Record::kSize] = {};
  const int result = read_record(k, file, n, b, sizeof b);
  if (result == 0) r = Record::unpack(b);
  return result;
}

// Does no range check itself, despite the name; callers run check_number first.
template <typename Record>
int write_checked(Kit& k, int file, int n, const Record& r) {
  const auto b = r.pack();
  return write_record(k, file, n, b.data(), b.size());
}

}  // namespace

int read_nominal(Kit& k, const SharedState& s, int n, NominalRecord& r) {
  check_number(k, s, "NOMINAL", n, kNominalRecords);
  return read_checked(k, s.nominal_file, n, r);
}

int write_nominal(Kit& k, const SharedState& s, int n, const NominalRecord& r) {
  check_number(k, s, "NOMINAL", n, kNominalRecords);
  return write_checked(k, s.nominal_file, n, r);
}

int read_vat_rate(Kit& k, const SharedState& s, int n, VatRateRecord& r) {
  // The limit must match the file: kNominalRecords here would let 11 to 500 through to VATRATE,
  // which has ten records.
  check_number(k, s, "VATRATE", n, kVatRates);
  return read_checked(k, s.vatrate_file, n, r);
}

int write_vat_rate(Kit& k, const SharedState& s, int n, const VatRateRecord& r) {
  check_number(k, s, "VATRATE", n, kVatRates);
  return write_checked(k, s.vatrate_file, n, r);
}

}  // namespace torv
