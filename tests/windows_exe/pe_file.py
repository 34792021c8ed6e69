"""A small reader for the parts of a PE32+ file the exe tests look at:
headers, imported DLLs and the resource tree (icons, version, manifest)."""
import struct


class PeFile:
    def __init__(self, data: bytes):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("not an MZ executable")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        self.machine, sections, _, _, _, optional_size, self.characteristics = struct.unpack_from(
            "<HHIIIHH", data, pe + 4)
        opt = pe + 24
        self.magic = struct.unpack_from("<H", data, opt)[0]
        if self.magic != 0x20B:
            raise ValueError("not PE32+")
        self.subsystem = struct.unpack_from("<H", data, opt + 68)[0]
        directories = opt + 112
        self._dirs = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(16)]
        self.sections = []
        table = opt + optional_size
        for i in range(sections):
            name, vsize, vaddr, rawsize, rawptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode(), vaddr, max(vsize, rawsize), rawptr))

    def _offset(self, rva):
        for _, vaddr, size, rawptr in self.sections:
            if vaddr <= rva < vaddr + size:
                return rawptr + rva - vaddr
        raise ValueError("address 0x%x outside every section" % rva)

    def _cstring(self, rva):
        start = self._offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def imported_dlls(self):
        rva, _ = self._dirs[1]
        names = []
        if not rva:
            return names
        at = self._offset(rva)
        while True:
            lookup, _, _, name, first = struct.unpack_from("<IIIII", self.data, at)
            if not (lookup or name or first):
                return names
            names.append(self._cstring(name))
            at += 20

    def resources(self):
        """{type: {name: [(language, bytes)]}} with ids as ints, names as text."""
        rva, _ = self._dirs[2]
        if not rva:
            return {}
        base = self._offset(rva)

        def entries(offset):
            named, ids = struct.unpack_from("<HH", self.data, base + offset + 12)
            for i in range(named + ids):
                key, target = struct.unpack_from("<II", self.data, base + offset + 16 + 8 * i)
                if key & 0x80000000:
                    at = base + (key & 0x7FFFFFFF)
                    length = struct.unpack_from("<H", self.data, at)[0]
                    key = self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
                yield key, target

        tree = {}
        for rtype, t1 in entries(0):
            for name, t2 in entries(t1 & 0x7FFFFFFF):
                for lang, leaf in entries(t2 & 0x7FFFFFFF):
                    data_rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    start = self._offset(data_rva)
                    tree.setdefault(rtype, {}).setdefault(name, []).append((lang, self.data[start:start + size]))
        return tree


def icon_group(blob):
    """[(width, height, bits per pixel, icon id)] of an RT_GROUP_ICON."""
    _, kind, count = struct.unpack_from("<HHH", blob, 0)
    out = []
    for i in range(count):
        w, h, _, _, _, bits, _, icon_id = struct.unpack_from("<BBBBHHIH", blob, 6 + 14 * i)
        out.append((w or 256, h or 256, bits, icon_id))
    return out


def version_info(blob):
    """(strings by table, translations) of an RT_VERSION resource."""

    def node(at):
        length, value_length, kind = struct.unpack_from("<HHH", blob, at)
        end = blob.index(b"\0\0", at + 6)
        while (end - (at + 6)) % 2:
            end = blob.index(b"\0\0", end + 1)
        key = blob[at + 6:end].decode("utf-16-le")
        value_at = (end + 2 + 3) & ~3
        value_bytes = value_length * 2 if kind == 1 else value_length
        children_at = (value_at + value_bytes + 3) & ~3
        return key, blob[value_at:value_at + value_bytes], kind, children_at, at + length

    def children(at, end):
        while at < end:
            item = node(at)
            yield item
            at = (item[4] + 3) & ~3

    key, _, _, first, end = node(0)
    if key != "VS_VERSION_INFO":
        raise ValueError("not a version resource")
    strings, translations = {}, []
    for key, _, _, child_at, child_end in children(first, end):
        if key == "StringFileInfo":
            for table, _, _, s_at, s_end in children(child_at, child_end):
                values = {}
                for name, value, _, _, _ in children(s_at, s_end):
                    values[name] = value.decode("utf-16-le").rstrip("\0")
                strings[table] = values
        elif key == "VarFileInfo":
            for _, value, _, _, _ in children(child_at, child_end):
                for i in range(0, len(value), 4):
                    translations.append(struct.unpack_from("<HH", value, i))
    return strings, translations
