"""End-to-end harness: the real nuvra-parlora on a private X server.

An XSession is one Xvfb (display chosen by the server through -displayfd)
with openbox and trayer. A Service is one tools/devservice on a port the OS
picks. A Shell is one run of the program with a profile folder of its own
(XDG_* and XDG_RUNTIME_DIR) and a stand-in `xdg-open` first on PATH that only
records what it was asked to open. Every wait polls a condition against a
deadline.
"""
import atexit
import json
import os
import pathlib
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

HERE = pathlib.Path(__file__).resolve().parent
SOURCE_DIR = pathlib.Path(os.environ.get("NUVRA_SOURCE_DIR", HERE.parents[1]))
BINARY = pathlib.Path(os.environ.get("NUVRA_BINARY", SOURCE_DIR / "build" / "nuvra-parlora"))
# The backend the program was built with (its NUVRA_PLATFORM): qt or gtk.
BACKEND = os.environ.get("NUVRA_E2E_BACKEND", "qt")
SHOTS = pathlib.Path(os.environ.get("NUVRA_E2E_SHOTS", BINARY.parent / "e2e-shots"))
DEVSERVICE = SOURCE_DIR / "tools" / "devservice" / "devservice.py"

# Generous: a loaded 2-core machine can take seconds to start WebKit.
TIMEOUT = float(os.environ.get("NUVRA_E2E_TIMEOUT", "45"))
SCREEN = (1600, 1000)
WINDOW_TITLE = "Nuvra Parlora"


class Timeout(AssertionError):
    pass


