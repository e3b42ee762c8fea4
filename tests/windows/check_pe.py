#!/usr/bin/env python3
"""Checks what makes a built .exe a proper Windows program, read from its
PE file: the icon, the application manifest and the version information
among its resources, and (with --stripped) no debug sections, a GNU
debuglink to its .debug file and no time stamp in its headers.

    check_pe.py EXE ORIGINAL_FILENAME "FILE DESCRIPTION" VERSION [--stripped]

Prints one line per check ("ok: ..." or "FAIL: ..."); exit status 0 when
every check passed, 1 otherwise.
"""
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


class Pe:
    def __init__(self, path):
        self.data = open(path, "rb").read()
        d = self.data
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        assert d[pe:pe + 4] == b"PE\0\0", "not a PE file"
        _, self.nsections, self.timestamp, _, _, opt_size, _ = struct.unpack_from("<HHIIIHH", d, pe + 4)
        opt = pe + 24
        magic = struct.unpack_from("<H", d, opt)[0]
        dirs = opt + (96 if magic == 0x10B else 112)
        self.res_rva, self.res_size = struct.unpack_from("<II", d, dirs + 2 * 8)
        self.sections = []
        table = opt + opt_size
        strtab = None
        sym_ptr, nsyms = struct.unpack_from("<II", d, pe + 12)
        if sym_ptr:
            strtab = sym_ptr + nsyms * 18
        for i in range(self.nsections):
            raw = d[table + 40 * i:table + 40 * i + 40]
            name = raw[:8].rstrip(b"\0").decode("latin-1")
            if name.startswith("/") and strtab is not None:
                off = strtab + int(name[1:])
                name = d[off:d.index(b"\0", off)].decode("latin-1")
            vsize, va, rsize, rptr = struct.unpack_from("<IIII", raw, 8)
            self.sections.append((name, va, max(vsize, rsize), rptr))

    def at(self, rva):
        for _, va, size, ptr in self.sections:
            if va <= rva < va + size:
                return ptr + rva - va
        raise ValueError("rva %x outside the sections" % rva)

    def resources(self):
        """[(type, name, lang, bytes)], types and names as ints or strings."""
        base = self.at(self.res_rva)
        d = self.data
        out = []

        def key(entry_name):
            if entry_name & 0x80000000:
                off = base + (entry_name & 0x7FFFFFFF)
                n = struct.unpack_from("<H", d, off)[0]
                return d[off + 2:off + 2 + 2 * n].decode("utf-16-le")
            return entry_name

        def walk(off, path):
            named, ids = struct.unpack_from("<HH", d, off + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", d, off + 16 + 8 * i)
                if target & 0x80000000:
                    walk(base + (target & 0x7FFFFFFF), path + [key(name)])
                else:
                    rva, size = struct.unpack_from("<II", d, base + target)
                    start = self.at(rva)
                    out.append((*path, key(name), d[start:start + size]))

        walk(base, [])
        return out


def main():
    exe, original, description, version = sys.argv[1:5]
    stripped = "--stripped" in sys.argv[5:]
    failures = []

    def check(ok, what):
        print(("ok: " if ok else "FAIL: ") + what)
        if not ok:
            failures.append(what)

    pe = Pe(exe)
    res = pe.resources()
    of = lambda t: [r for r in res if r[0] == t]

    manifests = of(RT_MANIFEST)
    check([r[1] for r in manifests] == [1], "one manifest, RT_MANIFEST 1 (found %s)" % [r[1] for r in manifests])
    text = manifests[0][3].decode("utf-8", "replace") if manifests else ""
    for want in ('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"',
                 "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/PM</dpiAware>",
                 ">PerMonitorV2,PerMonitor</dpiAwareness>",
                 '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>',
                 "{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
                 "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                 "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"):
        check(want.split()[0].lower() in text.lower().replace("\n", " ") and " ".join(want.split()) in " ".join(text.split()),
              "the manifest holds " + want)

    groups = of(RT_GROUP_ICON)
    check(bool(groups) and groups[0][1] == 1, "the first icon group is 1 (found %s)" % [g[1] for g in groups])
    if groups:
        g = groups[0][3]
        count = struct.unpack_from("<H", g, 4)[0]
        sizes = []
        for i in range(count):
            w = g[6 + 14 * i]
            sizes.append(w or 256)
        check(sorted(sizes) == [16, 24, 32, 48, 64, 128, 256], "the icon's sizes: %s" % sorted(sizes))
        check(len(of(RT_ICON)) >= count, "its %d images are there" % count)

    versions = of(RT_VERSION)
    check(len(versions) == 1, "one version resource")
    if versions:
        v = versions[0][3]
        fixed = v.find(struct.pack("<I", 0xFEEF04BD))
        ms, ls, pms, pls = struct.unpack_from("<IIII", v, fixed + 8)
        nums = ".".join(str(x) for x in (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF))
        pnums = ".".join(str(x) for x in (pms >> 16, pms & 0xFFFF, pls >> 16, pls & 0xFFFF))
        check(nums == version + ".0" and pnums == nums, "FILEVERSION %s, PRODUCTVERSION %s" % (nums, pnums))
        strings = v.decode("utf-16-le", "replace")
        for k, want in (("CompanyName", None), ("FileDescription", description), ("FileVersion", version),
                        ("InternalName", original.rsplit(".", 1)[0]), ("OriginalFilename", original),
                        ("ProductName", None), ("ProductVersion", version),
                        ("LegalCopyright", "All rights reserved.")):
            i = strings.find(k + "\0")
            value = ""
            if i >= 0:
                j = i + len(k) + 1
                while j < len(strings) and strings[j] == "\0":
                    j += 1
                value = strings[j:strings.find("\0", j)]
            check(value != "" and (want is None or value == want), '%s "%s"' % (k, value))

    if stripped:
        names = [s[0] for s in pe.sections]
        check(not [n for n in names if n.startswith(".debug")], "no debug sections (%s)" % " ".join(names))
        check(".gnu_debuglink" in names, "a .gnu_debuglink section")
        check(pe.timestamp == 0, "no time stamp in the headers (%#x)" % pe.timestamp)

    print("%s: %d failure(s)" % (exe, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
