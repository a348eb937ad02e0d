// SPDX-License-Identifier: GPL-3.0-or-later
// The demo program's key mode: the standard frame, a shadow box and a box,
// and the notation of every key read, to try the terminal platform by hand
// and from the terminal tests.
#pragma once

#include "console/kit.h"
#include "platform/platform.h"

namespace torv {

// Shows each key until Ctrl+Q, then ends the program with status 0. F2
// hands over to a fresh torvdemo (the block counts the hand-overs), F3 runs
// the shell.
void key_demo(Platform& platform);

// How the demo shows a key: printable keys as themselves, control keys as
// "^ " and the decimal code ("^ 13"), extended keys as "^" and the scan
// code's character ("^;" for F1).
Text demo_notation(const Text& key);

}  // namespace torv