def wait_for(condition, what, timeout=TIMEOUT, interval=0.05):
    """Polls `condition` until it returns a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Timeout(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


_started = []


def track(proc):
    """Remembers a process so that stop_everything can end it."""
    _started.append(proc)
    return proc


def stop_everything():
    for proc in reversed(_started):
        stop_process(proc)
    _started.clear()


def install_cleanup():
    """Ends every process the harness started when the script exits or gets
    SIGTERM (a CTest timeout): they run in sessions of their own and would
    outlive it otherwise."""
    atexit.register(stop_everything)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))


def stop_process(proc, timeout=10):
    """Ends a process this harness started (and its process group)."""
    if proc is None or proc.poll() is not None:
        return
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()


class Started:
    """`with` starts the thing and always stops it, also when starting fails."""

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()


class XSession(Started):
    """Xvfb with a window manager and a system tray host."""

    def __init__(self, work_dir):
        self.work_dir = pathlib.Path(work_dir)
        self.procs = []
        self.display = None


    @property
    def env(self):
        env = dict(os.environ)
        env.pop("WAYLAND_DISPLAY", None)
        # Not the desktop's own session bus: its panel would take the tray icon.
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env["DISPLAY"] = self.display
        return env

    def _spawn(self, argv, log_name, **kwargs):
        log = open(self.work_dir / log_name, "wb")
        proc = track(subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, start_new_session=True,
                                      **kwargs))
        log.close()
        self.procs.append(proc)
        return proc

    def start(self):
        self.work_dir.mkdir(parents=True, exist_ok=True)
        read_end, write_end = os.pipe()
        xvfb = self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                            f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp", "-noreset"],
                           "xvfb.log", pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + TIMEOUT
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_end, 64) if ready else b""
            if not chunk:
                os.close(read_end)
                raise RuntimeError(f"Xvfb did not report its display (status {xvfb.poll()})")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        self.start_desktop()

    def start_desktop(self):
        """The tray host and the window manager on the new display."""
        # The tray host first: started after the window manager, its panel
        # now and then never gets mapped on a busy machine.
        self.start_trayer()
        self.start_window_manager()

    def start_trayer(self):
        self._spawn(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                     "--height", "32", "--SetDockType", "true", "--transparent", "false"],
                    "trayer.log", env=self.env)
        self.tray_panel = wait_for(lambda: self.search_name("^panel$"), "trayer's panel")[0]

    def start_window_manager(self):
        self._spawn(["openbox"], "openbox.log", env=self.env)
        wait_for(lambda: self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False).find("window id") >= 0,
                 "openbox to manage the screen")

    def stop(self):
        for proc in reversed(self.procs):
            stop_process(proc)
        self.procs.clear()

    # --- X tools

    def x(self, *argv, check=True, timeout=TIMEOUT):
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise RuntimeError(f"{' '.join(argv)} failed ({result.returncode}): {result.stderr.strip()}")
        return result.stdout

    def xdotool(self, *args, check=True):
        return self.x("xdotool", *[str(a) for a in args], check=check)

    def search_name(self, pattern, visible=True):
        args = ["search"] + (["--onlyvisible"] if visible else []) + ["--name", pattern]
        return [int(w) for w in self.xdotool(*args, check=False).split()]

    def windows_of(self, pid, visible=True):
        args = ["search"] + (["--onlyvisible"] if visible else []) + ["--pid", pid]
        return [int(w) for w in self.xdotool(*args, check=False).split()]

    def active_window(self):
        out = self.xdotool("getactivewindow", check=False).strip()
        return int(out) if out.isdigit() else None

    def geometry(self, window):
        """(x, y, width, height) of a window, in root coordinates."""
        out = self.x("xwininfo", "-id", str(window))
        fields = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            fields[key] = value.strip()
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                int(fields["Width"]), int(fields["Height"]))

    def children(self, window):
        """Direct child windows of `window`, each as (id, x, y, width, height)."""
        out = self.x("xwininfo", "-children", "-id", str(window))
        result = []
        for line in out.splitlines():
            line = line.strip()
            if not line.startswith("0x"):
                continue
            wid = int(line.split()[0], 16)
            geom = line.split()[-2]  # WxH+X+Y
            size, _, pos = geom.partition("+")
            w, _, h = size.partition("x")
            x, _, y = pos.partition("+")
            result.append((wid, int(x), int(y), int(w), int(h)))
        return result

    def painted(self, window, path, crop=None):
        """True once the window (or the part of it given as WxH+X+Y) shows more
        than one flat colour; `path` keeps the capture."""
        self.x("import", "-window", str(window), *(["-crop", crop] if crop else []), str(path))
        spread = self.x("convert", str(path), "-format", "%[fx:standard_deviation]", "info:")
        return float(spread.strip() or 0) > 0.01

    def pixel(self, path, x, y):
        """The (r, g, b) of one pixel of the image at `path`, 0 to 255; None
        when it cannot be read."""
        out = self.x("convert", str(path), "-format",
                     f"%[fx:round(255*p{{{x},{y}}}.r)],%[fx:round(255*p{{{x},{y}}}.g)],"
                     f"%[fx:round(255*p{{{x},{y}}}.b)]", "info:", check=False)
        try:
            return tuple(int(v) for v in out.strip().split(","))
        except ValueError:
            return None

    def wait_painted(self, window, path, what="the window to be painted", crop=None):
        """Waits until the window (or the part of it given as WxH+X+Y) is
        painted, as `painted` judges it; `path` keeps the last capture."""
        return wait_for(lambda: self.painted(window, path, crop), what, interval=0.1)

    # --- dialogs and the tray

    def dialog(self, title):
        """A shown window with exactly this title (a message dialog's)."""
        return wait_for(lambda: self.search_name(f"^{title}$"), f"the '{title}' dialog")[0]

    def answer_dialog(self, title, key):
        """Presses `key` in the dialog of that title and waits until it closes."""
        window = self.dialog(title)
        self.xdotool("windowactivate", "--sync", window, check=False)
        wait_for(lambda: self.active_window() == window, f"the '{title}' dialog to be active")
        self.xdotool("key", key)
        wait_for(lambda: not self.search_name(f"^{title}$"), f"the '{title}' dialog to close")

    def tray_icon_of(self, pid):
        """Centre of the tray icon of process `pid` in trayer, once it is embedded there."""
        def embedded():
            # One of the program's windows inside the panel: toolkits name
            # their icon windows as they like.
            px, py, pw, ph = self.geometry(self.tray_panel)
            for icon in self.windows_of(pid):
                x, y, w, h = self.geometry(icon)
                if w > 4 and h > 4 and px <= x and x + w <= px + pw and py <= y and y + h <= py + ph:
                    return (x + w // 2, y + h // 2)
            return None
        return wait_for(embedded, "the tray icon to be embedded in trayer")

    def click_at(self, x, y, button=1):
        """A click at a point of the screen."""
        self.xdotool("mousemove", "--sync", x, y)
        self.xdotool("click", button)

    def open_tray_menu_of(self, pid):
        """Right-clicks the tray icon of process `pid`; the menu's window and
        its (x, y, width, height)."""
        before = set(self.windows_of(pid))
        self.click_at(*self.tray_icon_of(pid), button=3)

        def menu():
            for w in set(self.windows_of(pid)) - before:
                geometry = self.geometry(w)
                if geometry[2] > 50 and geometry[3] > 50:
                    return (w, geometry)
            return None
        return wait_for(menu, "the tray menu to open")

    def choose_from_tray_menu(self, pid, *keys, when_open=None):
        """Opens the tray menu of process `pid` (then calls `when_open`, if
        given) and types `keys` into it until it closes. Keys that arrive
        before the menu holds the keyboard go elsewhere, so they are sent
        again while it stays open."""
        opened, _ = self.open_tray_menu_of(pid)
        if when_open:
            when_open()
        for _ in range(3):
            self.xdotool("key", *keys)
            try:
                wait_for(lambda: opened not in self.windows_of(pid), "the tray menu to close", timeout=10)
                return
            except Timeout:
                continue
        raise Timeout(f"the tray menu did not take the keys {' '.join(keys)}")

    def screenshot(self, name):
        SHOTS.mkdir(parents=True, exist_ok=True)
        path = SHOTS / name
        self.x("import", "-window", "root", str(path))
        return path


class Service(Started):
    """tools/devservice on a loopback port of the OS's choosing, with any
    further devservice arguments given; or, with `base_url`, one that is
    already running, started and stopped by someone else."""

    def __init__(self, work_dir=None, extra_args=(), base_url=None):
        self.work_dir = pathlib.Path(work_dir) if work_dir is not None else None
        self.extra_args = list(extra_args)
        self.proc = None
        self.base_url = base_url


    def start(self):
        self.work_dir.mkdir(parents=True, exist_ok=True)
        port_file = self.work_dir / "devservice.port"
        port_file.unlink(missing_ok=True)
        log = open(self.work_dir / "devservice.log", "wb")
        self.proc = track(subprocess.Popen(["python3", str(DEVSERVICE), "--port", "0", "--port-file",
                                            str(port_file), *self.extra_args],
                                           stdout=log, stderr=subprocess.STDOUT, start_new_session=True))
        log.close()
        wait_for(lambda: port_file.exists() or self.proc.poll() is not None, "devservice to listen")
        if self.proc.poll() is not None:
            raise RuntimeError("devservice ended: " + (self.work_dir / "devservice.log").read_text())
        self.port = int(port_file.read_text())
        self.base_url = f"http://127.0.0.1:{self.port}"

    def stop(self):
        stop_process(self.proc)

    def events(self):
        with urllib.request.urlopen(self.base_url + "/__events", timeout=TIMEOUT) as response:
            return json.load(response)

    def wait_event(self, what, predicate, after=-1, timeout=TIMEOUT):
        """The first logged event with seq > `after` that satisfies `predicate`."""
        def find():
            for event in self.events():
                if event["seq"] > after and predicate(event):
                    return event
            return None
        return wait_for(find, what, timeout)

    def wait_type(self, type_, after=-1, timeout=TIMEOUT, **fields):
        def matches(event):
            return event.get("type") == type_ and all(event.get(k) == v for k, v in fields.items())
        described = type_ + (" " + json.dumps(fields) if fields else "")
        return self.wait_event(f"the page to report {described}", matches, after, timeout)

    def last_seq(self):
        events = self.events()
        return events[-1]["seq"] if events else -1


STAND_IN_BROWSER = """#!/bin/sh
# Stands in for the user's browser: records the address and succeeds.
printf '%s\\n' "$*" >> "$NUVRA_E2E_OPENED"
"""


class Shell:
    """One run of nuvra-parlora with a profile of its own: a fresh one in
    `work_dir`, another shell's, or the folder `profile` (kept as it is)."""

    def __init__(self, session, work_dir, base_url=None, settings=None, same_profile_as=None, display=True,
                 profile=None):
        self.session = session
        self.work_dir = pathlib.Path(work_dir)
        self.work_dir.mkdir(parents=True, exist_ok=True)
        self.display = display
        self.proc = None
        self.stderr_path = self.work_dir / "stderr.txt"
        self.own_runtime_dir = same_profile_as is None
        if same_profile_as is not None:
            self.profile = same_profile_as.profile
            self.xdg = dict(same_profile_as.xdg)
        else:
            self.profile = pathlib.Path(profile) if profile is not None else self.work_dir / "profile"
            self.xdg = {var: self.profile / var.lower() for var in
                        ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME")}
            # Short on purpose: the instance socket lives here, and socket
            # paths are limited to 107 bytes.
            self.xdg["XDG_RUNTIME_DIR"] = pathlib.Path(tempfile.mkdtemp(prefix="nuvra-rt-"))
            for path in self.xdg.values():
                path.mkdir(parents=True, exist_ok=True)
            self.xdg["XDG_RUNTIME_DIR"].chmod(0o700)
        self.opened_log = self.profile / "opened.txt"
        self.config_dir = self.xdg["XDG_CONFIG_HOME"] / "com.nuvra.parlora"
        if settings is None and base_url is not None:
            settings = {"base_url": base_url}
        if settings is not None:
            self.config_dir.mkdir(parents=True, exist_ok=True)
            (self.config_dir / "settings.json").write_text(json.dumps(settings))
        bin_dir = self.profile / "bin"
        bin_dir.mkdir(exist_ok=True)
        browser = bin_dir / "xdg-open"
        browser.write_text(STAND_IN_BROWSER)
        browser.chmod(0o755)
        self.bin_dir = bin_dir

    @property
    def env(self):
        env = self.session.env if self.display else {k: v for k, v in os.environ.items()
                                                     if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update({k: str(v) for k, v in self.xdg.items()})
        env["PATH"] = f"{self.bin_dir}:{env.get('PATH', '/usr/bin:/bin')}"
        env["NUVRA_E2E_OPENED"] = str(self.opened_log)
        if os.geteuid() == 0:
            # Chromium's sandbox refuses root; test machines run as root, users do not.
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        return env

    def start(self):
        err = open(self.stderr_path, "wb")
        self.proc = track(subprocess.Popen([str(BINARY)], env=self.env, stdout=subprocess.DEVNULL, stderr=err,
                                           start_new_session=True))
        err.close()
        return self

    def run(self, timeout=TIMEOUT):
        """Starts the program and waits for it to end; gives its exit status."""
        self.start()
        return self.wait_exit(timeout)

    def wait_exit(self, timeout=TIMEOUT):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Timeout(f"nuvra-parlora did not exit within {timeout:.0f} s") from None

    def stop(self):
        stop_process(self.proc)
        if self.own_runtime_dir:
            shutil.rmtree(self.xdg["XDG_RUNTIME_DIR"], ignore_errors=True)

    @property
    def stderr(self):
        return self.stderr_path.read_text(errors="replace")

    def opened(self):
        try:
            return self.opened_log.read_text().splitlines()
        except FileNotFoundError:
            return []

    # --- the main window

    def main_windows(self, visible=True):
        titled = set(self.session.search_name(f"^{WINDOW_TITLE}$", visible))
        return [w for w in self.session.windows_of(self.proc.pid, visible) if w in titled]

    def wait_window(self, what="the main window to be shown"):
        return wait_for(lambda: self.main_windows(), what)[0]

    def wait_hidden(self):
        wait_for(lambda: not self.main_windows() and self.proc.poll() is None, "the main window to be hidden")

    def close_with_alt_f4(self, window):
        """Closes the main window as a user does and waits until it is hidden.
        The window manager closes whichever window it holds active, so the key
        is pressed only while this one is; on a loaded machine the focus can
        still be on its way, and then the key is pressed again."""
        def hidden_after_press():
            if not self.main_windows():
                return True
            self.activate(window)
            self.key("alt+F4")
            try:
                wait_for(lambda: not self.main_windows(), "the window manager to close the window", timeout=5)
                return True
            except Timeout:
                return None
        wait_for(hidden_after_press, "the main window to be hidden")
        self.wait_hidden()

    def activate(self, window):
        self.session.xdotool("windowactivate", "--sync", window, check=False)
        wait_for(lambda: self.session.active_window() == window, "the main window to be active")

    def click(self, window, x, y, button=1):
        self.session.xdotool("mousemove", "--window", window, x, y)
        self.session.xdotool("click", button)

    def key(self, *keys):
        self.session.xdotool("key", *keys)

    # --- the tray icon

    def tray_icon(self):
        """Centre of the program's icon in trayer, once it is embedded there."""
        return self.session.tray_icon_of(self.proc.pid)

    def click_at(self, x, y, button=1):
        """A click at a point of the screen."""
        self.session.click_at(x, y, button)

    def click_tray_icon(self, button):
        self.click_at(*self.tray_icon(), button=button)

    def open_tray_menu(self):
        """Right-clicks the tray icon; the menu's window and its (x, y, width, height)."""
        return self.session.open_tray_menu_of(self.proc.pid)


class InstalledShell(Shell):
    """The program started from an install folder of its own (not the build's
    binary), with a temp folder of its own."""

    def __init__(self, session, work_dir, executable, temp_dir, **kwargs):
        super().__init__(session, work_dir, **kwargs)
        self.executable = executable
        self.temp_dir = temp_dir

    @property
    def env(self):
        env = super().env
        env["TMPDIR"] = str(self.temp_dir)
        return env

    def start(self):
        err = open(self.stderr_path, "wb")
        self.proc = track(subprocess.Popen([str(self.executable)], env=self.env, stdout=subprocess.DEVNULL,
                                           stderr=err, start_new_session=True))
        err.close()
        return self


class Workspace:
    """A scratch folder per test run under the system temp folder."""

    def __init__(self, name):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix=f"nuvra-e2e-{name}-"))

    def case(self, name):
        path = self.root / name
        path.mkdir(parents=True, exist_ok=True)
        return path

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class SessionCase(unittest.TestCase):
    """One X session for the whole class; a fresh service and profile per test.

    Subclasses name their workspace with `workspace_name`."""

    workspace_name = "e2e"

    def service_arguments(self):
        """Extra devservice arguments for this test; self.dir is set."""
        return []

    @classmethod
    def create_session(cls, work_dir):
        """The class's X session, not started yet."""
        return XSession(work_dir)

    @classmethod
    def setUpClass(cls):
        cls.workspace = Workspace(cls.workspace_name)
        cls.x = cls.create_session(cls.workspace.case("x"))
        try:
            cls.x.start()
        except BaseException:
            cls.x.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()
        cls.workspace.remove()

    def setUp(self):
        self.dir = self.workspace.case(self._testMethodName)
        self.service = Service(self.dir / "service", self.service_arguments())
        self.addCleanup(self.service.stop)
        self.service.start()


class ShellSessionCase(SessionCase):
    """A SessionCase whose tests start the program, each run with a profile
    of its own, all stopped when the test ends."""

    def setUp(self):
        self.shells = []
        super().setUp()

    def tearDown(self):
        for shell in self.shells:
            shell.stop()

    def launch(self, prefix="", **kwargs):
        kwargs.setdefault("base_url", self.service.base_url + prefix)
        shell = Shell(self.x, self.dir / f"shell{len(self.shells)}", **kwargs)
        self.shells.append(shell)
        return shell.start()

    def open_app(self, prefix=""):
        """Starts the program and waits until its page has loaded and its window is active."""
        shell = self.launch(prefix)
        load = self.service.wait_type("load", path=prefix + "/parlora")
        window = shell.wait_window()
        shell.activate(window)
        return shell, window, load


def press_until_seen(shell, service, key, after, what):
    """Presses `key` until the page reports it: a window's first keys can be
    lost while the toolkit hands it the focus. Returns the page's report."""
    def answered():
        shell.key(key)
        try:
            return service.wait_type("dom-keydown", after=after, code=key, timeout=2)
        except Timeout:
            return None
    return wait_for(answered, what)


PULSE_SCRIPT = """\
load-module module-native-protocol-unix socket={socket} auth-anonymous=1
load-module module-null-sink sink_name=speakers
{microphone}
set-default-sink speakers
"""
# The microphones: module-sine-source renders in blocks of two seconds, so
# what it captures arrives about 1.5 s late; a sine played into a null sink
# and captured from its monitor follows its clients' latency instead.
MICROPHONES = {
    "sine-source": "load-module module-sine-source source_name=microphone frequency=440\n"
                   "set-default-source microphone",
    # Engines list no monitor as a microphone: a remapped source stands on it.
    "sine-monitor": "load-module module-null-sink sink_name=line\n"
                    "load-module module-sine sink=line frequency=440\n"
                    "load-module module-remap-source master=line.monitor source_name=microphone\n"
                    "set-default-source microphone",
}


class PulseAudio(Started):
    """Debian's pulseaudio on a runtime folder of its own, with a 440 Hz
    sine as the default microphone (one of MICROPHONES) and a null sink as
    the speakers. Clients reach it through `env` (PULSE_SERVER), never the
    user's own."""

    def __init__(self, work_dir, microphone="sine-source"):
        self.work_dir = pathlib.Path(work_dir)
        self.microphone = microphone
        self.proc = None
        # Short: the socket path is limited to 107 bytes.
        self.runtime = None

    @property
    def env(self):
        return {"PULSE_SERVER": f"unix:{self.runtime / 'native'}"}

    def start(self):
        self.work_dir.mkdir(parents=True, exist_ok=True)
        self.runtime = pathlib.Path(tempfile.mkdtemp(prefix="nuvra-pa-"))
        self.runtime.chmod(0o700)
        script = self.work_dir / "pulse.pa"
        script.write_text(PULSE_SCRIPT.format(socket=self.runtime / "native", microphone=MICROPHONES[self.microphone]))
        home = self.work_dir / "home"
        home.mkdir(exist_ok=True)
        env = {k: v for k, v in os.environ.items() if k not in ("PULSE_SERVER", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY")}
        env.update({"HOME": str(home), "XDG_RUNTIME_DIR": str(self.runtime), "PULSE_RUNTIME_PATH": str(self.runtime),
                    "PULSE_STATE_PATH": str(self.work_dir / "state")})
        log = open(self.work_dir / "pulseaudio.log", "wb")
        self.proc = track(subprocess.Popen(
            ["pulseaudio", "-n", "-F", str(script), "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--log-target=stderr"], env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True))
        log.close()
        client_env = dict(env, **self.env)

        def answering():
            if self.proc.poll() is not None:
                raise RuntimeError("pulseaudio ended: " + (self.work_dir / "pulseaudio.log").read_text())
            info = subprocess.run(["pactl", "info"], env=client_env, capture_output=True, text=True)
            return info.returncode == 0 and "Default Source: " in info.stdout and "n/a" not in info.stdout
        wait_for(answering, "pulseaudio to serve its socket")

    def stop(self):
        stop_process(self.proc)
        if self.runtime:
            shutil.rmtree(self.runtime, ignore_errors=True)


class AudioXSession(XSession):
    """An XSession whose programs have the private PulseAudio above."""

    def __init__(self, work_dir, microphone="sine-source"):
        super().__init__(work_dir)
        self.microphone = microphone

    def start(self):
        self.pulse = PulseAudio(self.work_dir / "pulse", self.microphone)
        self.pulse.start()
        super().start()

    @property
    def env(self):
        env = super().env
        env.update(self.pulse.env)
        return env

    def stop(self):
        super().stop()
        if getattr(self, "pulse", None):
            self.pulse.stop()
