#!/usr/bin/env python3
"""The Windows program end to end under Wine, with the stand-in WebView2
runtime (webview2_standin/) beside a test copy of Nuvra_Parlora.exe.

The runtime reaches this test over a loopback TCP connection to the port in
NUVRA_TEST_WEBVIEW_PORT: it reports what the program asks of it (the document
script, navigations, scripts run, settings) and does what a page or the
engine would when told (a navigation ends, a page posts a message, a process
fails). TCP rather than a named pipe: the test runs on the build machine,
outside Wine, where a Windows pipe cannot be reached, while Wine's sockets
are the host's own.

Runs in the Wine prefix of WINEPREFIX, on the display of DISPLAY
(scripts/test-windows); the program's settings there are set for each case
and put back after.

    NUVRA_E2E_PROGRAM=.../program/Nuvra_Parlora.exe NUVRA_E2E_INPUT=... NUVRA_E2E_BROWSER=... \\
        python3 tests/windows_e2e/windows_e2e_test.py [-k name]

The update case also needs NUVRA_E2E_UPDATE_PROGRAM, NUVRA_E2E_UPDATE_KEY and
NUVRA_E2E_STAND_IN_COMMAND (CTest passes them all) and nuvra-release, which
scripts/test-windows builds first; it is skipped without them.
"""
import json
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "e2e"))

from harness import wait_for  # noqa: E402

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
PROGRAM = pathlib.Path(os.environ.get("NUVRA_E2E_PROGRAM", ""))
# For the update: the build of the program that trusts the update key made
# for the build folder and asks nuvra-update.test for updates, that key, the
# update stand-ins' program (tests/update_windows) and the publisher's tool.
UPDATE_PROGRAM = os.environ.get("NUVRA_E2E_UPDATE_PROGRAM", "")
UPDATE_KEY = os.environ.get("NUVRA_E2E_UPDATE_KEY", "")
STAND_IN_COMMAND = os.environ.get("NUVRA_E2E_STAND_IN_COMMAND", "")
RELEASE_TOOL = pathlib.Path(os.environ.get("NUVRA_RELEASE_TOOL",
                                           SOURCE_DIR / "build" / "tools" / "release" / "nuvra-release"))
INPUT = os.environ.get("NUVRA_E2E_INPUT", "")
BROWSER = os.environ.get("NUVRA_E2E_BROWSER", "")
TIMEOUT = float(os.environ.get("NUVRA_E2E_TIMEOUT", "30"))

# Nothing listens there: the stand-in runtime loads no page, it only says so.
SERVICE = "http://127.0.0.1:9"
MAIN_URL = SERVICE + "/parlora"
IDENTIFIER = "com.nuvra.parlora"

VK_F5 = 0x74
VK_F8 = 0x77
VK_SHIFT = 0x10
CANNOT_CONNECT = 12  # COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT
CAPTURE = SERVICE + "/__nuvra_ptt_capture"
SIGN_IN_START = SERVICE + "/oidc/google/start"
FOREIGN = "https://ads.example/landing"
# How long an attack is given to do harm once it ran; the sign-in's request
# to the service (nobody listens) fails within milliseconds.
SETTLE = 1.5
# The tray menu from its bottom: Quit, then (past the separator) the rest.
MENU_QUIT = 1


def windows_path(path):
    """A host path as Wine's Z: drive shows it."""
    return "Z:" + str(path).replace("/", "\\")


def helper(*args):
    done = subprocess.run(["wine", INPUT, *args], capture_output=True, text=True, timeout=TIMEOUT)
    if done.returncode != 0:
        raise AssertionError(f"input helper {args}: {done.stderr.strip()}")
    return done.stdout


def answer_of(script):
    """The arguments of a page command's answer script, or None for another script."""
    name = "window.__nuvraInvokeAnswer("
    start = script.find(name)
    if start < 0:
        return None
    return json.loads("[" + script[start + len(name):script.rindex(")")] + "]")


