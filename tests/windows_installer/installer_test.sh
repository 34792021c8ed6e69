#!/usr/bin/env bash
# The setup program under Wine, in a prefix made for this run: silent install,
# install over an older version, a running program asked to quit, silent
# uninstall (windows_installer_tests), the setup program's resources, and the
# signatures of the files it installs.
#
#   tests/windows_installer/installer_test.sh <build-windows folder> <signing CA certificate>
#
# Needs a display for Wine (scripts/test-windows runs it under xvfb-run).
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 <build-windows folder> <signing CA certificate>" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
ca=$2
version=$(sed -n 's/^NUVRA_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
setup="$build/release/Nuvra_Parlora-$version-setup.exe"
archive="$build/release/Nuvra_Parlora-$version-windows.zip"
tests="$build/tests/windows_installer/windows_installer_tests.exe"
standin="$build/tests/windows_installer/installer_running_program_standin.exe"
for f in "$setup" "$archive" "$tests" "$standin"; do
  [ -f "$f" ] || { echo "installer_test: no $f (scripts/build-windows, then scripts/release-windows)" >&2; exit 1; }
done

work=$(mktemp -d)
cleanup() {
  if [ -d "$work/prefix" ]; then WINEPREFIX="$work/prefix" wineserver --kill 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
status=0

echo "installer_test: the setup program's resources"
NUVRA_SETUP_EXE="$setup" NUVRA_VERSION="$version" python3 "$here/setup_resources_test.py" || status=1

echo "installer_test: signatures"
unzip -q "$archive" -d "$work/release"
osslsigncode verify -CAfile "$ca" -in "$setup" >"$work/verify.log" 2>&1 \
  || { cat "$work/verify.log" >&2; echo "installer_test: the setup program's signature does not verify" >&2; status=1; }
osslsigncode verify -CAfile "$ca" -in "$work/release/Nuvra_Parlora.exe" >"$work/verify.log" 2>&1 \
  || { cat "$work/verify.log" >&2; echo "installer_test: the program's signature does not verify" >&2; status=1; }
cmp -s "$work/release/WebView2Loader.dll" "$build/WebView2Loader.dll" \
  || { echo "installer_test: WebView2Loader.dll was changed; it keeps its maker's signature" >&2; status=1; }

# An older version to install over: the same files, the executable made
# different, the version lower.
mkdir "$work/old"
cp "$work/release/WebView2Loader.dll" "$work/old/"
{ cat "$work/release/Nuvra_Parlora.exe"; printf 'an older build'; } > "$work/old/Nuvra_Parlora.exe"
makensis -V1 -DVERSION=0.1.0 -DSOURCE_DIR="$work/old" -DICON="$here/../../icons/icon.ico" \
  -DOUT_FILE="$work/old-setup.exe" "$here/../../data/windows/installer.nsi"

export WINEPREFIX="$work/prefix" WINEARCH=win64
# Wine links the profile's Desktop and Documents into the home folder: an
# empty one of the run's own keeps the user's files out of the comparison.
mkdir "$work/home"
export HOME="$work/home"
# No Mono or Gecko; no menu entries in the real desktop from the shortcuts.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
WINEDEBUG=-all wineboot --init
WINEDEBUG=-all wineserver --wait
win() { WINEDEBUG=-all winepath -w "$1"; }
echo "installer_test: install, update over an older version, uninstall (fresh prefix)"
# Wine's shell links keep no property store: its stub reports that the
# setup program gave the shortcut the application id.
NUVRA_SETUP="$(win "$setup")" NUVRA_OLD_SETUP="$(win "$work/old-setup.exe")" \
NUVRA_RELEASE_EXE="$(win "$work/release/Nuvra_Parlora.exe")" \
NUVRA_RELEASE_LOADER="$(win "$work/release/WebView2Loader.dll")" \
NUVRA_STANDIN="$(win "$standin")" NUVRA_UNINSTALLER_COPY="$(win "$work/uninstaller.exe")" \
NUVRA_VERSION="$version" WINEDEBUG=fixme+shell \
  wine "$tests" 2> >(tee "$work/wine.log" | grep -v '^[0-9a-f]*:fixme:' >&2) || status=1
wineserver --wait
grep -q 'propertystore_SetValue' "$work/wine.log" \
  || { echo "installer_test: the shortcut was never given the application id" >&2; status=1; }
if [ -f "$work/uninstaller.exe" ]; then
  osslsigncode verify -CAfile "$ca" -in "$work/uninstaller.exe" >"$work/verify.log" 2>&1 \
    || { cat "$work/verify.log" >&2; echo "installer_test: the uninstaller's signature does not verify" >&2; status=1; }
else
  echo "installer_test: no uninstaller was installed" >&2; status=1
fi
[ "$status" = 0 ] && echo "installer_test: passed"
exit "$status"
