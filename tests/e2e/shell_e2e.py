#!/usr/bin/env python3
"""End-to-end tests of the desktop shell: the real nuvra-parlora on Xvfb with
openbox and trayer, driven by xdotool, against tools/devservice.

    NUVRA_BINARY=build/nuvra-parlora python3 tests/e2e/shell_e2e.py [-k name]
"""
import hashlib
import json
import os
import socket
import subprocess
import sys
import threading
import time
import unittest
import urllib.request
from urllib.parse import quote

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import Shell, wait_for  # noqa: E402

# Key presses that nothing on the test pages reacts to; their report proves
# that everything sent before them has been handled by the page.
FENCE_KEY = "F2"


class WaylandShell(Shell):
    """Started as on a Wayland desktop: WAYLAND_DISPLAY set, X11 through DISPLAY."""

    @property
    def env(self):
        env = super().env
        env["WAYLAND_DISPLAY"] = "wayland-0"
        return env


# Runs the program with its configuration folder on a small disk of its own
# (a tmpfs in a private mount namespace): read-only, or full.
SMALL_DISK = r"""
set -e
mount -t tmpfs -o size=64k tmpfs "$NUVRA_E2E_CONFIG"
cp "$NUVRA_E2E_SETTINGS" "$NUVRA_E2E_CONFIG/settings.json"
case "$NUVRA_E2E_DISK" in
  read-only) mount -o remount,ro "$NUVRA_E2E_CONFIG" ;;
  full) dd if=/dev/zero of="$NUVRA_E2E_CONFIG/filler" bs=4096 2>/dev/null || true ;;
esac
exec "$@"
"""


class SmallDiskShell(Shell):
    """The program with its settings folder on a disk that is read-only or full."""

    def __init__(self, session, work_dir, disk, **kwargs):
        super().__init__(session, work_dir, **kwargs)
        self.disk = disk

    def start(self):
        settings = self.work_dir / "settings-before.json"
        settings.write_bytes((self.config_dir / "settings.json").read_bytes())
        env = self.env
        env.update({"NUVRA_E2E_CONFIG": str(self.config_dir), "NUVRA_E2E_SETTINGS": str(settings),
                    "NUVRA_E2E_DISK": self.disk})
        err = open(self.stderr_path, "wb")
        self.proc = harness.track(subprocess.Popen(
            ["unshare", "--user", "--map-root-user", "--mount", "sh", "-c", SMALL_DISK, "sh", str(harness.BINARY)],
            env=env, stdout=subprocess.DEVNULL, stderr=err, start_new_session=True))
        err.close()
        return self


def can_mount_a_small_disk():
    return subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                           "mount -t tmpfs -o size=64k tmpfs /mnt"], capture_output=True).returncode == 0


class ShellCase(harness.ShellSessionCase):
    workspace_name = "shell"

    # --- helpers

    def follow(self, shell, window, page_load, link_id, path):
        """Clicks a link of the page and waits for the next page's load."""
        x, y = page_load["centres"][link_id]
        shell.click(window, x, y)
        return self.service.wait_type("load", after=page_load["seq"], path=path)

    def fence(self, shell, after):
        """Presses FENCE_KEY and gives its report: everything sent earlier has been handled."""
        shell.key(FENCE_KEY)
        return self.service.wait_type("dom-keydown", after=after, code=FENCE_KEY)

    def fence_after_showing(self, shell, after):
        """A fence for a window that was just shown again: its first keys can
        be lost while the toolkit hands the focus back, so press until one arrives."""
        return harness.press_until_seen(shell, self.service, FENCE_KEY, after,
                                        "the page to see keys again after the window came back")

    def events_between(self, first, last, **fields):
        return [e for e in self.service.events()
                if first < e["seq"] < last and all(e.get(k) == v for k, v in fields.items())]

    def keydown(self, shell, key, code, after):
        shell.key(key)
        return self.service.wait_type("dom-keydown", after=after, code=code)

    def shot(self, name):
        self.x.screenshot(f"{self._testMethodName}-{name}.png")


