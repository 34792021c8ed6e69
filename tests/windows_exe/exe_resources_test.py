"""What the built Windows executable carries, read back out of the file."""
import os
import xml.etree.ElementTree as ET
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pe_file import PeFile, icon_group, version_info  # noqa: E402

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2
# DLLs every 64-bit Windows has in System32.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "crypt32.dll", "gdi32.dll", "iphlpapi.dll", "kernel32.dll",
    "msvcrt.dll", "normaliz.dll", "ole32.dll", "oleaut32.dll", "secur32.dll", "shell32.dll", "shlwapi.dll",
    "user32.dll", "version.dll", "wldap32.dll", "ws2_32.dll", "winmm.dll", "rpcrt4.dll", "userenv.dll",
}
EXE = os.environ.get("NUVRA_WINDOWS_EXE", "")


class ExecutableResources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(EXE, "rb") as f:
            cls.pe = PeFile(f.read())
        cls.res = cls.pe.resources()

    def test_64_bit_windowed_program(self):
        self.assertEqual(self.pe.machine, 0x8664)
        self.assertEqual(self.pe.subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI)

    def test_needs_no_dll_beyond_windows_own(self):
        # The WebView2 loader is loaded at run time, so not even it is imported.
        imported = {name.lower() for name in self.pe.imported_dlls()}
        extra = {name for name in imported if name not in SYSTEM_DLLS and not name.startswith("api-ms-win-")}
        self.assertEqual(extra, set(), "imports beyond Windows' own: %s" % sorted(imported))

    def test_icon_group_at_seven_sizes_in_32_bit_colour(self):
        groups = self.res.get(RT_GROUP_ICON, {})
        self.assertEqual(len(groups), 1)
        (entries,) = groups.values()
        members = icon_group(entries[0][1])
        self.assertEqual(sorted((w, h, bits) for w, h, bits, _ in members),
                         [(s, s, 32) for s in (16, 24, 32, 48, 64, 128, 256)])
        icons = self.res.get(RT_ICON, {})
        for *_, icon_id in members:
            self.assertIn(icon_id, icons)

    def test_version_strings_language_neutral_unicode(self):
        (entries,) = self.res[RT_VERSION].values()
        strings, translations = version_info(entries[0][1])
        self.assertEqual(translations, [(0x0000, 0x04B0)])
        self.assertEqual(strings, {"000004b0": {
            "CompanyName": "nuvra",
            "FileDescription": "Nuvra Parlora",
            "FileVersion": os.environ.get("NUVRA_VERSION", "0.19.0"),
            "ProductName": "Nuvra Parlora",
            "ProductVersion": os.environ.get("NUVRA_VERSION", "0.19.0"),
        }})

    def test_manifest_asks_for_common_controls_6(self):
        manifests = self.res.get(RT_MANIFEST, {})
        self.assertIn(1, manifests)
        text = manifests[1][0][1].decode("utf-8")
        self.assertIn('name="Microsoft.Windows.Common-Controls"', text)
        self.assertIn('version="6.0.0.0"', text)
        self.assertIn('processorArchitecture="*"', text)

    def test_manifest_asks_for_per_monitor_dpi_awareness_v2(self):
        text = self.res[RT_MANIFEST][1][0][1].decode("utf-8")
        root = ET.fromstring(text)
        settings = "{http://schemas.microsoft.com/SMI/%s/WindowsSettings}%s"
        awareness = root.find(".//" + settings % ("2016", "dpiAwareness"))
        self.assertIsNotNone(awareness)
        self.assertEqual(awareness.text.strip(), "PerMonitorV2")
        # What systems before 1703 read instead.
        aware = root.find(".//" + settings % ("2005", "dpiAware"))
        self.assertIsNotNone(aware)
        self.assertEqual(aware.text.strip(), "true/pm")


if __name__ == "__main__":
    unittest.main()
