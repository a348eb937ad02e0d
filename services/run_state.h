// SPDX-License-Identifier: GPL-3.0-or-later
// The services' part of one program run's state: the report output engine
// and the update unit. The kit carries it for them (Kit::services) without
// knowing what it holds; each part is made on first use.
#pragma once

#include <memory>

#include "console/kit.h"

namespace torv {

struct ReportEngine;  // services/report_engine.h
struct UpdateUnit;    // services/journal.h

struct ServicesState {
  // The report output engine's settings and state for this run, made by
  // PRN05(k). A pointer, because the engine's state holds the printer
  // driver's codes, whose header builds on the kit's.
  std::shared_ptr<ReportEngine> report_engine;
  // Record writes held back while a multi-record update is open, and those
  // of a finished update that have not all reached their files yet. Made by
  // begin_update on first use.
  std::shared_ptr<UpdateUnit> update_unit;
};

// The services' state of k's run, made on first use.
inline ServicesState& services_state(Kit& k) {
  if (!k.services) k.services = std::make_shared<ServicesState>();
  return *k.services;
}

}  // namespace torv