class PageAndBridge(ShellCase):
    def test_main_page_loads_with_the_bridge(self):
        shell, window, load = self.open_app()
        self.service.wait_type("frames-after-load", doc=load["doc"])
        self.x.wait_painted(window, self.dir / "window.png", "the page to be painted")
        self.shot("loaded")
        self.assertTrue(load["desktop"], "window.__NUVRA_DESKTOP__")
        self.assertTrue(load["invoke"], "window.__nuvraInvoke")
        self.assertIs(load["lockScroll"], True)
        self.assertEqual(load["overflow"], "hidden")
        self.assertEqual((load["scrollbarWidth"], load["scrollbarHeight"]), (0, 0))
        _, _, width, height = self.x.geometry(window)
        self.assertEqual((width, height), (1280, 820))

        # No context menu anywhere, text fields included.
        before = set(self.x.windows_of(shell.proc.pid))
        for element in ("log", "token"):
            x, y = load["centres"][element]
            shell.click(window, x, y, button=3)
            menu = self.service.wait_type("dom-contextmenu", after=load["seq"], path="/parlora")
            self.assertTrue(menu["defaultPrevented"], element)
            load = dict(load, seq=menu["seq"])
        fence = self.fence(shell, load["seq"])
        self.shot("after-right-clicks")
        self.assertEqual(set(self.x.windows_of(shell.proc.pid)), before, "a pop-up window appeared")
        self.assertEqual(fence["doc"], load["doc"])

    def test_path_prefix_is_kept(self):
        shell, window, load = self.open_app(prefix="/team/app")
        self.assertEqual(load["path"], "/team/app/parlora")
        self.assertTrue(load["desktop"])
        self.assertIs(load["lockScroll"], True)

    def test_prefix_with_a_stray_percent_sign_still_loads(self):
        # The URL parser keeps a "%" that starts no escape; the window loads
        # exactly that address instead of refusing to start.
        for prefix in ("/100%", "/a%zz"):
            with self.subTest(prefix=prefix):
                shell = self.launch(prefix)
                load = self.service.wait_type("load", path=prefix + "/parlora")
                self.assertTrue(load["desktop"])
                self.assertIsNone(shell.proc.poll(), shell.stderr)
                shell.stop()

    def test_space_never_scrolls_but_arrows_do_on_an_ordinary_page(self):
        shell, window, first = self.open_app()
        page = self.follow(shell, window, first, "link-long", "/pages/long")
        self.assertIs(page["lockScroll"], False)
        self.assertEqual(page["scrollbarWidth"], 0, "no scrollbar even on a long page")
        self.assertGreater(page["scrollHeight"], page["innerHeight"])
        self.shot("long-page")

        # Space still works a focused button.
        x, y = page["centres"]["button"]
        shell.click(window, x, y)
        clicked = self.service.wait_type("button-click", after=page["seq"])
        self.keydown(shell, "space", "Space", clicked["seq"])
        clicked = self.service.wait_type("button-click", after=clicked["seq"])

        # On the document itself Space does nothing and the arrows scroll.
        shell.click(window, 640, 600)
        space = self.keydown(shell, "space", "Space", clicked["seq"])
        self.assertEqual(space["target"], "body")
        self.assertTrue(space["defaultPrevented"])
        down = self.keydown(shell, "Down", "ArrowDown", space["seq"])
        self.assertFalse(down["defaultPrevented"])
        scroll = self.service.wait_type("scroll", after=page["seq"])
        self.assertGreater(scroll["seq"], down["seq"], "Space scrolled the page")
        self.assertGreater(scroll["y"], 0)

    def test_arrows_do_not_scroll_a_voice_page_except_in_text_fields(self):
        shell, window, first = self.open_app()
        page = self.follow(shell, window, first, "link-voice", "/voice/")
        self.assertIs(page["lockScroll"], True)
        self.assertEqual(page["overflow"], "hidden")

        shell.click(window, 640, 700)
        last = page["seq"]
        for key, code in (("Down", "ArrowDown"), ("Next", "PageDown"), ("End", "End"), ("space", "Space")):
            event = self.keydown(shell, key, code, last)
            self.assertEqual(event["target"], "body", code)
            self.assertTrue(event["defaultPrevented"], code)
            last = event["seq"]

        for field, tag in (("field", "input"), ("area", "textarea")):
            x, y = page["centres"][field]
            shell.click(window, x, y)
            for key, code in (("Down", "ArrowDown"), ("End", "End"), ("space", "Space")):
                event = self.keydown(shell, key, code, last)
                self.assertEqual(event["target"], tag, code)
                self.assertFalse(event["defaultPrevented"], f"{code} in the {tag}")
                last = event["seq"]
        self.fence(shell, last)
        self.assertEqual(self.events_between(page["seq"], last + 1, type="scroll"), [])
        self.shot("voice-page")

    def side_clicks_then_left_click(self):
        """On a page with history: both side buttons, then a left click, then the fence."""
        shell, window, first = self.open_app()
        page = self.follow(shell, window, first, "link-long", "/pages/long")
        shell.click(window, 640, 600, button=8)
        shell.click(window, 640, 600, button=9)
        shell.click(window, 640, 600, button=1)
        # A side button reaches WebKitGTK's page as button 0 with no buttons held.
        down = self.service.wait_type("dom-mousedown", after=page["seq"], button=0, buttons=1)
        up = self.service.wait_type("dom-mouseup", after=down["seq"], button=0)
        fence = self.fence(shell, up["seq"])
        return page, fence

    def test_side_buttons_do_not_navigate_back(self):
        page, fence = self.side_clicks_then_left_click()
        self.assertEqual(fence["doc"], page["doc"], "the page was replaced")
        self.assertEqual(self.events_between(page["seq"], fence["seq"], type="load"), [])
        self.assertEqual(self.events_between(page["seq"], fence["seq"], type="pageshow"), [])

    def test_side_buttons_never_reach_the_pages_handlers(self):
        page, fence = self.side_clicks_then_left_click()
        seen = [(e["type"], e["button"], e["buttons"]) for e in self.events_between(page["seq"], fence["seq"])
                if e["type"] in ("dom-mousedown", "dom-mouseup", "dom-auxclick")]
        # Only the left click's own pair.
        self.assertEqual(seen, [("dom-mousedown", 0, 1), ("dom-mouseup", 0, 0)])


