#!/usr/bin/env python3
"""Push-to-talk held while something changes under it, with the real program:
the session ends it with a signal, the keyboard map changes (setxkbmap,
xmodmap, Num Lock), and captures of keys whose names once depended on which
input source reported first.

    NUVRA_BINARY=build/nuvra-parlora python3 tests/e2e/test_ptt_held.py [-k name]
"""
import ctypes
import ctypes.util
import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import Shell, wait_for  # noqa: E402

# Keycodes of the evdev keyboard every case starts from (setxkbmap us).
KEYCODE = {"Q": 24, "5": 14, "KP5": 84, "F13": 191, "Super_R": 134, "Num_Lock": 77}
US_LAYOUT = ["setxkbmap", "-rules", "evdev", "-model", "pc105", "-layout", "us"]


class Keyboard:
    """Key events by keycode through XTEST: xdotool names keys by keysym,
    which a changed keyboard map puts on other keys."""

    def __init__(self, display):
        self.xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.xlib.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError("cannot open the X display for XTEST")

    def key(self, name, down):
        self.xtst.XTestFakeKeyEvent(self.display, KEYCODE[name], 1 if down else 0, 0)
        self.xlib.XSync(self.display, 0)

    def tap(self, name):
        self.key(name, True)
        self.key(name, False)

    def close(self):
        self.xlib.XCloseDisplay(self.display)


class HeldPushToTalk(harness.SessionCase):
    workspace_name = "ptt-held"

    def setUp(self):
        super().setUp()
        self.x.x(*US_LAYOUT)
        self.addCleanup(self.x.x, *US_LAYOUT)
        self.keyboard = Keyboard(self.x.display)
        self.addCleanup(self.keyboard.close)

    def open_app(self, binding):
        before = self.service.last_seq()
        shell = Shell(self.x, self.dir / f"shell-{before}",
                      settings={"base_url": self.service.base_url, "ptt_binding": binding})
        self.addCleanup(shell.stop)
        shell.start()
        # This run's page: the subtests share one service.
        load = self.service.wait_type("load", after=before, path="/parlora")
        window = shell.wait_window()
        shell.activate(window)
        return shell, window, load

    def ptt_calls(self, after):
        return [e["type"] for e in self.service.events() if e["seq"] > after and e["type"] in ("press", "release")]

    def test_exit_signals_release_the_microphone_and_exit_zero(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number.name):
                shell, window, load = self.open_app("key:F8")
                self.x.xdotool("keydown", "F8")
                self.addCleanup(self.x.xdotool, "keyup", "F8", check=False)
                press = self.service.wait_type("press", after=load["seq"])
                shell.proc.send_signal(number)
                self.assertEqual(shell.wait_exit(), 0, shell.stderr)
                self.assertEqual(self.ptt_calls(press["seq"]), ["release"])
                self.x.xdotool("keyup", "F8")

    def test_a_key_released_after_the_keyboard_map_changed_ends_its_push(self):
        cases = (
            ("setxkbmap", "key:Q", "Q", lambda: self.x.x("setxkbmap", "-rules", "evdev", "-model", "pc105",
                                                         "-layout", "fr")),
            ("xmodmap", "key:Q", "Q", lambda: self.x.x("xmodmap", "-e", "keycode 24 = w W")),
            ("num_lock", "key:Kp5", "KP5", lambda: self.keyboard.tap("Num_Lock")),
        )
        for name, binding, key, change in cases:
            with self.subTest(change=name):
                if name == "num_lock":
                    self.keyboard.tap("Num_Lock")  # on: keypad 5 is Kp5; the change turns it off again
                shell, window, load = self.open_app(binding)
                self.keyboard.key(key, True)
                press = self.service.wait_type("press", after=load["seq"])
                change()
                self.keyboard.key(key, False)
                self.service.wait_type("release", after=press["seq"])
                # A key the page reports once it has handled everything before.
                harness.press_until_seen(shell, self.service, "F2", press["seq"], "the page to see keys")
                self.assertEqual(self.ptt_calls(load["seq"]), ["press", "release"])
                shell.stop()
                self.x.x(*US_LAYOUT)

    def test_a_capture_binds_one_name_per_key(self):
        shell, window, load = self.open_app("mouse:1")
        last = load["seq"]
        expected = {"5": "key:Num5", "KP5": "key:Kp5", "F13": "key:Unknown124", "Super_R": "key:Unknown92"}
        self.keyboard.tap("Num_Lock")  # on: keypad 5 is Kp5
        for key, token in expected.items():
            bound = set()
            for _ in range(20):
                shell.click(window, *load["centres"]["capture"])
                capturing = self.service.wait_type("capture", after=last, info={"state": "capturing"})
                self.keyboard.key(key, True)
                event = self.service.wait_event("the capture to bind",
                                                lambda e: e["type"] == "capture" and e["info"]["state"] == "bound",
                                                after=capturing["seq"])
                self.keyboard.key(key, False)
                bound.add(event["info"]["binding"])
                last = event["seq"]
            self.assertEqual(bound, {token}, key)
        self.keyboard.tap("Num_Lock")


if __name__ == "__main__":
    harness.install_cleanup()
    if not harness.BINARY.exists():
        sys.exit(f"no program at {harness.BINARY}; build it or set NUVRA_BINARY")
    unittest.main(verbosity=2)
