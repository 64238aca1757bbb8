@echo off
rem Makes a scheduled task that starts "corvane2wav watch" when Windows starts,
rem whether anybody logs on or not, and keeps it going:
rem   watch-install SOURCE TARGET [ACCOUNT] [options of the watch]
rem SOURCE and TARGET may be UNC paths (\\server\share\calls). ACCOUNT is the
rem user the task runs as (default SYSTEM; a network share needs a user that
rem may read it: DOMAIN\user, schtasks asks for the password). What the watch
rem says goes to %ProgramData%\Corvane2Wav\watch.log.
rem   watch-install /remove    removes the task.
setlocal
set task=Corvane2Wav watch
if /i "%~1"=="/remove" (
  schtasks /End /TN "%task%" >nul 2>&1
  schtasks /Delete /TN "%task%" /F
  exit /b %errorlevel%
)
if "%~2"=="" (
  echo Usage: watch-install SOURCE TARGET [ACCOUNT] [options of the watch]
  echo        watch-install /remove
  exit /b 2
)
set source=%~1
set target=%~2
set account=%~3
if "%account%"=="" set account=SYSTEM
shift & shift & shift
set options=
:more
if "%~1"=="" goto done
set options=%options% %1
shift
goto more
:done
if "%options%"=="" set options= --mirror
set here=%~dp0
set logs=%ProgramData%\Corvane2Wav
if not exist "%logs%" mkdir "%logs%"
rem cmd /c so that the report goes to the log file; the task has no console.
set run=cmd /c ""%here%corvane2wav.exe" watch%options% "%source%" "%target%" ^>^> "%logs%\watch.log" 2^>^&1"
if /i "%account%"=="SYSTEM" (
  schtasks /Create /TN "%task%" /SC ONSTART /RU SYSTEM /RL LIMITED /F /TR "%run%"
) else (
  schtasks /Create /TN "%task%" /SC ONSTART /RU "%account%" /RP * /RL LIMITED /F /TR "%run%"
)
if errorlevel 1 exit /b 1
schtasks /Run /TN "%task%"
echo The task "%task%" starts the watch at every start of Windows; its report: %logs%\watch.log
