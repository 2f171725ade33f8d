#!/usr/bin/env bash
# Builds Kelto and runs it on the sample BBS, as a node's batch file runs it
# after a call: the sample tree (samples/sample_bbs) is laid out afresh under
# the build directory, drive C: is mapped to it, the language file is
# compiled from samples/LANGUAGE.TXT, and Kelto scans the BBS log, which ends
# with the call of a VIP. Kelto's screen is shown, then its activity log and,
# through keltomsg, the report it saved in the sample's Hudson message base.
#
#   bash tools/try_sample.sh            (build directory: build)
#   KELTO_BUILD=build-x KELTO_JOBS=2 bash tools/try_sample.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${KELTO_BUILD:-build}
jobs=${KELTO_JOBS:-$(nproc 2>/dev/null || echo 2)}

echo "Building Kelto in $build/ ..."
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j "$jobs" --target kelto keltomsg make_sample_bbs >/dev/null

bbs="$root/$build/sample_bbs"
rm -rf "$bbs"
mkdir -p "$bbs"
"$build/make_sample_bbs" samples/sample_bbs "$bbs" "$build/kelto"

export KELTO_DRIVE_C="$bbs"
export RA='C:\RA'
unset TASK NODE

lang=$(cd "$bbs/kelto" && ./kelto LANG "$root/samples/LANGUAGE.TXT" </dev/null 2>&1) || {
  echo "$lang"
  echo "Compiling the language file failed." >&2
  exit 1
}

echo "Running Kelto on the sample BBS in $build/sample_bbs/ ..."
echo
status=0
(cd "$bbs" && ./kelto/kelto </dev/null) || status=$?

echo
echo "---- Kelto's activity log: $build/sample_bbs/kelto/kelto.log ----"
tr -d '\r' <"$bbs/kelto/kelto.log"

echo
echo "---- The message base: $build/sample_bbs/MSGBASE/ ----"
(cd "$bbs/MSGBASE" 2>/dev/null && ls -l) || echo "(none)"

# keltomsg reads the base as Kelto names it: board 001 of the Hudson base in
# C:\MSGBASE\, drive C: being the sample tree.
area='H001C:\MSGBASE\'
echo
echo "---- keltomsg list '$area' ----"
"$build/keltomsg" list "$area" || status=1
echo
echo "---- keltomsg show '$area' last ----"
if ! "$build/keltomsg" show "$area" last; then
  echo
  echo "No report was saved." >&2
  exit 1
fi
exit "$status"
