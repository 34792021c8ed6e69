#!/usr/bin/env python3
"""`cmake --install` of the build folder into a fresh prefix: the executable,
the desktop entry, the AppStream data and the theme icons land where a
desktop looks for them, and Debian's own validators accept the data.

    NUVRA_BUILD_DIR=build python3 tests/install/test_install.py
"""
import configparser
import os
import pathlib
import shutil
import stat
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

BUILD_DIR = pathlib.Path(os.environ.get("NUVRA_BUILD_DIR", "build")).resolve()
APP_ID = "com.nuvra.parlora"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def png_size(path):
    """(width, height) from a PNG's header."""
    data = path.read_bytes()[:24]
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG")
    return struct.unpack(">II", data[16:24])


def desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str  # keys are case-sensitive
    parser.read(path, encoding="utf-8")
    return parser["Desktop Entry"]


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = pathlib.Path(tempfile.mkdtemp(prefix="nuvra-install-"))
        cls.prefix = cls.root / "a prefix"  # a space, as user folders may have
        result = subprocess.run(["cmake", "--install", str(BUILD_DIR), "--prefix", str(cls.prefix)],
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + result.stdout + result.stderr)
        cls.share = cls.prefix / "share"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_executable_is_installed_runnable(self):
        exe = self.prefix / "bin" / "nuvra-parlora"
        self.assertEqual(stat.S_IMODE(exe.stat().st_mode), 0o755)
        # Runs from the prefix without a display and without the build folder.
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        result = subprocess.run([str(exe), "--version"], capture_output=True, text=True, env=env, timeout=60)
        self.assertEqual((result.returncode, result.stdout), (0, "Nuvra Parlora 0.19.0\n"), result.stderr)

    def test_desktop_entry_is_valid_and_names_the_program(self):
        path = self.share / "applications" / f"{APP_ID}.desktop"
        result = subprocess.run(["desktop-file-validate", str(path)], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout + result.stderr, "", "warnings or hints")
        entry = desktop_entry(path)
        self.assertEqual(entry["Name"], "Nuvra Parlora")
        self.assertEqual(entry["Exec"], "nuvra-parlora")
        self.assertEqual(entry["Icon"], APP_ID)
        self.assertEqual(entry["StartupWMClass"], APP_ID)
        self.assertTrue(entry["Comment"])
        categories = entry["Categories"].rstrip(";").split(";")
        self.assertEqual(categories[0], "Network")
        self.assertIn("Chat", categories)

    def test_appstream_data_is_valid_and_points_at_the_entry(self):
        path = self.share / "metainfo" / f"{APP_ID}.metainfo.xml"
        result = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", str(path)],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        component = ElementTree.parse(path).getroot()
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(component.findtext("launchable"), f"{APP_ID}.desktop")
        self.assertEqual(component.find("releases/release").get("version"), "0.19.0")

    def test_theme_icons_at_every_size_and_scalable(self):
        hicolor = self.share / "icons" / "hicolor"
        for size in ICON_SIZES:
            with self.subTest(size=size):
                self.assertEqual(png_size(hicolor / f"{size}x{size}" / "apps" / f"{APP_ID}.png"), (size, size))
        svg = ElementTree.parse(hicolor / "scalable" / "apps" / f"{APP_ID}.svg").getroot()
        self.assertEqual(svg.tag, "{http://www.w3.org/2000/svg}svg")


if __name__ == "__main__":
    unittest.main(verbosity=2)
