#!/usr/bin/env bash
# Builds and runs every test: the normal build (build/), then the address and
# undefined-behaviour sanitizer build (build-asan/). KELTO_JOBS sets the
# number of parallel jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KELTO_JOBS:-$(nproc 2>/dev/null || echo 2)}

echo "== normal build"
cmake -S . -B build
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure --timeout 300 -j "$jobs"

echo "== sanitizer build (address, undefined)"
cmake -S . -B build-asan -DKELTO_SANITIZE=ON -DKELTO_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure --timeout 300 -j "$jobs"
