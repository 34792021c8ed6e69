#include "update/update_script.hpp"

#include "update/required_files.hpp"

namespace update {

std::string windows_update_script(const UpdateScriptValues& v) {
  const std::string lines[] = {
      "@echo off",
      "setlocal enableextensions",
      "set \"PID=" + std::to_string(v.pid) + "\"",
      "set \"INSTALL=" + v.install + "\"",
      "set \"STAGING=" + v.staging + "\"",
      "set \"EXE=" + v.exe + "\"",
      ":waitloop",
      "tasklist /FI \"PID eq %PID%\" 2>NUL | find \"%PID%\" >NUL",
      "if %ERRORLEVEL%==0 (",
      "timeout /t 1 /nobreak >NUL",
      "goto waitloop",
      ")",
      "timeout /t 1 /nobreak >NUL",
      "if exist \"%INSTALL%\\%EXE%\" del /f /q \"%INSTALL%\\%EXE%\" >NUL 2>NUL",
      "if exist \"%INSTALL%\\WebView2Loader.dll\" del /f /q \"%INSTALL%\\WebView2Loader.dll\" >NUL 2>NUL",
      "if exist \"%INSTALL%\\%EXE%.old\" del /f /q \"%INSTALL%\\%EXE%.old\" >NUL 2>NUL",
      "if exist \"%INSTALL%\\WebView2Loader.dll.old\" del /f /q \"%INSTALL%\\WebView2Loader.dll.old\" >NUL 2>NUL",
      "move /y \"%STAGING%\\Nuvra_Parlora.exe\" \"%INSTALL%\\%EXE%\" >NUL 2>NUL",
      "move /y \"%STAGING%\\WebView2Loader.dll\" \"%INSTALL%\\WebView2Loader.dll\" >NUL 2>NUL",
      "start \"\" \"%INSTALL%\\%EXE%\"",
      "rmdir /s /q \"%STAGING%\" >NUL 2>NUL",
      "del /f /q \"%~f0\" >NUL 2>NUL",
  };
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string sh_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out.push_back(c);
  }
  return out + "'";
}

std::string posix_update_script(const UpdateScriptValues& v, std::string_view work_dir) {
  std::string staged = std::string(STAGED_EXECUTABLE_NAME);
  std::string out;
  out += "#!/bin/sh\n";
  out += "# Replaces the program once it has exited, then starts the new version.\n";
  out += "PID=" + std::to_string(v.pid) + "\n";
  out += "INSTALL=" + sh_quote(v.install) + "\n";
  out += "STAGING=" + sh_quote(v.staging) + "\n";
  out += "EXE=" + sh_quote(v.exe) + "\n";
  out += "WORK=" + sh_quote(work_dir) + "\n";
  out += "while kill -0 \"$PID\" 2>/dev/null; do\n";
  out += "  sleep 1\n";
  out += "done\n";
  out += "sleep 1\n";
  // Left by earlier versions of this script; rm without -r leaves a folder of that name alone.
  out += "rm -f \"$INSTALL/$EXE.old\" 2>/dev/null\n";
  out += "chmod 0755 \"$STAGING/" + staged + "\" 2>/dev/null\n";
  // One rename within the install folder: the old program stays in place
  // unless the new one takes it, so no backup is needed.
  out += "mv -f \"$STAGING/" + staged + "\" \"$INSTALL/$EXE\" 2>/dev/null\n";
  out += "\"$INSTALL/$EXE\" </dev/null &\n";
  out += "rm -rf \"$STAGING\" 2>/dev/null\n";
  out += "rm -rf \"$WORK\" 2>/dev/null\n";
  return out;
}

}  // namespace update
