// Shared by the demo pages: reports to the stand-in service's event log and
// provides the page-side push-to-talk object the shell calls.
(function () {
  // Tells reports of this document apart from those of a reloaded or new one.
  var DOC = Math.random().toString(36).slice(2);

  function report(type, detail) {
    var event = Object.assign({ type: type, path: location.pathname, doc: DOC, t: Date.now() }, detail || {});
    try {
      // Synchronous on purpose: the shell's script evaluation then finishes only
      // once the event is recorded, so nothing is lost when the program exits.
      var xhr = new XMLHttpRequest();
      xhr.open("POST", "/__events", false);
      xhr.setRequestHeader("Content-Type", "application/json");
      xhr.send(JSON.stringify(event));
    } catch (e) { /* the log is best effort */ }
    var log = document.getElementById("log");
    if (log) {
      var line = document.createElement("div");
      line.textContent = new Date().toLocaleTimeString() + "  " + type +
        (detail ? " " + JSON.stringify(detail) : "");
      log.insertBefore(line, log.firstChild);
    }
  }
  window.__demoReport = report;

  function setTalking(on) {
    var el = document.getElementById("talking");
    if (!el) return;
    el.textContent = on ? "Talking" : "Muted";
    el.className = on ? "talking on" : "talking";
  }

  // The Capture button doubles as Cancel while a capture runs, as the
  // start_ptt_capture command toggles.
  function setCapturing(on) {
    var button = document.getElementById("capture");
    if (button) button.textContent = on ? "Cancel capture" : "Capture a key or button";
  }

  window.__nuvraPtt = {
    press: function () { setTalking(true); report("press"); },
    release: function () { setTalking(false); report("release"); },
    onCapture: function (info) {
      report("capture", { info: info });
      setCapturing(info.state === "capturing");
      var el = document.getElementById("capture-state");
      if (!el) return;
      if (info.state === "capturing") el.textContent = info.error ? info.error : "Press a key or side button… (Escape cancels)";
      else if (info.state === "bound") { el.textContent = "Bound: " + info.label; showBinding(info.binding, info.label); }
      else el.textContent = "Capture " + info.state + (info.reason ? " (" + info.reason + ")" : "");
    }
  };

  function showBinding(token, label) {
    var el = document.getElementById("binding");
    if (el) el.textContent = label + "  (" + token + ")";
  }

  function invoke(command, args) {
    if (!window.__nuvraInvoke) return Promise.reject("not inside the desktop shell");
    return window.__nuvraInvoke(command, args);
  }
  window.__demoInvoke = function (command, args) {
    return invoke(command, args).then(
      function (value) { report("invoke-ok", { command: command, value: value }); return value; },
      function (error) { report("invoke-error", { command: command, error: error }); throw error; });
  };

  // Centres of the elements with an id, in window coordinates, so a test can
  // point at them.
  function centres() {
    var out = {};
    Array.prototype.forEach.call(document.querySelectorAll("[id]"), function (el) {
      var r = el.getBoundingClientRect();
      if (r.width > 0 && r.height > 0) out[el.id] = [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
    });
    return out;
  }

  window.addEventListener("load", function () {
    var root = document.documentElement;
    report("load", {
      desktop: window.__NUVRA_DESKTOP__ === true,
      lockScroll: typeof __nuvraLockScroll === "undefined" ? null : __nuvraLockScroll,
      invoke: typeof window.__nuvraInvoke === "function",
      // Room taken by scrollbars, and whether the page can scroll at all.
      scrollbarWidth: window.innerWidth - root.clientWidth,
      scrollbarHeight: window.innerHeight - root.clientHeight,
      overflow: getComputedStyle(document.body).overflowY,
      scrollHeight: root.scrollHeight,
      innerHeight: window.innerHeight,
      centres: centres()
    });
    // The second animation frame after load has been rendered once this
    // runs: screenshots wait for it instead of for a time.
    requestAnimationFrame(function () {
      requestAnimationFrame(function () { report("frames-after-load"); });
    });
    window.__demoInvoke("get_ptt_binding").then(function (b) { showBinding(b.token, b.label); }, function () {});
    var capture = document.getElementById("capture");
    if (capture) capture.addEventListener("click", function () { window.__demoInvoke("start_ptt_capture"); });
    var set = document.getElementById("set");
    if (set) set.addEventListener("click", function () {
      window.__demoInvoke("set_ptt_binding", { token: document.getElementById("token").value })
        .then(function (b) { showBinding(b.token, b.label); },
              function (e) { document.getElementById("capture-state").textContent = String(e); });
    });
    var token = document.getElementById("token");
    if (token) token.addEventListener("keydown", function (e) {
      if (e.key === "Enter" && set) set.click();
    });
  });
  window.addEventListener("pageshow", function (e) {
    if (e.persisted) report("pageshow", { persisted: true });
  });
  window.addEventListener("scroll", function () {
    report("scroll", { x: window.scrollX, y: window.scrollY });
  });
  // The side buttons as they reach the window, before the shell's bridge
  // stops them from going further (it listens first, in the same phase).
  ["mousedown", "mouseup", "auxclick"].forEach(function (type) {
    window.addEventListener(type, function (e) {
      if (e.button === 3 || e.button === 4)
        report("window-" + type, { button: e.button, buttons: e.buttons, defaultPrevented: e.defaultPrevented });
    }, true);
  });
  ["mousedown", "mouseup", "auxclick", "contextmenu"].forEach(function (type) {
    document.addEventListener(type, function (e) {
      report("dom-" + type, { button: e.button, buttons: e.buttons, defaultPrevented: e.defaultPrevented });
    });
  });
  document.addEventListener("keydown", function (e) {
    report("dom-keydown", { code: e.code, target: (e.target && e.target.tagName || "").toLowerCase(),
                            defaultPrevented: e.defaultPrevented });
  });
})();
