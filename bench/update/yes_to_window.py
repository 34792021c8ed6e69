#!/usr/bin/env python3
""""Yes" to the new version's window, against doing the same by hand.

The real program, built for a local devservice (its manifest URL and a key
made for this run), is installed in a fresh folder and started on a private
X server; its start-up check asks, the benchmark answers Yes and times until
a main window of another process is shown. The floor is the same update by
hand from the same server in the same run: curl the archive, unzip it, end
the old program, move the new one in place, start it, wait for its window.

    bench/update/yes_to_window.py [--build DIR] [--before REV] [--runs N]

--before REV also builds the sources of git revision REV (into
DIR/bench-update-before) and times them in the same run, for a before and
after table. Archives of 10 MB and 100 MB (the shipped program plus a listed
padding file of random bytes). Goal: after / floor <= 1.2 for both sizes.
"""
import argparse
import json
import os
import pathlib
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE_DIR / "tests" / "e2e"))

import harness  # noqa: E402
from harness import InstalledShell, XSession, track, wait_for  # noqa: E402

SIZES_MB = (10, 100)
GOAL = 1.2
POLL = 0.01


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def build_program(source, build_dir, manifest_url, public_key, log_path):
    configure = ["cmake", "-S", str(source), "-B", str(build_dir), "-G", "Ninja",
                 "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DNUVRA_BUILD_TESTS=OFF", "-DNUVRA_BUILD_BENCHMARKS=OFF",
                 "-DNUVRA_PLATFORM=gtk",
                 f"-DNUVRA_UPDATE_MANIFEST_URL={manifest_url}", f"-DNUVRA_UPDATE_PUBLIC_KEY={public_key}"]
    build = ["cmake", "--build", str(build_dir), "--target", "nuvra-parlora", "--parallel", "4"]
    with open(log_path, "ab") as out:
        for argv in (configure, build):
            if subprocess.run(argv, stdout=out, stderr=subprocess.STDOUT).returncode != 0:
                raise RuntimeError(f"{' '.join(argv)} failed; see {log_path}")
    return build_dir / "nuvra-parlora"


