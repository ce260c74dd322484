// The sandbox's unkind mode (switches jitter_ms and jitter_seed): every render and reaction delay
// gets an extra 0..jitter_ms, lists and dialogs that close leave hidden copies behind, and an open
// list renders itself again while it is open. The draws come from a seeded generator that restarts
// with every page render, so a failing run replays. Off (jitter_ms 0) it changes nothing.
"use strict";

const Jitter = (() => {
  let max = 0;
  let state = 0;

  // mulberry32: small, fast and the same in every browser.
  function draw() {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  }

  function configure(maxMs, seed) {
    max = Number.isFinite(maxMs) && maxMs > 0 ? Math.floor(maxMs) : 0;
    state = (Number(seed) >>> 0) ^ 0x9e3779b9;
  }

  function enabled() {
    return max > 0;
  }

  // An extra delay in milliseconds, 0..max.
  function extra() {
    return enabled() ? Math.floor(draw() * (max + 1)) : 0;
  }

  // A hidden copy of an element about to leave the page, the way a framework keeps detached views
  // around: same classes and texts, never displayed.
  function leaveStale(el) {
    if (!enabled() || !el || !el.isConnected) return;
    const copy = el.cloneNode(true);
    copy.style.display = "none";
    copy.setAttribute("data-stale", "true");
    document.body.append(copy);
  }

  // Calls rebuild once or twice at jittered moments while isOpen() holds.
  function rerenderWhileOpen(isOpen, rebuild) {
    if (!enabled()) return;
    let at = 0;
    const times = 1 + Math.floor(draw() * 2);
    for (let i = 0; i < times; i++) {
      at += extra();
      setTimeout(() => { if (isOpen()) rebuild(); }, at);
    }
  }

  return { configure, enabled, extra, leaveStale, rerenderWhileOpen };
})();
