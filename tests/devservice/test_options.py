#!/usr/bin/env python3
"""devservice's --help names every option it accepts, and an option it does
not know stops it with status 2 instead of being ignored."""
import os
import pathlib
import re
import subprocess
import sys
import unittest

SOURCE_DIR = pathlib.Path(os.environ.get("NUVRA_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
DEVSERVICE = SOURCE_DIR / "tools" / "devservice" / "devservice.py"


def run(*args):
    return subprocess.run([sys.executable, str(DEVSERVICE), *args], capture_output=True, text=True, timeout=30)


class Options(unittest.TestCase):
    def test_help_lists_every_option_the_modules_read(self):
        done = run("--help")
        self.assertEqual(done.returncode, 0, done.stderr)
        # Every option the service and its modules read from their arguments.
        read = set()
        for source in DEVSERVICE.parent.glob("*.py"):
            read |= set(re.findall(r'add_argument\(\s*"(--[a-z-]+)"', source.read_text()))
        self.assertGreater(len(read), 5)
        for option in sorted(read):
            self.assertIn(option, done.stdout)

    def test_unknown_options_are_refused(self):
        for args in (["--bogus"], ["--port", "0", "--update-versoin", "1.0"], ["stray"]):
            with self.subTest(args=args):
                done = run(*args)
                self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
                self.assertIn("unrecognized arguments", done.stderr)
                self.assertNotIn("listening", done.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
