// The blue-invoice make-out form, its ticket panel and prompts, and the result page.
"use strict";

const MakeoutForm = (() => {
  let bankPromptShown = false; // once per page load: the site asks on the first entry only

  function field(label, control, extraHolder) {
    return h("div.t-form__item", {},
      h("label.t-form__label", {}, label),
      h("div.t-form__controls", {}, control, extraHolder || null));
  }

  // An input bound to the model: only input events change the model, as with v-model.
  function bound(model, key, props) {
    const input = h("input.t-input__inner", Object.assign({ placeholder: "请输入" }, props || {}));
    input.value = model[key] || "";
    input.addEventListener("input", () => { model[key] = input.value; });
    return input;
  }

  function wrapInput(input, attrs) {
    return h("div.t-input__wrap", attrs || {}, h("div.t-input", {}, input));
  }

  function setBound(input, value) {
    input.value = value;
    input.dispatchEvent(new Event("input", { bubbles: true }));
  }

  function extra() {
    return h("div.t-input__extra", { hidden: true });
  }

  function showExtra(holder, text) {
    holder.textContent = text || "";
    holder.hidden = !text;
  }

  function rateText(rate) {
    return String(Math.round(Number(rate) * 10000) / 100) + "%";
  }

  const centsOf = (text) => {
    if (!/^\d+(\.\d{1,2})?$/.test(text)) return null;
    const [whole, frac = ""] = text.split(".");
    return BigInt(whole) * 100n + BigInt((frac + "00").slice(0, 2));
  };
  const moneyText = (v) => (v / 100n).toString() + "." + (v % 100n).toString().padStart(2, "0");

  // Half-up cents arithmetic for the tax the site shows; the server recomputes exactly.
  function derive(amountText, quantityText, rate) {
    const cents = centsOf(amountText);
    if (cents === null) return null;
    const percent = BigInt(Math.round(Number(rate) * 100));
    const net = (cents * 200n + (100n + percent)) / (2n * (100n + percent));
    const quantity = Number(quantityText || "1");
    if (!(quantity > 0)) return null;
    const price = (Number(cents) / 100 / quantity).toFixed(13).replace(/\.?0+$/, "");
    return { price, tax: moneyText(cents - net) };
  }

  function page() {
    const config = Site.config;
    const identity = config.identity;
    const sw = config.switches;
    const held = !!identity.bank_account;
    const m = {
      ticketType: "", buyerName: "", buyerTaxId: "", buyerBank: "", buyerAccount: "",
      sellerBank: held ? identity.bank_name : "", sellerAccount: held ? identity.bank_account : "",
      note: "",
    };
    const ex = { buyerName: extra(), buyerTaxId: extra(), line: extra() };

    // --- buyer -------------------------------------------------------------------------------
    const buyerName = bound(m, "buyerName", { class: "blueinvoice-input" });
    const buyerTaxId = bound(m, "buyerTaxId", { class: "blueinvoice-input", maxlength: "20" });
    let suggest = null;
    let buyerTimer = null;
    const closeSuggest = () => { if (suggest) suggest.remove(); suggest = null; };
    buyerName.addEventListener("input", () => {
      clearTimeout(buyerTimer);
      closeSuggest();
      buyerTimer = later(300, guarded(async () => {
        const q = m.buyerName;
        if (!q.trim()) return;
        const { buyers } = await api("GET", "/api/buyers?q=" + encodeURIComponent(q));
        if (q !== m.buyerName) return;
        const exact = buyers.find((b) => b.name === q.trim());
        if (exact && sw.taxid_autofill) later(100, () => setBound(buyerTaxId, exact.tax_id));
        if (!buyers.length || document.activeElement !== buyerName) return;
        const box = buyerName.getBoundingClientRect();
        suggest = h("div.t-popup.buyer-suggest", {
          style: `left:${box.left + scrollX}px;top:${box.bottom + scrollY + 2}px;width:${box.width}px`,
        }, buyers.map((b) => h("div.buyer-suggest__item", {
          onclick: () => {
            setBound(buyerName, b.name);
            setBound(buyerTaxId, b.tax_id);
            clearTimeout(buyerTimer);
            closeSuggest();
          },
        }, b.name)));
        document.body.append(suggest);
      }));
    });
    // A site that "completes" the name on its own the first time the field is left.
    let buyerGlitch = sw.form_glitch === "buyer_suffixed";
    buyerName.addEventListener("blur", () => {
      if (!buyerGlitch || !m.buyerName.trim()) return;
      buyerGlitch = false;
      later(100, () => setBound(buyerName, m.buyerName + "（自动补全）"));
    });
    UI.onOutsidePress(buyerName, (e) => {
      if (suggest && !UI.within(e.target, suggest, buyerName)) closeSuggest();
    });

    const buyerForm = h("form.form-list-wrap__form.buyer-form", { onsubmit: (e) => e.preventDefault() },
      h("div.form-title", {}, "购买方信息"),
      field("名称", wrapInput(buyerName), ex.buyerName),
      field("统一社会信用代码/纳税人识别号", wrapInput(buyerTaxId, { maxlength: "20" }), ex.buyerTaxId),
      field("购方开户银行", wrapInput(bound(m, "buyerBank"))),
      field("银行账号", wrapInput(bound(m, "buyerAccount"))));

    const sellerForm = h("form.form-list-wrap__form.seller-form", { onsubmit: (e) => e.preventDefault() },
      h("div.form-title", {}, "销售方信息"),
      field("名称", wrapInput(h("input.t-input__inner", { readonly: true, value: identity.name }))),
      field("统一社会信用代码/纳税人识别号",
        wrapInput(h("input.t-input__inner", { readonly: true, value: identity.tax_id }))),
      field("销方开户银行", wrapInput(bound(m, "sellerBank"))),
      field("银行账号", wrapInput(bound(m, "sellerAccount"))));

    // --- detail rows --------------------------------------------------------------------------
    // One row per goods line; "增行" adds one, up to the site's maximum. Every row has its own
    // catalogue pick, and the unit price and tax are derived per row; the total sums the rows.
    const total = h("span.total-value", {}, "");
    const tbody = h("tbody");
    const rows = [];
    let list = null;
    let listOwner = null;
    const closeList = () => { if (list) list.remove(); list = null; listOwner = null; };

    function showTotal() {
      const cents = rows.map((r) => r.derived ? centsOf(r.m.amount.trim()) : null);
      total.textContent = cents.every((c) => c !== null) ? "（小写）¥" + moneyText(cents.reduce((a, c) => a + c, 0n)) : "";
    }

    function makeRow() {
      const r = { m: { project: "", item: null, spec: "", unit: "", quantity: "", amount: "" }, derived: false, timer: null };
      const project = bound(r.m, "project", { class: "blueinvoice-input hwhyslwfwmc_" + rows.length, placeholder: "请输入项目名称" });
      const spec = bound(r.m, "spec", { placeholder: "" });
      const unit = bound(r.m, "unit", { placeholder: "" });
      const quantity = bound(r.m, "quantity", { placeholder: "" });
      const price = h("input.t-input__inner", { readonly: true });
      const amount = bound(r.m, "amount", { placeholder: "" });
      const rate = h("input.t-input__inner", { readonly: true });
      const tax = h("input.t-input__inner", { readonly: true });

      function recompute() {
        later(200, () => {
          const d = r.m.item && sw.tax_rate_derived ? derive(r.m.amount.trim(), r.m.quantity.trim(), r.m.item.rate) : null;
          price.value = d ? d.price : "";
          tax.value = d ? d.tax : "";
          r.derived = !!d;
          showTotal();
        });
      }

      function pickItem(item) {
        clearTimeout(r.timer);
        closeList();
        project.value = item.text; // the component writes its own model; no new search
        r.m.project = item.text;
        r.m.item = item;
        later(200, () => {
          if (r.m.item !== item) return;
          if (sw.tax_rate_derived) {
            rate.value = rateText(item.rate);
            showExtra(ex.line, "");
          } else {
            showExtra(ex.line, "税率/征收率未带出");
          }
          recompute();
        });
      }

      function showList(items) {
        closeList();
        const box = project.getBoundingClientRect();
        list = h("div.auto-complete__list", {
          style: `left:${box.left + scrollX}px;top:${box.bottom + scrollY + 2}px;min-width:${box.width}px`,
        }, items.map((item) => h("div.auto-complete__item", { onclick: () => pickItem(item) },
          h("span.code", {}, item.text))));
        listOwner = project;
        document.body.append(list);
        if (sw.suggest === "vanish") {
          const mine = list;
          later(sw.suggest_vanish_ms, () => { if (list === mine) closeList(); });
        }
      }

      project.addEventListener("input", () => {
        r.m.item = null;
        r.derived = false;
        rate.value = "";
        price.value = "";
        tax.value = "";
        showTotal();
        clearTimeout(r.timer);
        closeList();
        const q = r.m.project;
        if (!q.trim() || sw.suggest === "never") return;
        r.timer = later(sw.suggest === "slow" ? sw.suggest_delay_ms : 300, guarded(async () => {
          const { items } = await api("GET", "/api/catalogue?q=" + encodeURIComponent(q));
          if (q === r.m.project && items.length && project.isConnected) showList(items);
        }));
      });
      UI.onOutsidePress(project, (e) => {
        if (list && listOwner === project && !UI.within(e.target, list, project)) closeList();
      });
      quantity.addEventListener("change", recompute);
      // A site that drops the amount the first time it is committed.
      let amountGlitch = sw.form_glitch === "amount_cleared" && rows.length === 0;
      amount.addEventListener("change", () => {
        if (amountGlitch && r.m.amount.trim()) {
          amountGlitch = false;
          queueMicrotask(() => setBound(amount, ""));
          return;
        }
        recompute();
      });

      const cell = (control) => h("td", {}, wrapInput(control));
      r.el = h("tr.detail-row", {},
        h("td.row-no", {}, String(rows.length + 1)),
        cell(project), cell(spec), cell(unit), cell(quantity), cell(price), cell(amount), cell(rate), cell(tax));
      rows.push(r);
      tbody.append(r.el);
      showTotal();
      return r;
    }

    function addRow() {
      if (rows.length >= sw.max_rows) {
        toast(`单张发票最多开具 ${sw.max_rows} 行明细`, "error");
        return;
      }
      later(100, makeRow);
    }

    makeRow();
    const table = h("table.invoice-detail", {},
      h("thead", {}, h("tr", {}, ["序号", "项目名称", "规格型号", "单位", "数量", "单价(含税)",
        "金额(含税)", "税率/征收率", "税额"].map((t) => h("th", {}, t)))),
      tbody);

    // --- footer and submission ------------------------------------------------------------------
    let submitting = false;
    const confirmHolder = h("div.invoice-makeout-confirm-dialog");

    function problems() {
      const out = [];
      const text = (s) => s.replace(/\u3000/g, " ").trim();
      showExtra(ex.buyerName, text(m.buyerName) ? "" : "请输入购买方名称");
      if (!text(m.buyerName)) out.push("buyer");
      const id = text(m.buyerTaxId).toUpperCase();
      const idOk = !id || /^[0-9A-Z]{15}$|^[0-9A-Z]{17,18}$|^[0-9A-Z]{20}$/.test(id);
      showExtra(ex.buyerTaxId, idOk ? "" : "纳税人识别号格式不正确");
      if (!idOk) out.push("taxid");
      let line = "";
      for (const r of rows) {
        const l = r.m;
        if (!l.item || l.project !== l.item.text) line = "请从商品编码中选择项目名称";
        else if (!sw.tax_rate_derived) line = "税率/征收率未带出";
        else if (l.quantity.trim() && !(Number(l.quantity) > 0)) line = "数量必须大于0";
        else if (!/^\d+(\.\d{1,2})?$/.test(l.amount.trim()) || !(Number(l.amount) > 0)) line = "请输入正确的金额";
        if (line) break;
      }
      showExtra(ex.line, line);
      if (line) out.push("line");
      if (!m.ticketType) out.push("ticket");
      return out;
    }

    async function submit(confirmedPrompt) {
      submitting = true;
      try {
        const { invoice } = await api("POST", "/api/invoices", {
          ticket_type: m.ticketType, buyer_name: m.buyerName.trim(), buyer_tax_id: m.buyerTaxId.trim(),
          buyer_bank_name: m.buyerBank, buyer_bank_account: m.buyerAccount,
          seller_bank_name: m.sellerBank, seller_bank_account: m.sellerAccount,
          prompt_confirmed: confirmedPrompt, note: m.note,
          lines: rows.map(({ m: l }) => ({ project_name: l.project, spec: l.spec, unit: l.unit,
            quantity: l.quantity.trim(), amount: l.amount.trim() })),
        });
        // With result_page "never" the site issues and then keeps its waiting page for good.
        if (Site.config.switches.result_page === "never") return;
        await UI.sleep(600);
        go("/blue-invoice-makeout/invoice-result?fphm=" + invoice.invoice_number);
      } catch (e) {
        submitting = false;
        if (!(e instanceof SessionExpired)) toast(e.message, "error");
      }
    }

    function prompt(text) {
      let done = false;
      const dlg = UI.dialog({
        header: "提示",
        container: confirmHolder,
        body: h("div", {}, text),
        footer: [
          h("button.t-button.t-dialog__cancel", { type: "button", onclick: () => {
            if (!done) { done = true; dlg.close(); submitting = false; }
          } }, h("span.t-button__text", {}, "取消")),
          h("button.t-button.t-button--theme-primary.t-dialog__confirm", { type: "button", onclick: () => {
            if (!done) { done = true; dlg.close(); submit(text); }
          } }, h("span.t-button__text", {}, "确定")),
        ],
      });
    }

    async function onIssue() {
      if (submitting) return;
      const issues = problems();
      if (issues.includes("ticket")) { toast("请先选择开具信息"); return; }
      if (issues.length) { toast("请检查并完善开票信息"); return; }
      submitting = true;
      await UI.sleep(300);
      let known;
      try {
        const { buyers } = await api("GET", "/api/buyers?q=" + encodeURIComponent(m.buyerName.trim()));
        known = buyers.some((b) => b.name === m.buyerName.trim() && b.tax_id === m.buyerTaxId.trim().toUpperCase());
      } catch (e) {
        submitting = false;
        return;
      }
      const mode = sw.submit_prompt;
      if (mode === "unknown") prompt("是否放弃享受减税优惠？");
      else if (mode === "known" || (mode === "auto" && !known)) {
        prompt("当前未查询到购买方纳税人信息，请确认是否继续开具");
      } else submit("");
    }

    function onPreview() {
      const dlg = UI.dialog({
        header: "发票预览",
        body: h("div.preview", {}, `购买方：${m.buyerName || "—"}；项目：${rows.map((r) => r.m.project || "—").join("、")}；合计：${total.textContent || "—"}`),
        footer: [UI.button("关闭", () => dlg.close(), "primary")],
      });
    }

    const root = h("div.makeout", {},
      secondHeader("蓝字发票开具", h("div.ticket-tag", {}, "")),
      h("div.form-list-wrap", {}, buyerForm, sellerForm),
      h("section.detail-section", {},
        h("div.detail-title", {}, h("div.form-title", {}, "开票信息"),
          h("div.detail-actions", {}, UI.button(Site.config.switches.renamed === "add_row_button" ? "添加明细" : "增行", addRow))),
        table, ex.line),
      h("div.total-row", {}, h("span", {}, "价税合计"), total),
      h("div.note-row", {}, h("label", {}, "备注"), h("textarea.t-textarea__inner", {
        oninput: (e) => { m.note = e.target.value; },
      })),
      h("div.hide-side-layout__container-footer", {},
        UI.button("预览发票", onPreview), UI.button("发票开具", onIssue, "primary")),
      confirmHolder);

    const tag = root.querySelector(".ticket-tag");
    const setTicket = (type) => { m.ticketType = type; tag.textContent = type; };
    const renderId = Site.renderId;
    later(sw.drawer_delay_ms, () => {
      if (renderId === Site.renderId && root.isConnected) openTicketPanel(sw, setTicket, () => maybeBankPrompt());
    });
    return root;
  }

  // "选择开具信息": a right-side drawer, or a dialog with the panel switch.
  function openTicketPanel(sw, setTicket, after) {
    const choice = UI.select(["增值税专用发票", "普通发票"], { value: sw.ticket_preselected ? "普通发票" : "" });
    const warn = extra();
    let closed = false;
    const close = (el) => { closed = true; choice.close(); el.remove(); };
    const body = [
      h("div.t-form__item.t-form-item__fppzDm", {}, h("label.t-form__label", {}, "选择票类"),
        h("div.t-form__controls", {}, choice.el, warn)),
      h("div.t-form__item", {}, h("label.t-form__label", {}, "开具方式"), h("span", {}, "按项目开具")),
    ];
    let container;
    const footer = [
      UI.button("取消", () => { if (!closed) { close(container); after(); } }),
      UI.button("确定", () => {
        if (closed) return;
        if (!choice.value) { showExtra(warn, "请选择票类"); return; }
        setTicket(choice.value);
        close(container);
        after();
      }, "primary"),
    ];
    if (sw.ticket_panel === "dialog") {
      container = UI.dialog({ header: "选择开具信息", body, footer }).ctx;
      return;
    }
    container = h("div.t-drawer.t-drawer--right.t-drawer--open", {},
      h("div.t-drawer__mask"),
      h("div.t-drawer__content-wrapper.t-drawer__content-wrapper--right", {},
        h("div.t-drawer__header", {}, "选择开具信息"),
        h("div.t-drawer__body", {}, body),
        h("div.t-drawer__footer", {}, footer)));
    document.body.append(container);
  }

  function maybeBankPrompt() {
    if (bankPromptShown || !Site.config.bank_prompt_due) return;
    bankPromptShown = true;
    const renderId = Site.renderId;
    later(Site.config.switches.bank_prompt_delay_ms, () => {
      if (renderId !== Site.renderId) return;
      const tick = UI.checkbox("本周不再提示", "stopPromp");
      let done = false;
      const dlg = UI.dialog({
        header: "提示",
        ctxClass: "stopPrompDialog",
        body: h("div", {}, "未查询到您的银行账户账号信息，如需在发票上显示，请在开票时手工填写或前往账户中心维护。"),
        footer: [tick.el, UI.button("我知道了", guarded(async () => {
          if (done) return;
          done = true;
          dlg.close();
          if (tick.checked) await api("POST", "/api/bank-prompt/suppress");
        }), "primary")],
      });
    });
  }

  return { page };
})();

