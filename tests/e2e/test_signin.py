"""Native sign-in with the real program: the page's sign-in link starts the
flow, a stand-in browser goes through the stand-in provider back to the
loopback listener, and the main window ends on the consume address."""
import json
import unittest

import harness
from harness import Shell, wait_for

# Stands in for the user's browser: records the address, then, in the
# background, loads it, presses the provider page's Continue button and
# follows the redirect to the loopback callback, as a browser would.
FETCHING_BROWSER = r"""#!/usr/bin/env python3
import json, os, re, sys, urllib.error, urllib.parse, urllib.request
url = sys.argv[1]
log = os.environ["NUVRA_E2E_OPENED"]
with open(log, "a") as f:
    f.write(url + "\n")
if os.fork() == 0:
    os.setsid()
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))

    def load(address):
        try:
            with opener.open(address, timeout=60) as response:
                return response.status, response.geturl(), response.read().decode("utf-8", "replace")
        except urllib.error.HTTPError as e:
            return e.code, e.geturl(), e.read().decode("utf-8", "replace")

    visit = {"url": url}
    try:
        status, final, body = load(url)
        # The user presses the provider page's Continue button.
        form = re.search(r'<form method="get" action="([^"]+)">\s*<input type="hidden" name="session" value="([^"]+)">',
                         body)
        if form and 'id="continue"' in body:
            query = urllib.parse.urlencode({"session": form.group(2), "choice": "continue"})
            status, final, body = load(urllib.parse.urljoin(final, form.group(1)) + "?" + query)
        visit.update(status=status, final=final, body=body)
    except Exception as e:
        visit.update(status=0, error=repr(e))
    with open(log + ".visits", "a") as f:
        f.write(json.dumps(visit) + "\n")
    os._exit(0)
"""


class SignInTest(harness.SessionCase):
    workspace_name = "signin"

    def visits(self, shell):
        path = shell.opened_log.with_name(shell.opened_log.name + ".visits")
        try:
            return [json.loads(line) for line in path.read_text().splitlines()]
        except FileNotFoundError:
            return []

    def test_sign_in_link_ends_on_the_consume_address(self):
        shell = Shell(self.x, self.dir / "shell", base_url=self.service.base_url)
        browser = shell.bin_dir / "xdg-open"
        browser.write_text(FETCHING_BROWSER)
        browser.chmod(0o755)
        after = self.service.last_seq()
        shell.start()
        try:
            load = self.service.wait_type("load", after=after, path="/parlora")
            window = shell.wait_window()
            shell.activate(window)
            shell.click(window, *load["centres"]["signin"])

            consume = self.service.wait_type("consume", after=after)
            events = self.service.events()
            start = next(e for e in events if e["type"] == "signin-start" and e["seq"] > after)
            exchange = next(e for e in events if e["type"] == "signin-exchange" and e["seq"] > after)
            self.assertFalse([e for e in events if e["type"] == "signin-rejected" and e["seq"] > after])

            # The start query carries the redirect URI and next form-encoded.
            self.assertRegex(start["query"], r"^redirect_uri=http%3A%2F%2F127\.0\.0\.1%3A[0-9]+%2Fcallback&"
                                             r"code_challenge=[A-Za-z0-9_-]{43}&code_challenge_method=S256&"
                                             r"state=[A-Za-z0-9_-]{32}&next=%2Fparlora$")
            # The browser saw the provider, then the listener's page.
            self.assertEqual(len(shell.opened()), 1)
            self.assertTrue(shell.opened()[0].startswith(self.service.base_url + "/provider/authorize?"))
            visit = wait_for(lambda: self.visits(shell), "the stand-in browser to finish")[0]
            self.assertEqual(visit.get("status"), 200, visit)
            self.assertRegex(visit["final"], r"^http://127\.0\.0\.1:[0-9]+/callback\?code=")
            self.assertIn("Sign-in complete. You can close this tab and return to Nuvra Parlora.", visit["body"])

            # The ticket has "&", "=" and spaces: it arrives intact only if the
            # shell form-encoded it; the window, not the browser, went there.
            self.assertIn("&", exchange["ticket"])
            self.assertIn("=", exchange["ticket"])
            self.assertIn(" ", exchange["ticket"])
            self.assertEqual(consume["ticket"], exchange["ticket"])
            self.assertEqual(consume["next"], "/parlora")
            self.assertNotIn("Python-urllib", consume["user_agent"])
            self.assertIn("WebKit", consume["user_agent"])
            self.assertNotIn("native sign-in failed", shell.stderr)
            # The consume page is what the window shows now.
            self.service.wait_type("load", after=consume["seq"], path="/auth/native/consume")
            wait_for(lambda: self.x.painted(window, shell.work_dir / "window.png"), "the consume page to be painted")
            self.x.screenshot("signin-consume.png")
        finally:
            shell.stop()
        # The one-time address and its answer are nowhere in the web view's
        # cache once the program has ended (its random part is in both).
        secret = exchange["ticket"].split()[1].encode()
        cached = [p for p in shell.xdg["XDG_CACHE_HOME"].rglob("*") if p.is_file() and secret in p.read_bytes()]
        self.assertEqual(cached, [])


if __name__ == "__main__":
    unittest.main()
