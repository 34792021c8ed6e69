#!/usr/bin/env python3
"""Local stand-in for the Nuvra Parlora service, for the demo and the end-to-end tests.

Serves the web app and test pages, records what pages report in a JSON event
log, and hosts whatever the feature modules beside this file register (every
module named *_routes.py with a `register(service)` function is loaded; one
with an `add_arguments(parser)` function adds its options, which `--help`
lists with the others). An option nobody knows is refused.

    python3 tools/devservice/devservice.py [--port 0] [--port-file FILE] [--help]
"""
import argparse
import importlib.util
import json
import pathlib
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit, parse_qsl

HERE = pathlib.Path(__file__).resolve().parent


class Request:
    """What a route handler gets: the parsed request and helpers to answer it."""

    def __init__(self, handler, method):
        self._handler = handler
        self.method = method
        parts = urlsplit(handler.path)
        self.path = parts.path
        self.query_string = parts.query
        self.query = dict(parse_qsl(parts.query, keep_blank_values=True))
        self.headers = handler.headers
        length = int(handler.headers.get("Content-Length") or 0)
        self.body = handler.rfile.read(length) if length > 0 else b""
        self.service = handler.server.service

    def json(self):
        return json.loads(self.body.decode("utf-8") or "null")

    def send(self, status, body=b"", content_type="text/plain; charset=utf-8", headers=None):
        if isinstance(body, str):
            body = body.encode("utf-8")
        h = self._handler
        h.send_response(status)
        h.send_header("Content-Type", content_type)
        h.send_header("Content-Length", str(len(body)))
        h.send_header("Cache-Control", "no-store")
        for name, value in (headers or {}).items():
            h.send_header(name, value)
        h.end_headers()
        if self.method != "HEAD":
            h.wfile.write(body)

    def send_json(self, value, status=200):
        self.send(status, json.dumps(value), "application/json")

    def send_html(self, text, status=200):
        self.send(status, text, "text/html; charset=utf-8")

    def redirect(self, location, status=302):
        self.send(status, b"", headers={"Location": location})

    def stream(self, status, chunks, content_type="application/octet-stream", length=None):
        """Sends a body piece by piece; `length` None leaves Content-Length out."""
        h = self._handler
        h.send_response(status)
        h.send_header("Content-Type", content_type)
        if length is not None:
            h.send_header("Content-Length", str(length))
        h.send_header("Connection", "close")
        h.end_headers()
        h.close_connection = True
        for chunk in chunks:
            h.wfile.write(chunk)


class EventLog:
    """Everything pages and endpoints report, in order, readable as JSON."""

    def __init__(self):
        self._lock = threading.Lock()
        self._events = []

    def add(self, event):
        with self._lock:
            event = dict(event)
            event["seq"] = len(self._events)
            self._events.append(event)

    def all(self):
        with self._lock:
            return list(self._events)

    def clear(self):
        with self._lock:
            self._events.clear()


class Service:
    def __init__(self, port):
        self.events = EventLog()
        self._exact = {}
        self._suffix = []
        self.port = port
        self.state = {}

    @property
    def base(self):
        return f"http://127.0.0.1:{self.port}"

    def route(self, method, path, handler):
        """Exact path match."""
        self._exact[(method, path)] = handler

    def route_suffix(self, method, suffix, handler):
        """Any path ending in `suffix`, so the app works under a path prefix."""
        self._suffix.append((method, suffix, handler))

    def find(self, method, path):
        lookup = "GET" if method == "HEAD" else method
        if (lookup, path) in self._exact:
            return self._exact[(lookup, path)]
        for m, suffix, handler in self._suffix:
            if m == lookup and path.endswith(suffix):
                return handler
        return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def _dispatch(self, method):
        request = Request(self, method)
        handler = self.server.service.find(method, request.path)
        if handler is None:
            request.send(404, "Not found.")
            return
        try:
            handler(request)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def do_GET(self):
        self._dispatch("GET")

    def do_HEAD(self):
        self._dispatch("HEAD")

    def do_POST(self):
        self._dispatch("POST")

    def do_DELETE(self):
        self._dispatch("DELETE")

    def log_message(self, fmt, *args):
        if self.server.service.state.get("verbose"):
            sys.stderr.write("devservice: " + (fmt % args) + "\n")


def register_events(service):
    def post(request):
        try:
            event = request.json()
        except ValueError:
            request.send(400, "event must be JSON")
            return
        if not isinstance(event, dict):
            request.send(400, "event must be a JSON object")
            return
        service.events.add(event)
        request.send_json({"ok": True})

    def get(request):
        request.send_json(service.events.all())

    def delete(request):
        service.events.clear()
        request.send_json({"ok": True})

    service.route("POST", "/__events", post)
    service.route("GET", "/__events", get)
    service.route("DELETE", "/__events", delete)


def import_feature_modules():
    modules = []
    for path in sorted(HERE.glob("*_routes.py")):
        spec = importlib.util.spec_from_file_location(path.stem, path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        modules.append(module)
    return modules


def main(argv=None):
    modules = import_feature_modules()
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (default 0: one the system picks)")
    parser.add_argument("--port-file", help="write the chosen port here once listening")
    parser.add_argument("--verbose", action="store_true", help="log every request on stderr")
    for module in modules:
        add_arguments = getattr(module, "add_arguments", None)
        if add_arguments:
            add_arguments(parser.add_argument_group(module.__name__.removesuffix("_routes")))
    args = parser.parse_args(argv)

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    service = Service(server.server_address[1])
    service.state["verbose"] = args.verbose
    service.state["options"] = args
    server.service = service
    register_events(service)
    for module in modules:
        module.register(service)

    if args.port_file:
        tmp = pathlib.Path(args.port_file + ".tmp")
        tmp.write_text(str(service.port))
        tmp.replace(args.port_file)
    print(f"devservice listening on {service.base}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
