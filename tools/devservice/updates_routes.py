"""A newer release for the updater: a signed manifest and its ZIP archive.

At start-up this module makes a release of version --update-version (default
0.20.0) and signs its manifest with the publisher's tool, nuvra-release, using
a key made for the demo (a fresh one in a temporary folder unless --update-key
names a key file to reuse or create; no private key lives in the repository).

    GET /downloads/linux/latest.json    the signed manifest
    GET /downloads/linux/<archive>.zip  the release archive (with Content-Length)
    GET /downloads/latest.json          the same for Windows, with --update-target windows
    GET /downloads/<archive>.zip
    GET /__update/public-key            the public key the demo build must embed
    GET /__update/manifest-url          the manifest URL the demo build must embed

A program built with
    -DNUVRA_UPDATE_MANIFEST_URL=<service>/downloads/linux/latest.json
    -DNUVRA_UPDATE_PUBLIC_KEY=<the public key>
finds and accepts this release. Options (after devservice's own):

    --release-tool FILE         nuvra-release (default: $NUVRA_RELEASE_TOOL, then
                                build/tools/release/nuvra-release)
    --update-key FILE           private key to use; made with `nuvra-release keygen` when missing
    --update-public-key-file F  also write the public key to F
    --update-ship FILE          the program to ship as `nuvra-parlora` (default: a small
                                script that reports "update-new-version-started" to the
                                event log and ends); with --update-target windows, the
                                Nuvra_Parlora.exe to ship (no default)
    --update-target T           linux (default) or windows: the release as the Windows
                                program takes it, Nuvra_Parlora.exe and WebView2Loader.dll
    --update-ship-loader FILE   the WebView2Loader.dll of a Windows release
    --update-version V          the version offered (default 0.20.0)
    --update-notes TEXT         the release notes
    --update-pad-bytes N        an extra archive entry of N random bytes (listed in the
                                manifest, never installed), so a download takes long
                                enough to watch
    --update-chunk-delay-ms MS  pause after every 64 KiB of the archive (default 0)
    --update-hold-until FILE    stop halfway through the archive until FILE exists (at
                                most 10 minutes), so a test can watch the progress
                                however slow the machine is

Fetches are recorded in the event log as "update-manifest" and "update-archive".
Without nuvra-release the routes answer 503 and say why.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
SOURCE_DIR = HERE.parents[1]
CHUNK = 64 * 1024

NEW_VERSION_SCRIPT = """#!/usr/bin/env python3
# Stands in for the new version: tells the update script and the stand-in
# service that it was started, as the real program does once its window exists.
import json, os, sys, urllib.request
marker = os.environ.pop("NUVRA_UPDATE_STARTED_MARKER", "")
if marker:
    open(marker, "x").close()
event = {{"type": "update-new-version-started", "version": {version!r},
          "argv0": sys.argv[0], "cwd": os.getcwd(), "pid": os.getpid()}}
request = urllib.request.Request({events_url!r}, data=json.dumps(event).encode(),
                                 headers={{"Content-Type": "application/json"}})