class Navigation(ShellCase):
    def test_other_origins_go_to_the_browser_and_mailto_nowhere(self):
        shell, window, first = self.open_app()
        page = self.follow(shell, window, first, "link-links", "/pages/links")
        other = f"http://localhost:{self.service.port}/pages/long"
        same = f"{self.service.base_url}/pages/long"

        for link in ("mail", "other"):
            x, y = page["centres"][link]
            shell.click(window, x, y)
        wait_for(lambda: shell.opened(), "the stand-in browser to be asked")
        self.assertEqual(shell.opened(), [other], "mailto must not be handed to any program")

        # New-window links never open a window of the program.
        for link in ("popup-other", "popup"):
            x, y = page["centres"][link]
            shell.click(window, x, y)
        wait_for(lambda: len(shell.opened()) >= 3, "both new-window links to reach the browser")
        self.assertEqual(shell.opened(), [other, other, same])

        fence = self.fence(shell, page["seq"])
        self.assertEqual(fence["doc"], page["doc"], "the window left the page")
        self.assertEqual(self.events_between(page["seq"], fence["seq"], type="load"), [])
        self.assertEqual(len(shell.main_windows()), 1)
        self.shot("links-page")

        # A same-origin link still loads in the window.
        self.follow(shell, window, page, "same", "/pages/long")


