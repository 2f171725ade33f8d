# Shared by the package tests: a scratch directory removed at the end, and
# failing with a message. KELTO_BUILD and KELTO_SOURCE name the build and
# source trees.
set -euo pipefail
# Kelto writes its screen in code page 437 bytes when the locale is not UTF-8.
export LC_ALL=C
# The screens are read as the code page's bytes.
export KELTO_CHARSET=cp437
: "${KELTO_BUILD:?KELTO_BUILD names the build directory}"
: "${KELTO_SOURCE:?KELTO_SOURCE names the source directory}"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelto-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

skip() {
  echo "skipped: $*"
  exit 77
}

# Every line of the file ends in CR LF.
allCrLf() {
  [ -s "$1" ] && [ "$(tail -c 1 "$1" | od -An -tx1 | tr -d ' ')" = 0a ] &&
    [ "$(grep -c $'\r$' "$1")" = "$(wc -l <"$1")" ]
}

# The screen of a Kelto run shows this line.
hasLine() {
  grep -aqxF -- "$2" <<<"${1//$'\r'/}"
}
