// The sysop's room in a browser: the table of nodes, a node's screen drawn in the VGA font,
// the browser's keys as the PC's, and the doors' alarms as notifications and tones.
// Everything comes over one WebSocket from tocsinet-sysop --web; nothing from elsewhere.
"use strict";

// What the page did, for the sysop's own tools and the tests: notifications, tones, screens.
window.__tocsinetEvents = [];
function note(event) {
  event.at = performance.now();
  window.__tocsinetEvents.push(event);
  if (window.__tocsinetEvents.length > 2000) window.__tocsinetEvents.shift();
}

// Code page 437's 256 glyphs as the door's cells show them (control codes as their pictures).
const CP437 = " \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~\u2302\u00c7\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef\u00ee\u00ec\u00c4\u00c5\u00c9\u00e6\u00c6\u00f4\u00f6\u00f2\u00fb\u00f9\u00ff\u00d6\u00dc\u00a2\u00a3\u00a5\u20a7\u0192\u00e1\u00ed\u00f3\u00fa\u00f1\u00d1\u00aa\u00ba\u00bf\u2310\u00ac\u00bd\u00bc\u00a1\u00ab\u00bb\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255d\u255c\u255b\u2510\u2514\u2534\u252c\u251c\u2500\u253c\u255e\u255f\u255a\u2554\u2569\u2566\u2560\u2550\u256c\u2567\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256b\u256a\u2518\u250c\u2588\u2584\u258c\u2590\u2580\u03b1\u00df\u0393\u03c0\u03a3\u03c3\u00b5\u03c4\u03a6\u0398\u03a9\u03b4\u221e\u03c6\u03b5\u2229\u2261\u00b1\u2265\u2264\u2320\u2321\u00f7\u2248\u00b0\u2219\u00b7\u221a\u207f\u00b2\u25a0 ";
const VGA = ["#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
  "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"];
const RGB = VGA.map(c => [parseInt(c.substr(1, 2), 16), parseInt(c.substr(3, 2), 16), parseInt(c.substr(5, 2), 16)]);
const COLUMNS = 80, ROWS = 25;
// The PC's blink: 16 frames of 60 a second on, 16 off; the cursor blinks twice as fast.
const BLINK_MS = 267, CURSOR_MS = 133;
// A BIOS tick, the unit of a door's tone.
const TICK_MS = 1000 / 18.2065;

let socket = null;
let attached = "";
let screen = null;  // the last screen message of the attached node
let cells = null;   // its 4000 bytes
let glyphs = null;  // 4096 bytes: 256 glyphs of 16 rows
let audio = null, nextToneAt = 0;

const $ = id => document.getElementById(id);

function send(text) { if (socket && socket.readyState === WebSocket.OPEN) socket.send(text); }

function connect() {
  const scheme = location.protocol === "https:" ? "wss://" : "ws://";
  socket = new WebSocket(scheme + location.host + "/", "tocsinet-room");
  socket.onopen = () => {
    $("connection").textContent = "live";
    if (attached) send("attach " + attached);
  };
  socket.onclose = () => {
    $("connection").textContent = "not connected; trying again";
    // A session that has ended brings the login page back.
    setTimeout(() => fetch("/room.css", { method: "HEAD" }).then(r => r.status === 200 ? connect() : location.reload(),
                                                                () => setTimeout(connect, 2000)), 2000);
  };
  socket.onmessage = message => {
    const data = JSON.parse(message.data);
    if (data.type === "table") showTable(data);
    else if (data.type === "screen" && data.node === attached) showScreen(data);
    else if (data.type === "tone") playTone(data);
    else if (data.type === "alarm") raiseAlarm(data);
  };
}

// --- The table ---

