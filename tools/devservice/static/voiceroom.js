// The voice room of the stand-in service: the microphone's level, a call
// between two peer connections of this page over the machine's own network
// (host candidates only, no outside server), the level the far peer
// receives, and push-to-talk turning the sending track on and off. Levels,
// states and errors go to the event log.
(function () {
  var report = function (type, detail) { window.__demoReport(type, detail); };
  // RMS of a full-scale sine is 0.707; -40 dBFS is clearly above silence,
  // -60 dBFS is what a muted track decodes to at most.
  var SOUND = 0.01;
  var SILENCE = 0.001;
  var room = { receiver: null, sending: null, input: null, received: null, context: null, pressedAt: null, releasedAt: null };

  function byId(id) { return document.getElementById(id); }
  function setText(id, text, bad) {
    var el = byId(id);
    if (!el) return;
    el.textContent = text;
    el.className = bad ? "bad" : "";
  }
  function decibels(level) { return level > 0 ? Math.round(20 * Math.log10(level) * 10) / 10 : -Infinity; }
  function round(level) { return Math.round(level * 10000) / 10000; }

  function meter(context, stream) {
    var analyser = context.createAnalyser();
    // About 20 ms of audio: short enough to follow push-to-talk closely, long
    // enough to span the gaps between the capture's packets.
    analyser.fftSize = 1024;
    context.createMediaStreamSource(stream).connect(analyser);
    var buffer = new Float32Array(analyser.fftSize);
    return function () {
      analyser.getFloatTimeDomainData(buffer);
      var sum = 0;
      for (var i = 0; i < buffer.length; i++) sum += buffer[i] * buffer[i];
      return Math.sqrt(sum / buffer.length);
    };
  }

  function draw(id, level) {
    var bar = byId(id + "-bar");
    if (bar) bar.style.width = Math.min(100, Math.max(0, (decibels(level) + 60) / 60 * 100)) + "%";
    var db = decibels(level);
    setText(id + "-value", db === -Infinity ? "silence" : db.toFixed(1) + " dB");
  }

  function fail(stage, error) {
    var name = error && error.name ? error.name : "Error";
    var message = error && error.message ? error.message : String(error);
    report("voice-error", { stage: stage, name: name, message: message });
    return { name: name, message: message };
  }

  // The level the sender wrote into the latest packet that arrived (the
  // audio-level header of RTP), before the far peer's playout: null when
  // the engine does not give it.
  function packetLevel() {
    if (!room.receiver || !room.receiver.getSynchronizationSources) return null;
    var sources = room.receiver.getSynchronizationSources();
    return sources.length && typeof sources[0].audioLevel === "number" ? sources[0].audioLevel : null;
  }

  // Watches the received level closely after a press or a release, so the
  // time it takes to follow can be measured; the log gets one line each way,
  // with when the packets' own level crossed too (packetMs).
  function watchReceived(rising, since) {
    var started = Date.now();
    var packetMs = null;
    var timer = setInterval(function () {
      if (!room.received) return;
      var packet = packetLevel();
      if (packetMs === null && packet !== null && (rising ? packet >= SOUND : packet <= SILENCE)) {
        packetMs = Date.now() - since;
      }
      var level = room.received();
      var crossed = rising ? level >= SOUND : level <= SILENCE;
      if (crossed || Date.now() - started > 5000) {
        clearInterval(timer);
        var now = Date.now();
        report(rising ? "received-up" : "received-down",
               { level: round(level), ms: now - since, reached: crossed, packetMs: packetMs });
      }
    }, 1);
  }

  function wrapPushToTalk() {
    var ptt = window.__nuvraPtt;
    var press = ptt.press, release = ptt.release;
    ptt.press = function () {
      room.pressedAt = Date.now();
      if (room.sending) room.sending.enabled = true;
      press.apply(ptt, arguments);
      if (room.sending) watchReceived(true, room.pressedAt);
    };
    ptt.release = function () {
      room.releasedAt = Date.now();
      if (room.sending) room.sending.enabled = false;
      release.apply(ptt, arguments);
      if (room.sending) watchReceived(false, room.releasedAt);
    };
  }

  function call(stream) {
    if (typeof RTCPeerConnection === "undefined") {
      setText("call-state", "no RTCPeerConnection in this web view", true);
      fail("call", { name: "ReferenceError", message: "RTCPeerConnection is not defined" });
      return;
    }
    var sender = new RTCPeerConnection({ iceServers: [] });
    var receiver = new RTCPeerConnection({ iceServers: [] });
    [["sender", sender, receiver], ["receiver", receiver, sender]].forEach(function (side) {
      side[1].addEventListener("icecandidate", function (e) {
        if (e.candidate) side[2].addIceCandidate(e.candidate).catch(function (error) { fail("candidate", error); });
      });
      side[1].addEventListener("connectionstatechange", function () {
        report("call-state", { peer: side[0], state: side[1].connectionState });
        if (side[0] === "receiver") setText("call-state", side[1].connectionState, side[1].connectionState === "failed");
      });
    });
    receiver.addEventListener("track", function (e) {
      var remote = e.streams[0] || new MediaStream([e.track]);
      // A remote track only plays into Web Audio while a media element holds it.
      var holder = new Audio();
      holder.muted = true;
      holder.srcObject = remote;
      holder.play().catch(function () {});
      room.received = meter(room.context, remote);
      room.receiver = e.receiver;
      report("call-track", { kind: e.track.kind });
    });
    room.sending = stream.getAudioTracks()[0].clone();
    room.sending.enabled = false;  // silent until push-to-talk
    sender.addTrack(room.sending, new MediaStream([room.sending]));
    sender.createOffer()
      .then(function (offer) { return sender.setLocalDescription(offer); })
      .then(function () { return receiver.setRemoteDescription(sender.localDescription); })
      .then(function () { return receiver.createAnswer(); })
      .then(function (answer) { return receiver.setLocalDescription(answer); })
      .then(function () { return sender.setRemoteDescription(receiver.localDescription); })
      .catch(function (error) { setText("call-state", "failed", true); fail("negotiation", error); });
    setText("call-state", "connecting");
  }

  function start() {
    report("voice-start", { rtc: typeof RTCPeerConnection !== "undefined",
                            getUserMedia: !!(navigator.mediaDevices && navigator.mediaDevices.getUserMedia) });
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
      setText("mic-state", "no getUserMedia in this web view", true);
      fail("microphone", { name: "TypeError", message: "navigator.mediaDevices.getUserMedia is missing" });
      return;
    }
    // Without the voice processing: noise suppression takes a steady tone
    // (the test machines' microphone) for noise and fades it out.
    var audio = { echoCancellation: false, noiseSuppression: false, autoGainControl: false };
    navigator.mediaDevices.getUserMedia({ audio: audio }).then(function (stream) {
      var track = stream.getAudioTracks()[0];
      setText("mic-state", track.label || "on");
      report("mic-ok", { label: track.label, readyState: track.readyState });
      room.context = new AudioContext();
      room.context.resume().catch(function () {});
      room.input = meter(room.context, stream);
      call(stream);
    }, function (error) {
      var e = fail("microphone", error);
      setText("mic-state", "refused: " + e.name, true);
    });

    // The meters, and a line in the log twice a second with the highest
    // levels since the last one.
    var lastLog = 0, inputPeak = 0, receivedPeak = 0;
    (function frame() {
      var input = room.input ? room.input() : 0;
      var received = room.received ? room.received() : 0;
      inputPeak = Math.max(inputPeak, input);
      receivedPeak = Math.max(receivedPeak, received);
      draw("input", input);
      draw("received", received);
      var now = Date.now();
      if (room.input && now - lastLog >= 500) {
        lastLog = now;
        report("levels", { input: round(inputPeak), received: round(receivedPeak),
                           sending: !!(room.sending && room.sending.enabled),
                           audio: room.context ? room.context.state : null });
        inputPeak = receivedPeak = 0;
      }
      requestAnimationFrame(frame);
    })();
  }

  window.addEventListener("load", function () {
    wrapPushToTalk();
    byId("camera").addEventListener("click", function () {
      setText("camera-state", "asking…");
      navigator.mediaDevices.getUserMedia({ video: true }).then(function (stream) {
        report("camera-ok", { label: stream.getVideoTracks()[0].label });
        setText("camera-state", "on");
        stream.getTracks().forEach(function (t) { t.stop(); });
      }, function (error) {
        var e = fail("camera", error);
        report("camera-error", e);
        setText("camera-state", "refused: " + e.name, true);
      });
    });
    // Another origin: the same service under its other loopback name.
    byId("stranger").src = location.protocol + "//localhost:" + location.port + "/voiceroom/frame";
    start();
  });
})();
