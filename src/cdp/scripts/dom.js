// Page-side helpers shared by every browser step: locator evaluation, the visibility rules and the
// synthetic clicks. The file is one function expression; the library calls it to get the helpers.
(function () {
  'use strict';

  const IGNORED_TAGS = new Set(['SCRIPT', 'STYLE', 'NOSCRIPT', 'TEMPLATE', 'HEAD', 'TITLE', 'META', 'LINK']);

  function collapse(text) {
    return String(text == null ? '' : text).replace(/\s+/g, ' ').trim();
  }

  const IGNORED_SELECTOR = 'script,style,noscript,template,head,title';

  // The text of the element's content: without the code of scripts and styles or the document's head.
  function textOf(el) {
    if (!el.querySelector(IGNORED_SELECTOR)) return el.textContent || '';
    let text = '';
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.parentElement.closest(IGNORED_SELECTOR)) text += node.data;
    }
    return text;
  }

  function viewportHeight() {
    return window.innerHeight || (document.documentElement && document.documentElement.clientHeight) || 9999;
  }

  // Visible: a layout box, displayed, not hidden, not transparent, with a positive box.
  function isVisible(el) {
    if (!el || el.nodeType !== 1 || !el.isConnected || typeof el.getBoundingClientRect !== 'function') return false;
    const style = window.getComputedStyle(el);
    if (!style || style.display === 'none' || style.visibility === 'hidden' || style.opacity === '0') return false;
    const box = el.getBoundingClientRect();
    return box.width > 0 && box.height > 0 && box.bottom > 0 && box.right > 0;
  }

  // Visible on screen: visible and starting above the bottom of the viewport.
  function isVisibleOnScreen(el) {
    return isVisible(el) && el.getBoundingClientRect().top < viewportHeight();
  }

  function centre(el) {
    const box = el.getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
  }

  function focusIfPossible(el) {
    try {
      if (typeof el.focus === 'function') el.focus();
    } catch (e) { /* not focusable */ }
  }

  function pointerEvent(el, type, point, extra) {
    try {
      el.dispatchEvent(new PointerEvent(type, Object.assign({
        bubbles: true, cancelable: true, view: window, clientX: point.x, clientY: point.y,
        pointerId: 1, pointerType: 'mouse', isPrimary: true,
      }, extra)));
    } catch (e) { /* PointerEvent unavailable */ }
  }

  function mouseEvent(el, type, point, extra) {
    el.dispatchEvent(new MouseEvent(type, Object.assign({
      bubbles: true, cancelable: true, view: window, clientX: point.x, clientY: point.y,
    }, extra)));
  }

  const BUTTONS = { button: 0, buttons: 1 };

  function dispatchSequence(el, point, sequence, extra) {
    for (const step of sequence) {
      if (step === 'own-click') el.click();
      else if (step.startsWith('pointer')) pointerEvent(el, step, point, extra);
      else mouseEvent(el, step, point, extra);
    }
  }

  const CLICK_SEQUENCES = {
    full: ['pointerover', 'pointerenter', 'pointerdown', 'mouseover', 'mouseenter', 'mousedown', 'own-click',
      'pointerup', 'mouseup', 'click'],
    short: ['pointerdown', 'mousedown', 'own-click', 'pointerup', 'mouseup', 'click'],
    events: ['pointerdown', 'mousedown', 'pointerup', 'mouseup', 'click'],
  };

  // The full, short and event-only user clicks; options.checkbox aims at the box's left edge plus
  // half the width, clamped to 1..10 pixels, as a checkbox sits at the left of its label.
  function userClick(el, variant, options) {
    const sequence = CLICK_SEQUENCES[variant];
    if (!sequence) throw new Error('unknown click variant: ' + variant);
    focusIfPossible(el);
    const point = centre(el);
    if (options && options.checkbox) {
      const box = el.getBoundingClientRect();
      point.x = box.left + Math.min(10, Math.max(1, box.width / 2));
    }
    dispatchSequence(el, point, sequence, BUTTONS);
    return true;
  }

  // The option click: only when the option (or something inside it) is what sits at its centre.
  function optionClick(el) {
    el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const point = centre(el);
    const hit = document.elementFromPoint(point.x, point.y);
    if (!hit || !(hit === el || el.contains(hit))) return false;
    dispatchSequence(el, point, ['pointerdown', 'mousedown', 'mouseup', 'pointerup', 'click', 'own-click'],
      { composed: true });
    return true;
  }

  // Elements in document order (shadow roots are not entered).
  function allElements(root) {
    return Array.from((root || document).querySelectorAll('*'));
  }

  function textCandidates(predicate) {
    // The innermost matching elements: a match whose child element also matches is left out.
    return allElements().filter((el) => {
      if (IGNORED_TAGS.has(el.tagName) || !predicate(el)) return false;
      for (const child of el.children) {
        if (!IGNORED_TAGS.has(child.tagName) && predicate(child)) return false;
      }
      return true;
    });
  }

  function xpathAll(expression) {
    const result = document.evaluate(expression, document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
    const found = [];
    for (let i = 0; i < result.snapshotLength; i++) {
      const node = result.snapshotItem(i);
      if (node && node.nodeType === 1) found.push(node);
      else if (node && node.parentElement) found.push(node.parentElement);
    }
    return found;
  }

  // Every element the locator matches, in document order.
  function matchAll(locator) {
    const value = String(locator.value);
    switch (locator.kind) {
      case 'text_contains':
        return textCandidates((el) => textOf(el).includes(value));
      case 'text_equals':
        return textCandidates((el) => collapse(textOf(el)) === collapse(value));
      case 'css':
        return Array.from(document.querySelectorAll(value));
      case 'xpath':
        return xpathAll(value);
      case 'attribute':
        return allElements().filter((el) => el.getAttribute(locator.name) === value);
      case 'tag':
        return Array.from(document.getElementsByTagName(value));
      case 'class':
        return Array.from(document.getElementsByClassName(value));
      default:
        throw new Error('unknown locator kind: ' + locator.kind);
    }
  }

  function isFollowing(anchor, el) {
    const position = anchor.compareDocumentPosition(el);
    return (position & Node.DOCUMENT_POSITION_FOLLOWING) !== 0 && (position & Node.DOCUMENT_POSITION_CONTAINED_BY) === 0;
  }

  // The matches related to scope: 'descendant' or 'following' of the scope element, else all.
  function related(locator, scope, relation) {
    const found = matchAll(locator);
    if (!scope) return found;
    if (relation === 'descendant') return found.filter((el) => el !== scope && scope.contains(el));
    if (relation === 'following') return found.filter((el) => isFollowing(scope, el));
    throw new Error('unknown relation: ' + relation);
  }

  // The first (index-th) related match, displayed when asked, or null. One look only: the library
  // repeats it until its time-out, because page timers of a background window may be held back.
  function firstRelated(locator, scope, relation, index, mustBeDisplayed) {
    let found = related(locator, scope, relation);
    if (mustBeDisplayed) found = found.filter(isVisible);
    return found.length > index ? found[index] : null;
  }

  function ensureAttached(el) {
    if (!el || !el.isConnected) throw new Error('KESTROVA_DETACHED');
    return el;
  }

  function box(el) {
    ensureAttached(el);
    const rect = el.getBoundingClientRect();
    return { visible: isVisible(el), x: rect.left, y: rect.top, width: rect.width, height: rect.height };
  }

  function elementText(el) {
    ensureAttached(el);
    const text = typeof el.innerText === 'string' ? el.innerText : el.textContent;
    return collapse(text);
  }

  // Focuses the element for keyboard input; with clear, selects its whole content so the next key
  // replaces it.
  function prepareTyping(el, clear) {
    ensureAttached(el);
    el.scrollIntoView({ block: 'center', inline: 'nearest' });
    focusIfPossible(el);
    if (!clear) {
      if (typeof el.setSelectionRange === 'function' && typeof el.value === 'string') {
        try { el.setSelectionRange(el.value.length, el.value.length); } catch (e) { /* type without selection */ }
      }
      return false;
    }
    if (typeof el.select === 'function') {
      el.select();
      return typeof el.value === 'string' && el.value.length > 0;
    }
    if (el.isContentEditable) {
      const range = document.createRange();
      range.selectNodeContents(el);
      const selection = window.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
      return (el.textContent || '').length > 0;
    }
    return false;
  }

  // Enabled: not disabled itself, nor inside a disabled button, by property, ARIA or class.
  function isEnabled(el) {
    const disabled = (node) => !!node && (node.disabled === true || node.getAttribute('aria-disabled') === 'true' ||
      /(^|\s)(t-is-disabled|is-disabled)(\s|$)/.test(String(node.className)));
    return !disabled(el) && !disabled(el.closest('button'));
  }

  function describe(el) {
    if (!el) return '(页面外)';
    const classes = String(el.className || '').trim().split(/\s+/).filter(Boolean).slice(0, 2);
    const text = collapse(el.textContent).slice(0, 30);
    return el.tagName.toLowerCase() + (el.id ? '#' + el.id : '') + classes.map((c) => '.' + c).join('') +
      (text ? ' "' + text + '"' : '');
  }

  // Whether a pointer at the element's centre reaches the element (or something inside it); if not,
  // what it reaches instead. An element outside the viewport is scrolled into it first.
  function hitTest(el) {
    ensureAttached(el);
    let point = centre(el);
    if (point.x < 0 || point.y < 0 || point.x >= window.innerWidth || point.y >= viewportHeight()) {
      el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      point = centre(el);
    }
    const hit = document.elementFromPoint(point.x, point.y);
    if (hit && (hit === el || el.contains(hit))) return { topmost: true, covered_by: '' };
    return { topmost: false, covered_by: describe(hit) };
  }

  // The element's rounded box once it can take a click (enabled and topmost); null before.
  function clickableBox(el) {
    if (!el || !isEnabled(el) || !hitTest(el).topmost) return null;
    const rect = el.getBoundingClientRect();
    return [Math.round(rect.left), Math.round(rect.top), Math.round(rect.width), Math.round(rect.height)];
  }

  // The state of the locator's first displayed match before an action on it: its box (rounded, so
  // that two looks can be compared), whether it is enabled and whether it is the topmost element
  // at its centre; null while no match is displayed.
  function readiness(locator) {
    const el = firstRelated(locator, null, null, 0, true);
    if (!el) return null;
    const rect = el.getBoundingClientRect();
    return Object.assign({
      box: [Math.round(rect.left), Math.round(rect.top), Math.round(rect.width), Math.round(rect.height)],
      enabled: isEnabled(el),
    }, hitTest(el));
  }

  // What the page is still doing, as far as its scripts can observe: short timers pending,
  // requests in flight and the time of the last change of the document. Set up once per document,
  // at its start when the helpers come with a new document.
  const ACTIVITY = Symbol.for('kestrova.page.activity');
  const SHORT_TIMER_MS = 1000;

  function activity() {
    if (window[ACTIVITY]) return window[ACTIVITY];
    const state = { timers: new Set(), requests: 0, changed: performance.now() };
    Object.defineProperty(window, ACTIVITY, { value: state });
    const setTimer = window.setTimeout;
    const clearTimer = window.clearTimeout;
    window.setTimeout = function (handler, delay, ...rest) {
      if (typeof handler !== 'function' || Number(delay) > SHORT_TIMER_MS) {
        return setTimer.call(window, handler, delay, ...rest);
      }
      const id = setTimer.call(window, function (...args) {
        state.timers.delete(id);
        return handler.apply(this, args);
      }, delay, ...rest);
      state.timers.add(id);
      return id;
    };
    window.clearTimeout = function (id) {
      state.timers.delete(id);
      return clearTimer.call(window, id);
    };
    if (typeof window.fetch === 'function') {
      const fetch = window.fetch;
      window.fetch = function (...args) {
        state.requests++;
        return fetch.apply(this, args).finally(() => { state.requests--; });
      };
    }
    if (window.XMLHttpRequest) {
      const send = XMLHttpRequest.prototype.send;
      XMLHttpRequest.prototype.send = function (...args) {
        state.requests++;
        this.addEventListener('loadend', () => { state.requests--; }, { once: true });
        return send.apply(this, args);
      };
    }
    new MutationObserver(() => { state.changed = performance.now(); })
      .observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
    return state;
  }
  activity();

  // Idle: no short timer pending, no request in flight, and no change for quietMs.
  function pageIdle(quietMs) {
    const state = activity();
    return state.timers.size === 0 && state.requests === 0 && performance.now() - state.changed >= quietMs;
  }

  return {
    collapse, textOf, isVisible, isVisibleOnScreen, centre, userClick, optionClick, matchAll, related, firstRelated,
    ensureAttached, box, elementText, prepareTyping, isEnabled, describe, hitTest, clickableBox, readiness, pageIdle,
  };
})
