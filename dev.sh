#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Set-up, build, run and test in one place for a fresh machine.
#   ./dev.sh run              build, then start the suite in ./books
#   ./dev.sh test             build, then run every test, then the tests again
#                             with the address and undefined-behaviour checks
#   ./dev.sh fuzz [SECONDS]   build the fuzz targets with clang and run each
#                             for SECONDS (default 60), in parallel
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"

need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v tmux >/dev/null 2>&1 || need+=(tmux)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -f /usr/include/libofx/libofx.h ] || need+=(libofx-dev)
command -v pkg-config >/dev/null 2>&1 || need+=(pkg-config)
[ -f /usr/include/cairo/cairo-pdf.h ] || need+=(libcairo2-dev)
[ -f /usr/include/openssl/evp.h ] || need+=(libssl-dev)
fc-list 2>/dev/null | grep -q "DejaVu Sans Mono" || need+=(fonts-dejavu-core)
command -v pdftotext >/dev/null 2>&1 || need+=(poppler-utils)
command -v hledger >/dev/null 2>&1 || need+=(hledger)
command -v ledger >/dev/null 2>&1 || need+=(ledger)
command -v bean-check >/dev/null 2>&1 || need+=(beancount)
ls /usr/include/curl/curl.h /usr/include/*/curl/curl.h >/dev/null 2>&1 || need+=(libcurl4-openssl-dev)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
[ -f /usr/include/openssl/sha.h ] || need+=(libssl-dev)
[ -f /usr/include/microhttpd.h ] || need+=(libmicrohttpd-dev)
command -v python3 >/dev/null 2>&1 || need+=(python3)
if [ "${1:-}" = fuzz ]; then
  command -v clang++ >/dev/null 2>&1 || need+=(clang)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
    need+=(libclang-rt-dev)
fi
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)

build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$jobs"
}

# The whole test suite built and run again with the address and
# undefined-behaviour sanitizers; any finding fails the run.
sanitized_tests() {
  local flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$flags" >/dev/null
  cmake --build build-asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0" \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
}

# Every fuzz target for $1 seconds, one process each, at most one per core.
fuzz() {
  local seconds="${1:-60}"
  CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORV_FUZZ=ON >/dev/null
  cmake --build build-fuzz -j "$jobs" --target fuzz
  local out=build-fuzz/run
  rm -rf "$out/seeds" "$out/logs"
  mkdir -p "$out/logs"
  build-fuzz/bin/fuzz_seeds "$out/seeds"
  local targets=()
  for bin in build-fuzz/bin/fuzz_*; do
    local t="${bin##*/fuzz_}"
    [ "$t" = seeds ] || targets+=("$t")
  done
  echo "fuzzing ${targets[*]} for $seconds s each"
  local running=0
  for t in "${targets[@]}"; do
    local max_len=4096
    case "$t" in books | replay | reports) max_len=48000 ;; esac
    mkdir -p "$out/corpus/$t" "$out/findings/$t" "$out/seeds/$t" "fuzz/corpus/$t"
    nice -n 10 "build-fuzz/bin/fuzz_$t" -max_total_time="$seconds" -timeout=30 -max_len="$max_len" \
      -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$out/findings/$t/" \
      "$out/corpus/$t" "fuzz/corpus/$t" "$out/seeds/$t" >"$out/logs/$t.log" 2>&1 &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait -n || true
      running=$((running - 1))
    fi
  done
  wait || true
  local found=0
  printf '%-16s %12s %8s %8s %s\n' target executions cov ft findings
  for t in "${targets[@]}"; do
    local log="$out/logs/$t.log"
    local execs cov ft
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1 || true)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
    local n
    # Crashes, hangs, leaks and memory blow-ups; slow units are only noted.
    n=$(find "$out/findings/$t" -type f ! -name 'slow-unit-*' | wc -l)
    found=$((found + n))
    printf '%-16s %12s %8s %8s %s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$n"
  done
  if [ "$found" -gt 0 ]; then
    echo "findings in $out/findings (logs in $out/logs)"
    return 1
  fi
}

case "${1:-}" in
  run)
    build
    mkdir -p books
    cd books
    exec ../build/bin/torvalen
    ;;
  test)
    build
    ctest --test-dir build --output-on-failure -j "$jobs"
    sanitized_tests
    ;;
  fuzz)
    fuzz "${2:-60}"
    ;;
  *)
    echo "usage: ./dev.sh run | test | fuzz [SECONDS]" >&2
    exit 2
    ;;
esac