class Frames(ShellCase):
    """Frames inside the page load whatever their origin; only the page itself
    is kept on the service. The page at /frames/parlora adds the frame its
    plan names; localhost is another origin than 127.0.0.1."""

    def other_origin(self, path_and_query):
        return f"http://localhost:{self.service.port}{path_and_query}"

    def post_plan(self, plan):
        request = urllib.request.Request(self.service.base_url + "/__frame-plan", data=json.dumps(plan).encode(),
                                         headers={"Content-Type": "application/json"}, method="POST")
        urllib.request.urlopen(request, timeout=harness.TIMEOUT).close()

    def open_frames(self, plan):
        self.post_plan(plan)
        shell = self.launch(prefix="/frames")
        load = self.service.wait_type("load", path="/frames/parlora")
        return shell, load

    def shot_painted(self, shell, load, name):
        """Keeps a picture of the window once the frame's own page is drawn in it."""
        harness.SHOTS.mkdir(parents=True, exist_ok=True)
        window = shell.wait_window()
        # The frame sits at the left of the "frames" row and shows its address.
        _, y = load["centres"]["frames"]
        crop = f"380x60+40+{max(0, y - 70)}"
        wait_for(lambda: self.x.painted(window, harness.SHOTS / f"{self._testMethodName}-{name}-frame.png", crop),
                 "the frame to show its page")
        self.x.x("import", "-window", str(window), str(harness.SHOTS / f"{self._testMethodName}-{name}.png"))

    def test_frames_of_other_origins_load_in_place(self):
        third = harness.Service(self.dir / "third-origin")
        self.addCleanup(third.stop)
        third.start()
        framed = self.other_origin("/pages/framed?tag=")
        cases = [
            # A frame of another origin that redirects to a third one.
            ("redirect", {"frame": self.other_origin("/pages/hop?to=" + quote(third.base_url + "/pages/framed?tag=redirect"))},
             third, "redirect", third.base_url),
            # A frame of another origin with a frame of its own inside.
            ("nested", {"frame": framed + "outer&nest=" + quote(framed + "nested")},
             self.service, "nested", self.other_origin("")),
            # A frame of the service's own origin sending itself elsewhere.
            ("moved", {"frame": self.service.base_url + "/pages/framed?tag=first&go=" + quote(framed + "moved")},
             self.service, "moved", self.other_origin("")),
            # The page stays busy right after adding the frame.
            ("busy", {"frame": framed + "busy", "busy": 1500},
             self.service, "busy", self.other_origin("")),
        ]
        for name, plan, log, tag, origin in cases:
            with self.subTest(name):
                shell, load = self.open_frames(plan)
                event = log.wait_type("framed-load", tag=tag)
                self.assertEqual(event["origin"], origin)
                self.assertIs(event["top"], False)
                self.assertIs(event["invoke"], False, "a frame got the page bridge")
                # Each frame's navigation is decided before it loads, so a
                # hand-over to the browser would have happened by now.
                self.assertEqual(shell.opened(), [])
                self.shot_painted(shell, load, name)
                shell.stop()

    def test_the_page_itself_never_leaves_the_service(self):
        framed = self.other_origin("/pages/framed?tag=")
        cases = [
            # Straight to the address of one of its own frames.
            ("own-frame", {"frame": framed + "own-frame", "top": True}, framed + "own-frame"),
            # Through a redirect of the service to another origin.
            ("redirect", {"frame": self.service.base_url + "/pages/long",
                          "top": self.service.base_url + "/pages/hop?to=" + quote(framed + "redirect")},
             framed + "redirect"),
        ]
        for name, plan, address in cases:
            with self.subTest(name):
                shell, load = self.open_frames(plan)
                wait_for(lambda: shell.opened(), "the stand-in browser to be asked")
                self.assertEqual(shell.opened(), [address])

                window = shell.wait_window()
                shell.activate(window)
                fence = harness.press_until_seen(shell, self.service, FENCE_KEY, load["seq"], "the page to see keys")
                self.assertEqual(fence["doc"], load["doc"], "the window left the page")
                self.assertEqual([e for e in self.service.events() if e["type"] == "framed-load" and e["top"]], [],
                                 "the foreign page became the window's page")
                self.shot_painted(shell, load, name)
                shell.stop()


    def test_without_its_extension_foreign_frames_stay_empty(self):
        # Something in the way of the extension's folder: the window can no
        # longer tell frames from the page, so a foreign frame stays empty
        # rather than going to the browser, and nothing foreign becomes the page.
        if harness.BACKEND != "gtk":
            self.skipTest("only WebKitGTK needs an extension to tell frames from the page")
        module = harness.BINARY.parent / "platform" / "gtk" / "web_extension" / "libnuvra_page_load_guard.so"
        if not module.exists():
            self.skipTest(f"no built extension at {module}")
        digest = hashlib.sha256(module.read_bytes()).hexdigest()[:16]
        address = self.other_origin("/pages/framed?tag=fallback")
        self.post_plan({"frame": address})
        shell = Shell(self.x, self.dir / "shell", base_url=self.service.base_url + "/frames")
        self.shells.append(shell)
        (shell.xdg["XDG_RUNTIME_DIR"] / f"nuvra-page-guard-{digest}").write_text("in the way")
        shell.start()
        load = self.service.wait_type("load", path="/frames/parlora")
        self.assertIn("frames cannot be told from the page: ", shell.stderr)
        # The page's load waited for its frame: whatever became of it has by now.
        self.service.wait_type("frames-after-load", doc=load["doc"])
        self.x.wait_painted(shell.wait_window(), self.dir / "window.png")
        self.shot("fallback")
        self.assertEqual(shell.opened(), [])
        self.assertEqual([e for e in self.service.events() if e["type"] == "framed-load"], [])


