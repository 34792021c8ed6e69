"""Hostile content inside the service's own page, for the attack table of the
end-to-end tests: /attack/parlora is the service's page, which frames
/attack/frame (served from another origin by the test) and may itself do
something hostile; /attack/file is a download the service would never offer;
/attack/worker.js is a service worker a frame registers for its own origin.
The plan comes from /__frame-plan, as for the frame tests."""
import pathlib

STATIC = pathlib.Path(__file__).resolve().parent / "static"


def _page(name):
    def handler(request):
        request.send_html((STATIC / name).read_text(encoding="utf-8"))
    return handler


def register(service):
    service.route("GET", "/attack/parlora", _page("attack_top.html"))
    service.route("GET", "/attack/frame", _page("attack_frame.html"))
    service.route("GET", "/attack/worker.js", lambda r: r.send(
        200, (STATIC / "attack_worker.js").read_text(encoding="utf-8"), "text/javascript; charset=utf-8"))
    service.route("GET", "/attack/file", lambda r: r.send(
        200, "not for saving\n", "application/octet-stream",
        headers={"Content-Disposition": 'attachment; filename="attack-download.txt"'}))
