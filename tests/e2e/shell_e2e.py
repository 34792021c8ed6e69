#!/usr/bin/env python3
"""End-to-end tests of the desktop shell: the real nuvra-parlora on Xvfb with
openbox and trayer, driven by xdotool, against tools/devservice.

    NUVRA_BINARY=build/nuvra-parlora python3 tests/e2e/shell_e2e.py [-k name]
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import Shell, wait_for  # noqa: E402

# Key presses that nothing on the test pages reacts to; their report proves
# that everything sent before them has been handled by the page.
FENCE_KEY = "F2"


class ShellCase(harness.SessionCase):
    workspace_name = "shell"

    def setUp(self):
        self.shells = []
        super().setUp()

    def tearDown(self):
        for shell in self.shells:
            shell.stop()

    # --- helpers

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

    def test_blocked_configuration_folder_fails_start_up(self):
        shell = Shell(self.x, self.dir / "shell", base_url=self.service.base_url)
        shell.config_dir.parent.mkdir(parents=True, exist_ok=True)
        (shell.config_dir / "settings.json").unlink(missing_ok=True)
        if shell.config_dir.is_dir():
            shell.config_dir.rmdir()
        shell.config_dir.write_text("a file where the folder belongs")
        self.shells.append(shell)
        status = shell.run()
        self.assertNotEqual(status, 0)
        self.assertIn("Failed to setup app: ", shell.stderr)
        self.assertEqual(self.service.events(), [])

    def test_no_display_exits_101(self):
        shell = self.launch(display=False)
        self.assertEqual(shell.wait_exit(), 101, shell.stderr)
        self.assertIn("the generated application context failed during creation", shell.stderr)


if __name__ == "__main__":
    harness.install_cleanup()
    if not harness.BINARY.exists():
        sys.exit(f"no program at {harness.BINARY}; build it or set NUVRA_BINARY")
    unittest.main(verbosity=2)
