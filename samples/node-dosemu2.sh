#!/bin/sh
# One call on one node of a RemoteAccess BBS that runs in dosemu2, then Kelto.
#
# The script starts the node's dosemu2 session, which runs the node's batch
# file (RemoteAccess answers one call, then the batch file ends the session
# with dosemu2's EXITEMU), and when dosemu2 has ended it runs Kelto, which
# reads the log RemoteAccess wrote and reports a VIP call. Run it once per
# call, for example in a loop per node:
#
#   while :; do /usr/share/doc/kelto/samples/node-dosemu2.sh 1; done
#
# (A session that stays up for many calls can run Kelto from inside DOS
# instead, with dosemu2's UNIX command, which runs the Linux programs that
# the dosemu2 setting $_unix_exec lists: see DOSEMU2.BAT. Start that session
# from this script with KELTO_AFTER=no, so the variables below are set.)
#
# Arguments: the node number, then any switches for Kelto (/L, /P, ...).
# Settings, from the environment or the defaults below:
#   BBS_DRIVE_C   the host directory that is dosemu2's drive C: (the one its
#                 configuration names; by default ~/.dosemu/drive_c)
#   NODE_BATCH    the node's batch file on drive C: (%N is the node number)
#   DOSEMU_OPTS   options for dosemu2 (default -t: the terminal)
#   KELTO_HOME    Kelto's program directory: KELTO.CFG, KELTO.MSG, LANG.VIP
#                 and the activity log
#   KELTO_AFTER   "no" when the batch file runs Kelto itself
#   DOSEMU, KELTO the two programs
# The script ends with Kelto's exit code: 0 when the run did its job, other
# values when a report was due and not saved (see kelto(1)).
set -u

node=${1:-}
case $node in
  '' | *[!0-9]*) echo "usage: node-dosemu2.sh NODE [kelto switches]  (NODE: 1, 2, ...)" >&2; exit 2 ;;
esac
shift
drive_c=${BBS_DRIVE_C:-$HOME/.dosemu/drive_c}
batch=$(printf '%s' "${NODE_BATCH:-C:\\RA\\NODE%N.BAT}" | sed "s/%N/$node/g")
dosemu=${DOSEMU:-dosemu}
kelto=${KELTO:-kelto}

# What Kelto needs to know: the BBS's directory as DOS names it, the node,
# the host directory of drive C: and its own directory. dosemu2 passes its
# environment on to the commands that UNIX starts.
RA='C:\RA'
TASK=$node
KELTO_DRIVE_C=$drive_c
KELTO_HOME=${KELTO_HOME:-/srv/bbs/kelto}
export RA TASK KELTO_DRIVE_C KELTO_HOME

# shellcheck disable=SC2086 # DOSEMU_OPTS is a list of options
"$dosemu" ${DOSEMU_OPTS:--t} -E "$batch" ||
  echo "node-dosemu2.sh: $dosemu ended with code $?; Kelto runs all the same" >&2

[ "${KELTO_AFTER:-yes}" = no ] && exit 0
# Kelto looks for CONFIG.RA in the current directory first: start it in its
# own directory, where there is none.
cd "$KELTO_HOME" || exit 1
exec "$kelto" "$@"
