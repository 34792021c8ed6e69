#!/usr/bin/env python3
"""The Debian package: built by scripts/package, installed on this machine
with apt-get, the installed program run on Xvfb against tools/devservice
until its page loads, and the package removed again, leaving the machine's
package set and files as they were.

Needs root (CI runs as root) or password-less sudo; otherwise it is skipped
(status 77). Runs of it from several checkouts on one machine take turns.

    NUVRA_PACKAGE_BUILD=build/package python3 tests/install/test_package.py
"""
import configparser
import fcntl
import os
import pathlib
import shutil
import stat
import subprocess
import sys
import unittest

HERE = pathlib.Path(__file__).resolve().parent
SOURCE_DIR = pathlib.Path(os.environ.get("NUVRA_SOURCE_DIR", HERE.parents[1]))
sys.path.insert(0, str(SOURCE_DIR / "tests" / "e2e"))

import harness  # noqa: E402

PACKAGE = "nuvra-desktop"
PACKAGE_BUILD = pathlib.Path(os.environ.get("NUVRA_PACKAGE_BUILD", SOURCE_DIR / "build" / "package"))
INSTALLED = pathlib.Path("/usr/bin/nuvra-parlora")
DESKTOP_ENTRY = pathlib.Path("/usr/share/applications/com.nuvra.parlora.desktop")
BUILD_TIMEOUT = float(os.environ.get("NUVRA_E2E_BUILD_TIMEOUT", "1800"))
APT_TIMEOUT = 900
SKIP = 77


def as_root(argv):
    return argv if os.geteuid() == 0 else ["sudo", "-n", *argv]


def run(argv, timeout=APT_TIMEOUT, env=None):
    result = subprocess.run(argv, capture_output=True, text=True, timeout=timeout, env=env)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(argv)} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result.stdout


def installed_packages():
    """Every package dpkg knows as installed (or half-installed), with its version."""
    out = run(["dpkg-query", "-W", "-f", "${Package}:${Architecture} ${Version} ${db:Status-Abbrev}\n"])
    return {line for line in out.splitlines() if not line.split(" ")[-1].startswith("un")}


def apt(*args):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    return run(as_root(["apt-get", "-o", "DPkg::Lock::Timeout=600", "-y", "-q", *args]), env=env)


class InstalledShell(harness.Shell):
    def start(self):
        err = open(self.stderr_path, "wb")
        self.proc = harness.track(subprocess.Popen([str(INSTALLED)], env=self.env, stdout=subprocess.DEVNULL,
                                                   stderr=err, start_new_session=True))
        err.close()
        return self


class Package(unittest.TestCase):
    def setUp(self):
        self.workspace = harness.Workspace("package")
        self.addCleanup(self.workspace.remove)

    def build_package(self):
        log = self.workspace.case("build") / "package.log"
        with open(log, "wb") as out:
            status = subprocess.run([str(SOURCE_DIR / "scripts" / "package")], stdout=out, stderr=subprocess.STDOUT,
                                    env=dict(os.environ, NUVRA_PACKAGE_BUILD=str(PACKAGE_BUILD)),
                                    timeout=BUILD_TIMEOUT).returncode
        self.assertEqual(status, 0, log.read_text(errors="replace")[-4000:])
        debs = sorted(PACKAGE_BUILD.glob(f"{PACKAGE}_*.deb"))
        self.assertEqual(len(debs), 1, debs)
        return debs[0]

    def test_package_installs_runs_and_removes_cleanly(self):
        deb = self.build_package()
        fields = run(["dpkg-deb", "-f", str(deb), "Package", "Version", "Depends"])
        self.assertIn(f"Package: {PACKAGE}", fields)
        self.assertIn("Version: 0.19.0", fields)
        # Computed from the executable's libraries, not written by hand.
        for library in ("libqt6webenginecore6", "libqt6webenginewidgets6", "libqt6widgets6", "libcurl4",
                        "libdbusmenu-glib4", "libc6"):
            self.assertIn(library, fields)

        before = installed_packages()
        self.addCleanup(self.remove_package, before)
        apt("install", str(deb.resolve()))

        self.assertEqual(stat.S_IMODE(INSTALLED.stat().st_mode), 0o755)
        version = subprocess.run([str(INSTALLED), "--version"], capture_output=True, text=True, timeout=60,
                                 env={k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")})
        self.assertEqual(version.stdout, "Nuvra Parlora 0.19.0\n")
        self.run_installed_program()

    def run_installed_program(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(DESKTOP_ENTRY, encoding="utf-8")
        wm_class = entry["Desktop Entry"]["StartupWMClass"]

        with harness.XSession(self.workspace.case("x")) as x, \
                harness.Service(self.workspace.case("service")) as service:
            shell = InstalledShell(x, self.workspace.case("shell"), base_url=service.base_url)
            try:
                shell.start()
                load = service.wait_type("load", path="/parlora")
                self.assertTrue(load["desktop"], "the installed program's page has the bridge")
                window = shell.wait_window()
                shell.activate(window)
                self.assertIn(f'"{wm_class}", "{wm_class}"', x.x("xprop", "-id", str(window), "WM_CLASS"),
                              "the window's class is the desktop entry's StartupWMClass")
                harness.wait_for(lambda: x.painted(window, self.workspace.root / "window.png"),
                                 "the installed program's window to be painted")
                x.screenshot("package-installed-program.png")

                # Built for the package manager: "Check for updates…" only says
                # where updates come from ("Update"), it checks nothing.
                shell.open_tray_menu()
                shell.key("Down", "Down", "Down", "Return")
                harness.wait_for(lambda: [w for w in x.windows_of(shell.proc.pid) if w in x.search_name("^Update$")],
                                 "the packaged program to answer Check for updates")
                x.screenshot("package-check-for-updates.png")
            finally:
                shell.stop()

    def remove_package(self, before):
        apt("purge", PACKAGE)
        # Whatever the install pulled in goes too, and nothing else.
        names = lambda packages: {line.split(":")[0] for line in packages}  # noqa: E731
        pulled_in = sorted(names(installed_packages()) - names(before))
        if pulled_in:
            apt("purge", *pulled_in)
        self.assertEqual(installed_packages(), before, "the package set changed")
        self.assertFalse(INSTALLED.exists())
        self.assertFalse(DESKTOP_ENTRY.exists())


def main():
    if os.geteuid() != 0 and subprocess.run(["sudo", "-n", "true"], capture_output=True).returncode != 0:
        print("skipped: installing a package needs root or password-less sudo")
        return SKIP
    lock = open("/tmp/nuvra-package-test.lock", "a")
    fcntl.flock(lock, fcntl.LOCK_EX)
    if subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Abbrev}", PACKAGE],
                      capture_output=True, text=True).stdout.startswith("ii"):
        print(f"skipped: {PACKAGE} is installed on this machine already; it is left alone")
        return SKIP
    if shutil.which("apt-get") is None:
        print("skipped: no apt-get")
        return SKIP
    harness.install_cleanup()
    result = unittest.main(exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