const ResultPage = (() => {
  function row(label, value) {
    return h("div.result-item", {}, h("span.result-label", {}, label + "："), h("span.result-value", {}, value));
  }

  function save(blob, name) {
    const a = h("a", { href: URL.createObjectURL(blob), download: name });
    document.body.append(a);
    a.click();
    a.remove();
    later(60000, () => URL.revokeObjectURL(a.href));
  }

  async function download(number, state) {
    if (state.busy) return;
    state.busy = true;
    try {
      const response = await fetch(`/api/invoices/${number}/pdf`, { credentials: "same-origin" });
      if (!response.ok) {
        const data = await response.json().catch(() => ({}));
        toast(data.message || "下载失败，请稍后重试", "error");
        return;
      }
      const disposition = response.headers.get("Content-Disposition") || "";
      const name = (/filename="([^"]+)"/.exec(disposition) || [])[1] || number + ".pdf";
      const blob = await response.blob();
      save(blob, name);
      if (Site.config.switches.download === "double") save(blob, number + ".pdf");
    } finally {
      state.busy = false;
    }
  }

  function page() {
    const number = new URLSearchParams(location.search).get("fphm") || "";
    const body = h("div.result-body", {}, "正在查询开具结果...");
    const state = { busy: false };
    api("GET", "/api/invoices/" + encodeURIComponent(number)).then(({ invoice }) => {
      body.replaceChildren(
        h("div.result-title", {}, "发票开具成功"),
        row("数电发票号码", invoice.invoice_number),
        row("购方名称", invoice.buyer_name),
        row("开票日期", invoice.issued_at.slice(0, 10)),
        row("价税合计", "¥" + invoice.total_amount),
        ...(invoice.note ? [row("备注", invoice.note)] : []),
        h("div.result-actions", {},
          UI.button("发票下载PDF", guarded(() => download(invoice.invoice_number, state)), "primary"),
          UI.button("继续开票", () => go("/blue-invoice-makeout/invoice-makeout"))));
    }, (e) => { if (!(e instanceof SessionExpired)) body.replaceChildren(h("div", {}, e.message)); });
    return h("div.result", {}, secondHeader("蓝字发票开具"), h("section.panel", {}, body));
  }

  return { page, download };
})();