function showTable(data) {
  $("folder").textContent = data.nodes.length + (data.nodes.length === 1 ? " node" : " nodes") + " in " + data.folder;
  const body = $("room-table").tBodies[0];
  body.textContent = "";
  for (const node of data.nodes) {
    const row = body.insertRow();
    row.dataset.node = node.node;
    if (node.alarm) row.classList.add("alarm");
    if (node.gone) row.classList.add("gone");
    for (const text of [node.node, node.caller, node.level, node.location, node.state, node.left, node.on]) {
      row.insertCell().textContent = text;
    }
    const cell = row.insertCell();
    if (!node.gone && node.trusted) {
      const button = document.createElement("button");
      button.type = "button";
      button.className = "attach";
      button.textContent = "Attach";
      button.addEventListener("click", () => attach(node.node));
      cell.appendChild(button);
    }
  }
  $("no-doors").hidden = data.nodes.length !== 0;
  const alarming = [...body.querySelectorAll("tr.alarm")];
  note({ type: "table", nodes: data.nodes.length, alarming: alarming.map(r => r.dataset.node),
         animation: alarming.length ? getComputedStyle(alarming[0].cells[0]).animationName : "" });
}

function attach(node) {
  attached = node;
  screen = null;
  cells = null;
  $("attached-node").textContent = "Node " + node;
  $("screen-text").textContent = "";
  $("table-view").hidden = true;
  $("attach-view").hidden = false;
  $("screen").focus();
  send("attach " + node);
}

function detach() {
  attached = "";
  send("detach");
  $("attach-view").hidden = true;
  $("table-view").hidden = false;
}

// --- The screen ---

function showScreen(data) {
  screen = data;
  const raw = atob(data.cells);
  cells = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; ++i) cells[i] = raw.charCodeAt(i);
  const rows = [];
  for (let r = 0; r < ROWS; ++r) {
    let text = "";
    for (let c = 0; c < COLUMNS; ++c) text += CP437[cells[(r * COLUMNS + c) * 2]];
    rows.push(text);
  }
  $("screen-text").textContent = rows.join("\n");
  $("attached-node").textContent = "Node " + data.node + " (" + data.state + ")";
  draw();
  note({ type: "screen", node: data.node });
}

// The screen as drawn, and the blink's and the cursor's phase it was drawn in: between two
// screens the timer repaints only the cells that blink and the cursor's.
let image = null, drawnBlinkOff = false, drawnCursorOn = false;

function paintCell(r, c, blinkOff, cursorOn) {
  const pixels = image.data;
  const at = (r * COLUMNS + c) * 2;
  const code = cells[at], attribute = cells[at + 1];
  const fg = RGB[attribute & 15], bg = RGB[(attribute >> 4) & 7];
  const hidden = (attribute & 0x80) !== 0 && blinkOff;
  const cursor = screen && cursorOn && r === screen.row && c === screen.column;
  for (let y = 0; y < 16; ++y) {
    let bits = glyphs ? glyphs[code * 16 + y] : 0;
    if (hidden) bits = 0;
    // The PC's cursor: the cell's two lowest rows in its colour.
    if (cursor && y >= 14) bits = 0xff;
    let p = ((r * 16 + y) * 640 + c * 8) * 4;
    for (let x = 0; x < 8; ++x, p += 4) {
      const colour = (bits & (0x80 >> x)) ? fg : bg;
      pixels[p] = colour[0];
      pixels[p + 1] = colour[1];
      pixels[p + 2] = colour[2];
      pixels[p + 3] = 255;
    }
  }
}

function phases() {
  const now = performance.now();
  return [Math.floor(now / BLINK_MS) % 2 === 1, Math.floor(now / CURSOR_MS) % 2 === 0];
}

function draw() {
  if (!cells) return;
  const context = $("screen").getContext("2d");
  if (!image) image = context.createImageData(640, 400);
  [drawnBlinkOff, drawnCursorOn] = phases();
  for (let r = 0; r < ROWS; ++r) {
    for (let c = 0; c < COLUMNS; ++c) paintCell(r, c, drawnBlinkOff, drawnCursorOn);
  }
  context.putImageData(image, 0, 0);
}

