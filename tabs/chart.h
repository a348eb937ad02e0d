// SPDX-License-Identifier: GPL-3.0-or-later
// The chart of nominal accounts as the nominal maintenance program holds it
// while it runs, and the rules an account must meet before it is written:
// a unique code that posting can type, one of the six groups, a default VAT
// rate of 1 to 10, and the conditions for deleting. Used by tabs/tabs.cpp.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "company/defaults.h"
#include "console/kit.h"
#include "console/text.h"
#include "records/records.h"

namespace torv::tabs {

// Nominal records 1..500 as read (index 0 unused).
using Chart = std::array<NominalRecord, kNominalRecords + 1>;

inline constexpr int kCodeWidth = 3;
inline constexpr int kGroupWidth = 2;
inline constexpr int kDescriptionWidth = 25;

// The six groups in the order they are offered.
inline constexpr const char* kGroups[] = {"TI", "TP", "OI", "EX", "OR", "OP"};

// Refusals shown on the message line (each beeps).
inline const Text kNoCode = "A NOMINAL CODE MUST BE GIVEN~B~";
inline const Text kCodeNotLetter = "A NOMINAL CODE MUST START WITH A LETTER~B~";
inline const Text kBadGroup = "THE GROUP MUST BE TI, TP, OI, EX, OR OR OP~B~";
inline const Text kNoDescription = "A DESCRIPTION MUST BE GIVEN~B~";
inline const Text kBadVatRate = "THE DEFAULT VAT RATE MUST BE 1 TO 10~B~";
inline const Text kBadFlag = "PLEASE ANSWER Y OR N~B~";
inline const Text kNotCreated = "THAT NOMINAL ACCOUNT HAS NOT YET BEEN CREATED~B~";
inline const Text kFixedAccount = "A FIXED (F) ACCOUNT MAY NOT BE DELETED~B~";
inline const Text kHasTotals = "AN ACCOUNT WITH A TOTAL OR VAT MAY NOT BE DELETED~B~";
inline const Text kBadNumber = "VALID NOMINAL ACCOUNT NUMBERS ARE 1 TO 500~B~";
// "THAT CODE IS ALREADY USED BY NOMINAL ACCOUNT n~B~".
Text code_in_use(int owner);

// Stored texts shown and typed ones stored: the kit's text layout.
using torv::padded;
using torv::shown_text;

// Meaning of a group, e.g. "Trading Income"; empty for anything else.
Text group_name(const Text& group);
bool valid_group(const Text& group);

// The number of the live account other than `except` whose code is `code`
// (compared as stored: three characters, blank padded); 0 when none.
int code_owner(const Chart& chart, const Text& code, int except);

// The refusal for each field of account `n` as it would be written ("" when
// the field is acceptable). The code must be new among the live accounts and
// start with a letter, because posting takes a field that starts with a
// digit as a number and skips codes below "A" in its list.
Text check_code(const Chart& chart, int n, const Text& code);
Text check_group(const Text& group);
Text check_description(const Text& description);
Text check_vat_rate(int rate);
Text check_flag(char flag);
// "outside the scope" or "EU goods" for an account's VAT return setting;
// "" for one counted by VAT code.
Text scope_name(char scope);
// The first refusal over all fields, "" when the account may be written.
Text check_account(const Chart& chart, int n, const NominalRecord& r);

// "" when account `r` may be deleted, else the refusal: not created, a
// fixed (F) account, or a total or VAT accumulated.
Text check_delete(const NominalRecord& r);

// A TRAN record that carries a nominal account: a live line (`slot` 0) or
// slot 1..6 of a live analysed line, with the side of the line.
struct Use {
  int rec = 0;
  char side = 'R';
  int slot = 0;
  bool operator==(const Use&) const = default;
};

// Every live line and live analysis slot of `trans` (TRAN record r at index
// r-1) posted to nominal account `n`, in record order. Deleted lines and
// their slots do not count.
std::vector<Use> uses_of(const std::vector<TranRecord>& trans, int n);

// True when an account of `group` may be used on side 'R' (TI OI OR) or
// 'P' (TP EX OP), as posting allows.
bool group_allowed(const Text& group, char side);

// "" when the lines `uses` of account `from` may move to account `to`, else
// the refusal: `to` not created or `from` itself, a group that a line's side
// does not allow, or accumulators that would not fit.
Text check_move(const Chart& chart, int from, int to, const std::vector<Use>& uses);

// The account posting offers first on `side` once `gone` is deleted:
// `offered` when it stays, else the lowest created account of an allowed
// group; 0 when there is none.
int first_offer_after(const Chart& chart, int offered, int gone, char side);

}  // namespace torv::tabs
