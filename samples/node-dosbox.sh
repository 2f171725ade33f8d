#!/bin/sh
# One call on one node of a RemoteAccess BBS that runs in DOSBox, then Kelto.
#
# A DOS batch file inside DOSBox cannot start a Linux program, so this
# script does it: it starts the node's DOSBox session, which runs the node's
# batch file (RemoteAccess answers one call and exits), and when DOSBox has
# ended it runs Kelto, which reads the log RemoteAccess wrote and reports a
# VIP call. Run it once per call, for example in a loop per node:
#
#   while :; do /usr/share/doc/kelto/samples/node-dosbox.sh 1; done
#
# Arguments: the node number, then any switches for Kelto (/L, /P, ...).
# Settings, from the environment or the defaults below:
#   BBS_DRIVE_C   host directory that DOSBox mounts as drive C: of the BBS
#   NODE_BATCH    the node's batch file on drive C: (%N is the node number)
#   DOSBOX_CONF   the node's DOSBox configuration (its serial port or modem),
#                 by default dosbox-node<n>.conf beside BBS_DRIVE_C; made,
#                 with nothing but comments, when it does not exist. DOSBox
#                 always gets it, so it never makes a configuration of its own
#                 in the user's home (~/.dosbox); dosbox-staging, which keeps
#                 a primary configuration under XDG_CONFIG_HOME, keeps it in
#                 the directory dosbox-node<n> beside it.
#   KELTO_HOME    Kelto's program directory: KELTO.CFG, KELTO.MSG, LANG.VIP
#                 and the activity log
#   DOSBOX, KELTO the two programs
# The script ends with Kelto's exit code: 0 when the run did its job, other
# values when a report was due and not saved (see kelto(1)).
set -u

node=${1:-}
case $node in
  '' | *[!0-9]*) echo "usage: node-dosbox.sh NODE [kelto switches]  (NODE: 1, 2, ...)" >&2; exit 2 ;;
esac
shift
drive_c=${BBS_DRIVE_C:-/srv/bbs/c}
batch=$(printf '%s' "${NODE_BATCH:-C:\\RA\\NODE%N.BAT}" | sed "s/%N/$node/g")
conf=${DOSBOX_CONF:-$(dirname "$drive_c")/dosbox-node$node.conf}
dosbox=${DOSBOX:-dosbox}
kelto=${KELTO:-kelto}

# What Kelto needs to know: the BBS's directory as DOS names it, the node,
# the host directory of drive C: and its own directory.
RA='C:\RA'
TASK=$node
KELTO_DRIVE_C=$drive_c
KELTO_HOME=${KELTO_HOME:-/srv/bbs/kelto}
export RA TASK KELTO_DRIVE_C KELTO_HOME

# The node's configuration, beside the node's files. DOSBox 0.74 reads the
# file that -conf names and nothing else; without one it would write its
# defaults into ~/.dosbox. dosbox-staging also keeps a configuration of its
# own under XDG_CONFIG_HOME, which points beside it too.
if [ ! -e "$conf" ]; then
  printf '%s\n' "# DOSBox configuration of BBS node $node, made by node-dosbox.sh." \
    "# Settings not given here keep DOSBox's defaults. Give the node's" \
    "# serial port or modem, for example:" "#" "# [serial]" \
    "# serial1=directserial realport:ttyS0" >"$conf" ||
    { echo "node-dosbox.sh: cannot make $conf; set DOSBOX_CONF" >&2; exit 1; }
fi
dosbox_own=$(dirname "$conf")/dosbox-node$node
mkdir -p "$dosbox_own" || { echo "node-dosbox.sh: cannot make $dosbox_own" >&2; exit 1; }

# DOSBox runs the node's batch file on drive C: and ends after it.
XDG_CONFIG_HOME=$dosbox_own "$dosbox" -conf "$conf" -c "MOUNT C \"$drive_c\"" -c "C:" \
  -c "CALL $batch" -c "EXIT" ||
  echo "node-dosbox.sh: $dosbox ended with code $?; Kelto runs all the same" >&2

# Kelto looks for CONFIG.RA in the current directory first: start it in its
# own directory, where there is none.
cd "$KELTO_HOME" || exit 1
exec "$kelto" "$@"