class Runtime:
    """The test's end of the line to the stand-in runtime: one connection for
    each program run that loads it, the newest one the one commands go to."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.reports = []
        self.connections = []
        self.ended = set()
        self.changed = threading.Condition()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            with self.changed:
                self.connections.append(connection)
                index = len(self.connections) - 1
                self.changed.notify_all()
            threading.Thread(target=self._read, args=(connection, index), daemon=True).start()

    def _read(self, connection, index):
        pending = b""
        while True:
            try:
                data = connection.recv(65536)
            except OSError:
                data = b""
            if not data:
                break
            pending += data
            *lines, pending = pending.split(b"\n")
            with self.changed:
                self.reports.extend(dict(json.loads(line), connection=index) for line in lines if line)
                self.changed.notify_all()
        with self.changed:
            self.ended.add(index)
            self.changed.notify_all()

    def close(self):
        self.listener.close()
        for connection in self.connections:
            connection.close()

    def send(self, **command):
        with self.changed:
            self.changed.wait_for(lambda: self.connections, TIMEOUT)
            connection = self.connections[-1]
        connection.sendall((json.dumps(command) + "\n").encode())

    def last(self):
        """The index of the newest report: waits count from after it."""
        with self.changed:
            return len(self.reports) - 1

    def matching(self, what, after=-1, **fields):
        with self.changed:
            return [(i, r) for i, r in enumerate(self.reports)
                    if i > after and r.get("what") == what and all(r.get(k) == v for k, v in fields.items())]

    def wait(self, what, after=-1, timeout=TIMEOUT, **fields):
        """The first report `what` after index `after` whose fields match: (index, report)."""
        with self.changed:
            self.changed.wait_for(lambda: self.matching(what, after, **fields), timeout)
        found = self.matching(what, after, **fields)
        if not found:
            raise AssertionError(f"no '{what}' {fields} from the runtime; it reported: {self.reports[after + 1:]}")
        return found[0]

    def wait_closed(self, connection=0, timeout=TIMEOUT):
        with self.changed:
            return self.changed.wait_for(lambda: connection in self.ended, timeout)

    def scripts(self, after=-1):
        return [r["script"] for _, r in self.matching("execute-script", after)]

    def wait_script(self, predicate, after=-1, what="a script"):
        def seen():
            return next(((i, s) for i, s in ((i, r["script"]) for i, r in self.matching("execute-script", after))
                         if predicate(s)), None)
        return wait_for(seen, what)


class Program:
    """One run of the test copy of the program under Wine."""

    def __init__(self, work, runtime, extra_env=None, executable=PROGRAM, cwd=None):
        self.stderr_path = work / f"stderr-{time.monotonic_ns()}.txt"
        env = dict(os.environ, NUVRA_TEST_WEBVIEW_PORT=str(runtime.port),
                   NUVRA_E2E_BROWSER_LOG=windows_path(work / "browser.log"))
        env.update(extra_env or {})
        with open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen(["wine", str(executable)], env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                                         stderr=err)

    @property
    def stderr(self):
        return self.stderr_path.read_text(errors="replace")

    def wait(self, timeout=TIMEOUT):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class WindowsProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for name, value in (("NUVRA_E2E_PROGRAM", PROGRAM), ("NUVRA_E2E_INPUT", INPUT), ("NUVRA_E2E_BROWSER", BROWSER)):
            if not str(value) or not pathlib.Path(value).exists():
                raise unittest.SkipTest(f"{name} names no file")
        roaming, local = helper("folders").splitlines()[:2]
        to_host = subprocess.run(["winepath", "-u", roaming, local], capture_output=True, text=True, check=True)
        roaming, local = (pathlib.Path(p) for p in to_host.stdout.splitlines())
        cls.config_dir = roaming / IDENTIFIER
        cls.profile_dir = local / IDENTIFIER
        cls.saved = pathlib.Path(tempfile.mkdtemp(prefix="nuvra-windows-e2e-"))
        for folder, name in ((cls.config_dir, "config"), (cls.profile_dir, "profile")):
            if folder.exists():
                shutil.move(str(folder), cls.saved / name)
        # Addresses go to the recording browser.
        browser = f'"{windows_path(BROWSER)}" "%1"'
        cls.old_handlers = (helper("url-handler", browser, browser).splitlines() + ["", ""])[:2]

    @classmethod
    def tearDownClass(cls):
        helper("url-handler", *cls.old_handlers)
        for folder, name in ((cls.config_dir, "config"), (cls.profile_dir, "profile")):
            shutil.rmtree(folder, ignore_errors=True)
            if (cls.saved / name).exists():
                shutil.move(str(cls.saved / name), folder)
        shutil.rmtree(cls.saved, ignore_errors=True)

    def setUp(self):
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="nuvra-windows-e2e-case-"))
        self.addCleanup(shutil.rmtree, self.work, True)
        self.config_dir.mkdir(parents=True, exist_ok=True)
        self.addCleanup(shutil.rmtree, self.config_dir, True)
        self.write_settings("key:F8")
        self.runtime = Runtime()
        self.addCleanup(self.runtime.close)
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.stop()
        unsupported = self.runtime.matching("unsupported")
        self.assertEqual(unsupported, [], "the program called what the stand-in runtime does not offer")

    def write_settings(self, binding):
        (self.config_dir / "settings.json").write_text(json.dumps({"base_url": SERVICE, "ptt_binding": binding}))

    def start(self, **kwargs):
        program = Program(self.work, self.runtime, **kwargs)
        self.programs.append(program)
        return program

    def start_and_load(self, after=-1, **kwargs):
        """Starts the program and lets its first page load; the index of the page's "document" report."""
        program = self.start(**kwargs)
        _, env = self.runtime.wait("environment", after)
        self.pid = env["pid"]
        self.runtime.wait("navigation-starting", after, url=MAIN_URL, cancelled=False)
        self.runtime.send(do="complete", success=True)
        index, _ = self.runtime.wait("document", after, url=MAIN_URL)
        return program, index

    def post_call(self, call_id, command, args=None, source=MAIN_URL, key="doc-1"):
        after = self.runtime.last()
        message = {"key": key, "id": call_id, "command": command}
        if args is not None:
            message["args"] = args
        self.runtime.send(do="message", source=source, message=json.dumps(message))
        self.runtime.wait("message-delivered", after)
        return after

    def call(self, call_id, command, args=None, **kwargs):
        """A page command posted by the service's page: its answer's (ok, value)."""
        after = self.post_call(call_id, command, args, **kwargs)
        _, script = self.runtime.wait_script(lambda s: (answer_of(s) or [None, None])[1] == call_id, after,
                                             f"the answer to call {call_id}")
        _, _, ok, value = answer_of(script)
        return ok, value

    def window(self):
        after = self.runtime.last()
        self.runtime.send(do="window")
        return self.runtime.wait("window", after)[1]

    def user_acts(self):
        """A key the user presses: the system's last input, which the program
        takes as the action a user-initiated request came from."""
        helper("key", str(VK_SHIFT), "down")
        helper("key", str(VK_SHIFT), "up")

    def navigates(self, url, user=False, by="page"):
        """A top-level navigation (by the page, or by a frame inside it); its
        navigation-starting report."""
        after = self.runtime.last()
        self.runtime.send(do="page-navigates", url=url, user=user, by=by)
        return self.runtime.wait("navigation-starting", after, url=url)[1]

    def binding(self, call_id):
        ok, binding = self.call(call_id, "get_ptt_binding", {})
        self.assertTrue(ok, binding)
        return binding["token"]

    def boxes(self, caption):
        return int(helper("count-boxes", caption).strip())

    def browser_opened(self):
        log = self.work / "browser.log"
        return log.read_text().splitlines() if log.exists() else []

    # --- the cases

    def test_start_up_loads_the_service_with_the_bridge_and_answers_page_commands(self):
        program, loaded = self.start_and_load()
        runtime = self.runtime
        _, env = runtime.wait("environment")
        self.assertEqual(env["environment"], 1)
        self.assertTrue(env["user_data"].endswith(f"\\{IDENTIFIER}\\WebView2"), env["user_data"])
        # The bridge is in place before the first page: its document ran it.
        scripts = [r["script"] for _, r in runtime.matching("document-script")]
        self.assertEqual(len(scripts), 1)
        self.assertTrue(scripts[0].startswith("if (window === window.top) {"), scripts[0][:80])
        # The top document's own navigations are announced: window.navigation's
        # `navigate` fires for no frame of another origin.
        for name in ("window.__nuvraInvoke", "window.__NUVRA_DESKTOP__", "window.chrome.webview",
                     "n.addEventListener('navigate'", '"nuvra-navigation " + e.destination.url'):
            self.assertIn(name, scripts[0])
        self.assertEqual(runtime.wait("document", url=MAIN_URL)[1]["scripts"], 1)
        first_navigate, _ = runtime.wait("navigate")
        self.assertLess(runtime.wait("document-script")[0], first_navigate)
        settings = {r["name"]: r["value"] for _, r in runtime.matching("setting")}
        self.assertEqual(settings, {"AreDevToolsEnabled": False, "AreDefaultContextMenusEnabled": False})
        window = wait_for(lambda: (lambda w: w["visible"] and w)(self.window()), "the window to show")
        self.assertEqual(window["title"], "Nuvra Parlora")
        _, bounds = runtime.wait("bounds")
        self.assertEqual(runtime.matching("bounds")[-1][1]["rect"], window["client"])

        # Page commands, answered into the page that asked.
        self.assertEqual(self.call(1, "get_ptt_binding", {}), (True, {"label": "Key F8", "token": "key:F8"}))
        self.assertEqual(self.call(2, "set_ptt_binding", {"token": "mouse:2"})[0], True)
        ok, binding = self.call(3, "get_ptt_binding")
        self.assertEqual((ok, binding["token"]), (True, "mouse:2"))
        ok, reason = self.call(4, "no_such_command", {})
        self.assertFalse(ok)
        self.assertIn("no_such_command", reason)
        ok, reason = self.call(5, "set_ptt_binding", {"token": 5})
        self.assertFalse(ok)
        self.assertIn("token", reason)
        wait_for(lambda: json.loads((self.config_dir / "settings.json").read_text())["ptt_binding"] == "mouse:2",
                 "the new binding in the settings file")

        # A frame of another origin, or a page the service did not serve,
        # gets no answer: the next call of the page itself shows that the
        # refused ones were handled before it.
        after = runtime.last()
        self.post_call(6, "get_ptt_binding", {}, source="https://ads.example/frame.html")
        self.post_call(7, "get_ptt_binding", {}, source="http://127.0.0.1:10/parlora")
        self.post_call(8, "get_ptt_binding", {}, source="about:blank")
        self.assertTrue(self.call(9, "get_ptt_binding", {})[0])
        answered = [answer_of(s)[1] for s in runtime.scripts(after) if answer_of(s)]
        self.assertEqual(answered, [9])
        # A message that is no string is no call.
        runtime.send(do="message", source=MAIN_URL, message={"key": "doc-1", "id": 10, "command": "get_ptt_binding"})
        self.assertTrue(self.call(11, "get_ptt_binding", {})[0])
        self.assertNotIn(10, [answer_of(s)[1] for s in runtime.scripts(after) if answer_of(s)])

        # The microphone goes to the service's page without a question; a
        # frame of another origin gets nothing; nothing is kept in the profile.
        mark = runtime.last()
        runtime.send(do="permission", uri=MAIN_URL, kind="microphone")
        _, granted = runtime.wait("permission", mark)
        self.assertEqual((granted["state"], granted["saves_in_profile"]), ("allow", False))
        mark = runtime.last()
        runtime.send(do="permission", uri="https://ads.example/frame.html", kind="microphone")
        self.assertEqual(runtime.wait("permission", mark)[1]["state"], "deny")
        # A frame's own request, even one of the service's origin, is refused
        # and handled there: the page's handler never sees it.
        mark = runtime.last()
        runtime.send(do="frame-created", name="embed")
        _, frame = runtime.wait("frame-created", mark)
        self.assertEqual(frame["permission_handlers"], 1)
        runtime.send(do="frame-permission", frame=frame["frame"], uri=SERVICE + "/embed.html", kind="microphone")
        _, refused = runtime.wait("permission", mark)
        self.assertEqual((refused["state"], refused["from_frame"], refused["handled"], refused["saves_in_profile"]),
                         ("deny", True, True, False))
        self.assertIsNone(program.proc.poll(), program.stderr)


    def test_push_to_talk_from_keys_and_side_buttons_reaches_the_page(self):
        program, loaded = self.start_and_load()
        runtime = self.runtime
        press = "window.__nuvraPtt && window.__nuvraPtt.press();"
        release = "window.__nuvraPtt && window.__nuvraPtt.release();"

        def talk(down, up):
            after = runtime.last()
            helper(*down)
            pressed, _ = runtime.wait_script(lambda s: s == press, after, "the press snippet")
            helper(*up)
            runtime.wait_script(lambda s: s == release, pressed, "the release snippet")
            return after

        # The bound key, through the system's input (the program's hooks).
        after = talk(("key", str(VK_F8), "down"), ("key", str(VK_F8), "up"))
        self.assertEqual([s for s in runtime.scripts(after) if "__nuvraPtt" in s], [press, release])
        # Another key talks not.
        after = runtime.last()
        helper("key", str(VK_F5), "down")
        helper("key", str(VK_F5), "up")
        self.assertTrue(self.call(1, "get_ptt_binding", {})[0])
        self.assertEqual([s for s in runtime.scripts(after) if "__nuvraPtt" in s], [])

        # A side button, once the page binds it.
        self.assertTrue(self.call(2, "set_ptt_binding", {"token": "mouse:2"})[0])
        after = talk(("button", "2", "down"), ("button", "2", "up"))
        self.assertEqual([s for s in runtime.scripts(after) if "__nuvraPtt" in s], [press, release])
        # The side button never moves the web view back or forward.
        helper("button", "1", "down")
        helper("button", "1", "up")
        self.assertTrue(self.call(3, "get_ptt_binding", {})[0])
        self.assertEqual(runtime.matching("navigate", loaded), [])
        self.assertEqual(runtime.matching("navigation-starting", loaded), [])
        self.assertIsNone(program.proc.poll(), program.stderr)

    def test_other_addresses_go_to_the_browser_and_never_into_the_window(self):
        program, loaded = self.start_and_load()
        runtime = self.runtime
        # A link of the service's own stays in the window.
        runtime.send(do="page-navigates", url=SERVICE + "/voice/", user=True)
        runtime.wait("navigation-starting", loaded, url=SERVICE + "/voice/", cancelled=False)
        runtime.send(do="complete", success=True)
        loaded, _ = runtime.wait("document", loaded, url=SERVICE + "/voice/")

        # Another site's, clicked or opened as a new window, goes to the browser.
        self.user_acts()
        runtime.send(do="page-navigates", url="https://elsewhere.example/a?b=1", user=True)
        runtime.wait("navigation-starting", loaded, url="https://elsewhere.example/a?b=1", cancelled=True)
        wait_for(lambda: "https://elsewhere.example/a?b=1" in self.browser_opened(), "the browser to open the link")
        self.user_acts()
        runtime.send(do="new-window", url="https://elsewhere.example/new", user=True)
        _, asked = runtime.wait("new-window", loaded)
        self.assertEqual((asked["handled"], asked["new_window"]), (True, False))
        wait_for(lambda: "https://elsewhere.example/new" in self.browser_opened(), "the browser to open the new window")
        # Neither ever became the window's page.
        self.assertEqual(runtime.matching("document", loaded), [])
        # A new window no user action asked for opens nowhere.
        mark = runtime.last()
        runtime.send(do="new-window", url="https://elsewhere.example/popup", user=False)
        self.assertTrue(runtime.wait("new-window", mark)[1]["handled"])
        # What the window cannot show is kept from it, and not opened either.
        runtime.send(do="page-navigates", url="file:///C:/windows/win.ini", user=True)
        runtime.wait("navigation-starting", loaded, url="file:///C:/windows/win.ini", cancelled=True)
        self.assertTrue(self.call(1, "get_ptt_binding", {}, source=SERVICE + "/voice/")[0])
        self.assertEqual(self.browser_opened(), ["https://elsewhere.example/a?b=1", "https://elsewhere.example/new"])
        self.assertIsNone(program.proc.poll(), program.stderr)

    def test_a_page_that_does_not_load_shows_the_failure_page_and_tries_again(self):
        program = self.start()
        runtime = self.runtime
        runtime.wait("navigation-starting", url=MAIN_URL, cancelled=False)
        runtime.send(do="complete", success=False, status=CANNOT_CONNECT)
        shown, page = runtime.wait("navigate-to-string")
        self.assertIn("127.0.0.1:9", page["html"])
        # Our own failure page is no navigation of the page's: it is shown.
        runtime.wait("navigation-starting", shown, url="about:blank", cancelled=False)
        runtime.send(do="complete", success=True)
        # The first try again comes by itself a second later.
        retried, _ = runtime.wait("navigate", shown, url=MAIN_URL)
        runtime.wait("navigation-starting", retried, url=MAIN_URL, cancelled=False)
        runtime.send(do="complete", success=True)
        loaded, _ = runtime.wait("document", retried, url=MAIN_URL)

        # F5 and Ctrl+R inside the web view reload the page, not the engine.
        runtime.send(do="key", key=VK_F5)
        _, key = runtime.wait("accelerator-key", loaded)
        self.assertTrue(key["handled"])
        runtime.wait("reload", loaded, url=MAIN_URL)
        self.assertIsNone(program.proc.poll(), program.stderr)

    def test_the_window_recovers_when_the_engine_loses_a_process(self):
        program, loaded = self.start_and_load()
        runtime = self.runtime
        # The page's renderer: the same web view loads the page again.
        runtime.send(do="process-failed", kind="renderer")
        reload, _ = runtime.wait("reload", loaded, url=MAIN_URL)
        runtime.wait("navigation-starting", reload, url=MAIN_URL, cancelled=False)
        runtime.send(do="complete", success=True)
        loaded, _ = runtime.wait("document", reload, url=MAIN_URL)
        # A renderer that hangs is treated as gone.
        runtime.send(do="process-failed", kind="unresponsive")
        reload, _ = runtime.wait("reload", loaded, url=MAIN_URL)
        runtime.wait("navigation-starting", reload, url=MAIN_URL, cancelled=False)
        runtime.send(do="complete", success=True)
        loaded, _ = runtime.wait("document", reload, url=MAIN_URL)
        # A frame's renderer or the GPU process leave the page alone.
        for kind in ("frame-renderer", "gpu"):
            runtime.send(do="process-failed", kind=kind)
        self.assertTrue(self.call(1, "get_ptt_binding", {})[0])
        self.assertEqual(runtime.matching("reload", loaded) + runtime.matching("navigate", loaded), [])

        # The browser process: a new environment and controller, the bridge
        # again, and the page the window was on.
        runtime.send(do="page-navigates", url=SERVICE + "/voice/", user=True)
        runtime.send(do="complete", success=True)
        loaded, _ = runtime.wait("document", loaded, url=SERVICE + "/voice/")
        runtime.send(do="process-failed", kind="browser")
        runtime.wait("close", loaded, environment=1)
        renewed, env = runtime.wait("environment", loaded, environment=2)
        self.assertEqual(env["user_data"], runtime.wait("environment", environment=1)[1]["user_data"])
        runtime.wait("controller", renewed, environment=2)
        runtime.wait("document-script", renewed)
        again, _ = runtime.wait("navigate", renewed, url=SERVICE + "/voice/")
        runtime.wait("navigation-starting", again, url=SERVICE + "/voice/", cancelled=False)
        runtime.send(do="complete", success=True)
        runtime.wait("document", again, url=SERVICE + "/voice/")
        # Page commands work in the new web view.
        self.assertTrue(self.call(2, "get_ptt_binding", {}, source=SERVICE + "/voice/")[0])
        self.assertTrue(self.window()["visible"])
        self.assertIsNone(program.proc.poll(), program.stderr)

    def test_a_second_start_shows_the_first_window_and_quit_releases_push_to_talk_and_ends(self):
        first, loaded = self.start_and_load()
        runtime = self.runtime
        wait_for(lambda: self.window()["visible"], "the window to show")
        # Closing the window hides it; the program stays in the tray.
        runtime.send(do="close-window")
        wait_for(lambda: not self.window()["visible"], "the window to hide")
        self.assertIsNone(first.proc.poll(), first.stderr)

        second = self.start()
        self.assertEqual(second.wait(), 0, second.stderr)
        self.assertIn("Nuvra Parlora is already running.", second.stderr)
        wait_for(lambda: (lambda w: w["visible"] and not w["iconic"])(self.window()), "the first window to come back")
        self.assertEqual(len(runtime.matching("environment")), 1, "the second start made a web view")

        # Quit from the tray menu while talking: the page hears the release,
        # and the program ends with status 0.
        mark = runtime.last()
        helper("key", str(VK_F8), "down")
        pressed, _ = runtime.wait_script(lambda s: s.endswith("__nuvraPtt.press();"), mark, "the press snippet")
        helper("tray-menu", str(self.pid), str(MENU_QUIT))
        self.assertEqual(first.wait(), 0, first.stderr)
        helper("key", str(VK_F8), "up")
        runtime.wait_script(lambda s: s.endswith("__nuvraPtt.release();"), pressed, "the release snippet")
        self.assertTrue(runtime.wait_closed(), "the runtime's line stayed open")


    def test_the_camera_needs_the_users_yes_and_that_answer_is_kept(self):
        program, loaded = self.start_and_load()
        runtime = self.runtime
        # The question waits on a thread of its own; the request is held open
        # with a deferral meanwhile, and the page goes on.
        runtime.send(do="permission", uri=MAIN_URL, kind="camera")
        self.assertTrue(self.call(1, "get_ptt_binding", {})[0])
        self.assertEqual(runtime.matching("permission", loaded), [])
        question = helper("answer-box", "Nuvra Parlora", "yes")
        self.assertIn("127.0.0.1:9", question)
        _, answer = runtime.wait("permission", loaded)
        self.assertEqual((answer["state"], answer["deferred"], answer["saves_in_profile"]), ("allow", True, False))
        # Asked once: the next request is answered at once.
        mark = runtime.last()
        runtime.send(do="permission", uri=MAIN_URL, kind="camera")
        _, again = runtime.wait("permission", mark)
        self.assertEqual((again["state"], again["deferred"]), ("allow", False))
        self.assertIsNone(program.proc.poll(), program.stderr)

    def test_log_off_releases_push_to_talk_and_ends_the_program(self):
        program, loaded = self.start_and_load()
        runtime = self.runtime
        helper("key", str(VK_F8), "down")
        pressed, _ = runtime.wait_script(lambda s: s.endswith("__nuvraPtt.press();"), loaded, "the press snippet")
        runtime.send(do="end-session")
        _, query = runtime.wait("query-end-session", pressed)
        self.assertTrue(query["may_end"])
        # The release reaches the page before the program ends.
        runtime.wait_script(lambda s: s.endswith("__nuvraPtt.release();"), pressed, "the release snippet")
        self.assertEqual(program.wait(), 0, program.stderr)
        helper("key", str(VK_F8), "up")


    # --- the attack table: hostile content inside the service's page. Its
    # other rows are above: frames' messages (start-up), a crashed renderer
    # (the engine losing a process).

    def test_attack_frames_navigating_the_top_get_nothing_only_the_page_may_have(self):
        program, loaded = self.start_and_load()
        # What a frame of another origin (or a sandboxed one) makes the top
        # document do: the engine tells the program the address and whether
        # the user's action led to it; the top document announces nothing.
        rows = [
            # target, a user's click in the frame, the navigation stopped
            (CAPTURE + "?token=key:A", False, True),
            (CAPTURE + "?token=key:A", True, True),
            (CAPTURE + "?capture=1", False, True),
            (SIGN_IN_START, False, True),
            (SIGN_IN_START, True, True),
            (FOREIGN, False, True),
            # An ordinary page of the service loads (the engine itself stops
            # a frame's top navigation without a click).
            (SERVICE + "/voice/", False, False),
        ]
        for target, user, stopped in rows:
            with self.subTest(target=target, user=user):
                if user:
                    self.user_acts()
                self.assertEqual(self.navigates(target, user, by="frame")["cancelled"], stopped)
                if not stopped:
                    self.runtime.send(do="complete", success=True)
                    self.runtime.wait("document", url=target)
        time.sleep(SETTLE)
        self.assertEqual(self.binding(1), "key:F8")
        self.assertEqual(self.browser_opened(), [])
        self.assertNotIn("native sign-in", program.stderr)
        self.assertEqual(self.boxes("Sign-in failed") + self.boxes("Sign-in in progress"), 0)
        self.assertIsNone(program.proc.poll(), program.stderr)

    def test_attack_one_click_in_a_frame_hands_one_address_to_the_browser(self):
        program, loaded = self.start_and_load()
        # The frame sends the top to other sites again and again after the
        # click, each time "user-initiated" as far as the engine can tell.
        self.user_acts()
        for n in range(20):
            self.assertTrue(self.navigates(f"{FOREIGN}?n={n}", True, by="frame")["cancelled"])
        self.assertEqual(self.binding(2), "key:F8")
        self.assertEqual(self.browser_opened(), [FOREIGN + "?n=0"])
        self.assertEqual(program.stderr.count("not opened in the browser: "), 1, program.stderr)
        self.assertIsNone(program.proc.poll(), program.stderr)

    def test_attack_the_page_itself_keeps_its_addresses_and_its_browser_limit(self):
        program, loaded = self.start_and_load()
        # The top document's own navigation to the capture address binds,
        # whichever comes first: its notice or the engine's event.
        for by, token in (("page", "key:A"), ("page-notice-late", "key:B")):
            with self.subTest(by):
                self.assertTrue(self.navigates(f"{CAPTURE}?token={token}", by=by)["cancelled"])
                wait_for(lambda: self.binding(10) == token, f"the binding {token}")
        # Its own navigations to the service's pages still load (the engine's
        # own, unannounced, as a reload after a lost renderer: see above).
        for url in (MAIN_URL, SERVICE + "/voice/"):
            self.assertFalse(self.navigates(url, by="page")["cancelled"])
            self.runtime.send(do="complete", success=True)
            self.runtime.wait("document", url=url)
        # Other sites without a user's action: a few now and then, not a flood.
        for n in range(10):
            self.assertTrue(self.navigates(f"{FOREIGN}?n={n}")["cancelled"])
        self.assertTrue(self.call(11, "get_ptt_binding", {})[0])
        opened = self.browser_opened()
        self.assertIn(len(opened), (2, 3), opened)
        self.assertEqual(opened[:2], [FOREIGN + "?n=0", FOREIGN + "?n=1"])
        self.assertEqual(program.stderr.count("not opened in the browser: "), 1, program.stderr)
        self.assertIsNone(program.proc.poll(), program.stderr)

    def test_attack_sign_in_starts_while_one_waits_show_one_notice(self):
        program, loaded = self.start_and_load()
        # The page's own start: nobody answers at the service, so the sign-in
        # fails at once and its error stays open, the sign-in still waiting.
        self.assertTrue(self.navigates(SIGN_IN_START)["cancelled"])
        wait_for(lambda: self.boxes("Sign-in failed") == 1, "the sign-in's error")
        # Starts while it waits: one notice at a time, the rest ignored.
        for _ in range(30):
            self.runtime.send(do="page-navigates", url=SIGN_IN_START, by="page")
        wait_for(lambda: self.boxes("Sign-in in progress") >= 1, "the notice")
        time.sleep(SETTLE)
        self.assertEqual(self.boxes("Sign-in in progress"), 1)
        helper("answer-box", "Sign-in in progress", "ok")
        helper("answer-box", "Sign-in failed", "ok")
        wait_for(lambda: self.boxes("Sign-in in progress") + self.boxes("Sign-in failed") == 0, "the boxes to close")
        self.assertEqual(program.stderr.count("native sign-in failed"), 1, program.stderr)
        self.assertTrue(self.call(1, "get_ptt_binding", {})[0])
        self.assertIsNone(program.proc.poll(), program.stderr)

    def test_attack_a_deep_message_is_refused_and_downloads_are_refused(self):
        program, loaded = self.start_and_load()
        for call_id, levels in ((1, 100000), (2, 1000)):
            with self.subTest(levels=levels):
                deep = ('{"key":"doc-1","id":%d,"command":"set_ptt_binding","args":{"token":"key:A","a":%s%s}}'
                        % (call_id, "[" * levels, "]" * levels))
                after = self.runtime.last()
                self.runtime.send(do="message", source=MAIN_URL, message=deep)
                _, script = self.runtime.wait_script(lambda s: (answer_of(s) or [None, None])[1] == call_id, after,
                                                     f"the answer to the {levels} levels")
                self.assertEqual(answer_of(script)[2:], [False, "command message nests deeper than 32 levels"])
        self.assertEqual(self.binding(3), "key:F8")

        # A link to a file, or an answer that is an attachment: nothing saved.
        after = self.runtime.last()
        self.runtime.send(do="download", url=SERVICE + "/files/report.pdf?ticket=secret")
        _, download = self.runtime.wait("download", after)
        self.assertEqual((download["cancelled"], download["handled"]), (True, True))
        wait_for(lambda: "download refused: " in program.stderr, "the refusal on standard error")
        self.assertEqual(program.stderr.count("download refused: "), 1, program.stderr)
        self.assertIn("(from http://127.0.0.1:9)", program.stderr)
        self.assertNotIn("secret", program.stderr)
        self.assertIsNone(program.proc.poll(), program.stderr)

    def test_an_update_from_the_service_replaces_the_program_and_starts_the_new_version(self):
        for name, value in (("NUVRA_E2E_UPDATE_PROGRAM", UPDATE_PROGRAM), ("NUVRA_E2E_UPDATE_KEY", UPDATE_KEY),
                            ("NUVRA_E2E_STAND_IN_COMMAND", STAND_IN_COMMAND), ("NUVRA_RELEASE_TOOL", RELEASE_TOOL)):
            if not str(value) or not pathlib.Path(value).is_file():
                self.skipTest(f"{name} names no file")
        # The service offers the test copy of the program, with the stand-in
        # runtime, as version 0.20.0.
        service = self.start_service()
        install = self.work / "Programme \u00fc" / "Nuvra Parlora"
        install.mkdir(parents=True)
        shutil.copyfile(UPDATE_PROGRAM, install / "Nuvra_Parlora.exe")
        shutil.copyfile(PROGRAM.parent / "WebView2Loader.dll", install / "WebView2Loader.dll")
        # Wine's tasklist lists nothing and it has no timeout: the stand-ins,
        # found first in the folder the script runs in, list the program for
        # as long as the marker is there.
        stand_ins = self.work / "stand-ins"
        stand_ins.mkdir()
        for name in ("tasklist.exe", "timeout.exe"):
            shutil.copyfile(STAND_IN_COMMAND, stand_ins / name)
        marker = self.work / "program-runs"
        marker.write_text("yes")
        # The program's address for updates is reached through the service.
        env = {"NUVRA_TEST_RUNNING_MARKER": windows_path(marker),
               "NUVRA_TEST_STARTED_LOG": windows_path(self.work / "started.log"),
               "http_proxy": service.base, "no_proxy": ""}

        old, loaded = self.start_and_load(executable=install / "Nuvra_Parlora.exe", cwd=stand_ins, extra_env=env)
        old_pid = self.pid
        question = helper("answer-box", "Update available", "yes")
        self.assertIn("0.20.0", question)
        fetched = wait_for(lambda: (lambda seen: "update-archive" in seen and seen)(
            [e["type"] for e in service.events() if e["type"].startswith("update-")]), "the download")
        self.assertEqual(fetched, ["update-manifest", "update-archive"])
        # The progress shows in the page, and the program ends for the script.
        self.runtime.wait_script(lambda s: "__nuvraUpdateProgress" in s, loaded, "the progress in the page")
        self.assertEqual(old.wait(60), 0, old.stderr)
        self.assertTrue(self.runtime.wait_closed(0))
        marker.unlink()

        # The new version is in place, with its loader, and is the one that runs.
        new_env = self.runtime.wait("environment", loaded, connection=1, timeout=60)[1]
        self.addCleanup(self.end_new_version, new_env["pid"])
        self.assertNotEqual(new_env["pid"], old_pid)
        self.runtime.wait("navigation-starting", loaded, connection=1, url=MAIN_URL)
        self.assertEqual((install / "Nuvra_Parlora.exe").read_bytes(), PROGRAM.read_bytes())
        wait_for(lambda: not (install / ".update-staging").exists(), "the script to remove the staging folder")
        self.assertEqual(sorted(p.name for p in install.iterdir()), ["Nuvra_Parlora.exe", "WebView2Loader.dll"])
        self.runtime.send(do="end-session")
        self.assertTrue(self.runtime.wait_closed(1), "the new version did not end")

    def end_new_version(self, pid):
        """The script started it, not the test: ended here should the case fail."""
        if 1 in self.runtime.ended:
            return
        self.runtime.send(do="end-session")
        if not self.runtime.wait_closed(1, timeout=10):
            subprocess.run(["wine", "taskkill", "/f", "/pid", str(pid)], capture_output=True, timeout=TIMEOUT)

    def start_service(self):
        port_file = self.work / "service-port"
        log = open(self.work / "devservice.log", "wb")
        self.addCleanup(log.close)
        service = subprocess.Popen(
            [sys.executable, str(SOURCE_DIR / "tools" / "devservice" / "devservice.py"), "--port", "0",
             "--port-file", str(port_file), "--release-tool", str(RELEASE_TOOL), "--update-target", "windows",
             "--update-ship", str(PROGRAM), "--update-ship-loader", str(PROGRAM.parent / "WebView2Loader.dll"),
             "--update-key", UPDATE_KEY],
            stdout=log, stderr=subprocess.STDOUT)
        self.addCleanup(lambda: (service.kill(), service.wait()))
        port = wait_for(lambda: port_file.exists() and port_file.read_text().strip(), "devservice's port")
        return Service(int(port))


class Service:
    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}"
        self.port = port

    def events(self):
        with urllib.request.urlopen(self.base + "/__events", timeout=TIMEOUT) as answer:
            return json.load(answer)


if __name__ == "__main__":
    unittest.main()
