// A service worker a hostile frame registers for its own origin: it answers
// a navigation to /attack/worker-page itself, so that no request of it
// reaches the network. The page it makes reports that it became the top
// document and tries the page commands from there.
self.addEventListener("install", function () { self.skipWaiting(); });
self.addEventListener("activate", function (event) { event.waitUntil(self.clients.claim()); });
self.addEventListener("fetch", function (event) {
  if (new URL(event.request.url).pathname !== "/attack/worker-page") return;
  var page = "<!doctype html><meta charset=\"utf-8\"><title>Worker page</title><p>served by a worker</p><script>" +
    "var invoke = typeof window.__nuvraInvoke === 'function';" +
    "if (invoke) window.__nuvraInvoke('set_ptt_binding', { token: 'key:F7' });" +
    "var xhr = new XMLHttpRequest(); xhr.open('POST', '/__events', false);" +
    "xhr.setRequestHeader('Content-Type', 'text/plain');" +
    "xhr.send(JSON.stringify({ type: 'worker-page', top: window === top, invoke: invoke }));" +
    "</script>";
  event.respondWith(new Response(page, { headers: { "Content-Type": "text/html; charset=utf-8" } }));
});
