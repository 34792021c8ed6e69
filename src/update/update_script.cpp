#include "update/update_script.hpp"

#include "update/required_files.hpp"

namespace update {

std::string windows_update_script(std::uint32_t pid) {
  // The paths are read with delayed expansion (!NAME!), which inserts a
  // value as it is, after "%" expansion and after the line was parsed:
  // "%", "&" and parentheses in a path are text (Wine's cmd expands a "%"
  // inside a %NAME% value again). Only plain lines and goto, no blocks.
  const std::string lines[] = {
      "@echo off",
      "setlocal enableextensions enabledelayedexpansion",
      // The program waits for this folder before it exits; when it gave up
      // waiting it made the folder itself, and the script does nothing.
      "mkdir \"!WORK!\\" + std::string(kScriptClaimName) + "\" >NUL 2>NUL",
      "if errorlevel 1 exit /b 0",
      "set \"PID=" + std::to_string(pid) + "\"",
      ":waitloop",
      "tasklist /FI \"PID eq %PID%\" 2>NUL | find \"%PID%\" >NUL",
      "if %ERRORLEVEL%==0 (",
      "timeout /t 1 /nobreak >NUL",
      "goto waitloop",
      ")",
      "timeout /t 1 /nobreak >NUL",
      "set \"EXE_BACKUP=!INSTALL!\\!EXE!.update-backup\"",
      "set \"DLL_BACKUP=!INSTALL!\\WebView2Loader.dll.update-backup\"",
      // Left by earlier versions and runs: files only. del on a folder's
      // name would empty that folder.
      "if exist \"!INSTALL!\\!EXE!.old\" if not exist \"!INSTALL!\\!EXE!.old\\*\" del /f /q \"!INSTALL!\\!EXE!.old\" >NUL 2>NUL",
      "if exist \"!INSTALL!\\WebView2Loader.dll.old\" if not exist \"!INSTALL!\\WebView2Loader.dll.old\\*\" del /f /q \"!INSTALL!\\WebView2Loader.dll.old\" >NUL 2>NUL",
      "if exist \"!EXE_BACKUP!\" if not exist \"!EXE_BACKUP!\\*\" del /f /q \"!EXE_BACKUP!\" >NUL 2>NUL",
      "if exist \"!DLL_BACKUP!\" if not exist \"!DLL_BACKUP!\\*\" del /f /q \"!DLL_BACKUP!\" >NUL 2>NUL",
      // move onto a folder's name would put the file inside it.
      "if exist \"!EXE_BACKUP!\" goto startprogram",
      "if exist \"!DLL_BACKUP!\" goto startprogram",
      "if not exist \"!STAGING!\\Nuvra_Parlora.exe\" goto startprogram",
      "if not exist \"!STAGING!\\WebView2Loader.dll\" goto startprogram",
      "set \"SAVED_EXE=\"",
      "set \"SAVED_DLL=\"",
      "set \"PLACED_EXE=\"",
      "if not exist \"!INSTALL!\\!EXE!\" goto savedll",
      "move /y \"!INSTALL!\\!EXE!\" \"!EXE_BACKUP!\" >NUL 2>NUL",
      "if errorlevel 1 goto restore",
      "set \"SAVED_EXE=1\"",
      ":savedll",
      "if not exist \"!INSTALL!\\WebView2Loader.dll\" goto placenew",
      "move /y \"!INSTALL!\\WebView2Loader.dll\" \"!DLL_BACKUP!\" >NUL 2>NUL",
      "if errorlevel 1 goto restore",
      "set \"SAVED_DLL=1\"",
      ":placenew",
      "move /y \"!STAGING!\\Nuvra_Parlora.exe\" \"!INSTALL!\\!EXE!\" >NUL 2>NUL",
      "if errorlevel 1 goto restore",
      "set \"PLACED_EXE=1\"",
      "move /y \"!STAGING!\\WebView2Loader.dll\" \"!INSTALL!\\WebView2Loader.dll\" >NUL 2>NUL",
      "if errorlevel 1 goto restore",
      // Both new files are in place: only now do the old ones go.
      "if defined SAVED_EXE del /f /q \"!EXE_BACKUP!\" >NUL 2>NUL",
      "if defined SAVED_DLL del /f /q \"!DLL_BACKUP!\" >NUL 2>NUL",
      "rmdir /s /q \"!STAGING!\" >NUL 2>NUL",
      "goto startprogram",
      ":restore",
      "if defined PLACED_EXE move /y \"!INSTALL!\\!EXE!\" \"!STAGING!\\Nuvra_Parlora.exe\" >NUL 2>NUL",
      "if defined SAVED_EXE move /y \"!EXE_BACKUP!\" \"!INSTALL!\\!EXE!\" >NUL 2>NUL",
      "if defined SAVED_DLL move /y \"!DLL_BACKUP!\" \"!INSTALL!\\WebView2Loader.dll\" >NUL 2>NUL",
      ":startprogram",
      "start \"\" \"!INSTALL!\\!EXE!\"",
      // The script's own folder, with the archive: the last line read.
      "rmdir /s /q \"!WORK!\" >NUL 2>NUL",
  };
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::vector<std::pair<std::string, std::string>> windows_update_environment(const UpdateScriptValues& v,
                                                                            std::string_view work_dir) {
  return {{"INSTALL", v.install}, {"STAGING", v.staging}, {"EXE", v.exe}, {"WORK", std::string(work_dir)}};
}

std::string sh_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out.push_back(c);
  }
  return out + "'";
}

