#!/bin/sh
# Kelto's report as a push notification to an ntfy server (a NOTIFY command).
#
# Copy this script, edit the settings below, and name it in KELTO.CFG:
#
#   NOTIFY=/srv/bbs/kelto/ntfy.sh
#
# It POSTs the report's text with curl to the topic's URL, the report's
# subject and the caller as the title; the ntfy app subscribed to the topic
# shows it. Kelto gives the text (UTF-8) on standard input and the call's
# facts in KELTO_CALLER, KELTO_SUBJECT and the like (kelto(1), NOTIFY).
# Try it with: kelto /T /NOTIFY
#
# Settings, from the environment or the defaults below:
#   NTFY_URL    the topic: by default the topic kelto of an ntfy server on
#               this machine; a topic on a public server is readable by
#               anyone who guesses its name, so choose a long one there
#   NTFY_TOKEN  an access token, when the server asks for one
set -eu

NTFY_URL=${NTFY_URL:-http://localhost/kelto}
NTFY_TOKEN=${NTFY_TOKEN:-}

# ntfy reads a title in RFC 2047 form, so any character of a caller's name
# reaches it and none can end the header.
title="${KELTO_SUBJECT:-Kelto}: ${KELTO_CALLER:-}"
encoded=$(printf '%s' "$title" | base64 | tr -d '\n')

set -- -fsS --max-time 8 -o /dev/null -H "Title: =?UTF-8?B?$encoded?=" --data-binary @-
[ -z "$NTFY_TOKEN" ] || set -- "$@" -H "Authorization: Bearer $NTFY_TOKEN"
exec curl "$@" "$NTFY_URL"
