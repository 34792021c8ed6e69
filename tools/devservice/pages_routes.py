"""The demo web app and the pages the navigation and bridge tests use."""
import pathlib
from urllib.parse import urlsplit

STATIC = pathlib.Path(__file__).resolve().parent / "static"


def _page(name):
    def handler(request):
        text = (STATIC / name).read_text(encoding="utf-8")
        request.send_html(text.replace("{{BASE}}", request.service.base).replace("{{PORT}}", str(request.service.port)))
    return handler


def register(service):
    service.route_suffix("GET", "/parlora", _page("parlora.html"))
    service.route_suffix("GET", "/parlora/", _page("parlora.html"))
    service.route_suffix("GET", "/voice/", _page("voice.html"))
    service.route_suffix("GET", "/voice", _page("voice.html"))
    service.route("GET", "/pages/long", _page("long.html"))
    service.route("GET", "/pages/links", _page("links.html"))
    service.route("GET", "/static/demo.js", lambda r: r.send(
        200, (STATIC / "demo.js").read_bytes(), "text/javascript; charset=utf-8"))
    service.route("GET", "/favicon.ico", lambda r: r.send(204))

    # The voice room: base URL <service>/voiceroom. Its frame is loaded from
    # "localhost", another origin than the page's 127.0.0.1.
    service.route("GET", "/voiceroom/parlora", _page("voiceroom.html"))
    service.route("GET", "/voiceroom/frame", _page("voiceroom_frame.html"))
    service.route("GET", "/static/voiceroom.js", lambda r: r.send(
        200, (STATIC / "voiceroom.js").read_bytes(), "text/javascript; charset=utf-8"))

    # Frame tests: the page at /frames/parlora follows the plan a test
    # posted; /pages/framed is what its frames show; /pages/hop redirects.
    service.route("GET", "/frames/parlora", _page("frames.html"))
    service.route("GET", "/pages/framed", _page("framed.html"))

    def set_plan(request):
        service.state["frame_plan"] = request.json()
        request.send_json({"ok": True})

    def get_plan(request):
        request.send_json(service.state.get("frame_plan", {}))

    service.route("POST", "/__frame-plan", set_plan)
    service.route("GET", "/__frame-plan", get_plan)

    def hop(request):
        # Only on to a framed test page on this machine, whatever the port.
        target = request.query.get("to", "")
        parts = urlsplit(target)
        if parts.scheme != "http" or parts.hostname not in ("127.0.0.1", "localhost") or parts.path != "/pages/framed":
            request.send(400, "hop only leads to /pages/framed on this machine")
            return
        request.redirect(target)

    service.route("GET", "/pages/hop", hop)
