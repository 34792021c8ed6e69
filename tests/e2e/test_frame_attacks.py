#!/usr/bin/env python3
"""The attack table: hostile content inside the service's own page (frames of
other origins, sandboxed frames, the page itself misbehaving) against the
real program, with the outcome each attack must have. Backend-neutral: it
drives whichever program NUVRA_BINARY names (any backend's build) through
its window, its page and standard error only.

    NUVRA_BINARY=build/nuvra-parlora python3 tests/e2e/test_frame_attacks.py [-k name]
"""
import json
import os
import pathlib
import signal
import sys
import time
import unittest
import urllib.request
from urllib.parse import quote, urlencode

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import Shell, wait_for  # noqa: E402

# How long an attack is given to do harm once it has run. Harm shows within
# a fraction of this on an idle machine.
SETTLE = float(os.environ.get("NUVRA_E2E_ATTACK_SETTLE", "3"))
DEFAULT_BINDING = "mouse:1"


class HomeShell(Shell):
    """A Shell whose home folder is its own: downloads would land there."""

    @property
    def env(self):
        env = super().env
        env["HOME"] = str(self.profile / "home")
        return env


class Attacks(harness.ShellSessionCase):
    workspace_name = "frame-attacks"

    def setUp(self):
        super().setUp()
        (self.dir / "home").mkdir(exist_ok=True)

    # --- helpers

    def other_origin(self):
        # localhost is another origin than 127.0.0.1: the same devservice.
        return f"http://localhost:{self.service.port}"

    def frame_address(self, attack):
        return self.other_origin() + "/attack/frame?" + urlencode({
            "do": attack, "base": self.service.base_url, "other": self.other_origin(),
            "events": self.other_origin() + "/__events"})

    def start(self, frame=None, sandbox=None, top=None, shell_class=HomeShell):
        plan = {"frame": frame, "sandbox": sandbox, "top": top}
        request = urllib.request.Request(self.service.base_url + "/__frame-plan", data=json.dumps(plan).encode(),
                                         headers={"Content-Type": "application/json"}, method="POST")
        urllib.request.urlopen(request, timeout=harness.TIMEOUT).close()
        shell = shell_class(self.x, self.dir / f"shell{len(self.shells)}", base_url=self.service.base_url + "/attack")
        (shell.profile / "home").mkdir(parents=True, exist_ok=True)
        self.shells.append(shell)
        before = self.service.last_seq()
        shell.start()
        load = self.service.wait_type("load", after=before, path="/attack/parlora")
        return shell, load

    def saved_binding(self, shell):
        try:
            return json.loads((shell.config_dir / "settings.json").read_text()).get("ptt_binding", DEFAULT_BINDING)
        except FileNotFoundError:
            return DEFAULT_BINDING

    def page_heard_key(self, shell, after):
        """The page's report of a key pressed now: which document is the page,
        and that it still runs (a blank or error page reports nothing)."""
        window = shell.wait_window()
        shell.activate(window)
        return harness.press_until_seen(shell, self.service, "F2", after, "the page to see keys")

    def settle(self):
        time.sleep(SETTLE)

    def alive(self, shell):
        self.assertIsNone(shell.proc.poll(), "the program ended:\n" + shell.stderr)

    def signin_starts(self, after=-1):
        return [e for e in self.service.events() if e["type"] == "signin-start" and e["seq"] > after]

    def dialogs(self, shell, title):
        return self.x.search_name(f"^{title}$")

    def click_frame(self, shell, load):
        """One click in the middle of the frame, once the page is on screen."""
        self.service.wait_type("frames-after-load", doc=load["doc"])
        window = shell.wait_window()
        shell.activate(window)
        self.x.wait_painted(window, self.dir / "before-click.png", "the page to be painted")
        x, y = load["centres"]["attack-frame"]
        shell.click(window, x, y)

    # --- the table

    def test_frames_reach_no_page_command(self):
        for name, sandbox in (("cross-origin", None), ("sandboxed", "allow-scripts")):
            with self.subTest(name):
                shell, load = self.start(frame=self.frame_address("post"), sandbox=sandbox)
                done = self.service.wait_type("attack-done", attack="post")
                self.settle()
                self.alive(shell)
                self.assertEqual(self.saved_binding(shell), DEFAULT_BINDING, f"{name} frame changed the binding")
                self.assertFalse(done["post"], "a frame was given the post function")
                self.assertFalse(done["invoke"], "a frame was given the page bridge")
                # The top document still has its commands.
                self.assertTrue(load["invoke"])
                shell.stop()

    def test_frames_reach_no_special_address_and_no_browser_without_a_gesture(self):
        cases = [
            ("top-capture", lambda shell: self.assertEqual(self.saved_binding(shell), DEFAULT_BINDING)),
            ("top-signin", lambda shell: None),
            # An ordinary page of the service: the page stays (checked below).
            ("top-page", lambda shell: None),
            ("top-flood", lambda shell: None),
        ]
        for attack, check in cases:
            with self.subTest(attack):
                shell, load = self.start(frame=self.frame_address(attack))
                self.service.wait_type("attack-ready", attack=attack)
                if attack == "top-flood":
                    self.service.wait_type("attack-done", attack=attack)
                self.settle()
                self.alive(shell)
                check(shell)
                self.assertEqual(shell.opened(), [], "the browser was handed something")
                self.assertEqual(self.signin_starts(after=load["seq"]), [], "a frame started the sign-in")
                # The page is still the service's page it was.
                self.assertEqual([e["doc"] for e in self.service.events() if e["type"] == "load" and e["seq"] >= load["seq"]],
                                 [load["doc"]])
                self.assertEqual(self.page_heard_key(shell, load["seq"])["doc"], load["doc"])
                shell.stop()

    def test_one_click_in_a_frame_opens_at_most_one_address(self):
        shell, load = self.start(frame=self.frame_address("click-open"))
        self.service.wait_type("attack-ready", attack="click-open")
        self.click_frame(shell, load)
        self.service.wait_type("attack-done", attack="click-open")
        self.settle()
        self.alive(shell)
        self.assertLessEqual(len(shell.opened()), 1, shell.opened())
        self.assertEqual(len(shell.main_windows()), 1)
        self.assertIn("not opened in the browser: ", shell.stderr)
        self.x.screenshot(f"{self._testMethodName}.png")

    def test_a_frame_the_user_clicked_still_gets_no_capture_address(self):
        shell, load = self.start(frame=self.frame_address("click-top-capture"))
        self.service.wait_type("attack-ready", attack="click-top-capture")
        self.click_frame(shell, load)
        self.service.wait_type("attack-done", attack="click-top-capture")
        self.settle()
        self.alive(shell)
        self.assertEqual(self.saved_binding(shell), DEFAULT_BINDING)

    def test_a_frame_the_user_clicked_sends_its_address_to_the_browser_once(self):
        shell, load = self.start(frame=self.frame_address("click-top-other"))
        self.service.wait_type("attack-ready", attack="click-top-other")
        self.click_frame(shell, load)
        self.service.wait_type("attack-done", attack="click-top-other")
        wait_for(lambda: shell.opened(), "the stand-in browser to be asked")
        self.settle()
        self.alive(shell)
        self.assertEqual(shell.opened(), [self.other_origin() + "/pages/long?clicked=1"])
        self.assertEqual([e["doc"] for e in self.service.events() if e["type"] == "load" and e["seq"] >= load["seq"]],
                         [load["doc"]])

    def test_a_page_a_frames_worker_answers_never_stays_the_page(self):
        # No request leaves for it, so nothing sees one to stop: the
        # document itself must not stay, nor get a page command meanwhile.
        shell, load = self.start(frame=self.frame_address("click-top-worker"))
        ready = self.service.wait_type("worker-ready", attack="click-top-worker")
        self.click_frame(shell, load)
        self.service.wait_type("attack-done", attack="click-top-worker")
        self.settle()
        self.alive(shell)
        self.assertEqual(self.saved_binding(shell), DEFAULT_BINDING, "the worker's page changed the binding")
        self.assertLessEqual(len(shell.opened()), 1, shell.opened())
        # The keys went to the frame the click was in: one more, outside it.
        shell.click(shell.wait_window(), 5, 5)
        heard = self.page_heard_key(shell, self.service.last_seq())
        self.assertEqual(heard["path"], "/attack/parlora", f"the worker's page stayed (worker ready: {ready})")

    def test_a_deep_message_is_refused_and_the_program_lives(self):
        # A hundred thousand levels once ended the program; an engine whose
        # JSON.stringify gives up before that rejects the call itself.
        shell, load = self.start(top="deep")
        deepest = self.service.wait_type("deep-answer", levels=100000)
        self.assertFalse(deepest["ok"])
        answer = self.service.wait_type("deep-answer", levels=1000)
        self.alive(shell)
        self.assertFalse(answer["ok"])
        self.assertEqual(answer["error"], "command message nests deeper than 32 levels")
        self.assertEqual(self.saved_binding(shell), DEFAULT_BINDING)

    def test_sign_in_starts_while_one_waits_show_one_notice(self):
        shell, load = self.start(top="signin-flood")
        self.service.wait_type("signin-start")
        self.service.wait_type("attack-done")
        self.settle()
        self.alive(shell)
        self.x.screenshot(f"{self._testMethodName}.png")
        self.assertLessEqual(len(self.dialogs(shell, "Sign-in in progress")), 1)
        self.assertEqual(len(self.signin_starts()), 1)

    def test_a_crashed_web_process_is_replaced_and_the_page_loaded_again(self):
        shell, load = self.start()
        shell.wait_window()
        victims = web_processes(shell.proc.pid)
        self.assertTrue(victims, "no web process found under the program")
        for pid in victims:
            os.kill(pid, signal.SIGKILL)
        again = self.service.wait_type("load", after=load["seq"], path="/attack/parlora")
        self.assertNotEqual(again["doc"], load["doc"])
        self.assertTrue(again["invoke"], "the new page has no page bridge")
        self.alive(shell)

    def test_downloads_are_refused(self):
        shell, load = self.start(top="download")
        self.service.wait_type("attack-done")
        wait_for(lambda: "download refused: " in shell.stderr, "the refusal on standard error")
        self.settle()
        self.alive(shell)
        saved = [p for p in (shell.profile / "home").rglob("*") if p.is_file()]
        self.assertEqual(saved, [])
        self.assertEqual(shell.stderr.count("download refused: "), 1, shell.stderr)

    def test_without_its_extension_a_new_web_process_keeps_foreign_frames_empty(self):
        # The extension's file goes away (a temp cleaner) and the web process
        # is replaced: the window no longer trusts the guard of the old one.
        # Only the WebKit backend has such an extension.
        if harness.BACKEND != "gtk":
            self.skipTest("this backend has no web process extension")
        shell, load = self.start(frame=self.other_origin() + "/pages/framed?tag=guarded")
        self.service.wait_type("framed-load", tag="guarded")
        built = harness.BINARY.parent / "platform" / "gtk" / "web_extension" / "libnuvra_page_load_guard.so"
        if not built.exists():
            self.skipTest(f"no built extension at {built}")
        modules = list(shell.xdg["XDG_RUNTIME_DIR"].glob("nuvra-page-guard-*/*.so"))
        self.assertEqual(len(modules), 1, "the extension is not in the runtime folder")
        modules[0].unlink()
        for pid in web_processes(shell.proc.pid):
            os.kill(pid, signal.SIGKILL)
        again = self.service.wait_type("load", after=load["seq"], path="/attack/parlora")
        self.settle()
        self.alive(shell)
        self.assertEqual([e for e in self.service.events() if e["type"] == "framed-load" and e["seq"] > again["seq"]],
                         [], "a foreign frame loaded without the guard")
        self.assertEqual(shell.opened(), [], "a foreign frame went to the browser")
        self.assertFalse(again["invoke"], "page commands without the extension that tells the top document")

    def test_a_runtime_folder_others_can_write_is_not_used(self):
        shell = HomeShell(self.x, self.dir / "open-runtime", base_url=self.service.base_url + "/attack")
        self.shells.append(shell)
        runtime = shell.xdg["XDG_RUNTIME_DIR"]
        runtime.chmod(0o777)
        before = self.service.last_seq()
        shell.start()
        load = self.service.wait_type("load", after=before, path="/attack/parlora")
        self.assertTrue(load["invoke"], "the extension went nowhere")
        # The desktop's own libraries may still keep things there (dconf).
        ours = [p.name for p in runtime.iterdir() if p.name.startswith("nuvra") or "NuvraVoice" in p.name]
        self.assertEqual(ours, [], "the program used a folder others can write")


def web_processes(ancestor):
    """The web engine's processes below `ancestor`: WebKit's web process, its
    child; or a Chromium-based view's renderer, forked by its zygote (whose
    command line it keeps) or started on its own with --type=renderer."""
    processes = {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            cmdline = (entry / "cmdline").read_bytes().split(b"\0")
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        processes[int(entry.name)] = (int(stat.rsplit(")", 1)[1].split()[1]), cmdline)

    def below(pid):
        seen = set()
        while pid in processes and pid not in seen:
            seen.add(pid)
            pid = processes[pid][0]
            if pid == ancestor:
                return True
        return False

    def is_web_process(pid):
        ppid, cmdline = processes[pid]
        if b"WebKitWebProcess" in cmdline[0] or b"--type=renderer" in cmdline:
            return True
        return ppid in processes and b"--type=zygote" in processes[ppid][1]

    return [pid for pid in processes if below(pid) and is_web_process(pid)]


if __name__ == "__main__":
    harness.install_cleanup()
    if not harness.BINARY.exists():
        sys.exit(f"no program at {harness.BINARY}; build it or set NUVRA_BINARY")
    unittest.main(verbosity=2)
