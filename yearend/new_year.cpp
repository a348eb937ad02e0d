// Reading the closing books, building the new year's files and putting them
// in place. Nothing of the company is changed until every new file has been
// written and read back; the renames come last, and a failed rename puts the
// files already replaced back from the archive.
#include "yearend/new_year.h"

#include <algorithm>

#include "company/company.h"
#include "company/control.h"
#include "company/defaults.h"
#include "company/nominal.h"
#include "services/files.h"
#include "company/archive.h"

namespace torv::yearend {
namespace {

constexpr const char* kNominalStem = "NOMINAL";

template <typename R>
std::vector<std::uint8_t> bytes_of(const std::vector<R>& records) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(records.size() * R::kSize);
  for (const R& r : records) {
    const auto b = r.pack();
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  return bytes;
}

// One file of the new year: where it goes and its records.
struct NewFile {
  CompanyFile file;
  int record_length = 0;
  std::vector<std::uint8_t> bytes;
};

// Writes the file under its temporary name through the file layer: emptied
// first (a temporary left by an earlier run may be longer), then record by
// record. 0, or minus the error number of an ignored step.
int write_temporary(Kit& k, const NewFile& f) {
  const std::string temp = temporary_name(f.file.name);
  int n = FIL10(k, temp);
  if (n < 0) return n;
  FIL30(k, n);
  n = FIL25(k, temp, f.record_length);
  if (n < 0) return n;
  int result = 0;
  const std::size_t len = static_cast<std::size_t>(f.record_length);
  for (std::size_t r = 0; result == 0 && r * len < f.bytes.size(); ++r)
    result = write_record(k, n, static_cast<int>(r + 1), f.bytes.data() + r * len, len);
  // On the disk before it replaces the old file.
  if (result == 0 && !k.p->file_sync(k.files[n].fd).ok()) result = -kErrDeviceIO;
  FIL30(k, n);
  return result;
}

}  // namespace

std::string temporary_name(const std::string& name) { return name + ".NEW"; }

int read_books(Kit& k, SharedState& s, ClosingBooks& b) {
  const int control = FIL25(k, s.control_drive + kControlStem + s.extension_text,
                            kControlRecordLength);
  if (control < 0) return control;
  s.control_file = static_cast<std::int16_t>(control);
  // Record 1 is read whatever count the block brought.
  const std::int16_t count = s.control_rec_count;
  s.control_rec_count = std::max<std::int16_t>(count, 2);
  const int read = read_control(k, s, 1);
  s.control_rec_count = count;
  if (read < 0) return read;
  b.control = ControlRecord::unpack(s.control_record.data());
  s.next_free_page = b.control.next_free_page;
  s.next_free_tran = b.control.next_free_tran;

  if (int r = open_page_files(k, s); r < 0) return r;
  for (int a = 1; a <= kStoreAccounts; ++a) {
    int rec = 0, page_no = 0;
    if (int r = find_last_page(k, s, a, rec, page_no); r < 0) return r;
    PageRecord last;
    if (int r = read_page(k, s, rec, last); r < 0) return r;
    b.closing[static_cast<std::size_t>(a - 1)] = last.closing_balance;
  }
  for (int u = 1; u <= kUpRecords; ++u) {
    const auto ui = static_cast<std::size_t>(u - 1);
    if (int r = read_page(k, s, -u, b.up[ui]); r < 0) return r;
    for (int sd = 0; sd < 2; ++sd) {
      PageSide side;
      if (int r = load_side(k, s, -u, sd == 0 ? 'R' : 'P', side); r < 0) return r;
      auto& lines = b.up_lines[ui][static_cast<std::size_t>(sd)];
      lines.clear();
      for (int n = 1; n <= side.count; ++n) {
        CarriedLine c;
        if (int r = read_tran(k, s, side.rec_of(n), c.line); r < 0) return r;
        if (c.line.analysis_rec > 0) {
          if (int r = read_analysis(k, s, c.line.analysis_rec, c.analysis); r < 0) return r;
        }
        lines.push_back(c);
      }
    }
  }

  const int nominal = FIL25(k, company_file_name(s, kNominalStem), NominalRecord::kSize);
  if (nominal < 0) return nominal;
  s.nominal_file = static_cast<std::int16_t>(nominal);
  b.nominal.assign(kNominalAccounts, NominalRecord{});
  for (int n = 1; n <= kNominalAccounts; ++n)
    if (int r = read_nominal(k, s, n, b.nominal[static_cast<std::size_t>(n - 1)]); r < 0) return r;
  return 0;
}

NewYear plan_new_year(const ClosingBooks& b) {
  NewYear y;
  y.control = b.control;
  for (int a = 1; a <= kStoreAccounts; ++a) {
    const std::int32_t balance = b.closing[static_cast<std::size_t>(a - 1)];
    AccountSlot& slot = a <= 5 ? y.control.bank[static_cast<std::size_t>(a - 1)]
                               : y.control.cash[static_cast<std::size_t>(a - 6)];
    slot.opening = balance;
    PageRecord page = default_page(a);
    page.opening_balance = page.closing_balance = balance;
    y.pages.push_back(page);
  }

  for (int u = 0; u < kUpRecords; ++u) {
    PageRecord up = b.up[static_cast<std::size_t>(u)];
    up.first_date = up.last_date = 0;
    up.receipts_total = up.receipts_vat = up.payments_total = up.payments_vat = 0;
    for (int sd = 0; sd < 2; ++sd) {
      const auto& lines = b.up_lines[static_cast<std::size_t>(u)][static_cast<std::size_t>(sd)];
      std::int16_t first = 0, last = 0;
      for (const CarriedLine& c : lines) {
        const auto rec = static_cast<std::int16_t>(y.tran.size() + 1);
        TranRecord line = c.line;
        line.prev_tran_rec = last;
        line.next_tran_rec = 0;
        if (last != 0) y.tran[static_cast<std::size_t>(last - 1)].next_tran_rec = rec;
        if (first == 0) first = rec;
        last = rec;
        const bool analysed = c.line.analysis_rec > 0;
        line.analysis_rec = analysed ? static_cast<std::int16_t>(rec + 1) : 0;
        y.tran.push_back(line);
        if (analysed) {
          for (int i = 0; i < kAnalysisRecords; ++i) {
            TranRecord part = c.analysis[static_cast<std::size_t>(i)];
            const auto at = static_cast<std::int16_t>(rec + 1 + i);
            part.analysis_rec = kAnalysisLive;
            part.prev_tran_rec = i == 0 ? rec : static_cast<std::int16_t>(at - 1);
            part.next_tran_rec = i + 1 < kAnalysisRecords ? static_cast<std::int16_t>(at + 1) : 0;
            y.tran.push_back(part);
          }
        }
        ++y.carried_lines;
        if (line.date != 0) {
          if (up.first_date == 0 || line.date < up.first_date) up.first_date = line.date;
          if (up.last_date == 0 || line.date > up.last_date) up.last_date = line.date;
        }
        (sd == 0 ? up.receipts_total : up.payments_total) += line.total;
        (sd == 0 ? up.receipts_vat : up.payments_vat) += line.vat;
      }
      const auto count = static_cast<std::int16_t>(lines.size());
      (sd == 0 ? up.receipts_first : up.payments_first) = first;
      (sd == 0 ? up.receipts_last : up.payments_last) = last;
      (sd == 0 ? up.receipts_count : up.payments_count) = count;
    }
    up.closing_balance = up.opening_balance - up.payments_total + up.receipts_total;
    y.up.push_back(up);
  }

  y.nominal = b.nominal;
  for (NominalRecord& n : y.nominal) n.total = n.vat = 0;

  y.control.next_free_page = static_cast<std::int16_t>(kAccountPages + 1);
  y.control.next_free_tran = static_cast<std::int16_t>(y.tran.size() + 1);
  return y;
}

bool replace_files(Kit& k, SharedState& s, const NewYear& y, const std::string& archive_dir,
                   std::string& failure) {
  close_all_files(k);
  s.control_file = s.tran_file = s.page_file = s.nominal_file = s.vatrate_file = 0;

  // In the order of the renames: the control record, whose counters describe
  // the other files, goes last.
  std::vector<NewFile> files;
  for (const CompanyFile& f : company_files(s)) {
    NewFile n{f, 0, {}};
    if (f.stem == kTranStem) {
      n.record_length = TranRecord::kSize;
      n.bytes = bytes_of(y.tran);
    } else if (f.stem == kUnpresentedStem) {
      n.record_length = PageRecord::kSize;
      n.bytes = bytes_of(y.up);
    } else if (f.stem == kPageStem) {
      n.record_length = PageRecord::kSize;
      n.bytes = bytes_of(y.pages);
    } else if (f.stem == kNominalStem) {
      n.record_length = NominalRecord::kSize;
      n.bytes = bytes_of(y.nominal);
    } else if (f.stem == kControlStem) {
      n.record_length = ControlRecord::kSize;
      n.bytes = bytes_of(std::vector{y.control});
    } else {
      continue;  // VATRATE and VATCONT stay as they are
    }
    files.push_back(std::move(n));
  }
  std::reverse(files.begin(), files.end());

  for (const NewFile& f : files) {
    const std::string temp = temporary_name(f.file.name);
    if (write_temporary(k, f) < 0) {
      failure = "the new file " + temp + " could not be written";
      return false;
    }
    std::vector<std::uint8_t> back;
    if (!read_whole_file(*k.p, temp, back, failure)) return false;
    if (back != f.bytes) {
      failure = "the new file " + temp + " does not read back as written";
      return false;
    }
  }

  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string temp = temporary_name(files[i].file.name);
    const Status st = k.p->rename_file(temp, files[i].file.name);
    if (st.ok()) continue;
    failure = "cannot replace " + files[i].file.name + " with " + temp;
    // Put the old year back for the files already replaced.
    for (std::size_t j = 0; j < i; ++j) {
      std::vector<std::uint8_t> old;
      std::string why;
      const CompanyFile& f = files[j].file;
      if (!read_whole_file(*k.p, archived_name(archive_dir, f, s), old, why) ||
          !write_verified(*k.p, f.name, old, why))
        failure += "; " + f.name + " NOT RESTORED: " + why;
    }
    return false;
  }
  if (!files.empty()) k.p->directory_sync(files.front().file.name);
  return true;
}

}  // namespace torv::yearend
