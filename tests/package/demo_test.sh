#!/usr/bin/env bash
# kelto-demo DIR writes a complete BBS, and the commands it prints run Kelto
# on it as they stand: each store's program directory posts its report, in
# the Hudson base (local and echomail), the JAM area and the netmail
# directory with its semaphore. A directory with files in it is refused.
source "$(dirname "$0")/common.sh"

bbs=$scratch/demo\ bbs
printed=$("$KELTO_BUILD/kelto-demo" "$bbs") || fail "kelto-demo ended with code $?: $printed"
for file in ra/CONFIG.RA ra/RA.LOG ra/VIP.CTL ra/USERSIDX.BBS msgbase/msginfo.bbs jam/viprep.jhr \
  kelto/LANGUAGE.TXT kelto/hudson-local/KELTO.CFG kelto/hudson-local/KELTO.MSG \
  kelto/hudson-local/lang.vip kelto/netmail/KELTO.CFG; do
  [ -f "$bbs/$file" ] || fail "the demo tree lacks $file"
done
[ -d "$bbs/netmail" ] && [ -d "$bbs/mailer" ] || fail "the demo tree lacks netmail/ or mailer/"

refused=$("$KELTO_BUILD/kelto-demo" "$bbs" 2>&1) && fail "kelto-demo wrote into a directory with files in it"
grep -q "not empty; give a new or empty directory" <<<"$refused" || fail "no reason for the refusal: $refused"

# The printed commands, run by a shell with the kelto of this build on PATH.
commands=$(grep -E '^  (export |KELTO_HOME=.* kelto$)' <<<"$printed")
[ "$(grep -c 'kelto$' <<<"$commands")" = 4 ] || fail "kelto-demo does not print a run per store: $printed"
outcome=$(cd "$scratch" && PATH="$KELTO_BUILD:$PATH" bash -euo pipefail -c "$commands" </dev/null 2>&1) ||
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
echo ok
