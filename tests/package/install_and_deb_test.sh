#!/usr/bin/env bash
# The install tree and the Debian package: `cmake --install` puts the
# programs, the compressed manual pages, README and changelog, the copyright
# file, SAMPLE.CFG, KELTO.DOC and the samples in their places; `cpack -G DEB`
# packs the same tree, its programs stripped, with the dependencies the
# programs need, and lintian (where it is installed) finds no error in it;
# and the programs run from the extracted package on a demo tree, with
# KELTO_HOME as their program directory.
source "$(dirname "$0")/common.sh"
for tool in cpack dpkg-deb dpkg-shlibdeps objdump; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (Debian: dpkg-dev, binutils)"
done

expected=(
  bin/kelto bin/kelto-demo bin/keltomsg
  share/doc/kelto/KELTO.DOC share/doc/kelto/README.gz share/doc/kelto/SAMPLE.CFG
  share/doc/kelto/changelog.gz share/doc/kelto/copyright
  share/doc/kelto/samples/DOSEMU2.BAT share/doc/kelto/samples/KELTO.MSG
  share/doc/kelto/samples/LANGUAGE.TXT
  share/doc/kelto/samples/hudson-echo/KELTO.CFG share/doc/kelto/samples/hudson-local/KELTO.CFG
  share/doc/kelto/samples/jam/KELTO.CFG share/doc/kelto/samples/netmail/KELTO.CFG
  share/doc/kelto/samples/node-dosbox.sh share/doc/kelto/samples/node-dosemu2.sh
  share/doc/kelto/samples/notify/jsonl.sh share/doc/kelto/samples/notify/mail.sh
  share/doc/kelto/samples/notify/ntfy.sh
  share/man/man1/kelto.1.gz share/man/man1/kelto-demo.1.gz share/man/man1/keltomsg.1.gz
)
expectedList=$(printf '%s\n' "${expected[@]}" | sort)

echo "== cmake --install"
prefix=$scratch/prefix
cmake --install "$KELTO_BUILD" --prefix "$prefix" >/dev/null
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
echo "$installed"
[ "$installed" = "$expectedList" ] ||
  fail "the install tree differs from the expected one:$(diff <(echo "$expectedList") <(echo "$installed"))"

docdir=$prefix/share/doc/kelto
for file in "$docdir"/KELTO.DOC "$docdir"/SAMPLE.CFG "$docdir"/samples/*.MSG \
  "$docdir"/samples/*.TXT "$docdir"/samples/*.BAT "$docdir"/samples/*/KELTO.CFG; do
  allCrLf "$file" || fail "${file#"$prefix"/} does not have CR LF line ends throughout"
done
for script in "$docdir"/samples/*.sh; do
  [ -x "$script" ] || fail "${script#"$prefix"/} is not executable"
  ! grep -q $'\r' "$script" || fail "${script#"$prefix"/} has CR line ends, which bash cannot run"
done
# KELTO.DOC is the manual pages as text: every section of each is there, and
# nothing of the pages' markup is left.
doc=$(tr -d '\r' <"$docdir/KELTO.DOC")
for page in kelto keltomsg kelto-demo; do
  title=$(tr 'a-z' 'A-Z' <<<"$page")
  grep -q "^$title(1) " <<<"$doc" || fail "KELTO.DOC lacks the page $page(1)"
  while read -r section; do
    grep -qxF "$section" <<<"$doc" || fail "KELTO.DOC lacks the section $section of $page(1)"
  done < <(sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$KELTO_SOURCE/doc/$page.1")
done
if grep -nE '^\.|\\f|\\-|\\\(' <<<"$doc" >&2; then
  fail "KELTO.DOC holds markup of the manual page"
fi
wide=$(awk 'length > 78 {print NR ": " $0}' <<<"$doc")
[ -z "$wide" ] || fail "KELTO.DOC has lines wider than an 80-column screen shows: $wide"
for page in "$prefix"/share/man/man1/*.gz "$docdir"/*.gz; do
  # gzip -9n: no file name or time stamp in the header (its bytes 4 to 7
  # are the time, 0), so that every build makes the same bytes.
  [ "$(od -An -tx1 -j3 -N5 "$page" | tr -d ' ')" = 0000000000 ] ||
    fail "${page#"$prefix"/} was compressed with a name or a time stamp"
done
cmp -s <(gzip -dc "$docdir/README.gz") "$KELTO_SOURCE/README.md" || fail "README.gz is not README.md"
if command -v groff >/dev/null; then
  for page in "$prefix"/share/man/man1/*.1.gz; do
    warnings=$(gzip -dc "$page" | groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "groff warns about ${page##*/}: $warnings"
  done
fi

