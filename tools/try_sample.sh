#!/usr/bin/env bash
# Builds Kelto and runs it on the sample BBS, as a node's batch file runs it
# after a call: the sample tree (samples/sample_bbs) is laid out afresh under
# the build directory, drive C: is mapped to it, the language file is
# compiled from samples/LANGUAGE.TXT, and Kelto scans the BBS log, which ends
# with the call of a VIP. Kelto's screen is shown, then its activity log and
# the report it saved in the sample's Hudson message base.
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
cmake --build "$build" -j "$jobs" --target kelto make_sample_bbs >/dev/null

bbs="$root/$build/sample_bbs"
rm -rf "$bbs"
mkdir -p "$bbs"
"$build/make_sample_bbs" samples/sample_bbs "$bbs" "$build/kelto"

export KELTO_DRIVE_C="$bbs"
export RA='C:\RA'
unset TASK NODE

# Code page 437 texts (the message's rules and borders) shown in UTF-8 when
# the system can convert them.
show437() {
  if iconv -f IBM437 -t UTF-8 </dev/null >/dev/null 2>&1; then
    iconv -f IBM437 -t UTF-8
  else
    cat
  fi
}

# The name of a file in a directory, found in any case; empty when missing.
findName() {
  local name
  for name in "$1"/*; do
    if [ "$(echo "${name##*/}" | tr a-z A-Z)" = "$2" ]; then
      echo "$name"
      return
    fi
  done
}

# An unsigned byte of a file, at an offset.
byteAt() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }

# A text stored as a length byte and its characters, at an offset.
textAt() {
  local length
  length=$(byteAt "$1" "$2")
  dd if="$1" bs=1 skip=$(($2 + 1)) count="$length" status=none
}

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
header=$(findName "$bbs/MSGBASE" MSGHDR.BBS)
text=$(findName "$bbs/MSGBASE" MSGTXT.BBS)
if [ -z "$header" ] || [ -z "$text" ] || [ ! -s "$header" ]; then
  echo
  echo "No report was saved." >&2
  exit 1
fi
# Each header: 187 bytes; the text is in 256-byte blocks of a length byte and
# up to 255 characters; control lines begin with character 1 (shown as ^A).
headerSize=187
count=$(($(stat -c %s "$header") / headerSize))
for ((i = 0; i < count; i++)); do
  at=$((i * headerSize))
  number=$(($(byteAt "$header" "$at") + 256 * $(byteAt "$header" $((at + 1)))))
  first=$(($(byteAt "$header" $((at + 8))) + 256 * $(byteAt "$header" $((at + 9)))))
  blocks=$(($(byteAt "$header" $((at + 10))) + 256 * $(byteAt "$header" $((at + 11)))))
  echo
  echo "Message #$number on board $(byteAt "$header" $((at + 26))), posted" \
    "$(textAt "$header" $((at + 33))) $(textAt "$header" $((at + 27)))"
  echo "  From:    $(textAt "$header" $((at + 78)))"
  echo "  To:      $(textAt "$header" $((at + 42)))"
  echo "  Subject: $(textAt "$header" $((at + 114)))"
  echo
  for ((block = first; block < first + blocks; block++)); do
    textAt "$text" $((block * 256))
  done | tr '\r' '\n' | LC_ALL=C sed 's/\x01/^A/g; s/^/  | /' | show437
done
exit "$status"
