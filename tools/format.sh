#!/usr/bin/env bash
# Lays out the C++ sources in git (src/, tests/, bench/, fuzz/, tools/) as
# .clang-format says, in place. With --check it changes nothing: it lists the
# files whose layout differs and ends with 1 when there is one.
# Needs clang-format 14 (Debian 12: clang-format); another version may lay
# out some lines otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files -- 'src/*.cc' 'src/*.h' 'tests/*.cc' 'tests/*.h' 'bench/*.cc' \
                                       'bench/*.h' 'fuzz/*.cc' 'fuzz/*.h' 'tools/*.cc' 'tools/*.h')
if [ "${1:-}" != --check ]; then
  clang-format -i -- "${sources[@]}"
  exit 0
fi
status=0
for source in "${sources[@]}"; do
  if ! clang-format -- "$source" | cmp -s - "$source"; then
    echo "$source"
    status=1
  fi
done
exit $status
