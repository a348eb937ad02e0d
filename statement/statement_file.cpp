// SPDX-License-Identifier: GPL-3.0-or-later
// The statement file: its two record kinds packed little-endian at their
// offsets (README "The statement file"), read whole and written record by
// record through the file layer.
#include <algorithm>

#include "company/company.h"
#include "records/bytes.h"
#include "services/files.h"
#include "services/journal.h"
#include "statement/statement.h"

namespace torv::statement {
namespace {

using namespace torv::bytes;

// The name fills bytes 32 to 95 and the pending date starts at 96, so this width cannot grow
// without moving the fields behind it.
constexpr std::size_t kNameWidth = 64;
constexpr std::size_t kPendingWidth = 20;

// Low byte first whatever the host's byte order: byte i takes bits 8i to 8i+7, so
// 0x0102030405060708 is stored as 08 07 up to 01.
void put_u64(std::uint8_t* b, std::size_t off, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b[off + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t get_u64(const std::uint8_t* b, std::size_t off) {
  std::uint64_t v = 0;
  // Each byte is widened to 64 bits before the shift; left as a promoted int, shifts of 32 and
  // more would be undefined.
  for (int i = 0; i < 8; ++i) v |= std::uint64_t{b[off + static_cast<std::size_t>(i)]} << (8 * i);
  return v;
}

int open_file(Kit& k, const SharedState& s) {
  return FIL25(k, statement_file_name(s), kRecordLength);
}

// Opens, writes and closes for a single record. The write's result is held across FIL30 so that a
// failed write still closes the file and still reaches the caller.
int write_one(Kit& k, const SharedState& s, int rec, const std::array<std::uint8_t, kRecordLength>& b) {
  int n = open_file(k, s);
  if (n < 0) return n;
  const int r = write_record(k, n, rec, b.data(), b.size());
  FIL30(k, n);
  return r;
}

}  // namespace

std::array<std::uint8_t, kRecordLength> AccountStatement::pack() const {
  std::array<std::uint8_t, kRecordLength> b{};
  put_i32(b.data(), 0, date);
  put_i32(b.data(), 4, balance);
  put_i32(b.data(), 8, reconciled_date);
  put_i32(b.data(), 12, reconciled_balance);
  b[16] = mapping.date;
  b[17] = mapping.amount;
  b[18] = mapping.paid_in;
  b[19] = mapping.paid_out;
  b[20] = mapping.description;
  b[21] = mapping.reference;
  b[22] = mapping.balance;
  put_char(b.data(), 23, mapping.date_format == 'I' ? 'I' : '\0');
  put_char(b.data(), 24, mapping.separator == ',' ? '\0' : mapping.separator);
  b[25] = mapping.heading_rows;
  b[26] = window_days;
  put_i32(b.data(), 28, static_cast<std::int32_t>(mapping.layout));
  if (!import_name.empty()) put_text(b.data(), 32, kNameWidth, import_name);
  if (pending_date != 0) {
    put_i32(b.data(), 96, pending_date);
    put_i32(b.data(), 100, pending_amount);
    put_text(b.data(), 104, kPendingWidth, pending_details);
  }
  return b;
}

AccountStatement AccountStatement::unpack(const std::uint8_t* in) {
  AccountStatement a;
  a.date = get_i32(in, 0);
  a.balance = get_i32(in, 4);
  a.reconciled_date = get_i32(in, 8);
  a.reconciled_balance = get_i32(in, 12);
  a.mapping.date = in[16];
  a.mapping.amount = in[17];
  a.mapping.paid_in = in[18];
  a.mapping.paid_out = in[19];
  a.mapping.description = in[20];
  a.mapping.reference = in[21];
  a.mapping.balance = in[22];
  a.mapping.date_format = get_char(in, 23) == 'I' ? 'I' : 'D';
  const char sep = get_char(in, 24);
  a.mapping.separator = sep == ';' || sep == '\t' ? sep : ',';
  a.mapping.heading_rows = in[25];
  a.window_days = in[26];
  a.mapping.layout = static_cast<std::uint32_t>(get_i32(in, 28));
  Text name = get_text(in, 32, kNameWidth);
  std::replace(name.begin(), name.end(), '\0', ' ');
  a.import_name = trim_right(name);
  a.pending_date = get_i32(in, 96);
  if (a.pending_date != 0) {
    a.pending_amount = get_i32(in, 100);
    Text details = get_text(in, 104, kPendingWidth);
    std::replace(details.begin(), details.end(), '\0', ' ');
    a.pending_details = trim_right(details);
  }
  return a;
}

// The account is byte 0, the count byte 1, and print i sits at 8 + 8i, so the second one starts at
// byte 16. Prints beyond kPrintsPerRecord are not stored.
std::array<std::uint8_t, kRecordLength> PrintRecord::pack() const {
  std::array<std::uint8_t, kRecordLength> b{};
  b[0] = account;
  const std::size_t n = std::min<std::size_t>(prints.size(), kPrintsPerRecord);
  b[1] = static_cast<std::uint8_t>(n);
  for (std::size_t i = 0; i < n; ++i) put_u64(b.data(), 8 + 8 * i, prints[i]);
  return b;
}

PrintRecord PrintRecord::unpack(const std::uint8_t* in) {
  PrintRecord p;
  // A number above kBankAccounts reads as 0, the mark of an unused record, at which
  // load_statements stops.
  p.account = in[0] <= kBankAccounts ? in[0] : 0;
  // The count byte can say up to 255; capping it keeps the reads below inside the record.
  const std::size_t n = std::min<std::size_t>(in[1], kPrintsPerRecord);
  for (std::size_t i = 0; i < n; ++i) p.prints.push_back(get_u64(in, 8 + 8 * i));
  return p;
}

bool StatementFile::known(int account, std::uint64_t print) const {
  for (const PrintRecord& r : print_records)
    if (r.account == account && std::find(r.prints.begin(), r.prints.end(), print) != r.prints.end())
      return true;
  return false;
}

std::string statement_file_name(const SharedState& s) { return company_file_name(s, kStatementStem); }

int load_statements(Kit& k, const SharedState& s, StatementFile& out) {
  out = StatementFile{};
  // Nothing imported or ticked yet: the first record written creates it.
  if (k.p->find_first(statement_file_name(s)) != -1) return 0;
  int n = open_file(k, s);
  if (n < 0) return n;
  std::uint64_t size = 0;
  if (k.p->file_size(k.files[static_cast<std::size_t>(n)].fd, size).ok())
    out.records = static_cast<int>(std::min<std::uint64_t>((size + kRecordLength - 1) / kRecordLength,
                                                           kMaxRecords));
  std::array<std::uint8_t, kRecordLength> b{};
  int result = 0;
  for (int rec = 1; rec <= kMaxRecords; ++rec) {
    if ((result = read_record(k, n, rec, b.data(), b.size())) < 0) break;
    if (rec <= kBankAccounts) {
      out.accounts[static_cast<std::size_t>(rec - 1)] = AccountStatement::unpack(b.data());
      continue;
    }
    // The fingerprint records are kept together: the first unused one ends them.
    PrintRecord p = PrintRecord::unpack(b.data());
    if (p.account == 0) break;
    out.print_records.push_back(std::move(p));
  }
  FIL30(k, n);
  return result < 0 ? result : 0;
}

namespace {

// A file not there yet (or shorter than its account records) gets all five
// first: every later record then starts at or before the file's end.
int write_accounts(Kit& k, const SharedState& s, StatementFile& file) {
  if (file.records >= kBankAccounts) return 0;
  for (int n = 1; n <= kBankAccounts; ++n)
    if (const int r = write_one(k, s, n, file.accounts[static_cast<std::size_t>(n - 1)].pack()); r < 0)
      return r;
  file.records = kBankAccounts;
  return 0;
}

}  // namespace

int save_account(Kit& k, const SharedState& s, StatementFile& file, int account) {
  if (file.records < kBankAccounts) return write_accounts(k, s, file);
  return write_one(k, s, account, file.accounts[static_cast<std::size_t>(account - 1)].pack());
}

int save_pending(Kit& k, SharedState& s, StatementFile& file, int account, const Line& l) {
  AccountStatement& a = file.accounts[static_cast<std::size_t>(account - 1)];
  a.pending_date = l.date;
  a.pending_amount = static_cast<std::int32_t>(std::clamp<std::int64_t>(l.amount, -999999999, 999999999));
  // Posting keeps the PC's characters.
  a.pending_details = pc_text(l.description).substr(0, kPendingWidth);
  UpdateScope unit(k, s, "statement line kept for posting");
  save_account(k, s, file, account);
  return unit.commit();
}

int take_pending(Kit& k, SharedState& s, Line& l) {
  StatementFile file;
  if (load_statements(k, s, file) < 0) return 0;
  for (int n = 1; n <= kBankAccounts; ++n) {
    AccountStatement& a = file.accounts[static_cast<std::size_t>(n - 1)];
    if (a.pending_date == 0) continue;
    l = Line{};
    l.date = a.pending_date;
    l.amount = a.pending_amount;
    l.description = a.pending_details;
    a.pending_date = a.pending_amount = 0;
    a.pending_details.clear();
    // Taken before it is posted: a crash never posts it twice.
    UpdateScope unit(k, s, "statement line taken for posting");
    save_account(k, s, file, n);
    unit.commit();
    return n;
  }
  return 0;
}

int save_prints(Kit& k, const SharedState& s, StatementFile& file, int account,
                const std::vector<std::uint64_t>& prints) {
  std::vector<std::size_t> changed;
  for (std::uint64_t print : prints) {
    if (file.known(account, print)) continue;
    std::size_t at = file.print_records.size();
    for (std::size_t i = 0; i < file.print_records.size(); ++i)
      if (file.print_records[i].account == account &&
          file.print_records[i].prints.size() < kPrintsPerRecord)
        at = i;
    if (at == file.print_records.size()) {
      // A full file forgets the oldest fingerprints of the account first.
      if (kBankAccounts + static_cast<int>(at) >= kMaxRecords) {
        const auto oldest = std::find_if(file.print_records.begin(), file.print_records.end(),
                                         [&](const PrintRecord& r) { return r.account == account; });
        if (oldest == file.print_records.end()) return 0;
        at = static_cast<std::size_t>(oldest - file.print_records.begin());
        oldest->prints.clear();
      } else {
        file.print_records.push_back(PrintRecord{static_cast<std::uint8_t>(account), {}});
      }
    }
    file.print_records[at].prints.push_back(print);
    if (std::find(changed.begin(), changed.end(), at) == changed.end()) changed.push_back(at);
  }
  if (changed.empty()) return 0;
  if (const int r = write_accounts(k, s, file); r < 0) return r;
  // In record order: a new record follows the last one written.
  std::sort(changed.begin(), changed.end());
  for (std::size_t at : changed) {
    const int rec = kBankAccounts + 1 + static_cast<int>(at);
    if (const int r = write_one(k, s, rec, file.print_records[at].pack()); r < 0) return r;
  }
  return 0;
}

}  // namespace torv::statement