def web_processes(pid):
    """The processes under `pid` that run pages: Chromium's renderers (forked
    by its zygote, whose command line they keep), WebKit's web processes."""
    def argv_of(process):
        try:
            with open(f"/proc/{process}/cmdline", "rb") as f:
                return f.read().split(b"\0")
        except OSError:
            return []

    found = []
    children = [(pid, [])]
    while children:
        parent, parent_argv = children.pop()
        kids = []
        # Any of a process's threads may have started a child.
        try:
            tasks = os.listdir(f"/proc/{parent}/task")
        except OSError:
            continue
        for task in tasks:
            try:
                with open(f"/proc/{parent}/task/{task}/children") as f:
                    kids += [int(k) for k in f.read().split()]
            except OSError:
                continue
        for kid in kids:
            argv = argv_of(kid)
            children.append((kid, argv))
            forked_by_zygote = b"--type=zygote" in parent_argv and b"--type=zygote" in argv
            if b"--type=renderer" in argv or forked_by_zygote or (argv and argv[0].endswith(b"WebKitWebProcess")):
                found.append(kid)
    return found


class Reload(ShellCase):
    def test_a_page_whose_web_process_ends_is_loaded_again(self):
        shell, window, load = self.open_app()
        victims = wait_for(lambda: web_processes(shell.proc.pid), "the page's web process")
        for pid in victims:
            os.kill(pid, 9)
        page = self.service.wait_type("load", after=load["seq"], path="/parlora")
        self.assertNotEqual(page["doc"], load["doc"])
        self.assertTrue(page["invoke"], "the page loaded again has the bridge")
        self.assertIsNone(shell.proc.poll(), shell.stderr)
        self.assertIn("web process ended (", shell.stderr)

    def test_f5_and_ctrl_r_load_the_page_again(self):
        shell, window, load = self.open_app()
        last = load
        for keys in (("F5",), ("ctrl+r",)):
            shell.key(*keys)
            page = self.service.wait_type("load", after=last["seq"], path="/parlora")
            self.assertNotEqual(page["doc"], last["doc"], f"{keys} did not load a new document")
            last = page
        # QtWebEngine may drop the first key after a reload while its new
        # view takes the focus (a known limit, said in the README): the
        # fence is pressed until the page sees it.
        fence = self.fence_after_showing(shell, last["seq"])
        self.assertEqual(fence["doc"], last["doc"], "one load per key press")

    def test_a_page_that_failed_is_retried_once_the_service_answers(self):
        # The service's port, with nobody listening on it.
        port = self.service.port
        self.service.stop()
        shell = self.launch()
        window = shell.wait_window()
        # The window says so, in the middle, where the text of its page is.
        _, _, width, height = self.x.geometry(window)
        wait_for(lambda: self.x.painted(window, self.dir / "unreachable.png",
                                        crop=f"700x140+{width // 2 - 350}+{height // 2 - 70}"),
                 "the window to say that the page could not be loaded")
        self.shot("unreachable")
        # The program keeps trying while nobody answers, at most every 30 s
        # apart; the service comes back on the same port.
        self.service = harness.Service(self.dir / "service-again", ["--port", str(port)])
        self.addCleanup(self.service.stop)
        self.service.start()
        load = self.service.wait_type("load", path="/parlora", timeout=harness.TIMEOUT + 30)
        self.assertTrue(load["desktop"])
        self.assertEqual(shell.main_windows(), [window])
        self.shot("loaded-after-retry")


    def test_failed_loads_back_off_and_f5_tries_at_once(self):
        port = self.service.port
        self.service.stop()
        # Stands in for a service that is down: every connection is closed at once.
        attempts = []
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", port))
        listener.listen(16)

        def refuse():
            while True:
                try:
                    connection, _ = listener.accept()
                except OSError:
                    return
                attempts.append(time.monotonic())
                connection.close()
        refuser = threading.Thread(target=refuse, daemon=True)
        refuser.start()

        def tries():
            """Connections more than half a second apart: one load each."""
            starts = []
            for t in attempts:
                if not starts or t - starts[-1] > 0.5:
                    starts.append(t)
            return starts

        shell = self.launch()
        window = shell.wait_window()
        starts = wait_for(lambda: tries() if len(tries()) >= 5 else None,
                          "five tries of the page", timeout=harness.TIMEOUT + 30)
        gaps = [b - a for a, b in zip(starts, starts[1:])]
        # The first gap also holds the first load's own time.
        for shorter, longer in zip(gaps[1:], gaps[2:]):
            self.assertGreater(longer, shorter * 1.4, gaps)
        self.assertLess(max(gaps), 31, gaps)
        # Wakes the blocked accept, which otherwise keeps the port.
        listener.shutdown(socket.SHUT_RDWR)
        refuser.join(harness.TIMEOUT)
        listener.close()

        # The next try is 16 s away: F5 loads the page now.
        self.service = harness.Service(self.dir / "service-again", ["--port", str(port)])
        self.addCleanup(self.service.stop)
        self.service.start()
        shell.activate(window)
        shell.key("F5")
        next_try = starts[-1] + 2 * gaps[-1]
        self.service.wait_type("load", path="/parlora", timeout=max(1.0, next_try - 1 - time.monotonic()))
        self.assertLess(time.monotonic(), next_try - 1, "the page came with the next try, not with F5")