class Bench:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.build = pathlib.Path(args.build).resolve()
        self.release_tool = self.build / "tools" / "release" / "nuvra-release"
        self.port = free_port()
        self.base_url = f"http://127.0.0.1:{self.port}"
        self.key = work / "key.pem"
        self.public_key = subprocess.run([str(self.release_tool), "keygen", "--private", str(self.key)],
                                         check=True, capture_output=True, text=True).stdout.strip()
        self.x = XSession(work / "x")
        self.service = None
        self.run_index = 0

    # --- programs

    def programs(self):
        url = self.base_url + "/downloads/linux/latest.json"
        built = {"after": build_program(SOURCE_DIR, self.build / "bench-update-after", url, self.public_key,
                                        self.work / "build.log")}
        if self.args.before:
            source = self.build / "bench-update-before-src"
            shutil.rmtree(source, ignore_errors=True)
            source.mkdir(parents=True)
            archive = subprocess.run(["git", "-C", str(SOURCE_DIR), "archive", self.args.before],
                                     check=True, capture_output=True).stdout
            subprocess.run(["tar", "-x", "-C", str(source)], input=archive, check=True)
            built["before"] = build_program(source, self.build / "bench-update-before", url, self.public_key,
                                            self.work / "build.log")
        return built

    # --- the stand-in service with a release of about `size_mb` MB

    def start_service(self, shipped, size_mb):
        if self.service:
            self.service.stop()
        pad = max(0, size_mb * 1000 * 1000 - shipped.stat().st_size)
        self.service = harness.Service(self.work / f"service-{size_mb}",
                                       ["--release-tool", str(self.release_tool), "--update-key", str(self.key),
                                        "--update-ship", str(shipped), "--update-pad-bytes", str(pad)])
        # The program was built for this port.
        self.service.extra_args = ["--port", str(self.port)] + self.service.extra_args
        self.service.start()
        if self.service.port != self.port:
            raise RuntimeError(f"devservice listens on {self.service.port}, not {self.port}")

    def archive_url_and_size(self):
        with urllib.request.urlopen(self.base_url + "/downloads/linux/latest.json", timeout=30) as r:
            manifest = json.load(r)
        with urllib.request.urlopen(urllib.request.Request(manifest["url"], method="GET"), timeout=600) as r:
            size = int(r.headers["Content-Length"])
        return manifest["url"], size

    # --- one run

    def fresh_install(self, program):
        self.run_index += 1
        run = self.work / f"run-{self.run_index}"
        install = run / "install"
        install.mkdir(parents=True)
        executable = install / "nuvra-parlora"
        shutil.copyfile(program, executable)
        executable.chmod(0o755)
        temp_dir = run / "tmp"
        temp_dir.mkdir()
        return InstalledShell(self.x, run / "shell", executable, temp_dir, base_url=self.base_url)

    def wait_new_window(self, old_pid, deadline=60):
        """A shown main window of a process other than `old_pid`, and its owner.
        (X reuses window ids, so the id alone does not tell a new window.)"""
        end = time.monotonic() + deadline
        while time.monotonic() < end:
            for window in self.x.search_name(f"^{harness.WINDOW_TITLE}$"):
                owner = self.x.xdotool("getwindowpid", window, check=False).strip()
                if owner.isdigit() and int(owner) != old_pid:
                    return window, int(owner)
            time.sleep(POLL)
        raise harness.Timeout("no new window")

    def end_process(self, pid):
        os.kill(pid, signal.SIGTERM)
        wait_for(lambda: not os.path.exists(f"/proc/{pid}") or
                 pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(") ", 1)[1].startswith("Z"),
                 "the new version to end", timeout=30)

    def time_yes(self, program):
        shell = self.fresh_install(program)
        shell.start()
        # Reaped the moment it exits, as a desktop's launcher does; a zombie
        # would look alive to a script that only asks kill -0.
        reaper = threading.Thread(target=shell.proc.wait, daemon=True)
        reaper.start()
        shell.wait_window()
        dialog = wait_for(lambda: self.x.search_name("^Update available$"), "the update question", timeout=60)[0]
        # A key that comes before the dialog takes the keyboard is lost: the
        # time runs from the press that closed it.
        for _ in range(10):
            self.x.xdotool("windowactivate", "--sync", dialog, check=False)
            wait_for(lambda: self.x.active_window() == dialog, "the question to be active")
            t0 = time.monotonic()
            self.x.xdotool("key", "Return")
            try:
                wait_for(lambda: dialog not in self.x.search_name("^Update available$"), "the question to close",
                         timeout=2, interval=POLL)
                break
            except harness.Timeout:
                continue
        else:
            raise RuntimeError("the question did not take the key")
        try:
            _, new_pid = self.wait_new_window(shell.proc.pid)
        except harness.Timeout:
            raise RuntimeError(f"no window of the new version from {program}: " + shell.stderr) from None
        elapsed = time.monotonic() - t0
        reaper.join(30)
        if shell.proc.poll() != 0:
            raise RuntimeError("the old program did not exit with 0: " + shell.stderr)
        self.end_process(new_pid)
        return elapsed

    def time_by_hand(self, program, url):
        shell = self.fresh_install(program)
        shell.start()
        shell.wait_window()
        old_pid = shell.proc.pid
        unpacked = shell.work_dir / "unpacked"
        archive = shell.work_dir / "archive.zip"
        t0 = time.monotonic()
        subprocess.run(["curl", "-s", "-f", "-o", str(archive), url], check=True)
        subprocess.run(["unzip", "-o", "-q", str(archive), "-d", str(unpacked)], check=True)
        shell.proc.send_signal(signal.SIGTERM)
        shell.proc.wait(30)
        new = unpacked / "nuvra-parlora" / "nuvra-parlora"
        new.chmod(0o755)
        os.replace(new, shell.executable)
        err_path = shell.work_dir / "new-stderr.txt"
        with open(err_path, "wb") as err:
            started = track(subprocess.Popen([str(shell.executable)], env=shell.env, stdout=subprocess.DEVNULL,
                                             stderr=err, start_new_session=True))
        try:
            self.wait_new_window(old_pid)
        except harness.Timeout:
            raise RuntimeError("the program started by hand showed no window: " + err_path.read_text()) from None
        elapsed = time.monotonic() - t0
        harness.stop_process(started)
        return elapsed

    # --- the whole run

    def run(self):
        built = self.programs()
        shipped = self.work / "shipped-nuvra-parlora"
        subprocess.run(["strip", "--strip-debug", "-o", str(shipped), str(built["after"])], check=True)
        with self.x:
            rows = []
            for size_mb in SIZES_MB:
                self.start_service(shipped, size_mb)
                url, size = self.archive_url_and_size()
                times = {name: [] for name in ("floor", *built)}
                for _ in range(self.args.runs):
                    times["floor"].append(self.time_by_hand(built["after"], url))
                    for name, program in built.items():
                        times[name].append(self.time_yes(program))
                    log(f"{size_mb} MB:", {k: [f"{t:.2f}" for t in v] for k, v in times.items()})
                rows.append((size, {k: statistics.median(v) for k, v in times.items()}))
            self.service.stop()
        print()
        print("\"Yes\" -> new window, median of", self.args.runs, "runs each, same server and X session")
        header = f"{'archive':>12} {'by hand':>9}"
        if "before" in built:
            header += f" {'before':>9} {'ratio':>7}"
        header += f" {'after':>9} {'ratio':>7}  goal <= {GOAL}"
        print(header)
        ok = True
        for size, t in rows:
            line = f"{size / 1e6:>9.1f} MB {t['floor']:>8.2f}s"
            if "before" in t:
                line += f" {t['before']:>8.2f}s {t['before'] / t['floor']:>7.2f}"
            ratio = t["after"] / t["floor"]
            ok = ok and ratio <= GOAL
            line += f" {t['after']:>8.2f}s {ratio:>7.2f}  {'ok' if ratio <= GOAL else 'OVER GOAL'}"
            print(line)
        return 0 if ok else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(SOURCE_DIR / "build"))
    parser.add_argument("--before", help="git revision to time as well")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    work = pathlib.Path(tempfile.mkdtemp(prefix="nuvra-update-yes-bench-"))
    try:
        return Bench(args, work).run()
    finally:
        harness.stop_everything()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
