#!/usr/bin/env bash
# The documents' links: every relative link of README.md and of the
# Markdown files under doc/ and fuzz/ names a file or directory of the tree,
# and every link to a heading (#...) names a heading of its file, in the
# form GitHub gives it.
source "$(dirname "$0")/common.sh"

# GitHub's anchor of a heading: lower case, punctuation other than - and _
# dropped, blanks made hyphens.
anchors() {
  sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$1" | tr 'A-Z' 'a-z' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

cd "$KELTO_SOURCE"
count=0
while read -r doc; do
  dir=$(dirname "$doc")
  # Links outside code: [text](target), the target without a title.
  while read -r target; do
    case $target in
      http://* | https://* | mailto:*) continue ;;
    esac
    count=$((count + 1))
    file=${target%%#*}
    anchor=
    [ "$file" = "$target" ] || anchor=${target#*#}
    path=$doc
    if [ -n "$file" ]; then
      path=$dir/$file
      [ -e "$path" ] || fail "$doc links to $target, which is not in the tree"
    fi
    if [ -n "$anchor" ]; then
      [ -f "$path" ] && anchors "$path" | grep -qxF "$anchor" ||
        fail "$doc links to $target, and $path has no such heading"
    fi
  done < <(sed '/^    /d; /^```/,/^```/d' "$doc" | grep -o '\](\([^)]*\))' | sed 's/^](\(.*\))$/\1/')
done < <(ls README.md doc/*.md doc/formats/*.md fuzz/*.md samples/*/README.md 2>/dev/null)
[ "$count" -gt 0 ] || fail "no links found"

# The folder tables: the README's names every folder at the top of the tree,
# doc/hacking.md's every folder of src/, and each folder a table names is
# there.
table_folders() {
  sed -n 's/^| `\([^`]*\)\/\?` |.*$/\1/p' "$1" | sed 's:/$::'
}
check_table() {
  local doc=$1 listed=$2 present=$3
  for folder in $listed; do
    [ -d "$folder" ] || fail "$doc's folder table names $folder, which is not in the tree"
  done
  for folder in $present; do
    grep -qxF "$folder" <<<"$listed" || fail "$doc's folder table lacks $folder"
  done
}
check_table README.md "$(table_folders README.md)" \
  "$(git ls-files 2>/dev/null | sed -n 's:^\([^./][^/]*\)/.*:\1:p' | sort -u)"
check_table doc/hacking.md "$(table_folders doc/hacking.md | grep '^src/')" \
  "$(ls -d src/*/ | sed 's:/$::')"
echo "ok: $count links, the folder tables"
