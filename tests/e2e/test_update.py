"""Self-update with the real program: a build that trusts the stand-in
service's demo key is installed (renamed) into a temporary folder, the
start-up check's question is declined, "Check for updates…" from the tray is
accepted, the progress box shows in the page, the program exits 0 and the
script puts the new version in place under the changed name and starts it.

    NUVRA_RELEASE_TOOL=build/tools/release/nuvra-release python3 tests/e2e/test_update.py

The program under test is built here, in a CMake build folder of its own
(NUVRA_E2E_UPDATE_BUILD, default build/e2e-update), with the service's
manifest URL and public key; the normal build keeps its defaults.
"""
import os
import pathlib
import signal
import stat
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import SOURCE_DIR, InstalledShell, wait_for  # noqa: E402

RELEASE_TOOL = pathlib.Path(os.environ.get("NUVRA_RELEASE_TOOL",
                                           SOURCE_DIR / "build" / "tools" / "release" / "nuvra-release"))
UPDATE_BUILD = pathlib.Path(os.environ.get("NUVRA_E2E_UPDATE_BUILD", SOURCE_DIR / "build" / "e2e-update"))
BUILD_TIMEOUT = float(os.environ.get("NUVRA_E2E_BUILD_TIMEOUT", "1800"))
# Inside the progress box's track, 40 px from the right edge and 32 px from the
# bottom of the page: the track (#374151) or, where it has reached, the bar
# (#60a5fa). The page itself has neither colour there.
TRACK_COLOURS = ((0x37, 0x41, 0x51), (0x60, 0xa5, 0xfa))


def build_program(manifest_url, public_key, log_path):
    """nuvra-parlora built with the service's manifest URL and key; its path."""
    configure = ["cmake", "-S", str(SOURCE_DIR), "-B", str(UPDATE_BUILD), "-G", "Ninja",
                 "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DNUVRA_BUILD_TESTS=OFF", "-DNUVRA_BUILD_BENCHMARKS=OFF",
                 "-DNUVRA_PLATFORM=gtk",
                 f"-DNUVRA_UPDATE_MANIFEST_URL={manifest_url}", f"-DNUVRA_UPDATE_PUBLIC_KEY={public_key}"]
    build = ["cmake", "--build", str(UPDATE_BUILD), "--target", "nuvra-parlora"]
    with open(log_path, "wb") as log:
        for argv in (configure, build):
            status = subprocess.run(argv, stdout=log, stderr=subprocess.STDOUT, timeout=BUILD_TIMEOUT).returncode
            if status != 0:
                raise RuntimeError(f"{' '.join(argv)} failed; see {log_path}")
    return UPDATE_BUILD / "nuvra-parlora"


def end_restored_program(pid):
    """Ends the program the update script started again (not our child)."""
    try:
        os.kill(pid, signal.SIGTERM)
        wait_for(lambda: not os.path.exists(f"/proc/{pid}") or " Z " in pathlib.Path(f"/proc/{pid}/stat").read_text(),
                 "the restored program to end", timeout=10)
    except ProcessLookupError:
        return
    except harness.Timeout:
        os.kill(pid, signal.SIGKILL)


