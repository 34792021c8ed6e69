"""The part of scripts/demo that runs without a display: the installed demo
program on a private X server (with a window manager and a tray), a
screenshot once its page is painted, and with --update an update from the
tray to the next version, with screenshots of the progress box and of the new
version saying it is up to date.

scripts/demo builds and installs the program, starts devservice and calls
this; it is not meant to be run by hand.
"""
import argparse
import os
import pathlib
import signal
import sys

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE_DIR / "tests" / "e2e"))

import harness  # noqa: E402
from harness import InstalledShell, Service, Timeout, XSession, wait_for  # noqa: E402

# Inside the progress box's track, 40 px from the right edge and 32 px from the
# bottom of the page: the track or, where it has reached, the bar.
TRACK_COLOURS = ((0x37, 0x41, 0x51), (0x60, 0xa5, 0xfa))
# Show, Sign in…, Check for updates….
CHECK_FOR_UPDATES = ("Down", "Down", "Down", "Return")


class DemoFailed(Exception):
    pass


class Demo:
    def __init__(self, args, session, service):
        self.dir = args.dir
        self.executable = args.program
        self.next_version = args.next_version
        self.session = session
        self.service = service
        self.shell = InstalledShell(session, args.dir / "program", args.program, args.temp, profile=args.profile)
        self.shots = []
        # Captures taken while waiting for something to be painted, not shown.
        self.checks = args.dir / "checks"
        self.checks.mkdir(exist_ok=True)

    def shot(self, name):
        path = self.dir / name
        self.session.x("import", "-window", "root", str(path))
        self.shots.append(path)
        return path

    def main_window(self):
        windows = self.shell.main_windows()
        return windows[0] if windows else None

    def progress_shot(self, window):
        """A screenshot showing the progress box in the page's lower right corner, or None."""
        path = self.dir / "update-progress.png"
        self.session.x("import", "-window", "root", str(path), check=False)
        if not path.exists():
            return None
        x, y, width, height = self.session.geometry(window)
        rgb = self.session.pixel(path, x + width - 40, y + height - 32)
        if rgb and any(all(abs(a - b) <= 2 for a, b in zip(rgb, colour)) for colour in TRACK_COLOURS):
            self.shots.append(path)
            return path
        return None

    def successor(self):
        """PID of the program the update started: its main window, our executable."""
        for window in self.session.search_name(f"^{harness.WINDOW_TITLE}$"):
            out = self.session.xdotool("getwindowpid", window, check=False).strip()
            if out.isdigit() and int(out) != self.shell.proc.pid:
                try:
                    if os.readlink(f"/proc/{out}/exe") == os.path.realpath(self.executable):
                        return int(out)
                except OSError:
                    pass
        return None

    def run(self, update):
        self.shell.start()
        load = self.service.wait_type("load", timeout=90)
        # The page says when its second frame after load has rendered; the
        # window is on the screen once its pixels are no longer one flat colour.
        self.service.wait_type("frames-after-load", doc=load["doc"])
        window = wait_for(self.main_window, "the main window")
        self.session.wait_painted(window, self.checks / "window.png", "the page to be painted in the main window")
        self.shot("shot.png")
        if update:
            self.update()

    def update(self):
        # The start-up check asks first (whether or not the page has loaded by
        # then); that question is declined, so that the tray's check is the one
        # that installs.
        startup = self.service.wait_type("update-manifest")
        self.session.answer_dialog("Update available", "Escape")
        self.session.choose_from_tray_menu(self.shell.proc.pid, *CHECK_FOR_UPDATES)
        self.service.wait_type("update-manifest", after=startup["seq"])
        self.session.answer_dialog("Update available", "Return")
        archive = self.service.wait_type("update-archive", after=startup["seq"])
        window = self.main_window()
        wait_for(lambda: window is None or self.progress_shot(window), "the progress box in the page", interval=0.1)
        if window is None:
            raise DemoFailed("the main window went away before the progress box showed")

        status = self.shell.wait_exit()
        if status != 0:
            raise DemoFailed(f"the program ended with status {status} instead of handing over to the update script")
        new_pid = wait_for(self.successor, f"version {self.next_version} to start")
        try:
            self.check_new_version(new_pid, archive)
        finally:
            stop_pid(new_pid)

    def check_new_version(self, pid, archive):
        self.service.wait_type("load", after=archive["seq"], timeout=90)
        # Its own start-up check finds nothing newer and says nothing; the
        # tray's check then reports the version that runs.
        self.service.wait_type("update-manifest", after=archive["seq"])
        for _ in range(3):
            last = self.service.last_seq()
            self.session.choose_from_tray_menu(pid, *CHECK_FOR_UPDATES)
            self.service.wait_type("update-manifest", after=last)
            found = wait_for(lambda: next((t for t in ("No update available", "Update available", "Update")
                                           if self.session.search_name(f"^{t}$")), None), "the check's answer")
            if found == "Update":  # the start-up check was still running
                self.session.answer_dialog("Update", "Return")
                continue
            if found == "Update available":
                raise DemoFailed(f"the restarted program is not version {self.next_version}: "
                                 "it is offered the update again")
            self.session.wait_painted(self.session.dialog("No update available"), self.checks / "dialog.png",
                                      "the 'No update available' dialog to be painted")
            self.shot("update-restarted.png")
            self.session.answer_dialog("No update available", "Return")
            return
        raise DemoFailed("the restarted program's check never answered")


def stop_pid(pid):
    """Ends a program the demo's update started (not a child of this one)."""
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        wait_for(lambda: not os.path.exists(f"/proc/{pid}"), "the new version to end", timeout=10)
    except Timeout:
        os.kill(pid, signal.SIGKILL)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dir", type=pathlib.Path, required=True, help="the demo's folder (screenshots, logs)")
    parser.add_argument("--program", type=pathlib.Path, required=True, help="the installed program")
    parser.add_argument("--profile", type=pathlib.Path, required=True, help="the demo profile, kept between runs")
    parser.add_argument("--temp", type=pathlib.Path, required=True, help="the program's temp folder")
    parser.add_argument("--service", required=True, help="address of the running devservice")
    parser.add_argument("--next-version", required=True, help="the version devservice offers")
    parser.add_argument("--update", action="store_true", help="also update from the tray")
    args = parser.parse_args()

    harness.install_cleanup()
    service = Service(base_url=args.service)
    with XSession(args.dir / "x") as session:
        demo = Demo(args, session, service)
        try:
            demo.run(args.update)
        except (DemoFailed, Timeout) as e:
            sys.exit(f"demo: {e}; see {demo.shell.stderr_path}")
        finally:
            demo.shell.stop()
    print(f"demo: screenshots saved to {args.dir}")
    for path in demo.shots:
        print(path)


if __name__ == "__main__":
    main()
