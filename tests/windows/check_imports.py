#!/usr/bin/env python3
"""Checks that cross-built Windows programs load no DLL beyond Windows' own.

Usage: check_imports.py OBJDUMP PROGRAM[=EXTRA,...] ...
EXTRA names DLLs a program may load besides Windows' own (the product ships
WebView2Loader.dll beside it). Names compare without regard to case, as
Windows does.
"""
import re
import subprocess
import sys

# DLLs every supported Windows (10 and 11, x64) has in System32.
WINDOWS_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "dwmapi.dll",
    "gdi32.dll", "imm32.dll", "iphlpapi.dll", "kernel32.dll", "msvcrt.dll", "normaliz.dll",
    "ole32.dll", "oleaut32.dll", "rpcrt4.dll", "secur32.dll", "shcore.dll", "shell32.dll",
    "shlwapi.dll", "user32.dll", "userenv.dll", "uxtheme.dll", "version.dll", "winmm.dll",
    "ws2_32.dll", "wldap32.dll",
}


def imports(objdump, program):
    out = subprocess.run([objdump, "-p", program], check=True, capture_output=True, text=True).stdout
    return re.findall(r"^\s*DLL Name: (\S+)$", out, re.MULTILINE)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    objdump, failures = argv[1], 0
    for arg in argv[2:]:
        program, _, extra = arg.partition("=")
        allowed = WINDOWS_DLLS | {name.lower() for name in extra.split(",") if name}
        names = imports(objdump, program)
        foreign = [n for n in names if n.lower() not in allowed and not n.lower().startswith("api-ms-win-")]
        if foreign:
            failures += 1
            print(f"{program}: loads {', '.join(foreign)}", file=sys.stderr)
        else:
            print(f"{program}: {', '.join(names)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
