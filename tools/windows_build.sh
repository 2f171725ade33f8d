#!/usr/bin/env bash
# The Windows builds, cross-compiled with mingw-w64 and tried under wine:
# the x86_64 programs and their tests (windows-x64 preset), then the i686
# programs (windows-x86) with a smoke run of them on a demo BBS: one report
# per store made by kelto.exe, read back by keltomsg.exe and by the Linux
# keltomsg. Last the two .zip files, their contents listed. Needs the Linux
# build in build/ (its kelto-demo, keltomsg and KELTO.DOC).
# Without wine the builds are still made and the runs skipped with a line
# saying so. KELTO_JOBS sets the number of parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KELTO_JOBS:-$(nproc 2>/dev/null || echo 2)}
export WINEDEBUG=-all

have_wine=0
if command -v wine >/dev/null && wine --version >/dev/null 2>&1; then
  have_wine=1
  # One warm wineserver for every run (a cold start costs seconds per
  # program), and wine's own services started now with their output away:
  # they outlive the first program and would hold its output pipe open.
  (wineserver -p && wine cmd /c exit) >/dev/null 2>&1 </dev/null || true
fi

echo "== windows x86_64 build"
cmake --preset windows-x64 >/dev/null
cmake --build --preset windows-x64 -j "$jobs"
if [ $have_wine = 1 ]; then
  echo "== windows x86_64 tests (wine $(wine --version))"
  ctest --preset windows-x64 -j "$jobs"
else
  echo "== windows x86_64 tests skipped: wine is not installed"
fi

echo "== windows i686 build"
cmake --preset windows-x86 -DKELTO_TESTS=OFF >/dev/null
cmake --build --preset windows-x86 -j "$jobs" --target kelto keltomsg

echo "== windows .zip files"
for build in build-windows-x64 build-windows-x86; do
  (cd "$build" && cpack -G ZIP >/dev/null)
  zip=$(ls "$build"/kelto-*-win*.zip)
  unzip -l "$zip"
  cmp <(unzip -p "$zip" '*/KELTO.DOC') build/KELTO.DOC ||
    { echo "$zip: KELTO.DOC is not the Linux build's" >&2; exit 1; }
done

if [ $have_wine = 0 ] || ! wine build-windows-x86/keltomsg.exe --help >/dev/null 2>&1 </dev/null; then
  echo "== windows i686 smoke skipped: wine32 (the i386 architecture) is not installed"
  exit 0
fi
echo "== windows i686 smoke: a report per store under wine32"
demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
build/kelto-demo "$demo/bbs" >/dev/null
drive=$(winepath -w "$demo/bbs")
for store in hudson-local hudson-echo jam netmail; do
  home=$(winepath -w "$demo/bbs/kelto/$store")
  RA='C:\RA' KELTO_DRIVE_C="$drive" KELTO_HOME="$home" \
    wine build-windows-x86/kelto.exe </dev/null >"$demo/$store.out" 2>&1 ||
    { cat "$demo/$store.out"; echo "kelto.exe failed for $store" >&2; exit 1; }
  grep -q "Message Saved OK" "$demo/bbs/kelto/$store/kelto.log" ||
    { cat "$demo/$store.out"; echo "no report saved for $store" >&2; exit 1; }
  KELTO_DRIVE_C="$drive" wine build-windows-x86/keltomsg.exe list --config "$home\\KELTO.CFG" \
    </dev/null >"$demo/$store.list" 2>&1 ||
    { cat "$demo/$store.list"; echo "keltomsg.exe list failed for $store" >&2; exit 1; }
  KELTO_DRIVE_C="$demo/bbs" build/keltomsg show --config "$demo/bbs/kelto/$store/KELTO.CFG" last \
    >"$demo/$store.show"
  echo "$store: $(head -n 1 "$demo/$store.show")"
done
