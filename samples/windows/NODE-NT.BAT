@echo off
rem One call on one node of a RemoteAccess BBS that runs under NTVDM on
rem 32-bit Windows (or NTVDMx64), then Kelto.
rem
rem Under NTVDM the BBS runs in this very console and sees the Windows drives
rem as its own, so no drive needs mapping: the node's batch file runs
rem RemoteAccess for one call, and when it has ended Kelto reads the log it
rem wrote and reports a VIP call. Run it once per call, for example:
rem
rem   :next
rem   call NODE-NT.BAT 1
rem   goto next
rem
rem Arguments: the node number, then any switches for Kelto (/L, /P, ...).
rem Settings, from the environment or the defaults below:
rem   NODE_BATCH    the node's batch file (the node number is added)
rem   KELTO_HOME    Kelto's program directory: KELTO.CFG, KELTO.MSG, LANG.VIP
rem                 and the activity log
rem   KELTO         the program
rem The batch file ends with Kelto's exit code: 0 when the run did its job.
setlocal
if "%~1"=="" (
  echo usage: NODE-NT.BAT NODE [kelto switches]  ^(NODE: 1, 2, ...^)
  exit /b 2
)
set NODE=%~1
shift
if "%NODE_BATCH%"=="" set NODE_BATCH=C:\RA\NODE
if "%KELTO%"=="" set KELTO=%~dp0..\kelto.exe
if "%KELTO_HOME%"=="" set KELTO_HOME=C:\KELTO
set RA=C:\RA
set TASK=%NODE%

call "%NODE_BATCH%%NODE%.BAT"

cd /d "%KELTO_HOME%" || exit /b 1
"%KELTO%" %1 %2 %3 %4 %5 %6 %7 %8 %9
exit /b %ERRORLEVEL%
