// SPDX-License-Identifier: GPL-3.0-or-later
// The table of a company's files and the lists made from it, among them the
// files the update journal may write (handed to the replay by the company's
// start-up recovery; the replay itself knows no file of the company).
#include "company/company_files.h"

#include "company/company.h"
#include "company/defaults.h"
#include "company/itsa_settings.h"
#include "company/mtd_vat.h"
#include "company/pages.h"
#include "company/vat_filed.h"
#include "company/vat_history.h"
#include "records/records.h"
#include "services/change_log.h"
#include "services/file_swap.h"
#include "services/journal.h"

namespace torv {
namespace {

constexpr auto kControl = FilePlace::ControlDrive;
constexpr auto kData = FilePlace::DataDrive;
constexpr auto kKept = RestoreKind::FiledReturns;
constexpr auto kPut = RestoreKind::Replaced;
constexpr auto kOwn = RestoreKind::Kept;

}  // namespace

const std::vector<CompanyFileKind>& company_file_table() {
  static const std::vector<CompanyFileKind> table = {
      // stem, place, record length, records, books, optional, restore
      // CONTROL: the working record and the one after it.
      {kControlStem, kControl, ControlRecord::kSize, 2, true, false, kPut},
      {"NOMINAL", kData, NominalRecord::kSize, kNominalRecords, true, false, kPut},
      {"VATRATE", kData, VatRateRecord::kSize, kVatRates, true, false, kPut},
      {"VATCONT", kData, VatControlRecord::kSize, 13, true, false, kPut},
      {kPageStem, kData, PageRecord::kSize, kMaxRecordNo, true, false, kPut},
      {kUnpresentedStem, kData, PageRecord::kSize, kUpRecords, true, false, kPut},
      {kTranStem, kData, TranRecord::kSize, kMaxRecordNo, true, false, kPut},
      {vat::kFiledStem, kData, vat::FiledReturn::kSize, vat::FiledReturn::kMaxRecords, true, true,
       kKept},
      {vat::kAdjustStem, kData, vat::LateLine::kSize, vat::LateLine::kMaxRecords, true, true, kKept},
      {vat::kHistoryStem, kData, vat::RateHistory::kSize, kVatRates, true, true, kPut},
      // The bank statements: five account records, then fingerprint
      // records (the statement module's layout, statement/statement.h).
      {"STMT", kData, 128, 4005, true, true, kPut},
      // The income-tax settings, then the receipts of the updates sent
      // (company/itsa_settings.h).
      {itsa::kStem, kData, itsa::kRecordSize, itsa::kMaxRecords, true, true, kOwn},
      // The bank rules: one record a rule, tried in record order
      // (statement/rules.h).
      {"BANKRULE", kData, 128, 200, true, true, kPut},
      // The VAT registration number, and HMRC's receipts of the returns
      // submitted (record n for VATFILED record n).
      {vat::kRegistrationStem, kData, vat::Registration::kSize, 1, true, true, kOwn},
      {vat::kReceiptStem, kData, vat::Receipt::kSize, vat::FiledReturn::kMaxRecords, true, true,
       kOwn},
      // The system control file: the amendments write its header.
      {kControlStem, FilePlace::DataPath, ControlRecord::kSize, 1, false, false, kPut},
      // The change log: entries of whole blocks, appended with each update.
      {kChangeLogStem, kData, kChangeLogBlock, kChangeLogBlocks, false, true, kPut, true},
  };
  return table;
}

const CompanyFileKind* books_file_kind(const std::string& stem) {
  for (const CompanyFileKind& f : company_file_table())
    if (f.books && stem == f.stem) return &f;
  return nullptr;
}

std::string company_file_path(const SharedState& s, const CompanyFileKind& f) {
  switch (f.place) {
    case FilePlace::ControlDrive:
      return s.control_drive + f.stem + s.extension_text;
    case FilePlace::DataPath:
      return s.data_path + f.stem;
    case FilePlace::DataDrive:
      break;
  }
  return company_file_name(s, f.stem);
}

std::vector<CompanyFile> company_files(const SharedState& s) {
  std::vector<CompanyFile> files;
  for (const CompanyFileKind& f : company_file_table())
    if (f.books) files.push_back({f.stem, company_file_path(s, f), f.optional, f.restore});
  return files;
}

std::vector<std::string> swappable_files(const SharedState& s) {
  std::vector<std::string> files;
  for (const CompanyFile& f : company_files(s)) files.push_back(f.name);
  return files;
}

std::vector<std::string> company_drive_names(const SharedState& s) {
  std::vector<std::string> names;
  for (const char* stem : {kJournalStem, kJournalDraftStem, kJournalRefusedStem, kSwapStem,
                           kSwapDraftStem, kSwapRefusedStem, kChangeLogStem})
    names.push_back(company_file_name(s, stem));
  for (const CompanyFile& f : company_files(s)) {
    names.push_back(f.name);
    names.push_back(swap_temporary_name(f.name));
  }
  return names;
}

std::vector<std::string> update_in_flight_names(const SharedState& s) {
  std::vector<std::string> names;
  for (const char* stem : {kJournalStem, kJournalDraftStem, kSwapStem, kSwapDraftStem})
    names.push_back(company_file_name(s, stem));
  return names;
}

std::vector<JournalTarget> journal_targets(const SharedState& s) {
  std::vector<JournalTarget> targets;
  for (const CompanyFileKind& f : company_file_table())
    targets.push_back({company_file_path(s, f), f.record_length, f.records, f.appended});
  return targets;
}

}  // namespace torv
