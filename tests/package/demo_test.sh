#!/usr/bin/env bash
# kelto-demo DIR writes a complete BBS, and the commands it prints run Kelto
# on it as they stand, from a build directory that is not on PATH too: each
# store's program directory posts its report, in the Hudson base (local and
# echomail), the JAM area and the netmail directory with its semaphore, and
# keltomsg shows the report. A directory with files in it is refused.
source "$(dirname "$0")/common.sh"

# A PATH without the build directory, as a fresh clone has it.
plainPath=/usr/local/bin:/usr/bin:/bin
bbs=$scratch/demo\ bbs
printed=$(PATH=$plainPath "$KELTO_BUILD/kelto-demo" "$bbs") || fail "kelto-demo ended with code $?: $printed"
for file in ra/CONFIG.RA ra/RA.LOG ra/VIP.CTL ra/USERSIDX.BBS msgbase/msginfo.bbs jam/viprep.jhr \
  kelto/LANGUAGE.TXT kelto/hudson-local/KELTO.CFG kelto/hudson-local/KELTO.MSG \
  kelto/hudson-local/lang.vip kelto/netmail/KELTO.CFG; do
  [ -f "$bbs/$file" ] || fail "the demo tree lacks $file"
done
[ -d "$bbs/netmail" ] && [ -d "$bbs/mailer" ] || fail "the demo tree lacks netmail/ or mailer/"

refused=$("$KELTO_BUILD/kelto-demo" "$bbs" 2>&1) && fail "kelto-demo wrote into a directory with files in it"
grep -q "not empty; give a new or empty directory" <<<"$refused" || fail "no reason for the refusal: $refused"

# The printed commands, run as they stand by a shell with that PATH. They
# name the programs of this build.
kelto=$(printf "'%s'" "$(cd "$KELTO_BUILD" && pwd -P)/kelto")
commands=$(grep -E '^  (export |KELTO_HOME=.* '"$kelto"'$)' <<<"$printed")
[ "$(grep -c "$kelto\$" <<<"$commands")" = 4 ] || fail "kelto-demo does not print a run per store: $printed"
outcome=$(cd "$scratch" && PATH=$plainPath bash -euo pipefail -c "$commands" </dev/null 2>&1) ||
  fail "the printed commands ended with code $?: $outcome"
for line in $'\xfe  Posting message to Sysop: Sam Sysop, in Msg Board #001' \
  $'\xfe  Posting message to Sysop: Sam Sysop, in Msg Board #002 (EchoMail)' \
  $'\xfe  Posting NetMail to Sysop: Sam Sysop, @ 2:280/7.2 (C:\\NETMAIL\\)' \
  $'\xfe  Updated Mailer Semaphore'; do
  hasLine "$outcome" "$line" || fail "the runs do not show \"$line\": $outcome"
done
[ "$(grep -ac $'^\xfe  Message #[0-9]* Saved...$' <<<"${outcome//$'\r'/}")" = 4 ] ||
  fail "not every store saved its report: $outcome"

# What landed: two Hudson headers (187 bytes each), one JAM index entry
# (8 bytes), one netmail message and the semaphore.
[ "$(stat -c %s "$bbs/msgbase/msghdr.bbs")" = 374 ] || fail "the Hudson base does not hold two reports"
[ "$(stat -c %s "$bbs/jam/viprep.jdx")" = 8 ] || fail "the JAM area does not hold one report"
[ "$(find "$bbs/netmail" -iname '*.msg' | wc -l)" = 1 ] || fail "the netmail directory does not hold one report"
[ -n "$(find "$bbs/mailer" -iname 'rescan.now')" ] || fail "the semaphore was not touched"

# The printed keltomsg command shows the Hudson report.
show=$(grep -E "^  .*keltomsg' show " <<<"$printed") || fail "kelto-demo prints no keltomsg command: $printed"
shown=$(cd "$scratch" && PATH=$plainPath bash -euo pipefail -c "$(grep '^  export ' <<<"$printed"); $show" 2>&1) ||
  fail "the printed keltomsg command ended with code $?: $shown"
grep -qx 'Subject: VIP call report' <<<"$shown" || fail "keltomsg does not show the report: $shown"

# With the build directory on PATH, the commands name the programs alone.
onPath=$(PATH="$KELTO_BUILD:$plainPath" "$KELTO_BUILD/kelto-demo" "$scratch/on path") ||
  fail "kelto-demo ended with code $?: $onPath"
grep -q "^  KELTO_HOME='[^']*' kelto$" <<<"$onPath" && grep -q "^  keltomsg show --config " <<<"$onPath" ||
  fail "with kelto on PATH, kelto-demo does not print the bare program names: $onPath"
echo ok
