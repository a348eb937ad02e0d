// SPDX-License-Identifier: GPL-3.0-or-later
// The content a new company's files are created with: its control record,
// the default chart of nominal accounts, the VAT rates, the VAT control
// records and the first page of every account. Used by company creation
// and by the main menu when it recreates a missing control file.
#pragma once

#include <array>
#include <string>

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

// VAT rate record n (1..10).
VatRateRecord default_vat_rate(int n);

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
