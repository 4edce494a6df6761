// The countdown screen of a room, run on the announcer's clock. The announcer sends its state with its time
// of day; the page counts on from that time with the browser's monotonic clock, so the room computer's own
// clock, however wrong, never shows.
"use strict";

const DayMs = 24 * 3600 * 1000;
const Disconnected = "与广播主机的连接已断开，正在重新连接…";
const RefusedRetryMs = 5000;
// The announcer sends at least every 5 s; this long without a word, the connection is taken as lost.
const SilenceMs = 12000;
const SloganMs = 10 * 60 * 1000;

const el = (id) => document.getElementById(id);
let state = null;
let base = null; // the announcer's time of day (ms) at the monotonic time `at`
let source = null;
let lastEvent = 0;
let lastConnect = 0;

function announcerMs() {
  return base.now + (performance.now() - base.at);
}

// Rounds to the nearest integer, ties to even, as the announcer's own screen does.
function roundHalfEven(x) {
  const f = Math.floor(x);
  const d = x - f;
  if (d > 0.5) return f + 1;
  if (d < 0.5) return f;
  return f % 2 === 0 ? f : f + 1;
}

const two = (n) => String(n).padStart(2, "0");

// The digits' colours walk within 64…128 and are drawn afresh every ten minutes.
const colours = {
  channels: [],
  draw() {
    this.channels = [0, 1, 2].map(() => ({ value: 64 + Math.floor(Math.random() * 64), step: Math.random() < 0.5 ? -2 : -1 }));
  },
  step() {
    for (const c of this.channels) {
      c.value += c.step;
      if (c.value > 128) c.step = -Math.abs(c.step);
      if (c.value < 64) c.step = Math.abs(c.step);
    }
  },
  rgb(order) {
    return "rgb(" + order.map((i) => this.channels[i].value).join(",") + ")";
  },
  caption() {
    return "rgb(" + this.channels.map((c) => (90 - c.value) & 0xff).join(",") + ")";
  },
};

const fitted = new Map();
const MinFont = 4;
// The largest font size at which the text fits; 0 when it does not fit even at MinFont.
function largest(node, width, height) {
  const fits = (size) => {
    node.style.fontSize = size + "px";
    return node.scrollWidth <= width && node.offsetHeight <= height;
  };
  if (!fits(MinFont)) return 0;
  let low = MinFont;
  let high = Math.max(low, Math.floor(height * 1.2));
  while (low < high) {
    const size = Math.ceil((low + high) / 2);
    if (fits(size)) low = size;
    else high = size - 1;
  }
  return low;
}
// Fits each text to its box: the largest font that leaves it whole, within `share` of the box's height. A text
// stays on its own lines unless they do not fit even at MinFont, or that leaves it at less than half the size it
// gets when its lines may wrap (a very long title or subject).
function fit(node, share) {
  const box = node.parentElement;
  const width = box.clientWidth * 0.96;
  const height = box.clientHeight * share;
  const key = node.textContent + "|" + width + "|" + height;
  if (fitted.get(node) === key) return;
  fitted.set(node, key);
  const setWrap = (wrap) => {
    node.style.whiteSpace = wrap ? "" : "pre";
    node.style.maxWidth = wrap ? "" : "none";
  };
  setWrap(false);
  const unwrapped = largest(node, width, height);
  setWrap(true);
  const wrapped = largest(node, width, height);
  const wrap = unwrapped === 0 || wrapped > 2 * unwrapped;
  setWrap(wrap);
  node.style.fontSize = Math.max(MinFont, wrap ? wrapped : unwrapped) + "px";
}

function setText(id, text) {
  const node = el(id);
  if (node.textContent !== text) node.textContent = text;
}

function render() {
  if (!state) return;
  const second = Math.floor((((announcerMs() % DayMs) + DayMs) % DayMs) / 1000);
  const over = state.mode === "over";
  let caption = state.captions.over;
  let digits = "";
  let seconds = "";
  let percent = "";
  let part = 1;
  let whole = 1;
  let barColour = "rgb(0,128,0)";
  if (!over) {
    const remaining = Math.max(0, state.target - second);
    if (state.mode === "exam") {
      caption = state.captions.exam;
      whole = state.whole;
      part = Math.min(remaining, whole);
      percent = String(roundHalfEven((part * 10000.0) / whole) / 100) + "%";
      const g = roundHalfEven((part * 128.0) / whole);
      barColour = "rgb(" + (128 - g) + "," + g + ",0)";
    } else {
      caption = remaining > state.soon ? state.captions.next : state.captions.soon;
    }
    const hours = Math.floor(remaining / 3600);
    const minutes = Math.floor((remaining % 3600) / 60);
    digits = hours >= 1 ? two(hours) + ":" + two(minutes) : two(minutes);
    seconds = ":" + two(remaining % 60);
    colours.step();
    el("time").style.color = colours.rgb([0, 1, 2]);
    el("time").style.textShadow = "0.03em 0.03em 0 " + colours.rgb([2, 0, 1]);
    el("caption").style.color = colours.caption();
  }
  setText("caption", caption);
  setText("digits", digits);
  setText("seconds", seconds);
  setText("percent", percent);
  el("percent").hidden = percent === "";
  el("fill").style.width = (100 * part) / whole + "%";
  el("fill").style.background = barColour;
  layout();
}

function layout() {
  fit(el("title"), 0.8);
  fit(el("summary"), 0.92);
  fit(el("caption"), 0.9);
  fit(el("time"), 0.95);
  fit(el("percent"), 0.9);
  fit(el("slogan"), 0.8);
}

// Each second as the announcer's second begins.
function tick() {
  render();
  const wait = state ? 1000 - (((announcerMs() % 1000) + 1000) % 1000) : 1000;
  setTimeout(tick, wait + 5);
}

function showConnected(connected) {
  const status = el("status");
  status.textContent = Disconnected;
  status.hidden = connected;
}

function receive(event) {
  const next = JSON.parse(event.data);
  base = { now: next.now, at: performance.now() };
  lastEvent = performance.now();
  state = next;
  setText("title", state.title);
  setText("summary", state.summary);
  const notice = el("notice");
  notice.textContent = state.notice;
  notice.hidden = state.notice === "";
  showConnected(true);
  render();
  document.body.dataset.ready = "1";
}

function connect() {
  if (source) source.close();
  lastConnect = performance.now();
  source = new EventSource("/events");
  source.addEventListener("state", receive);
  source.onerror = () => {
    showConnected(false);
    // A refused stream (the announcer busy) is not retried by the browser itself.
    if (source.readyState === EventSource.CLOSED) setTimeout(connect, RefusedRetryMs);
  };
}

function watch() {
  const now = performance.now();
  if (now - lastEvent > SilenceMs && now - lastConnect > SilenceMs) {
    showConnected(false);
    connect();
  }
}

function drawSlogan() {
  if (!state || state.slogans.length === 0) return;
  const dark = () => "rgb(" + [0, 1, 2].map(() => Math.floor(Math.random() * 128)).join(",") + ")";
  const slogan = el("slogan");
  slogan.textContent = state.slogans[Math.floor(Math.random() * state.slogans.length)];
  slogan.style.color = dark();
  slogan.style.textShadow = "0.03em 0.03em 0 " + dark();
  layout();
}

document.addEventListener("click", () => {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(() => {});
});
window.addEventListener("resize", layout);

colours.draw();
setInterval(() => colours.draw(), SloganMs);
setInterval(drawSlogan, SloganMs);
setInterval(watch, 2000);
lastEvent = performance.now();
connect();
tick();
