#!/usr/bin/env bash
# The node scripts of the samples: each starts its emulator for the node's
# batch file with drive C: of the BBS, then runs Kelto with RA, TASK,
# KELTO_DRIVE_C and KELTO_HOME, and ends with Kelto's exit code. The
# emulators are stand-ins here that record their arguments and append a VIP
# call to the BBS log, as RemoteAccess does during the session.
source "$(dirname "$0")/common.sh"

bbs=$scratch/bbs
"$KELTO_BUILD/kelto-demo" "$bbs" >/dev/null || fail "kelto-demo failed"
# A stand-in emulator: records its arguments, writes a call to the log (at
# CALL_TIME: each script's session is a call of its own, and Kelto reports a
# call only once).
cat >"$scratch/emulator" <<'STUB'
#!/usr/bin/env bash
printf '%s\n' "$@" >"$RECORD"
printf '%s\r\n' "----------  Wed 23 Dec 26, RemoteAccess 2.62" \
  "> $CALL_TIME  John Doe on-line at 28800 baud, node $TASK" \
  ": 09:01:30  Download: NODES.ZIP" "+ 09:05:00  John Doe off-line" >>"$BBS_DRIVE_C/ra/RA.LOG"
STUB
chmod +x "$scratch/emulator"

usage=$(sh "$KELTO_SOURCE/samples/node-dosbox.sh" 2>&1) && fail "node-dosbox.sh ran without a node number"
grep -q "^usage: node-dosbox.sh NODE" <<<"$usage" || fail "no usage line: $usage"

for script in node-dosbox.sh node-dosemu2.sh; do
  home=$bbs/kelto/hudson-local
  case $script in
    node-dosbox.sh) call_time=09:00:12 ;;
    node-dosemu2.sh) call_time=09:20:12 ;;
  esac
  outcome=$(BBS_DRIVE_C=$bbs KELTO_HOME=$home DOSBOX=$scratch/emulator DOSEMU=$scratch/emulator \
    KELTO=$KELTO_BUILD/kelto RECORD=$scratch/$script.args CALL_TIME=$call_time \
    sh "$KELTO_SOURCE/samples/$script" 2 </dev/null 2>&1) || fail "$script ended with code $?: $outcome"
  hasLine "$outcome" "+  Multi-Node system detected: Task/Node (2)" || fail "$script: no TASK: $outcome"
  grep -aq $'^\xfe  Message #[0-9]* Saved...$' <<<"${outcome//$'\r'/}" ||
    fail "$script: the call was not reported: $outcome"
  case $script in
    node-dosbox.sh) want=$(printf '%s\n' -c "MOUNT C \"$bbs\"" -c "C:" -c 'CALL C:\RA\NODE2.BAT' -c EXIT) ;;
    node-dosemu2.sh) want=$(printf '%s\n' -t -E 'C:\RA\NODE2.BAT') ;;
  esac
  [ "$(cat "$scratch/$script.args")" = "$want" ] ||
    fail "$script started the emulator with$(printf ' [%s]' $(cat "$scratch/$script.args"))"
done
echo ok
