#!/usr/bin/env bash
# Builds Kelto and runs it on the sample BBS, as a node's batch file runs it
# after a call: the sample tree (samples/sample_bbs) is laid out afresh under
# the build directory, drive C: is mapped to it, and Kelto scans its BBS log.
# The activity log of the run is shown at the end.
#
#   bash tools/try_sample.sh            (build directory: build)
#   KELTO_BUILD=build-x bash tools/try_sample.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${KELTO_BUILD:-build}
jobs=${KELTO_JOBS:-$(nproc 2>/dev/null || echo 2)}

cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j "$jobs" --target kelto make_sample_bbs >/dev/null

bbs="$root/$build/sample_bbs"
rm -rf "$bbs"
mkdir -p "$bbs"
"$build/make_sample_bbs" samples/sample_bbs "$bbs" "$build/kelto"

export KELTO_DRIVE_C="$bbs"
export RA='C:\RA'
unset TASK NODE

# The language file of the report, when its source text is bundled.
if [ -f samples/LANGUAGE.TXT ]; then
  (cd "$bbs/kelto" && ./kelto LANG "$root/samples/LANGUAGE.TXT" </dev/null >/dev/null) || true
fi

status=0
(cd "$bbs" && ./kelto/kelto </dev/null) || status=$?

echo
echo "---- $build/sample_bbs/kelto/kelto.log ----"
cat "$bbs/kelto/kelto.log" 2>/dev/null | tr -d '\r' || true
exit "$status"
