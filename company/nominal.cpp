// NOMINAL and VATRATE record transfer with their range checks.
#include "company/nominal.h"

#include "company/defaults.h"
#include "services/files.h"
#include "services/stop.h"

namespace torv {

namespace {

template <typename Record>
int read_checked(Kit& k, int file, int n, int last, Record& r) {
  if (n < 1 || n > last) stop_error(k, kErrInternal);
  std::uint8_t b[Record::kSize] = {};
  const int result = read_record(k, file, n, b, sizeof b);
  if (result == 0) r = Record::unpack(b);
  return result;
}

template <typename Record>
int write_checked(Kit& k, int file, int n, int last, const Record& r) {
  if (n < 1 || n > last) stop_error(k, kErrInternal);
  const auto b = r.pack();
  return write_record(k, file, n, b.data(), b.size());
}

}  // namespace

int read_nominal(Kit& k, const SharedState& s, int n, NominalRecord& r) {
  return read_checked(k, s.nominal_file, n, kNominalRecords, r);
}

int write_nominal(Kit& k, const SharedState& s, int n, const NominalRecord& r) {
  return write_checked(k, s.nominal_file, n, kNominalRecords, r);
}

int read_vat_rate(Kit& k, const SharedState& s, int n, VatRateRecord& r) {
  return read_checked(k, s.vatrate_file, n, kVatRates, r);
}

int write_vat_rate(Kit& k, const SharedState& s, int n, const VatRateRecord& r) {
  return write_checked(k, s.vatrate_file, n, kVatRates, r);
}

}  // namespace torv
