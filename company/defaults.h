// SPDX-License-Identifier: GPL-3.0-or-later
// The content a new company's files are created with: its control record,
// the default chart of nominal accounts, the VAT rates, the VAT control
// records and the first page of every account. Used by company creation
// and by the main menu when it recreates a missing control file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "records/records.h"

namespace torv {

inline constexpr int kNominalRecords = 500;
inline constexpr int kVatRates = 10;
inline constexpr int kVatControlRecords = 13;
inline constexpr int kAccountPages = 10;  // PAGE records 1..10: page 1 of each account
inline constexpr int kUnpresentedPages = 5;

// The control record of a new company named `name` whose data lives on
// drive letter `drive`: the ten account slots named and numbered, receipts
// nominal 1, payments nominal 151, next free page 11 and transaction 1.
ControlRecord new_control_record(const std::string& name, char drive);

// Nominal record n (1..500) of the default chart; an empty record (64 zero
// bytes) for a number the chart does not list.
NominalRecord default_nominal(int n);

// Nominal record n as company creation writes it: default_nominal(n) with
// its income-tax category (company/itsa_category.h) set: trading income to
// turnover, grants and other income to other, purchases to costOfGoods,
// each expense to its category; bank and cash movements, VAT, loans,
// capital, drawings and the brought-forward accounts not for income tax;
// OTHER PAYMENTS (455) left not set for the user to decide.
NominalRecord new_company_nominal(int n);

// VAT rate record n (1..10) of the first chart: 15.00 % on codes 1 and 5.
// Books made before a company got today's rates hold these, and the bench
// and report fixtures are built on them.
VatRateRecord default_vat_rate(int n);

// VAT rate record n (1..10) as company creation writes it: the standard
// rate of today (20.00 %) on codes 1 and 5, the reduced rate (5.00 %) on
// code 3 as RED "Reduced  3"; the other codes as default_vat_rate.
VatRateRecord new_company_vat_rate(int n);

// The rate history company creation gives code n (1..10), as VATHIST
// entries (date it applies from as YYMMDD, 0 = from the start; rate in
// hundredths of a percent), in date order: the UK standard rates on codes
// 1 and 5, the reduced rate on code 3; empty for the other codes. The last
// entry's rate is new_company_vat_rate(n).rate.
std::vector<std::pair<std::int32_t, std::int16_t>> new_company_rate_history(int n);

// What creation says about the rates it set, lines of at most 50
// characters each.
std::vector<std::string> new_company_vat_note();

// A VAT control record as created (1 and 1).
VatControlRecord default_vat_control();

// PAGE record n (1..10): page 1 of bank accounts 1..5, then cash 1..5.
PageRecord default_page(int n);
// UP record n (1..5): the unpresented-items page of bank account n.
PageRecord default_unpresented_page(int n);

// A new system control file's header for a colour (-1) or monochrome (0)
// display: record count 2, printer "1", both options "Y", version 45.
SystemHeader new_system_header(bool colour);

}  // namespace torv
