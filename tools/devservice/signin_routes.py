"""The service's native sign-in addresses and a stand-in identity provider.

    GET  .../oidc/google/native/start     checks the PKCE request, answers the provider address
    GET  /provider/authorize              the provider's page; ?auto=1 (or --auto-signin)
                                          sends the browser straight back to the redirect URI
    POST .../oidc/google/native/exchange  checks code and verifier, answers a one-time ticket
    GET  .../auth/native/consume          shows what the shell handed over

Every step is recorded in the event log ("signin-start", "signin-authorize",
"signin-exchange", "consume", and "signin-rejected" with the reason).
"""
import base64
import hashlib
import html
import json
import re
import secrets
import threading
from urllib.parse import urlencode

REDIRECT_URI = re.compile(r"^http://127\.0\.0\.1:([0-9]{1,5})/callback$")
BASE64URL = re.compile(r"^[A-Za-z0-9_-]+$")



def add_arguments(parser):
    parser.add_argument("--auto-signin", action="store_true",
                        help="the provider's page signs in by itself (as ?auto=1 does)")

class SignIn:
    def __init__(self, service):
        self.service = service
        self.lock = threading.Lock()
        self.sessions = {}  # session id -> what the start request asked for
        self.codes = {}     # authorization code -> session id
        self.auto = service.state["options"].auto_signin

    def reject(self, request, step, reason, status=400):
        self.service.events.add({"type": "signin-rejected", "step": step, "reason": reason})
        request.send(status, reason)

    def start(self, request):
        q = request.query
        redirect_uri = q.get("redirect_uri", "")
        match = REDIRECT_URI.match(redirect_uri)
        if not match or not 0 < int(match.group(1)) < 65536:
            return self.reject(request, "start", "redirect_uri must be http://127.0.0.1:<port>/callback")
        if q.get("code_challenge_method") != "S256":
            return self.reject(request, "start", "code_challenge_method must be S256")
        challenge = q.get("code_challenge", "")
        if len(challenge) != 43 or not BASE64URL.match(challenge):
            return self.reject(request, "start", "code_challenge must be 43 base64url characters")
        state = q.get("state", "")
        if not state:
            return self.reject(request, "start", "state is required")
        session = secrets.token_urlsafe(12)
        with self.lock:
            self.sessions[session] = {
                "redirect_uri": redirect_uri,
                "challenge": challenge,
                "state": state,
                "next": q.get("next", "/parlora"),
                "flow": "flow-" + secrets.token_urlsafe(9),
            }
        self.service.events.add({"type": "signin-start", "redirect_uri": redirect_uri,
                                 "next": q.get("next"), "query": request.query_string})
        request.send_json({"authorization_url": self.service.base + "/provider/authorize?" +
                           urlencode({"session": session, "client": "nuvra-desktop"})})

    def _back_to_shell(self, session_id, session, cancelled=False):
        if cancelled:
            params = {"error": "access_denied", "state": session["state"]}
        else:
            code = "code-" + secrets.token_urlsafe(12)
            with self.lock:
                self.codes[code] = session_id
            params = {"code": code, "state": session["state"], "flow": session["flow"]}
        return session["redirect_uri"] + "?" + urlencode(params)

    def authorize(self, request):
        session_id = request.query.get("session", "")
        with self.lock:
            session = self.sessions.get(session_id)
        if session is None:
            return self.reject(request, "authorize", "unknown sign-in session", 404)
        choice = request.query.get("choice")
        self.service.events.add({"type": "signin-authorize", "auto": self.auto or request.query.get("auto") == "1",
                                 "choice": choice, "user_agent": request.headers.get("User-Agent", "")})
        if self.auto or request.query.get("auto") == "1" or choice == "continue":
            return request.redirect(self._back_to_shell(session_id, session))
        if choice == "cancel":
            return request.redirect(self._back_to_shell(session_id, session, cancelled=True))
        sid = html.escape(session_id, quote=True)
        request.send_html(f"""<!doctype html><meta charset="utf-8"><title>Sign in - stand-in provider</title>
<body style="font-family:system-ui,sans-serif;margin:3rem;max-width:36rem">
<h1>Stand-in provider</h1>
<p>The Nuvra Parlora desktop shell asks to sign you in.</p>
<form method="get" action="/provider/authorize">
<input type="hidden" name="session" value="{sid}">
<button id="continue" name="choice" value="continue">Continue</button>
<button id="cancel" name="choice" value="cancel">Cancel</button>
</form></body>""")

    def exchange(self, request):
        if (request.headers.get("Content-Type") or "").split(";")[0].strip() != "application/json":
            return self.reject(request, "exchange", "Content-Type must be application/json")
        try:
            body = request.json()
        except ValueError:
            return self.reject(request, "exchange", "body must be JSON")
        if not isinstance(body, dict) or list(body.keys()) != ["code", "code_verifier", "state"]:
            return self.reject(request, "exchange", "body must hold code, code_verifier and state, in that order")
        with self.lock:
            session_id = self.codes.pop(body["code"], None) if isinstance(body["code"], str) else None
            session = self.sessions.pop(session_id, None) if session_id else None
        if session is None:
            return self.reject(request, "exchange", "unknown or used authorization code")
        verifier = body["code_verifier"]
        if not isinstance(verifier, str) or not 43 <= len(verifier) <= 128:
            return self.reject(request, "exchange", "code_verifier must be 43 to 128 characters")
        digest = hashlib.sha256(verifier.encode("ascii")).digest()
        if base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii") != session["challenge"]:
            return self.reject(request, "exchange", "code_verifier does not match code_challenge")
        if body["state"] != session["flow"]:
            return self.reject(request, "exchange", "state must be the sign-in flow value")
        # Characters that only survive the trip if the shell form-encodes them.
        ticket = "tkt " + secrets.token_urlsafe(9) + " & role=member"
        self.service.events.add({"type": "signin-exchange", "ticket": ticket, "next": session["next"]})
        request.send_json({"ticket": ticket, "next": session["next"]})

    def consume(self, request):
        ticket = request.query.get("ticket")
        nxt = request.query.get("next")
        self.service.events.add({"type": "consume", "ticket": ticket, "next": nxt, "path": request.path,
                                 "query": request.query_string,
                                 "user_agent": request.headers.get("User-Agent", "")})
        request.send_html(f"""<!doctype html><meta charset="utf-8"><title>Signed in</title>
<script src="/static/demo.js"></script>
<body style="font-family:system-ui,sans-serif;margin:3rem;max-width:36rem">
<h1 id="signed-in">Signed in</h1>
<p>Ticket: <code id="ticket">{html.escape(ticket or "")}</code></p>
<p>Next: <a id="next" href="{html.escape(nxt or "/parlora", quote=True)}">{html.escape(nxt or "")}</a></p>
</body>""")


def register(service):
    signin = SignIn(service)
    service.route_suffix("GET", "/oidc/google/native/start", signin.start)
    service.route_suffix("POST", "/oidc/google/native/exchange", signin.exchange)
    service.route_suffix("GET", "/auth/native/consume", signin.consume)
    service.route("GET", "/provider/authorize", signin.authorize)
