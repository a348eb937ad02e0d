// SPDX-License-Identifier: GPL-3.0-or-later
// What the presenter sends to the terminal for a full redraw of a typical
// suite screen (standard frame, shadow box, box, message line), for a
// one-cell change and for a message-line change; the "bytes" counter is the
// figure to watch, the time is per render.
#include <benchmark/benchmark.h>

#include "console/boxes.h"
#include "console/kit.h"
#include "console/screen.h"
#include "platform/memory/memory_platform.h"
#include "platform/posix/presenter.h"

namespace torv {
namespace {

// The demo's key screen, drawn with the console kit on the memory platform.
Screen typical_screen(bool mono) {
  MemoryPlatform p("/tmp");
  p.equipment = mono ? kEquipMono : 0;
  Kit k(p);
  SCR00(k);
  SCR85(k, "q", 14, 1, 15, 0);
  SCR85(k, "r", 8, 0, 7, 0);
  SCR05(k, 1, 1, kRows, kCols, 0);
  SCR35(k, "KEY DEMO", "Demo Company", "Cash Book", "v4.50", "20.12.26");
  shadow_box(k, 6, 10, 14, 56, 2);
  SCR95(k, "q");
  SCR40(k, 8, 14, 3, 48, -1, 0, 0);
  SCR30(k, 9, 16, "Press a key to see what the suite reads");
  SCR30(k, 10, 16, "Key:");
  SCR30(k, 11, 16, "Codes:");
  SCR50(k, "Press keys to see their notation - Ctrl+Q ends");
  return p.screen();
}

// Every cell a double-line character in an attribute unlike its neighbour's.
Screen worst_screen() {
  Screen s;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      s.ch(r, c) = 0xCD;
      s.attr(r, c) = static_cast<std::uint8_t>(((r + c) % 2) ? 0x1F : 0x4E);
    }
  }
  return s;
}

void full_redraw(benchmark::State& state, const Screen& s, bool mono) {
  Presenter p(TerminalKind{mono, false});
  std::string out;
  for (auto _ : state) {
    p.forget();
    out.clear();
    p.render(s, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}

void BM_FullRedrawColour(benchmark::State& state) { full_redraw(state, typical_screen(false), false); }
void BM_FullRedrawMono(benchmark::State& state) { full_redraw(state, typical_screen(true), true); }
void BM_FullRedrawWorstCase(benchmark::State& state) { full_redraw(state, worst_screen(), false); }

void BM_OneCellChange(benchmark::State& state) {
  Screen s = typical_screen(false);
  s.row = 10;  // the cursor is on and stands elsewhere, as while typing
  s.col = 23;
  s.cursor_visible = true;
  Presenter p;
  std::string out;
  p.render(s, out);
  std::size_t bytes = 0;
  int n = 0;
  for (auto _ : state) {
    // One cell away from the cursor changes to a line character in an
    // attribute other than the one last sent; the cursor then goes back.
    ++n;
    s.ch(12, 40) = (n % 2) ? 0xC4 : 0xCD;
    s.attr(12, 40) = (n % 2) ? 0x1F : 0x4E;
    out.clear();
    p.render(s, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_MessageLineChange(benchmark::State& state) {
  MemoryPlatform mp("/tmp");
  Kit k(mp);
  SCR00(k);
  SCR35(k, "KEY DEMO", "Demo Company", "Cash Book", "v4.50", "20.12.26");
  SCR50(k, "Press keys to see their notation - Ctrl+Q ends");
  Presenter p;
  std::string out;
  p.render(mp.screen(), out);
  const Text messages[] = {"Only one company has been created", "Returning To Main Menu - Please Wait"};
  std::size_t bytes = 0;
  int n = 0;
  for (auto _ : state) {
    SCR50(k, messages[n++ % 2]);
    out.clear();
    p.render(mp.screen(), out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_FullRedrawColour);
BENCHMARK(BM_FullRedrawMono);
BENCHMARK(BM_FullRedrawWorstCase);
BENCHMARK(BM_OneCellChange);
BENCHMARK(BM_MessageLineChange);

}  // namespace
}  // namespace torv

BENCHMARK_MAIN();
