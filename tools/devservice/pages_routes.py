"""The demo web app and the pages the navigation and bridge tests use."""
import pathlib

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
