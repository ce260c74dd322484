// The site's 发票查询 of the invoices the logged-in seller issued: filters, a result table that
// renders late (and, in the unkind mode, leaves hidden copies of the table it replaces), paging
// and a PDF download per row.
"use strict";

const InvoiceQuery = (() => {
  const FILTERS = [
    ["kprqq", "开票日期起", "start", "YYYY-MM-DD"],
    ["kprqz", "开票日期止", "end", "YYYY-MM-DD"],
    ["gmfmc", "购买方名称", "buyer", "请输入"],
    ["gmfnsrsbh", "购买方纳税人识别号", "tax_id", "请输入"],
    ["jshj", "价税合计", "amount", "请输入"],
  ];

  function page() {
    // Bound like the make-out form: only input events change the query.
    const model = {};
    const inputs = FILTERS.map(([name, label, key, placeholder]) => {
      model[key] = "";
      const input = h("input.t-input__inner.query-input", { name, placeholder });
      input.addEventListener("input", () => { model[key] = input.value; });
      return h("div.t-form__item.query-filter", {},
        h("label.t-form__label", {}, label),
        h("div.t-form__controls", {}, h("div.t-input", {}, input)));
    });
    const result = h("div.query-result", {},
      h("div.query-result-body.query-hint", {}, "请设置查询条件后点击查询"));
    let shown = 0;

    function show(body) {
      for (const old of result.querySelectorAll(".query-result-body")) {
        Jitter.leaveStale(old);
        old.remove();
      }
      result.append(body);
    }

    async function search(pageNumber) {
      const id = ++shown;
      show(h("div.query-result-body.query-loading", {}, "查询中..."));
      const params = new URLSearchParams(Object.assign({}, model, { page: String(pageNumber) }));
      let data;
      try {
        data = await api("GET", "/api/invoice-query?" + params.toString());
      } catch (e) {
        if (!(e instanceof SessionExpired) && id === shown)
          show(h("div.query-result-body.query-error", {}, e.message));
        return;
      }
      await UI.sleep(Site.config.switches.query_delay_ms);
      if (id === shown) show(table(data));
    }

    function table(data) {
      if (!data.total) return h("div.query-result-body.query-empty", {}, "暂无数据");
      const state = { busy: false };
      const rows = data.rows.map((row, i) => h("tr.query-row", {},
        h("td", {}, String((data.page - 1) * data.page_size + i + 1)),
        h("td.col-number", {}, row.invoice_number),
        h("td.col-time", {}, row.issued_at),
        h("td.col-buyer", {}, row.buyer_name),
        h("td.col-tax-id", {}, row.buyer_tax_id),
        h("td.col-amount", {}, row.total_amount),
        h("td", {}, UI.button("下载PDF", guarded(() => ResultPage.download(row.invoice_number, state))))));
      const pager = h("div.query-pager", {},
        h("span.query-total", {}, `共 ${data.total} 条`),
        h("span.query-page", {}, `第 ${data.page}/${data.pages} 页`),
        pagerButton("上一页", data.page > 1, () => search(data.page - 1)),
        pagerButton("下一页", data.page < data.pages, () => search(data.page + 1)));
      return h("div.query-result-body", { "data-page": String(data.page), "data-pages": String(data.pages) },
        h("table.query-table", {},
          h("thead", {}, h("tr", {}, ["序号", "数电发票号码", "开票日期", "购买方名称", "购买方纳税人识别号",
            "价税合计", "操作"].map((text) => h("th", {}, text)))),
          h("tbody", {}, rows)),
        pager);
    }

    function pagerButton(text, enabled, onclick) {
      const el = UI.button(text, () => { if (enabled) onclick(); });
      el.classList.add("query-pager__button");
      if (!enabled) el.disabled = true;
      return el;
    }

    function reset() {
      for (const el of inputs) {
        const input = el.querySelector("input");
        input.value = "";
        input.dispatchEvent(new Event("input", { bubbles: true }));
      }
    }

    return h("div.invoice-query", {}, secondHeader("发票查询"),
      h("section.panel", {},
        h("div.panel-title", {}, "已开发票查询"),
        h("form.query-form", { onsubmit: (e) => e.preventDefault() }, inputs),
        h("div.query-actions", {},
          UI.button("查询", () => search(1), "primary"),
          UI.button("重置", reset))),
      h("section.panel", {}, result));
  }

  return { page };
})();
