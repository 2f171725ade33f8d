#!/usr/bin/env bash
# The node scripts of the samples: each starts its emulator for the node's
# batch file with drive C: of the BBS, then runs Kelto with RA, TASK,
# KELTO_DRIVE_C and KELTO_HOME, and ends with Kelto's exit code. The
# emulators are stand-ins here that record their arguments and append a VIP
# call to the BBS log, as RemoteAccess does during the session. The DOSBox
# stand-in also does what DOSBox 0.74 does without -conf: it writes its
# defaults into ~/.dosbox, which the script must never let happen.
source "$(dirname "$0")/common.sh"

bbs=$scratch/bbs
"$KELTO_BUILD/kelto-demo" "$bbs" >/dev/null || fail "kelto-demo failed"
# A stand-in emulator: records its arguments, writes a call to the log (at
# CALL_TIME: each script's session is a call of its own, and Kelto reports a
# call only once).
cat >"$scratch/emulator" <<'STUB'
#!/usr/bin/env bash
printf '%s\n' "$@" >"$RECORD"
if [ "${0##*/}" = dosbox ]; then
  case " $* " in *" -conf "*) ;; *) mkdir -p "$HOME/.dosbox" && : >"$HOME/.dosbox/dosbox-0.74-3.conf" ;; esac
fi
[ -z "${XDG_CONFIG_HOME:-}" ] || printf '%s\n' "$XDG_CONFIG_HOME" >"$RECORD.xdg"
printf '%s\r\n' "----------  Wed 23 Dec 26, RemoteAccess 2.62" \
  "> $CALL_TIME  John Doe on-line at 28800 baud, node $TASK" \
  ": 09:01:30  Download: NODES.ZIP" "+ 09:05:00  John Doe off-line" >>"$BBS_DRIVE_C/ra/RA.LOG"
STUB
chmod +x "$scratch/emulator"
ln -s emulator "$scratch/dosbox"

usage=$(sh "$KELTO_SOURCE/samples/node-dosbox.sh" 2>&1) && fail "node-dosbox.sh ran without a node number"
grep -q "^usage: node-dosbox.sh NODE" <<<"$usage" || fail "no usage line: $usage"

for script in node-dosbox.sh node-dosemu2.sh; do
  home=$bbs/kelto/hudson-local
  case $script in
    node-dosbox.sh) call_time=09:00:12 ;;
    node-dosemu2.sh) call_time=09:20:12 ;;
  esac
  outcome=$(HOME=$scratch/home BBS_DRIVE_C=$bbs KELTO_HOME=$home DOSBOX=$scratch/dosbox DOSEMU=$scratch/emulator \
    KELTO=$KELTO_BUILD/kelto RECORD=$scratch/$script.args CALL_TIME=$call_time \
    sh "$KELTO_SOURCE/samples/$script" 2 </dev/null 2>&1) || fail "$script ended with code $?: $outcome"
  hasLine "$outcome" "+  Multi-Node system detected: Task/Node (2)" || fail "$script: no TASK: $outcome"
  grep -aq $'^\xfe  Message #[0-9]* Saved...$' <<<"${outcome//$'\r'/}" ||
    fail "$script: the call was not reported: $outcome"
  case $script in
    node-dosbox.sh) want=$(printf '%s\n' -conf "$scratch/dosbox-node2.conf" -c "MOUNT C \"$bbs\"" -c "C:" \
      -c 'CALL C:\RA\NODE2.BAT' -c EXIT) ;;
    node-dosemu2.sh) want=$(printf '%s\n' -t -E 'C:\RA\NODE2.BAT') ;;
  esac
  [ "$(cat "$scratch/$script.args")" = "$want" ] ||
    fail "$script started the emulator with$(printf ' [%s]' $(cat "$scratch/$script.args"))"
done

# DOSBox's configuration stays beside the node's files: the script makes
# the node's file where it says, and the user's home gets nothing.
mkdir -p "$scratch/home"
[ -z "$(ls -A "$scratch/home")" ] || fail "DOSBox wrote into the user's home: $(cd "$scratch/home" && find . -type f)"
grep -q '^# DOSBox configuration of BBS node 2' "$scratch/dosbox-node2.conf" ||
  fail "node-dosbox.sh made no configuration beside the node's files"
[ "$(cat "$scratch/node-dosbox.sh.args.xdg")" = "$scratch/dosbox-node2" ] ||
  fail "DOSBox's own configuration is not kept beside the node's files"
# A configuration the sysop gave is used as it stands.
printf '[serial]\nserial1=modem listenport:2323\n' >"$scratch/mine.conf"
DOSBOX_CONF=$scratch/mine.conf HOME=$scratch/home BBS_DRIVE_C=$bbs KELTO_HOME=$bbs/kelto/hudson-local \
  DOSBOX=$scratch/dosbox KELTO=true RECORD=$scratch/mine.args CALL_TIME=09:40:12 \
  sh "$KELTO_SOURCE/samples/node-dosbox.sh" 2 </dev/null >/dev/null 2>&1 || fail "node-dosbox.sh with DOSBOX_CONF failed"
[ "$(head -2 "$scratch/mine.args")" = "$(printf '%s\n' -conf "$scratch/mine.conf")" ] ||
  fail "DOSBOX_CONF was not passed to DOSBox"
[ "$(cat "$scratch/mine.conf")" = "$(printf '[serial]\nserial1=modem listenport:2323')" ] ||
  fail "node-dosbox.sh changed the sysop's DOSBOX_CONF"
echo ok