echo "== cpack -G DEB"
cpack -G DEB --config "$KELTO_BUILD/CPackConfig.cmake" -B "$scratch/deb" >/dev/null
deb=$(ls "$scratch"/deb/kelto_*.deb)
contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./usr/||' | sort)
echo "$contents"
[ "$contents" = "$expectedList" ] ||
  fail "the package holds another tree than the install:$(diff <(echo "$expectedList") <(echo "$contents"))"

# The programs are stripped: no symbol table, no debugging sections.
unpacked=$scratch/unpacked
dpkg-deb -x "$deb" "$unpacked"
for program in "$unpacked"/usr/bin/*; do
  sections=$(objdump -h "$program" | awk '{print $2}' | grep -xE '\.symtab|\.debug_.*' || true)
  [ -z "$sections" ] || fail "${program##*/} in the package is not stripped:$(echo $sections)"
done
if command -v lintian >/dev/null; then
  # lintian refuses nothing for root but says so; the tags are what count.
  tags=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -E '^[EWX]: ' || true)
  echo "lintian: ${tags:-no tags}"
  if grep -q '^E: ' <<<"$tags"; then fail "lintian finds errors in the package: $tags"; fi
  # Each warning that is left is explained in doc/packaging.md.
  while read -r tag; do
    [ -n "$tag" ] || continue
    grep -qF "\`$tag\`" "$KELTO_SOURCE/doc/packaging.md" ||
      fail "lintian warns $tag, which doc/packaging.md does not explain"
  done < <(sed -n 's/^W: [^ ]* \([^ ]*\).*/\1/p' <<<"$tags" | sort -u)
else
  echo "lintian is not installed: the package is not checked by it"
fi

# The dependencies: the package of every shared library the programs need,
# and nothing else.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[ -n "$depends" ] || fail "the package names no dependencies"
needed=$(for program in "$prefix"/bin/*; do objdump -p "$program" | awk '$1 == "NEEDED" {print $2}'; done | sort -u)
# ldconfig lists each library once per architecture it is installed for
# (multilib: x32, i386); the one that counts is of the programs' own.
arch=$(objdump -f "$prefix/bin/kelto" | sed -n 's/.*file format \(.*\)/\1/p')
owners=$(for library in $needed; do
  path=
  while read -r candidate; do
    if [ "$(objdump -f "$candidate" 2>/dev/null | sed -n 's/.*file format \(.*\)/\1/p')" = "$arch" ]; then
      path=$candidate
      break
    fi
  done < <(ldconfig -p | awk -v lib="$library" '$1 == lib {print $NF}')
  [ -n "$path" ] || fail "cannot find the library $library for $arch"
  # dpkg knows a library under the path it was installed by, which the
  # merged /usr may hide behind a link either way.
  for candidate in "$path" "$(readlink -f "$path")" "/usr$path" "${path#/usr}"; do
    owner=$(dpkg -S "$candidate" 2>/dev/null | awk -F: 'NR == 1 {print $1}') && [ -n "$owner" ] && break
  done
  [ -n "$owner" ] || fail "no package owns $path"
  echo "$owner"
done | sort -u)
named=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//' | sort -u)
[ "$owners" = "$named" ] ||
  fail "Depends names$(echo $named) but the programs need$(echo $owners) (libraries:$(echo $needed))"
# A build that links the C++ run time in needs the C library alone.
if grep -qx 'KELTO_HAVE_STATIC_RUNTIME:INTERNAL=1' "$KELTO_BUILD/CMakeCache.txt"; then
  [ "$named" = libc6 ] || fail "the C++ run time is linked in, yet Depends names$(echo $named)"
fi

echo "== the programs, run from the extracted package"
root=$scratch/root
dpkg-deb -x "$deb" "$root"
bbs=$scratch/bbs
"$root/usr/bin/kelto-demo" "$bbs" >"$scratch/demo.txt" || fail "kelto-demo failed: $(cat "$scratch/demo.txt")"
home=$bbs/kelto/hudson-local
screen=$(cd "$home" && RA='C:\RA' KELTO_DRIVE_C=$bbs KELTO_HOME=$home "$root/usr/bin/kelto" </dev/null) ||
  fail "kelto ended with code $?: $screen"
hasLine "$screen" $'\xfe  Message #1 Saved...' || fail "no report was saved: $screen"
[ -s "$home/kelto.log" ] || fail "kelto wrote no activity log in KELTO_HOME"
shown=$(KELTO_DRIVE_C=$bbs "$root/usr/bin/keltomsg" show --config "$home/KELTO.CFG" last) ||
  fail "keltomsg ended with code $?: $shown"
grep -q "VIP call report" <<<"$shown" || fail "keltomsg does not show the report: $shown"
echo "ok"
