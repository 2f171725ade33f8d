#!/bin/sh
# Kelto's reports appended to a JSON-lines file (a NOTIFY command): one
# line per report, the JSON object of KELTO_EVENT, for a script or a
# dashboard to read.
#
# Copy this script, edit the setting below, and name it in KELTO.CFG:
#
#   NOTIFY=/srv/bbs/kelto/jsonl.sh
#
# Kelto runs it in its program directory; the object holds the caller, the
# subject, the store, area and message number, the node, the call's times
# and ending, the system and the activities (kelto(1), NOTIFY).
# Try it with: kelto /T /NOTIFY (its line has "test": true).
#
# Settings, from the environment or the default below:
#   EVENTS_FILE  the file, by default kelto-events.jsonl in the program
#                directory; made when missing
set -eu

EVENTS_FILE=${EVENTS_FILE:-kelto-events.jsonl}

# One write of the whole line, so that lines of nodes reporting at once do
# not mix.
printf '%s\n' "${KELTO_EVENT:?this is a NOTIFY command of Kelto}" >> "$EVENTS_FILE"