std::string posix_update_script(const UpdateScriptValues& v, std::string_view work_dir, int start_wait_polls) {
  const std::string staged = "$STAGING/" + std::string(kStagedExecutableName);
  const std::string pause = "sleep " + std::string(kScriptPollSeconds);
  const std::string failed_variable(kUpdateFailedVariable);
  const std::string marker_variable(kUpdateStartedMarkerVariable);
  const std::string not_installed(kFailedNotInstalled);
  std::string out;
  out += "#!/bin/sh\n";
  out += "# Replaces the program once it has exited, starts the new version and keeps\n";
  out += "# the old one until the new one has opened its window.\n";
  out += "PID=" + std::to_string(v.pid) + "\n";
  out += "INSTALL=" + sh_quote(v.install) + "\n";
  out += "STAGING=" + sh_quote(v.staging) + "\n";
  out += "EXE=" + sh_quote(v.exe) + "\n";
  out += "WORK=" + sh_quote(work_dir) + "\n";
  out += "BACKUP=\"$STAGING/" + std::string(kBackupName) + "\"\n";
  out += "MARKER=\"$WORK/" + std::string(kStartedMarkerName) + "\"\n";
  out += "unset " + failed_variable + " " + marker_variable + "\n";
  // Holding the folder keeps a later check from removing it as a leftover.
  out += "exec 9<\"$WORK\"\n";
  out += "flock -s 9 2>/dev/null\n";
  // The program waits for this folder before it exits; when it gave up
  // waiting it made the folder itself, and the script does nothing.
  out += "mkdir \"$WORK/" + std::string(kScriptClaimName) + "\" 2>/dev/null || exit 0\n";
  // A zombie has exited even though kill -0 still finds it.
  out += "alive() {\n";
  out += "  if [ -r \"/proc/$1/stat\" ]; then\n";
  out += "    read -r stat < \"/proc/$1/stat\" 2>/dev/null || return 1\n";
  out += "    case \"${stat##*) }\" in Z*|X*|x*) return 1 ;; esac\n";
  out += "    return 0\n";
  out += "  fi\n";
  out += "  kill -0 \"$1\" 2>/dev/null\n";
  out += "}\n";
  out += "finish() {\n";
  out += "  rm -rf \"$STAGING\" \"$WORK\" 2>/dev/null\n";
  out += "  exit \"$1\"\n";
  out += "}\n";
  // The old program again, told why the update did not happen.
  out += "restore() {\n";
  out += "  if [ -f \"$BACKUP\" ]; then mv -f \"$BACKUP\" \"$INSTALL/$EXE\" 2>/dev/null; fi\n";
  out += "  " + failed_variable + "=\"$1\" \"$INSTALL/$EXE\" 9<&- </dev/null &\n";
  out += "  finish 1\n";
  out += "}\n";
  out += "n=0\n";
  out += "while alive \"$PID\"; do\n";
  out += "  n=$((n + 1))\n";
  out += "  if [ \"$n\" -gt " + std::to_string(kExitWaitPolls) + " ]; then finish 1; fi\n";
  out += "  " + pause + "\n";
  out += "done\n";
  // Left by earlier versions of this script; rm without -r leaves a folder of that name alone.
  out += "rm -f \"$INSTALL/$EXE.old\" 2>/dev/null\n";
  out += "[ -f \"" + staged + "\" ] || restore " + not_installed + "\n";
  // The backup is a second name of the old file (a copy where links are not
  // possible), so putting it back is one rename.
  out += "ln -f \"$INSTALL/$EXE\" \"$BACKUP\" 2>/dev/null || cp -p \"$INSTALL/$EXE\" \"$BACKUP\" 2>/dev/null ||\n";
  out += "  restore " + not_installed + "\n";
  out += "chmod 0755 \"" + staged + "\" 2>/dev/null\n";
  // One rename within the install folder: the old program stays in place
  // unless the new one takes it.
  out += "mv -f \"" + staged + "\" \"$INSTALL/$EXE\" 2>/dev/null || restore " + not_installed + "\n";
  out += marker_variable + "=\"$MARKER\" \"$INSTALL/$EXE\" 9<&- </dev/null &\n";
  out += "NEW=$!\n";
  out += "n=0\n";
  out += "until [ -e \"$MARKER\" ]; do\n";
  // It may have confirmed just before it ended: that counts as started.
  out += "  if ! alive \"$NEW\"; then\n";
  out += "    [ -e \"$MARKER\" ] && break\n";
  out += "    wait \"$NEW\"\n";
  out += "    restore " + std::string(kFailedExited) + "\n";
  out += "  fi\n";
  out += "  n=$((n + 1))\n";
  out += "  if [ \"$n\" -gt " + std::to_string(start_wait_polls) + " ]; then\n";
  // It must be gone before the old program starts, or that one finds it
  // running and leaves at once.
  out += "    kill \"$NEW\" 2>/dev/null\n";
  out += "    n=0\n";
  out += "    while alive \"$NEW\" && [ \"$n\" -lt " + std::to_string(kKillWaitPolls) + " ]; do n=$((n + 1)); " + pause +
         "; done\n";
  out += "    kill -9 \"$NEW\" 2>/dev/null\n";
  out += "    wait \"$NEW\"\n";
  out += "    restore " + std::string(kFailedTimedOut) + "\n";
  out += "  fi\n";
  out += "  " + pause + "\n";
  out += "done\n";
  out += "finish 0\n";
  return out;
}

}  // namespace update
