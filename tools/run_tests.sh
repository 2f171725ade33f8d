#!/usr/bin/env bash
# Builds and runs every test: the normal build (build/) with a short stress
# run on it, then the address and undefined-behaviour sanitizer build
# (build-asan/), the Windows builds with their suite under wine, and a short
# run of every fuzz target. KELTO_JOBS sets the number of parallel jobs
# (default: the number of processors). Each build is a preset of
# CMakePresets.json: dev, asan, fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KELTO_JOBS:-$(nproc 2>/dev/null || echo 2)}

# The sources laid out as .clang-format says; only clang-format 14 (Debian
# 12's) is asked, as other versions lay some lines out otherwise.
if clang-format --version 2>/dev/null | grep -q "version 14\."; then
  echo "== layout of the sources (clang-format 14)"
  tools/format.sh --check || { echo "tools/format.sh lays these files out" >&2; exit 1; }
else
  echo "== layout of the sources skipped: clang-format 14 is not installed"
fi

echo "== normal build"
cmake --preset dev
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"

# The short stress run on the normal build: nodes at once, the crash sweep
# and random kills of real runs, with their table (tests/stress/run).
echo "== stress run (short)"
KELTO_STRESS_BUILD=build KELTO_JOBS="$jobs" tests/stress/run --short

echo "== sanitizer build (address, undefined)"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# The Windows programs from the same source, and their suite under wine
# (tools/windows_build.sh; skipped with a line where mingw-w64 is missing).
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  KELTO_JOBS="$jobs" bash tools/windows_build.sh
else
  echo "== windows builds skipped: mingw-w64 (g++-mingw-w64-x86-64-posix) not installed"
fi

# A short run of every fuzz target (clang with libFuzzer) from its seeds in
# fuzz/corpus/<target>, with fuzz/<target>.dict when there is one. New units
# go to build-fuzz/corpus/<target> (libFuzzer writes into the first corpus
# directory it is given), crashing inputs to build-fuzz/, so the source tree
# stays as it is. KELTO_FUZZ_SECONDS sets the time per target (default 10).
# Skipped when clang++ is not installed; .ci/run installs it.
if ! ls fuzz/*_fuzzer.cc >/dev/null 2>&1; then
  exit 0
fi
if ! command -v clang++ >/dev/null; then
  echo "== fuzz smoke skipped: clang++ not installed"
  exit 0
fi
echo "== fuzz smoke (clang, libFuzzer)"
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
status=0
for fuzzer in $(find build-fuzz/fuzz -maxdepth 1 -type f -name '*_fuzzer' -perm -u+x | sort); do
  name=$(basename "$fuzzer")
  log="$fuzzer.log"
  scratch="build-fuzz/corpus/$name"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  corpora=("$scratch")
  if [ -d "fuzz/corpus/$name" ]; then corpora+=("fuzz/corpus/$name"); fi
  options=(-max_total_time="${KELTO_FUZZ_SECONDS:-10}" -timeout=25 -rss_limit_mb=1024
           -print_final_stats=1 -artifact_prefix="build-fuzz/$name-")
  if [ -f "fuzz/$name.dict" ]; then options+=(-dict="fuzz/$name.dict"); fi
  if "$fuzzer" "${options[@]}" "${corpora[@]}" >"$log" 2>&1; then
    echo "fuzz $name: ok ($(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" || true))"
  else
    echo "fuzz $name: FAILED (crashing input: build-fuzz/$name-*)"
    tail -n 40 "$log"
    status=1
  fi
done
exit $status