opener = urllib.request.build_opener(urllib.request.ProxyHandler({{}}))
opener.open(request, timeout=30).read()
"""


def add_arguments(parser):
    parser.add_argument("--release-tool", metavar="FILE",
                        help="nuvra-release (default: $NUVRA_RELEASE_TOOL, then build/tools/release/nuvra-release)")
    parser.add_argument("--update-key", metavar="FILE",
                        help="private key to use; made with `nuvra-release keygen` when missing")
    parser.add_argument("--update-public-key-file", metavar="FILE", help="also write the public key here")
    parser.add_argument("--update-ship", metavar="FILE", help="the program to ship as `nuvra-parlora`")
    parser.add_argument("--update-target", choices=("linux", "windows"), default="linux",
                        help="the platform of the release (default linux)")
    parser.add_argument("--update-ship-loader", metavar="FILE", help="the WebView2Loader.dll of a Windows release")
    parser.add_argument("--update-version", metavar="V", default="0.20.0", help="the version offered (default 0.20.0)")
    parser.add_argument("--update-notes", metavar="TEXT", default="A newer version for the demo.",
                        help="the release notes")
    parser.add_argument("--update-pad-bytes", metavar="N", type=int, default=0,
                        help="an extra unlisted archive entry of N random bytes")
    parser.add_argument("--update-chunk-delay-ms", metavar="MS", type=int, default=0,
                        help="pause after every 64 KiB of the archive (default 0)")
    parser.add_argument("--update-hold-until", metavar="FILE", default=None,
                        help="stop halfway through the archive until FILE exists")


def find_release_tool(args):
    for candidate in (args.release_tool, os.environ.get("NUVRA_RELEASE_TOOL"),
                      SOURCE_DIR / "build" / "tools" / "release" / "nuvra-release"):
        if candidate and pathlib.Path(candidate).is_file():
            return pathlib.Path(candidate)
    return None


def run_tool(tool, *argv):
    result = subprocess.run([str(tool), *argv], capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(result.stderr.strip() or f"nuvra-release {argv[0]} failed")
    return result.stdout


class Release:
    def __init__(self, service, args):
        self.service = service
        self.args = args
        self.problem = None
        self.manifest = b""
        self.archive = b""
        self.public_key = ""
        version = "".join(c if c.isascii() and (c.isalnum() or c in "-.") else "_" for c in args.update_version)
        self.windows = args.update_target == "windows"
        self.folder = "/downloads/" if self.windows else "/downloads/linux/"
        self.archive_name = f"Nuvra_Parlora-{version}-windows.zip" if self.windows else f"nuvra-parlora-{version}.zip"

    @property
    def manifest_url(self):
        return self.service.base + self.folder + "latest.json"

    def build(self):
        # Everything is made in a scratch folder and then kept in memory, so
        # nothing (the demo key least of all) stays behind on disk.
        work = pathlib.Path(tempfile.mkdtemp(prefix="nuvra-devservice-update-"))
        try:
            self._build_in(work)
        finally:
            shutil.rmtree(work, ignore_errors=True)

    def _build_in(self, work):
        tool = find_release_tool(self.args)
        if tool is None:
            raise RuntimeError("nuvra-release not found: build the nuvra-release target or pass --release-tool")
        key = pathlib.Path(self.args.update_key) if self.args.update_key else work / "demo-key.pem"
        if key.exists():
            self.public_key = run_tool(tool, "public-key", "--private", str(key)).strip()
        else:
            key.parent.mkdir(parents=True, exist_ok=True)
            self.public_key = run_tool(tool, "keygen", "--private", str(key)).strip()
        if self.args.update_public_key_file:
            pathlib.Path(self.args.update_public_key_file).write_text(self.public_key + "\n")

        if self.windows:
            return self._build_windows_in(work, tool, key)
        if self.args.update_ship:
            program = pathlib.Path(self.args.update_ship).read_bytes()
        else:
            program = NEW_VERSION_SCRIPT.format(version=self.args.update_version,
                                                events_url=self.service.base + "/__events").encode()
        archive_path = work / self.archive_name
        with zipfile.ZipFile(archive_path, "w", compression=zipfile.ZIP_DEFLATED) as archive:
            entry = zipfile.ZipInfo("nuvra-parlora/nuvra-parlora", date_time=time.localtime()[:6])
            entry.external_attr = 0o100755 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, program)
            archive.writestr("nuvra-parlora/README.txt", "Nuvra Parlora " + self.args.update_version + "\n")
            if self.args.update_pad_bytes > 0:
                archive.writestr(zipfile.ZipInfo("nuvra-parlora/padding.bin"), os.urandom(self.args.update_pad_bytes),
                                 compress_type=zipfile.ZIP_STORED)

        manifest_path = work / "latest.json"
        run_tool(tool, "sign", "--private", str(key), "--archive", str(archive_path),
                 "--version", self.args.update_version,
                 "--url", self.service.base + self.folder + self.archive_name,
                 "--notes", self.args.update_notes, "--file", "nuvra-parlora",
                 *(["--file", "padding.bin"] if self.args.update_pad_bytes > 0 else []),
                 "--out", str(manifest_path))
        self.manifest = manifest_path.read_bytes()
        self.archive = archive_path.read_bytes()

    def _build_windows_in(self, work, tool, key):
        if not self.args.update_ship or not self.args.update_ship_loader:
            raise RuntimeError("a Windows release needs --update-ship and --update-ship-loader")
        files = work / "files"
        files.mkdir()
        shutil.copyfile(self.args.update_ship, files / "Nuvra_Parlora.exe")
        shutil.copyfile(self.args.update_ship_loader, files / "WebView2Loader.dll")
        archive_path = work / self.archive_name
        run_tool(tool, "pack", "--out", str(archive_path),
                 "--file", str(files / "Nuvra_Parlora.exe"), "--file", str(files / "WebView2Loader.dll"))
        manifest_path = work / "latest.json"
        run_tool(tool, "sign", "--private", str(key), "--archive", str(archive_path),
                 "--version", self.args.update_version, "--url", self.service.base + self.folder + self.archive_name,
                 "--notes", self.args.update_notes, "--file", "Nuvra_Parlora.exe", "--file", "WebView2Loader.dll",
                 "--target", "windows", "--out", str(manifest_path))
        self.manifest = manifest_path.read_bytes()
        self.archive = archive_path.read_bytes()

    # --- routes

    def unavailable(self, request):
        request.send(503, "update demo unavailable: " + self.problem)

    def serve_manifest(self, request):
        self.service.events.add({"type": "update-manifest", "accept": request.headers.get("Accept")})
        if self.problem:
            return self.unavailable(request)
        request.send(200, self.manifest, "application/json")

    def serve_archive(self, request):
        self.service.events.add({"type": "update-archive"})
        if self.problem:
            return self.unavailable(request)
        delay = self.args.update_chunk_delay_ms / 1000.0

        hold = self.args.update_hold_until
        halfway = len(self.archive) // 2

        def chunks():
            for start in range(0, len(self.archive), CHUNK):
                yield self.archive[start:start + CHUNK]
                if delay:
                    time.sleep(delay)
                if hold and start < halfway <= start + CHUNK:
                    deadline = time.monotonic() + 600
                    while not os.path.exists(hold) and time.monotonic() < deadline:
                        time.sleep(0.05)
        request.stream(200, chunks(), "application/zip", length=len(self.archive))

    def serve_public_key(self, request):
        if self.problem:
            return self.unavailable(request)
        request.send(200, self.public_key + "\n")

    def serve_manifest_url(self, request):
        request.send(200, self.manifest_url + "\n")


def register(service):
    release = Release(service, service.state["options"])
    try:
        release.build()
    except (OSError, RuntimeError) as e:
        release.problem = str(e)
        sys.stderr.write("devservice: " + release.problem + "\n")
    service.state["update_release"] = release
    service.route("GET", release.folder + "latest.json", release.serve_manifest)
    service.route("GET", release.folder + release.archive_name, release.serve_archive)
    service.route("GET", "/__update/public-key", release.serve_public_key)
    service.route("GET", "/__update/manifest-url", release.serve_manifest_url)
