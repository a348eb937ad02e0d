// SPDX-License-Identifier: GPL-3.0-or-later
// The data check's view of the books lives with the company records
// (company/books_check.h), where the start of the programs that post uses it
// too; this name is kept for the check's older includes.
#pragma once

#include "company/books_check.h"
