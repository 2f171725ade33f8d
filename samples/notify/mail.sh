#!/bin/sh
# Kelto's report by email, through the local mail system (a NOTIFY command).
#
# Copy this script, edit the settings below, and name it in KELTO.CFG:
#
#   NOTIFY=/srv/bbs/kelto/mail.sh
#
# It hands one mail to "sendmail -t": the sendmail found on PATH, else
# /usr/sbin/sendmail, as Debian's exim4, postfix or msmtp-mta provide it.
# Kelto gives the report's text (UTF-8) on standard input and the call's
# facts in KELTO_CALLER, KELTO_SUBJECT and the like (kelto(1), NOTIFY).
# Try it with: kelto /T /NOTIFY
#
# Settings, from the environment or the defaults below:
#   MAIL_TO    who gets the mail: by default the local account Kelto runs as
#   MAIL_FROM  the From line; empty lets the mail system choose
set -eu

MAIL_TO=${MAIL_TO:-$(id -un)}
MAIL_FROM=${MAIL_FROM:-}

sendmail=$(command -v sendmail 2>/dev/null || true)
[ -n "$sendmail" ] || sendmail=/usr/sbin/sendmail
if [ ! -x "$sendmail" ]; then
  echo "no sendmail: install exim4, postfix or msmtp-mta" >&2
  exit 1
fi

# A header may hold ASCII only: the subject goes as an RFC 2047 word, which
# also keeps any character of a caller's name from making a header of its own.
subject="${KELTO_SUBJECT:-Kelto}: ${KELTO_CALLER:-}"
encoded=$(printf '%s' "$subject" | base64 | tr -d '\n')

{
  printf 'To: %s\n' "$MAIL_TO"
  [ -z "$MAIL_FROM" ] || printf 'From: %s\n' "$MAIL_FROM"
  printf 'Subject: =?UTF-8?B?%s?=\n' "$encoded"
  printf 'MIME-Version: 1.0\n'
  printf 'Content-Type: text/plain; charset=UTF-8\n'
  printf 'Content-Transfer-Encoding: 8bit\n'
  printf '\n'
  cat
} | "$sendmail" -t