class Lifecycle(ShellCase):
    def test_close_hides_and_the_tray_brings_the_window_back(self):
        shell, window, load = self.open_app()
        shell.tray_icon()
        shell.close_with_alt_f4(window)
        self.shot("hidden")

        shell.click_tray_icon(1)
        shown = shell.wait_window("the tray's left click to show the window")
        self.assertEqual(shown, window)
        wait_for(lambda: self.x.active_window() == window, "the window to get the focus")
        self.shot("shown-again")
        fence = self.fence_after_showing(shell, load["seq"])
        self.assertEqual(fence["doc"], load["doc"], "the page was reloaded")
        self.assertIsNone(shell.proc.poll())

    def test_quit_from_the_tray_menu_releases_and_exits_zero(self):
        shell, window, load = self.open_app()
        _, (x, y, width, height) = shell.open_tray_menu()
        self.shot("tray-menu")
        # Quit is the last item.
        shell.click_at(x + width // 2, y + height - 14)
        self.assertEqual(shell.wait_exit(), 0, shell.stderr)
        self.service.wait_type("release", after=load["seq"])

    def test_second_launch_brings_the_first_window_forward(self):
        first, window, load = self.open_app()
        first.close_with_alt_f4(window)

        second = self.launch(same_profile_as=first)
        self.assertEqual(second.wait_exit(), 0, second.stderr)
        self.assertEqual(second.stderr, "Nuvra Parlora is already running.\n")
        shown = first.wait_window("the second launch to show the first window")
        self.assertEqual(shown, window)
        wait_for(lambda: self.x.active_window() == window, "the first window to get the focus")
        self.shot("brought-forward")
        self.assertEqual([e for e in self.service.events() if e["type"] == "load"], [load],
                         "the second launch must not load a page")

    def test_each_display_runs_an_instance_of_its_own(self):
        # Two graphical sessions of one user: same profile, same
        # XDG_RUNTIME_DIR, another X server.
        first, window, load = self.open_app()
        other_x = harness.XSession(self.dir / "other-x")
        self.addCleanup(other_x.stop)
        other_x.start()
        other = Shell(other_x, self.dir / "other", same_profile_as=first)
        self.shells.append(other)
        other.start()
        other_window = other.wait_window("the instance on the second display to show its window")
        self.assertIsNone(other.proc.poll(), other.stderr)
        self.assertNotIn("already running", other.stderr)

        # A launch on either display finds the instance of that display only.
        first.key("alt+F4")
        first.wait_hidden()
        again = self.launch(same_profile_as=first)
        self.assertEqual(again.wait_exit(), 0, again.stderr)
        self.assertEqual(again.stderr, "Nuvra Parlora is already running.\n")
        self.assertEqual(first.wait_window("the launch to show the first display's window"), window)
        self.assertEqual(other.main_windows(), [other_window])
        self.assertIsNone(other.proc.poll())

    def test_blocked_configuration_folder_fails_start_up_in_a_dialog(self):
        shell = Shell(self.x, self.dir / "shell", base_url=self.service.base_url)
        shell.config_dir.parent.mkdir(parents=True, exist_ok=True)
        (shell.config_dir / "settings.json").unlink(missing_ok=True)
        if shell.config_dir.is_dir():
            shell.config_dir.rmdir()
        shell.config_dir.write_text("a file where the folder belongs")
        self.shells.append(shell)
        shell.start()
        # Started from the menu nobody reads stderr: the same text in a dialog.
        dialog = shell.wait_window("the start-up failure dialog")
        _, _, width, height = self.x.geometry(dialog)
        self.assertLess(height, 400, "a dialog, not the main window")
        self.shot("setup-failed")
        self.assertIsNone(shell.proc.poll(), "ended before the dialog was answered")
        shell.activate(dialog)
        shell.key("Return")
        self.assertEqual(shell.wait_exit(), 1, shell.stderr)
        self.assertEqual(shell.stderr.count("Failed to setup app: could not create the configuration folder"), 1,
                         shell.stderr)
        self.assertEqual(self.service.events(), [])

    def test_wayland_session_is_named_once_and_the_page_still_loads(self):
        shell, _, _ = self.open_app()
        self.assertNotIn("Wayland", shell.stderr)
        shell.stop()
        wayland = WaylandShell(self.x, self.dir / "wayland", base_url=self.service.base_url)
        self.shells.append(wayland)
        before = self.service.last_seq()
        wayland.start()
        self.service.wait_type("load", after=before, path="/parlora")
        wayland.wait_window()
        self.assertEqual(wayland.stderr.count("Wayland session: running through XWayland"), 1, wayland.stderr)

    def test_no_display_is_said_plainly_and_exits_1(self):
        shell = self.launch(display=False)
        self.assertEqual(shell.wait_exit(), 1, shell.stderr)
        self.assertEqual(shell.stderr, "no display: Nuvra Parlora needs a graphical session "
                                       "(DISPLAY or WAYLAND_DISPLAY is not set)\n")

    def test_arguments_and_their_exit_statuses(self):
        usage = "Usage: nuvra-parlora [-h | --help | -v | --version]"
        cases = [
            # arguments, status, start of stdout, start of stderr
            (["--version"], 0, "Nuvra Parlora ", ""),
            (["-v"], 0, "Nuvra Parlora ", ""),
            (["--help"], 0, usage, ""),
            (["-h"], 0, usage, ""),
            (["--verbose"], 2, "", "nuvra-parlora: unknown option '--verbose'\n" + usage),
            (["-x", "--version"], 2, "", "nuvra-parlora: unknown option '-x'\n" + usage),
            (["--version=2"], 2, "", "nuvra-parlora: unknown option '--version=2'\n" + usage),
        ]
        shell = Shell(self.x, self.dir / "shell", base_url=self.service.base_url)
        for args, status, out, err in cases:
            with self.subTest(args=args):
                done = subprocess.run([str(harness.BINARY), *args], env=shell.env, capture_output=True, text=True,
                                      timeout=harness.TIMEOUT)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertTrue(done.stdout.startswith(out), done.stdout)
                self.assertTrue(done.stderr.startswith(err), done.stderr)
                if status == 0:
                    self.assertEqual(done.stderr, "")
                else:
                    self.assertEqual(done.stdout, "")
        self.assertEqual(self.service.events(), [], "an argument started the program")

    @unittest.skipUnless(can_mount_a_small_disk(), "no private mount namespace (unshare --user --mount) here")
    def test_a_binding_that_cannot_be_saved_works_and_is_said_once_in_a_dialog(self):
        for disk, reason in (("read-only", "Read-only file system"), ("full", "No space left on device")):
            with self.subTest(disk=disk):
                shell = SmallDiskShell(self.x, self.dir / disk, disk, base_url=self.service.base_url)
                self.shells.append(shell)
                before = self.service.last_seq()
                shell.start()
                load = self.service.wait_type("load", after=before, path="/parlora")
                window = shell.wait_window()
                shell.activate(window)
                # The page's binding field holds "key:F8"; Set binding sends it.
                shell.click(window, *load["centres"]["set"])
                bound = self.service.wait_type("invoke-ok", after=load["seq"], command="set_ptt_binding")
                self.assertEqual(bound["value"], {"token": "key:F8", "label": "Key F8"})
                line = f"could not save push-to-talk binding: {reason}\n"
                wait_for(lambda: line in shell.stderr, "the failed save on stderr")
                dialog = wait_for(lambda: [w for w in shell.main_windows() if w != window], "the warning dialog")[0]
                self.shot(f"{disk}-dialog")
                _, _, _, height = self.x.geometry(dialog)
                self.assertLess(height, 400, "a dialog, not another main window")
                shell.activate(dialog)
                shell.key("Return")
                wait_for(lambda: shell.main_windows() == [window], "the dialog to close")

                # The binding works all the same, and a second failure is not shown again.
                shell.activate(window)
                self.x.xdotool("keydown", "F8")
                press = self.service.wait_type("press", after=bound["seq"])
                self.x.xdotool("keyup", "F8")
                self.service.wait_type("release", after=press["seq"])
                shell.click(window, *load["centres"]["set"])
                wait_for(lambda: shell.stderr.count(line) == 2, "the second failed save on stderr")
                # A second dialog would be up within moments of the line.
                deadline = time.monotonic() + 2
                while time.monotonic() < deadline:
                    self.assertEqual(shell.main_windows(), [window], "the dialog came twice")
                    time.sleep(0.1)
                shell.stop()


if __name__ == "__main__":
    harness.install_cleanup()
    if not harness.BINARY.exists():
        sys.exit(f"no program at {harness.BINARY}; build it or set NUVRA_BINARY")
    unittest.main(verbosity=2)