function redrawBlinking() {
  if (!cells || !image) return;
  const [blinkOff, cursorOn] = phases();
  const context = $("screen").getContext("2d");
  const repaint = (r, c) => {
    paintCell(r, c, blinkOff, cursorOn);
    context.putImageData(image, 0, 0, c * 8, r * 16, 8, 16);
  };
  if (blinkOff !== drawnBlinkOff) {
    for (let r = 0; r < ROWS; ++r) {
      for (let c = 0; c < COLUMNS; ++c) {
        if (cells[(r * COLUMNS + c) * 2 + 1] & 0x80) repaint(r, c);
      }
    }
  }
  if (cursorOn !== drawnCursorOn && screen && screen.row < ROWS && screen.column < COLUMNS) repaint(screen.row, screen.column);
  drawnBlinkOff = blinkOff;
  drawnCursorOn = cursorOn;
}

// The cursor's cell, for tools and tests: [row, column], or null before a screen.
window.__tocsinetCursor = () => screen ? [screen.row, screen.column] : null;

// Blinking cells and the cursor move on by themselves.
setInterval(() => { if (attached && cells) redrawBlinking(); }, CURSOR_MS);

// --- Keys: the browser's keyboard as the PC's (scan code high, character low) ---

const SCANS = {
  Escape: 1, Digit1: 2, Digit2: 3, Digit3: 4, Digit4: 5, Digit5: 6, Digit6: 7, Digit7: 8, Digit8: 9, Digit9: 10,
  Digit0: 11, Minus: 12, Equal: 13, Backspace: 14, Tab: 15, KeyQ: 16, KeyW: 17, KeyE: 18, KeyR: 19, KeyT: 20,
  KeyY: 21, KeyU: 22, KeyI: 23, KeyO: 24, KeyP: 25, BracketLeft: 26, BracketRight: 27, Enter: 28, KeyA: 30,
  KeyS: 31, KeyD: 32, KeyF: 33, KeyG: 34, KeyH: 35, KeyJ: 36, KeyK: 37, KeyL: 38, Semicolon: 39, Quote: 40,
  Backquote: 41, Backslash: 43, KeyZ: 44, KeyX: 45, KeyC: 46, KeyV: 47, KeyB: 48, KeyN: 49, KeyM: 50, Comma: 51,
  Period: 52, Slash: 53, Space: 57, NumpadEnter: 28,
};
const EXTENDED = {
  F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68, F11: 133, F12: 134,
  Home: 71, ArrowUp: 72, PageUp: 73, ArrowLeft: 75, ArrowRight: 77, End: 79, ArrowDown: 80, PageDown: 81,
  Insert: 82, Delete: 83,
};
// Alt with the digits and the two keys beside them have scan codes of their own.
const ALT_SCANS = { Digit1: 120, Digit2: 121, Digit3: 122, Digit4: 123, Digit5: 124, Digit6: 125, Digit7: 126,
  Digit8: 127, Digit9: 128, Digit0: 129, Minus: 130, Equal: 131 };
const CHARACTER = { Enter: 13, NumpadEnter: 13, Backspace: 8, Tab: 9, Escape: 27 };

function unicodeToCp437(character) {
  const code = character.codePointAt(0);
  if (code >= 32 && code < 127) return code;
  const at = CP437.indexOf(character);
  return at >= 128 ? at : -1;
}

// The PC key for a browser key, or -1 for one the PC has not.
function pcKey(event) {
  const code = event.code, key = event.key;
  const fKey = /^F([1-9]|10)$/.test(key);
  if (EXTENDED[key] !== undefined) {
    if (event.altKey && fKey) return (EXTENDED[key] + 45) << 8;  // Alt-F1 is 104
    if (event.ctrlKey && fKey) return (EXTENDED[key] + 35) << 8;  // Ctrl-F1 is 94
    if (event.shiftKey && fKey) return (EXTENDED[key] + 25) << 8;  // Shift-F1 is 84
    return EXTENDED[key] << 8;
  }
  const scan = SCANS[code] || 0;
  if (event.altKey) {
    if (ALT_SCANS[code] !== undefined) return ALT_SCANS[code] << 8;
    return scan ? scan << 8 : -1;
  }
  if (event.ctrlKey) {
    if (key.length === 1 && /[a-z]/i.test(key)) return (scan << 8) | (key.toUpperCase().charCodeAt(0) - 64);
    if (code === "BracketLeft") return (scan << 8) | 27;
    if (code === "Backslash") return (scan << 8) | 28;
    return -1;
  }
  if (CHARACTER[key] !== undefined) return (scan << 8) | CHARACTER[key];
  if ([...key].length === 1) {
    const character = unicodeToCp437(key);
    return character < 0 ? -1 : (scan << 8) | character;
  }
  return -1;
}

