#!/usr/bin/env bash
# The Windows builds, cross-compiled with mingw-w64 and tried under wine:
# the x86_64 programs and their tests (windows-x64 preset), then the i686
# programs (windows-x86). For each, a smoke run on a demo BBS that its own
# kelto-demo.exe writes: one report per store made by kelto.exe, read back
# by keltomsg.exe and by the Linux keltomsg. The x86_64 kelto.exe also
# posts the netmail that the Linux interop test hands to crashmail. Last
# the two .zip files, their contents listed and checked. Needs the Linux
# build in build/ (its keltomsg, interop tests and KELTO.DOC).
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

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# smoke BUILD-DIR: a demo tree from BUILD-DIR's kelto-demo.exe, a report per
# store from its kelto.exe, each listed by its keltomsg.exe and shown by the
# Linux keltomsg (its first line printed).
smoke() {
  local build=$1 demo
  demo=$(mktemp -d "$scratch/demo.XXXXXX")
  wine "$build/kelto-demo.exe" "$(winepath -w "$demo")\\bbs" </dev/null >"$demo/demo.out" 2>&1 ||
    { cat "$demo/demo.out"; echo "$build/kelto-demo.exe failed" >&2; exit 1; }
  local drive
  drive=$(winepath -w "$demo/bbs")
  for store in hudson-local hudson-echo jam netmail; do
    local home
    home=$(winepath -w "$demo/bbs/kelto/$store")
    RA='C:\RA' KELTO_DRIVE_C="$drive" KELTO_HOME="$home" \
      wine "$build/kelto.exe" </dev/null >"$demo/$store.out" 2>&1 ||
      { cat "$demo/$store.out"; echo "kelto.exe failed for $store" >&2; exit 1; }
    grep -q "Message Saved OK" "$demo/bbs/kelto/$store/kelto.log" ||
      { cat "$demo/$store.out"; echo "no report saved for $store" >&2; exit 1; }
    KELTO_DRIVE_C="$drive" wine "$build/keltomsg.exe" list --config "$home\\KELTO.CFG" \
      </dev/null >"$demo/$store.list" 2>&1 ||
      { cat "$demo/$store.list"; echo "keltomsg.exe list failed for $store" >&2; exit 1; }
    KELTO_DRIVE_C="$demo/bbs" build/keltomsg show --config "$demo/bbs/kelto/$store/KELTO.CFG" last \
      >"$demo/$store.show"
    echo "$store: $(head -n 1 "$demo/$store.show")"
  done
}

echo "== windows x86_64 build"
cmake --preset windows-x64 >/dev/null
cmake --build --preset windows-x64 -j "$jobs"
if [ $have_wine = 1 ]; then
  echo "== windows x86_64 tests (wine $(wine --version))"
  # Wine itself fails now and then under load (a start refused, a console
  # not made): a test that fails is run once more, and a second failure
  # fails the run. The Linux suite gets no second try.
  ctest --preset windows-x64 -j "$jobs" --repeat until-pass:2
  if [ -d build/tests ]; then
    echo "windows x86_64 tests: $(ctest --preset windows-x64 -N | tail -n 1 | sed 's/.*: //') run" \
         "under wine; $(ctest --test-dir build -N -R 'OnLinux($|/)' | tail -n 1 | sed 's/.*: //')" \
         "of the Linux suite's $(ctest --test-dir build -N | tail -n 1 | sed 's/.*: //') state a" \
         "Linux fact and are left out"
  fi
  echo "== windows x86_64 smoke: a report per store under wine"
  smoke build-windows-x64
  if [ -x build/tests/interop_tests ]; then
    echo "== crashmail exports the netmail that kelto.exe posted under wine"
    # kelto.exe in the test's tree: a script there starts it with that
    # directory as its program directory.
    cat >"$scratch/kelto" <<EOF
#!/bin/sh
KELTO_HOME="\$(cd "\$(dirname "\$0")" && pwd)" exec wine '$PWD/build-windows-x64/kelto.exe' "\$@"
EOF
    chmod +x "$scratch/kelto"
    KELTO_INTEROP_KELTO="$scratch/kelto" build/tests/interop_tests --gtest_filter='CrashmailScan.*'
  else
    echo "== crashmail on kelto.exe's netmail skipped: no build/tests/interop_tests"
  fi
else
  echo "== windows x86_64 tests and smoke skipped: wine is not installed"
fi

echo "== windows i686 build"
cmake --preset windows-x86 -DKELTO_TESTS=OFF >/dev/null
cmake --build --preset windows-x86 -j "$jobs" --target kelto keltomsg kelto_demo

echo "== windows .zip files"
for build in build-windows-x64 build-windows-x86; do
  (cd "$build" && cpack -G ZIP >/dev/null)
  zip=$(ls "$build"/kelto-*-win*.zip)
  unzip -l "$zip"
  listing=$(unzip -Z1 "$zip")
  for file in kelto.exe keltomsg.exe kelto-demo.exe README.TXT KELTO.DOC SAMPLE.CFG \
              samples/KELTO.MSG samples/LANGUAGE.TXT samples/NODE-DBX.BAT samples/NODE-NT.BAT \
              samples/hudson-local/KELTO.CFG samples/hudson-echo/KELTO.CFG samples/jam/KELTO.CFG \
              samples/netmail/KELTO.CFG; do
    grep -qx "[^/]*/$file" <<<"$listing" || { echo "$zip: $file is missing" >&2; exit 1; }
  done
  cmp <(unzip -p "$zip" '*/KELTO.DOC') build/KELTO.DOC ||
    { echo "$zip: KELTO.DOC is not the Linux build's" >&2; exit 1; }
  echo "$zip: KELTO.DOC is the Linux build's, byte for byte"
done

if [ $have_wine = 0 ] || ! wine build-windows-x86/keltomsg.exe --help >/dev/null 2>&1 </dev/null; then
  echo "== windows i686 smoke skipped: wine32 (the i386 architecture) is not installed"
  exit 0
fi
echo "== windows i686 smoke: a report per store under wine32"
smoke build-windows-x86