class UpdateTest(harness.SessionCase):
    workspace_name = "update"

    # Signed releases whose program cannot take over, by test name.
    BROKEN_RELEASES = {
        "test_a_release_that_does_not_run_puts_the_old_program_back":
            b"\x7fELF\x02\x01\x01" + bytes(200),
        "test_a_release_that_exits_at_once_puts_the_old_program_back":
            b"#!/bin/sh\nexit 0\n",
    }

    def service_arguments(self):
        self.public_key_file = self.dir / "public-key.txt"
        self.download_release = self.dir / "release-download"
        broken = self.BROKEN_RELEASES.get(self._testMethodName)
        if broken is not None:
            shipped = self.dir / "broken-release"
            shipped.write_bytes(broken)
            return ["--release-tool", str(RELEASE_TOOL), "--update-public-key-file", str(self.public_key_file),
                    "--update-ship", str(shipped)]
        # About 3 MiB at 64 KiB per 40 ms: the download takes a couple of seconds.
        return ["--release-tool", str(RELEASE_TOOL), "--update-public-key-file", str(self.public_key_file),
                "--update-pad-bytes", str(3 * 1024 * 1024), "--update-chunk-delay-ms", "40",
                "--update-hold-until", str(self.download_release)]

    def setUp(self):
        super().setUp()
        self.shell = None

    def tearDown(self):
        if self.shell:
            self.shell.stop()

    # --- helpers

    def shot(self, name):
        return self.x.screenshot(f"{self._testMethodName}-{name}.png")

    def dialog(self, title):
        return self.x.dialog(title)

    def answer(self, title, key):
        self.x.answer_dialog(title, key)

    def choose_check_for_updates(self, shell):
        # Show, Sign in…, Check for updates….
        self.x.choose_from_tray_menu(shell.proc.pid, "Down", "Down", "Down", "Return",
                                     when_open=lambda: self.shot("tray-menu"))

    def progress_box_shown(self, window, path):
        """True once the page shows the progress box in its lower right corner."""
        self.x.x("import", "-window", str(window), str(path), check=False)
        if not path.exists():
            return False
        _, _, width, height = self.x.geometry(window)
        rgb = self.x.pixel(path, width - 40, height - 32)
        if rgb is None:
            return False
        return any(all(abs(a - b) <= 2 for a, b in zip(rgb, colour)) for colour in TRACK_COLOURS)

    # --- the test

    def test_tray_check_installs_the_new_version_under_the_changed_name(self):
        public_key = self.public_key_file.read_text().strip()
        manifest_url = self.service.base_url + "/downloads/linux/latest.json"
        built = build_program(manifest_url, public_key, self.dir / "build.log")

        install = self.dir / "Install Dir" / "Nuvra Parlora"
        install.mkdir(parents=True)
        executable = install / "parlora renamed"
        executable.write_bytes(built.read_bytes())
        executable.chmod(0o755)
        (install / "keep.txt").write_text("not touched\n")
        temp_dir = self.dir / "tmp"
        temp_dir.mkdir()

        self.shell = shell = InstalledShell(self.x, self.dir / "shell", executable, temp_dir,
                                            base_url=self.service.base_url)
        shell.start()
        load = self.service.wait_type("load", path="/parlora")
        window = shell.wait_window()

        # The start-up check finds the release first; it is declined.
        startup = self.service.wait_type("update-manifest", after=load["seq"])
        self.assertEqual(startup["accept"], "application/json")
        self.dialog("Update available")
        self.shot("startup-question")
        self.answer("Update available", "Escape")
        self.assertIsNone(shell.proc.poll())
        self.assertEqual([e for e in self.service.events() if e["type"] == "update-archive"], [])

        # "Check for updates…" from the tray, and Yes.
        self.choose_check_for_updates(shell)
        self.service.wait_type("update-manifest", after=startup["seq"])
        self.dialog("Update available")
        self.shot("manual-question")
        self.answer("Update available", "Return")
        self.service.wait_type("update-archive", after=startup["seq"])

        # The service holds the download halfway until the box has been seen.
        box = wait_for(lambda: self.progress_box_shown(window, self.dir / "progress.png"),
                       "the progress box in the page", interval=0.1)
        self.assertTrue(box)
        self.shot("progress")
        self.download_release.touch()

        self.assertEqual(shell.wait_exit(), 0, shell.stderr)
        started = self.service.wait_type("update-new-version-started")
        self.assertEqual(started["version"], "0.20.0")
        self.assertEqual(started["argv0"], str(executable))

        # The script finishes by removing the staging folder and its own
        # private folder in the temp folder, the archive with it.
        staging = install / ".update-staging"
        wait_for(lambda: not staging.exists() and not any(temp_dir.iterdir()), "the script to clean up")
        self.assertEqual(sorted(p.name for p in install.iterdir()), ["keep.txt", "parlora renamed"])
        self.assertEqual((install / "keep.txt").read_text(), "not touched\n")
        installed = executable.read_text()
        self.assertIn('"update-new-version-started"', installed)
        self.assertEqual(stat.S_IMODE(executable.stat().st_mode), 0o755)
        self.assertNotIn("update check failed", shell.stderr)


    def install_program(self):
        """The program, built for this service, installed under a changed name; its path."""
        public_key = self.public_key_file.read_text().strip()
        built = build_program(self.service.base_url + "/downloads/linux/latest.json", public_key,
                              self.dir / "build.log")
        install = self.dir / "Install Dir" / "Nuvra Parlora"
        install.mkdir(parents=True)
        executable = install / "parlora renamed"
        executable.write_bytes(built.read_bytes())
        executable.chmod(0o755)
        return executable

    def check_old_program_comes_back(self):
        executable = self.install_program()
        original = executable.read_bytes()
        temp_dir = self.dir / "tmp"
        temp_dir.mkdir()
        self.shell = shell = InstalledShell(self.x, self.dir / "shell", executable, temp_dir,
                                            base_url=self.service.base_url)
        shell.start()
        shell.wait_window()

        # The start-up check's question, answered Yes.
        self.answer("Update available", "Return")
        self.assertEqual(shell.wait_exit(), 0, shell.stderr)

        # The script puts the old program back and starts it; it says so once.
        failed = self.dialog("Update failed")
        self.shot("update-failed")
        restored_pid = int(self.x.xdotool("getwindowpid", failed).strip())
        self.addCleanup(end_restored_program, restored_pid)
        self.assertNotEqual(restored_pid, shell.proc.pid)
        self.assertEqual(os.readlink(f"/proc/{restored_pid}/exe"), str(executable))
        wait_for(lambda: "update failed: The new version ended before its window opened." in shell.stderr,
                 "the restored program's notice on stderr")

        self.assertEqual(executable.read_bytes(), original)
        self.assertEqual(stat.S_IMODE(executable.stat().st_mode), 0o755)
        install = executable.parent
        wait_for(lambda: not (install / ".update-staging").exists() and not any(temp_dir.iterdir()),
                 "the script to clean up")
        self.assertEqual(sorted(p.name for p in install.iterdir()), ["parlora renamed"])

    def test_a_release_that_does_not_run_puts_the_old_program_back(self):
        self.check_old_program_comes_back()

    def test_a_release_that_exits_at_once_puts_the_old_program_back(self):
        self.check_old_program_comes_back()


if __name__ == "__main__":
    if not RELEASE_TOOL.exists():
        sys.exit(f"no release tool at {RELEASE_TOOL}; build nuvra-release or set NUVRA_RELEASE_TOOL")
    unittest.main(verbosity=2)