function sendKey(key) {
  send("key " + key);
  note({ type: "key", key: key });
}

document.addEventListener("keydown", event => {
  if (!attached || event.target === $("phone-keys")) return;
  // Ctrl-] comes back to the table, as in tocsinet-sysop.
  if (event.ctrlKey && event.code === "BracketRight") {
    event.preventDefault();
    detach();
    return;
  }
  const key = pcKey(event);
  if (key < 0) return;
  event.preventDefault();
  sendKey(key);
});

// A phone's keyboard gives text, not keys: each character typed goes as its key.
$("phone-keys").addEventListener("input", event => {
  for (const character of event.target.value) {
    const code = unicodeToCp437(character);
    if (code >= 0) sendKey(code);
  }
  event.target.value = "";
});
$("phone-keys").addEventListener("keydown", event => {
  if (CHARACTER[event.key] !== undefined) {
    event.preventDefault();
    sendKey((SCANS[event.code] << 8) | CHARACTER[event.key]);
  }
});

for (const button of document.querySelectorAll(".sysop-key")) {
  button.addEventListener("click", () => { sendKey(Number(button.dataset.key)); $("screen").focus(); });
}
$("back").addEventListener("click", detach);

// --- The alarm ---

function startAudio() {
  if (!audio) {
    try { audio = new AudioContext(); } catch (e) { audio = null; }
  }
  if (audio && audio.state === "suspended") audio.resume();
}

$("allow-alerts").addEventListener("click", () => {
  startAudio();
  if ("Notification" in window && Notification.permission === "default") Notification.requestPermission();
});
// Any key or click lets the page sound: browsers keep a page silent until then.
document.addEventListener("pointerdown", startAudio);
document.addEventListener("keydown", startAudio);

function playTone(data) {
  startAudio();
  const ms = data.ticks * TICK_MS;
  let started = false;
  if (audio) {
    // Each tone after the last, as the door plays them: the PC speaker's square wave.
    const start = Math.max(audio.currentTime, nextToneAt);
    const oscillator = audio.createOscillator();
    const gain = audio.createGain();
    oscillator.type = "square";
    oscillator.frequency.value = data.hertz;
    gain.gain.value = 0.1;
    oscillator.connect(gain).connect(audio.destination);
    oscillator.start(start);
    oscillator.stop(start + ms / 1000);
    nextToneAt = start + ms / 1000;
    started = true;
  }
  note({ type: "tone", node: data.node, hertz: data.hertz, ticks: data.ticks, ms: ms, played: started,
         audio: audio ? audio.state : "none" });
}

function raiseAlarm(data) {
  const title = "Tocsinet: node " + data.node;
  const body = data.caller + (data.location ? " from " + data.location : "") + " is on line";
  let shown = false;
  if ("Notification" in window && Notification.permission === "granted") {
    try { new Notification(title, { body: body, tag: "tocsinet-node-" + data.node }); shown = true; } catch (e) { shown = false; }
  }
  note({ type: "notification", node: data.node, caller: data.caller, title: title, body: body, shown: shown });
  $("alarm-text").textContent = "Alarm on node " + data.node + ": " + body + ".";
  $("alarm-mark").hidden = false;
  document.title = "(!) Tocsinet - the sysop's room";
}

$("alarm-seen").addEventListener("click", () => {
  $("alarm-mark").hidden = true;
  document.title = "Tocsinet - the sysop's room";
});

fetch("/vga8x16.bin").then(r => r.arrayBuffer()).then(buffer => {
  glyphs = new Uint8Array(buffer);
  draw();
  note({ type: "font", bytes: glyphs.length });
});
connect();
