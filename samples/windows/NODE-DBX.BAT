@echo off
rem One call on one node of a RemoteAccess BBS that runs in DOSBox-X or vDOS
rem on Windows, then Kelto.
rem
rem A DOS program inside the emulator cannot start a Windows program, so this
rem batch file does it: it starts the node's emulator session, which runs the
rem node's batch file (RemoteAccess answers one call and exits), and when the
rem emulator has ended it runs Kelto, which reads the log RemoteAccess wrote
rem and reports a VIP call. Run it once per call, for example from a loop:
rem
rem   :next
rem   call NODE-DBX.BAT 1
rem   goto next
rem
rem Arguments: the node number, then any switches for Kelto (/L, /P, ...).
rem Settings, from the environment or the defaults below:
rem   BBS_DRIVE_C   the Windows folder the emulator mounts as drive C: of the BBS
rem   NODE_BATCH    the node's batch file on drive C: (the node number is added)
rem   DOSBOX_CONF   the node's DOSBox-X configuration (its serial port or modem)
rem   VDOS          vDos.exe, to use vDOS instead of DOSBox-X: its folder's
rem                 AUTOEXEC.TXT must call the node's batch file and EXIT
rem   KELTO_HOME    Kelto's program directory: KELTO.CFG, KELTO.MSG, LANG.VIP
rem                 and the activity log
rem   DOSBOX, KELTO the two programs
rem The batch file ends with Kelto's exit code: 0 when the run did its job.
setlocal
if "%~1"=="" (
  echo usage: NODE-DBX.BAT NODE [kelto switches]  ^(NODE: 1, 2, ...^)
  exit /b 2
)
set NODE=%~1
shift
if "%BBS_DRIVE_C%"=="" set BBS_DRIVE_C=C:\BBS\C
if "%NODE_BATCH%"=="" set NODE_BATCH=C:\RA\NODE
if "%DOSBOX%"=="" set DOSBOX=dosbox-x.exe
if "%DOSBOX_CONF%"=="" set DOSBOX_CONF=%BBS_DRIVE_C%\..\dosbox-node%NODE%.conf
if "%KELTO%"=="" set KELTO=%~dp0..\kelto.exe
if "%KELTO_HOME%"=="" set KELTO_HOME=C:\BBS\KELTO

rem What Kelto needs to know: the BBS's directory as DOS names it, the node
rem and the Windows folder of the BBS's drive C:.
set RA=C:\RA
set TASK=%NODE%
set KELTO_DRIVE_C=%BBS_DRIVE_C%

if not "%VDOS%"=="" (
  start "node %NODE%" /wait "%VDOS%"
) else (
  if not exist "%DOSBOX_CONF%" echo # DOSBox-X configuration of BBS node %NODE%> "%DOSBOX_CONF%"
  start "node %NODE%" /wait "%DOSBOX%" -conf "%DOSBOX_CONF%" -c "MOUNT C \"%BBS_DRIVE_C%\"" -c "C:" -c "CALL %NODE_BATCH%%NODE%.BAT" -c "EXIT"
)

rem Kelto looks for CONFIG.RA in the current directory first: start it in
rem its own directory, where there is none.
cd /d "%KELTO_HOME%" || exit /b 1
"%KELTO%" %1 %2 %3 %4 %5 %6 %7 %8 %9
exit /b %ERRORLEVEL%
