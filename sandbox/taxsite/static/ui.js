// Small component kit shaped like the site's UI library: element builder, delays, toasts,
// selects, checkboxes and dialogs. State changes render in a microtask, the way a reactive
// framework batches them, so several synthetic events fired in one script see the same
// rendered state (a double click on a label ticks the box once, as on the real site).
"use strict";

const UI = (() => {
  let scale = 1;

  function setScale(value) {
    scale = typeof value === "number" && value >= 0 ? value : 1;
  }

  function later(ms, fn) {
    return setTimeout(fn, Math.round(ms * scale) + Jitter.extra());
  }

  function sleep(ms) {
    return new Promise((resolve) => later(ms, resolve));
  }

  function h(tag, props, ...children) {
    const [name, ...classes] = tag.split(".");
    const el = document.createElement(name || "div");
    if (classes.length) el.className = classes.join(" ");
    for (const [key, value] of Object.entries(props || {})) {
      if (value === undefined || value === null || value === false) continue;
      if (key.startsWith("on")) el.addEventListener(key.slice(2), value);
      else if (key === "class") el.className = (el.className + " " + value).trim();
      else if (key === "text") el.textContent = value;
      else if (key === "value") el.value = value;
      else el.setAttribute(key, value === true ? "" : value);
    }
    for (const child of children.flat()) {
      if (child === null || child === undefined || child === false) continue;
      el.append(child instanceof Node ? child : document.createTextNode(String(child)));
    }
    return el;
  }

  function button(text, onclick, theme) {
    return h("button.t-button", { type: "button", class: "t-button--theme-" + (theme || "default"), onclick },
      h("span.t-button__text", {}, text));
  }

  function messageList() {
    let list = document.querySelector(".t-message__list");
    if (!list) {
      list = h("div.t-message__list");
      document.body.append(list);
    }
    return list;
  }

  // A toast; the site uses them for warnings and errors only.
  function toast(text, theme) {
    const el = h("div.t-message", { class: "t-is-" + (theme || "warning"), role: "alert" }, text);
    messageList().append(el);
    later(2500, () => el.remove());
    return el;
  }

  function within(target, ...roots) {
    return roots.some((root) => root && root.contains(target));
  }

  // A document-wide press listener that lives as long as its owner element stays in the page.
  function onOutsidePress(owner, handler) {
    const listener = (e) => {
      if (!owner.isConnected) {
        document.removeEventListener("mousedown", listener, true);
        return;
      }
      handler(e);
    };
    // Added after the current task, so a press still being dispatched does not reach it.
    setTimeout(() => document.addEventListener("mousedown", listener, true), 0);
  }

  // A select with a popup list: opens on click, moves with the arrow keys, picks with Enter
  // or a click on an option, closes on an outside press.
  function select(options, { value = "", placeholder = "请选择", onchange } = {}) {
    const input = h("input.t-input__inner", { readonly: true, placeholder, value });
    const suffix = h("span.t-input__suffix.t-input__suffix-icon", {}, "▾");
    const wrap = h("div.t-select__wrap", {},
      h("div.t-select-input.t-input__wrap", {}, h("div.t-input", {}, input, suffix)));
    let current = value;
    let shown = false;
    let wanted = false;
    let hover = -1;
    let popup = null;

    function flush() {
      if (wanted === shown) return;
      shown = wanted;
      if (shown) {
        const box = wrap.getBoundingClientRect();
        hover = options.indexOf(current);
        popup = h("div.t-popup.t-select__dropdown", {
          style: `left:${box.left + window.scrollX}px;top:${box.bottom + window.scrollY + 4}px;width:${box.width}px`,
        }, list());
        document.body.append(popup);
        wrap.classList.add("t-is-active");
        const mine = popup;
        Jitter.rerenderWhileOpen(() => popup === mine, () => {
          mine.replaceChildren(list());
          paint();
        });
      } else {
        Jitter.leaveStale(popup);
        if (popup) popup.remove();
        popup = null;
        wrap.classList.remove("t-is-active");
      }
    }

    function list() {
      return h("ul.t-select__list", {}, options.map((text, i) => h("li.t-select-option", {
        class: text === current ? "t-is-selected" : "",
        onmouseenter: () => { hover = i; paint(); },
        onclick: () => pick(text),
      }, text)));
    }

    function setOpen(open) {
      wanted = open;
      queueMicrotask(flush);
    }

    function paint() {
      if (!popup) return;
      popup.querySelectorAll(".t-select-option").forEach((li, i) => {
        li.classList.toggle("t-select-option--hover", i === hover);
      });
    }

    function pick(text) {
      current = text;
      input.value = text;
      input.dispatchEvent(new Event("input", { bubbles: true }));
      setOpen(false);
      if (onchange) onchange(text);
    }

    wrap.addEventListener("click", () => setOpen(!shown));
    input.addEventListener("keydown", (e) => {
      const key = e.key || "";
      if (key === "ArrowDown" || e.keyCode === 40 || key === "ArrowUp" || e.keyCode === 38) {
        e.preventDefault();
        if (!shown) { setOpen(true); return; }
        const step = key === "ArrowUp" || e.keyCode === 38 ? -1 : 1;
        hover = (hover + step + options.length) % options.length;
        paint();
      } else if (key === "Enter" || e.keyCode === 13) {
        e.preventDefault();
        if (shown && hover >= 0) pick(options[hover]);
      } else if (key === "Escape") {
        setOpen(false);
      }
    });
    onOutsidePress(wrap, (e) => {
      if (shown && !within(e.target, wrap, popup)) setOpen(false);
    });

    return {
      el: wrap,
      input,
      get value() { return current; },
      close: () => { wanted = false; flush(); },
    };
  }

  // The site's checkbox: the label handles every click inside it and toggles the rendered
  // state, never the browser's own checkbox activation.
  function checkbox(text, classes, onchange) {
    const input = h("input.t-checkbox__former", { type: "checkbox", tabindex: "-1" });
    const label = h("label.t-checkbox", { class: classes || "" },
      input, h("span.t-checkbox__input"), h("span.t-checkbox__label", {}, text));
    let checked = false;
    let wanted = false;
    label.addEventListener("click", (e) => {
      e.preventDefault();
      wanted = !checked;
      queueMicrotask(() => {
        if (wanted === checked) return;
        checked = wanted;
        input.checked = checked;
        label.classList.toggle("t-is-checked", checked);
        if (onchange) onchange(checked);
      });
    });
    return { el: label, get checked() { return checked; } };
  }

  // A modal dialog in the given container (document.body by default).
  function dialog({ header, body, footer, ctxClass = "", dialogClass = "", container }) {
    const box = h("div.t-dialog", { class: dialogClass, role: "dialog" },
      header ? h("div.t-dialog__header", {}, h("div.t-dialog__header-content", {}, header)) : null,
      h("div.t-dialog__body", {}, body),
      h("div.t-dialog__footer", {}, footer));
    const ctx = h("div.t-dialog__ctx.t-dialog__ctx--fixed", { class: ctxClass },
      h("div.t-dialog__mask"), h("div.t-dialog__wrap", {}, h("div.t-dialog__position", {}, box)));
    (container || document.body).append(ctx);
    return { ctx, box, close: () => { Jitter.leaveStale(ctx); ctx.remove(); } };
  }

  return { setScale, later, sleep, h, button, toast, select, checkbox, dialog, within, onOutsidePress };
})();
