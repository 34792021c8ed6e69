#!/usr/bin/env python3
"""Voice rooms in the real program, with real audio: a private PulseAudio
whose default source is a 440 Hz sine, and devservice's voice room (the
microphone's level, a loopback call between two peer connections of the
page, push-to-talk turning the sending track on and off).

    NUVRA_BINARY=build/nuvra-parlora NUVRA_E2E_OTHER_WINDOW=build/tests/e2e/e2e_other_window \\
        python3 tests/e2e/test_voice.py [-k name]
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import AudioXSession, Timeout, wait_for  # noqa: E402
from test_ptt import OtherWindow  # noqa: E402

PREFIX = "/voiceroom"
# The page's RMS levels: -40 dBFS is clearly sound, -60 dBFS silence.
SOUND = 0.01
SILENCE = 0.001


class VoiceRoomTest(harness.ShellSessionCase):
    workspace_name = "voice"

    @classmethod
    def create_session(cls, work_dir):
        return AudioXSession(work_dir)

    def open_room(self, binding="key:F8"):
        before = self.service.last_seq()
        shell = self.launch(PREFIX, settings={"base_url": self.service.base_url + PREFIX, "ptt_binding": binding})
        load = self.service.wait_type("load", after=before, path=PREFIX + "/parlora")
        window = shell.wait_window()
        return shell, window, load

    def page_error(self, after):
        events = [e for e in self.service.events() if e["seq"] > after]
        errors = "; ".join(f'{e["stage"]}: {e["name"]}: {e["message"]}' for e in events if e["type"] == "voice-error")
        heard = ", ".join(e["type"] for e in events if e["type"] not in ("levels", "voice-error"))
        return f"{errors or 'none'} (the page reported: {heard or 'nothing'})"

    def wait_voice(self, type_, after, **fields):
        """An event of the voice room, failing with the page's own errors."""
        try:
            return self.service.wait_type(type_, after=after, **fields)
        except Timeout as timeout:
            raise AssertionError(f"{timeout}; the page's errors: {self.page_error(after)}") from None

    def wait_levels(self, after, what, condition):
        return self.service.wait_event(what, lambda e: e["type"] == "levels" and condition(e), after)

    def connected(self, load):
        self.wait_voice("mic-ok", load["seq"])
        self.wait_voice("call-state", load["seq"], peer="receiver", state="connected")

    def shot(self, name):
        return self.x.screenshot(f"voice-{self._testMethodName}-{name}.png")

    def test_microphone_level_and_the_loopback_call(self):
        shell, window, load = self.open_room()
        mic = self.wait_voice("mic-ok", load["seq"])
        self.assertEqual(mic["readyState"], "live")
        self.wait_levels(mic["seq"], "the input level to rise above silence", lambda e: e["input"] >= SOUND)
        self.connected(load)
        # Not talking: the far peer hears silence.
        quiet = self.wait_levels(mic["seq"], "levels while muted", lambda e: not e["sending"])
        self.assertLess(quiet["received"], SILENCE)
        self.shot("connected")

    def test_push_to_talk_carries_the_sound_with_another_program_in_front(self):
        for binding, down, up in (("key:F8", ("keydown", "F8"), ("keyup", "F8")),
                                  ("mouse:1", ("mousedown", "8"), ("mouseup", "8"))):
            with self.subTest(binding=binding):
                shell, window, load = self.open_room(binding)
                self.connected(load)
                other = OtherWindow(self.x, self.dir)
                try:
                    other.bring_to_front()
                    for _ in range(2):
                        start = self.service.last_seq()
                        self.x.xdotool(*down)
                        up_event = self.wait_voice("received-up", start)
                        self.assertTrue(up_event["reached"], f"received level only {up_event['level']}")
                        talking = self.wait_levels(up_event["seq"], "levels while talking", lambda e: e["sending"])
                        self.assertGreaterEqual(talking["received"], SOUND)
                        self.shot(f"{binding.replace(':', '-')}-talking")
                        start = self.service.last_seq()
                        self.x.xdotool(*up)
                        down_event = self.wait_voice("received-down", start)
                        self.assertTrue(down_event["reached"], f"received level still {down_event['level']}")
                    self.assertEqual(self.x.active_window(), other.window)
                finally:
                    other.stop()
                    shell.stop()

    def test_a_frame_of_another_origin_gets_no_microphone_and_no_question(self):
        shell, window, load = self.open_room()
        refused = self.service.wait_event("the frame to be answered",
                                          lambda e: e["type"] in ("frame-mic-ok", "frame-mic-error"), load["seq"])
        self.assertEqual(refused["type"], "frame-mic-error", "the frame of another origin got the microphone")
        self.assertEqual(refused["name"], "NotAllowedError")
        self.assertEqual(refused["origin"], self.service.base_url.replace("127.0.0.1", "localhost"))
        # The page's own microphone still works, and nothing was put to the user.
        self.wait_voice("mic-ok", load["seq"])
        self.assertEqual(shell.main_windows(), [window])

    def test_the_camera_asks_naming_the_origin_and_no_refuses_it(self):
        # No camera exists here: the engine's own test camera stands in for one.
        os.environ["QTWEBENGINE_CHROMIUM_FLAGS"] = "--use-fake-device-for-media-stream"
        self.addCleanup(os.environ.pop, "QTWEBENGINE_CHROMIUM_FLAGS", None)
        shell, window, load = self.open_room()
        self.connected(load)
        start = self.service.last_seq()

        # The question carries the program's title too. A window's first
        # click can go to the window manager: click until the page asks.
        def asked():
            if not [w for w in shell.main_windows() if w != window]:
                shell.activate(window)
                shell.click(window, *load["centres"]["camera"])
            try:
                return wait_for(lambda: [w for w in shell.main_windows() if w != window], "the question", timeout=5)
            except Timeout:
                self.shot("no-question")
                return None
        question = wait_for(asked, "the camera question")[0]
        self.x.wait_painted(question, self.dir / "question.png", "the question to be painted")
        self.shot("question")
        # Escape is the question's No.
        self.x.xdotool("windowactivate", "--sync", question, check=False)
        wait_for(lambda: self.x.active_window() == question, "the question to be active")
        self.x.xdotool("key", "Escape")
        refused = self.wait_voice("camera-error", start)
        self.assertEqual(refused["name"], "NotAllowedError")
        wait_for(lambda: shell.main_windows() == [window], "the question to close")
        # The answer is kept: asked again, the camera is refused without a question.
        start = self.service.last_seq()
        shell.activate(window)
        shell.click(window, *load["centres"]["camera"])
        self.assertEqual(self.wait_voice("camera-error", start)["name"], "NotAllowedError")
        self.assertEqual(shell.main_windows(), [window])


if __name__ == "__main__":
    harness.install_cleanup()
    unittest.main()
