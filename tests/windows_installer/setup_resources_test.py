"""What the setup program carries, read back out of the file."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows_exe"))
from pe_file import PeFile, icon_group, version_info  # noqa: E402

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2
SETUP = os.environ.get("NUVRA_SETUP_EXE", "")
VERSION = os.environ.get("NUVRA_VERSION", "")


class SetupResources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(SETUP, "rb") as f:
            cls.pe = PeFile(f.read())
        cls.res = cls.pe.resources()

    def test_64_bit_windowed_program(self):
        self.assertEqual(self.pe.machine, 0x8664)
        self.assertEqual(self.pe.subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI)

    def test_carries_the_program_icon(self):
        groups = self.res.get(RT_GROUP_ICON, {})
        self.assertTrue(groups)
        members = icon_group(next(iter(groups.values()))[0][1])
        self.assertTrue(members)
        sizes = {(w, h) for w, h, _, _ in members}
        self.assertIn((32, 32), sizes)
        for *_, icon_id in members:
            self.assertIn(icon_id, self.res.get(RT_ICON, {}))

    def test_version_strings_name_the_product(self):
        (entries,) = self.res[RT_VERSION].values()
        strings, _ = version_info(entries[0][1])
        (table,) = strings.values()
        self.assertEqual(table["ProductName"], "Nuvra Parlora")
        self.assertEqual(table["CompanyName"], "Nuvra")
        self.assertEqual(table["FileDescription"], "Nuvra Parlora Setup")
        self.assertEqual(table["FileVersion"], VERSION)
        self.assertEqual(table["ProductVersion"], VERSION)

    def test_manifest_asks_for_no_administrator_rights(self):
        (entries,) = self.res[RT_MANIFEST].values()
        text = entries[0][1].decode("utf-8")
        self.assertIn('level="asInvoker"', text)
        self.assertIn("dpiAware", text)


if __name__ == "__main__":
    unittest.main()
