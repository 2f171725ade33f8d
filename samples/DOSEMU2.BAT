@ECHO OFF
REM DOSEMU2.BAT - the end of a node's batch file in dosemu2, for a session
REM that answers many calls: after each call dosemu2's UNIX command runs
REM Kelto on the Linux side, then the loop waits for the next caller.
REM
REM Start the session from node-dosemu2.sh with KELTO_AFTER=no: it exports
REM RA, TASK, KELTO_DRIVE_C and KELTO_HOME, which dosemu2 hands on to the
REM Linux command. dosemu2 starts only the Linux programs that its setting
REM $_unix_exec lists (full paths, separated by blanks): put the line
REM
REM   $_unix_exec = "/usr/bin/kelto"
REM
REM into ~/.dosemu/.dosemurc of the BBS's user (or into dosemu.conf).
REM Without it, UNIX says "execution of kelto is not allowed".
REM
REM %1 is the node number. Replace the RA line with your node's own.
:CALL
C:
CD \RA
RA.EXE -N%1
UNIX /usr/bin/kelto
IF EXIST C:\RA\NODE%1.END GOTO END
GOTO CALL
:END
EXITEMU
