// The site's router, API access, page shell and the pages before the make-out form.
"use strict";

const { h, button, toast, later, sleep } = UI;
const Site = { config: null, renderId: 0 };

const TITLES = {
  "/login": "国家税务总局电子税务局 - 登录",
  "/loginb/": "我的工作台 - 电子税务局",
  "/loginb/account-center": "账户中心 - 电子税务局",
  "/invoice-business/": "发票业务 - 电子税务局",
  "/invoice-business/blue-invoice": "发票业务 - 电子税务局",
  "/blue-invoice-makeout/invoice-makeout": "蓝字发票开具 - 电子税务局",
  "/blue-invoice-makeout/invoice-result": "蓝字发票开具 - 电子税务局",
  "/invoice-query/issued": "发票查询 - 电子税务局",
};

class SessionExpired extends Error {}

async function api(method, path, body) {
  const response = await fetch(path, {
    method,
    headers: body ? { "Content-Type": "application/json" } : {},
    body: body ? JSON.stringify(body) : undefined,
    credentials: "same-origin",
  });
  const data = await response.json().catch(() => ({ ok: false, message: "服务异常" }));
  if (response.status === 401) {
    toast(data.message || "登录已失效，请重新登录", "error");
    later(500, () => go("/login"));
    throw new SessionExpired(data.message);
  }
  if (!response.ok) throw new Error(data.message || "服务异常");
  return data;
}

// Wraps an async event handler: an expired session is already handled by api(), other
// failures become an error toast instead of an unhandled rejection.
function guarded(fn) {
  return (...args) => Promise.resolve().then(() => fn(...args)).catch((e) => {
    if (!(e instanceof SessionExpired)) toast(e.message || "操作失败", "error");
  });
}

function go(path) {
  if (location.pathname + location.search !== path) history.pushState({}, "", path);
  return render();
}

window.addEventListener("popstate", () => render());

async function render() {
  const id = ++Site.renderId;
  const app = document.getElementById("app");
  let config;
  try {
    config = await api("GET", "/api/site-config");
  } catch (e) {
    app.replaceChildren(h("div.page-error", {}, "网络异常，请刷新页面重试"));
    return;
  }
  if (id !== Site.renderId) return;
  Site.config = config;
  UI.setScale(config.switches.delay_scale);
  Jitter.configure(config.switches.jitter_ms, config.switches.jitter_seed);
  let path = location.pathname;
  if (!config.logged_in && path !== "/login") path = "/login";
  if (config.logged_in && (path === "/" || path === "/login")) path = "/loginb/";
  if (path !== location.pathname) history.replaceState({}, "", path);
  document.title = TITLES[path] || "电子税务局";
  document.querySelectorAll(".t-popup, .t-dialog__ctx, .auto-complete__list, .t-drawer, iframe.ticket-frame, " +
    ".el-message-box__wrapper")
    .forEach((el) => el.remove());
  app.replaceChildren(h("div.page-loading", {}, "加载中..."));
  await sleep(250);
  if (id !== Site.renderId) return;
  const page = PAGES[path];
  app.replaceChildren(path === "/login" ? page() : shell(page()));
}

function navItem(text, path) {
  return h("span.nav-item", { onclick: () => go(path) }, text);
}

function userMenu() {
  const menu = h("div.t-dropdown__menu", {},
    h("div.t-dropdown__item", { onclick: () => go("/loginb/account-center") },
      h("span.grBtnTitle", {}, "账户中心")),
    h("div.t-dropdown__item", {
      onclick: guarded(async () => { await api("POST", "/api/logout"); go("/login"); }),
    }, h("span.grBtnTitle", {}, "退出登录")));
  const wrap = h("div.user-dropdown", {},
    h("span.tdesign-demo-dropdown__text", {}, Site.config.user + " ▾"), menu);
  let closing = null;
  wrap.addEventListener("mouseenter", () => {
    clearTimeout(closing);
    wrap.classList.add("is-open");
  });
  wrap.addEventListener("mouseleave", () => {
    closing = later(300, () => wrap.classList.remove("is-open"));
  });
  return wrap;
}

function shell(content) {
  return h("div.layout", {},
    h("header.site-header", {},
      h("div.logo", {}, "国家税务总局 电子税务局（模拟）"),
      h("nav.site-nav", {},
        navItem("首页", "/loginb/"),
        h("span.nav-item", { onclick: () => toast("模拟环境未提供该功能") }, "我要办税"),
        navItem("发票业务", "/invoice-business/"),
        navItem("我要查询", "/invoice-query/issued")),
      userMenu()),
    h("main.site-main", {}, content));
}

function secondHeader(title, extra) {
  return h("div.second-level-header", {},
    h("div.second-level-header__left-title", {}, h("span", {}, title)), extra || null);
}

function tile(text, onclick) {
  return h("div.app-tile", { onclick }, h("div.app_name__bold", {}, text));
}

// The switch "renamed" gives the tile the name of a site version the client does not know.
function blueInvoiceTileText() {
  return Site.config.switches.renamed === "blue_invoice_tile" ? "数电票开具" : "蓝字发票开具";
}

function notAvailable() {
  toast("模拟环境未提供该功能");
}

function pageLogin() {
  const qr = h("div.qr-code", {}, Array.from({ length: 49 }, (_, i) =>
    h("span", { class: (i * 7 + (i >> 2)) % 3 ? "" : "on" })));
  return h("div.login-page", {},
    h("div.login-card", {},
      h("h1", {}, "国家税务总局电子税务局"),
      h("div.login-tabs", {}, h("span.active", {}, "扫码登录")),
      qr,
      h("p.login-tip", {}, "请使用税务APP扫描二维码登录"),
      button("模拟扫码完成", guarded(async () => {
        await api("POST", "/api/login");
        go("/loginb/");
      }), "primary")));
}

function identityHeader() {
  const identity = Site.config.identity;
  return h("div.leftTopItem", {},
    h("div.title", { title: identity.name }, identity.name),
    h("div.sub", {}, "纳税人识别号：" + identity.tax_id));
}

function pageWorkbench() {
  const identity = Site.config.identity;
  return h("div.workbench", {},
    h("div.workbench-top", {}, identityHeader(),
      h("div.info-card", {},
        h("div", {}, "企业名称：" + identity.name),
        h("div", {}, "登录身份：办税员"))),
    h("section.panel", {},
      h("div.panel-title", {}, "常用功能"),
      h("div.tiles", {},
        tile(blueInvoiceTileText(), () => go("/invoice-business/blue-invoice")),
        tile("红字发票开具", notAvailable),
        tile("发票查询统计", () => go("/invoice-query/issued")))));
}

function pageAccountCenter() {
  const content = h("div.account-content", {}, h("div.panel-title", {}, "账户信息"),
    h("div", {}, "当前企业：" + Site.config.identity.name));
  const showTable = () => content.replaceChildren(h("div.panel-title", {}, "身份切换"), identityTable());
  return h("div.account-center", {},
    identityHeader(),
    h("div.account-body", {},
      h("ul.account-menu", {},
        h("li", { onclick: () => go("/loginb/account-center") }, "账户信息"),
        h("li", { onclick: showTable }, "身份切换"),
        h("li", { onclick: notAvailable }, "安全设置")),
      content));
}

function identityTable() {
  const current = Site.config.identity.tax_id;
  const rows = Site.config.identities.map((identity) => h("tr.el-table__row", {},
    h("td", {}, h("div.cell", {}, identity.name)),
    h("td", {}, h("div.cell", {}, identity.tax_id)),
    h("td", {}, h("div.cell", {}, identity.tax_id === current ? h("span.tag", {}, "当前身份") :
      h("button.el-button.el-button--text", { type: "button", onclick: () => confirmSwitch(identity) },
        h("span", {}, "切换"))))));
  return h("table.el-table", {},
    h("thead", {}, h("tr", {}, h("th", {}, "企业名称"), h("th", {}, "纳税人识别号"), h("th", {}, "操作"))),
    h("tbody", {}, rows));
}

function confirmSwitch(identity) {
  let busy = false;
  const box = h("div.el-message-box__wrapper", {},
    h("div.el-message-box", {},
      h("div.el-message-box__header", {}, "身份切换"),
      h("div.el-message-box__content", {}, `确定切换至【${identity.name}】吗？`),
      h("div.el-message-box__btns", {},
        h("button.el-button.el-button--default", { type: "button", onclick: () => box.remove() },
          h("span", {}, "取消")),
        h("button.el-button.el-button--primary", {
          type: "button",
          onclick: guarded(async () => {
            if (busy) return;
            busy = true;
            try {
              await api("POST", "/api/identity/switch", { tax_id: identity.tax_id });
            } finally {
              box.remove();
            }
            toast("切换成功，正在进入工作台", "success");
            later(800, () => { location.href = "/loginb/"; });
          }),
        }, h("span", {}, "确定")))));
  document.body.append(box);
}

function pageHall() {
  const tiles = h("div.tiles", {}, h("div.tiles-loading", {}, "正在加载..."));
  later(200 + Site.config.switches.hall_delay_ms, () => tiles.replaceChildren(
    tile(blueInvoiceTileText(), () => go("/invoice-business/blue-invoice")),
    tile("红字发票开具", notAvailable),
    tile("发票查询统计", () => go("/invoice-query/issued")),
    tile("税务数字账户", notAvailable)));
  return h("div.hall", {}, secondHeader("发票业务"),
    h("section.panel", {}, h("div.panel-title", {}, "开票业务"), tiles));
}

function pageBlueIntro() {
  return h("div.intro", {}, secondHeader("发票业务"),
    h("section.panel.intro-panel", {},
      h("h2", {}, "蓝字发票开具"),
      h("p", {}, "纳税人发生应税行为时，可通过本功能开具数电发票。"),
      button("立即开票", () => openTicketTypeDialog(), "primary")));
}

// The first ticket-type dialog; with the frame switch it lives in a same-origin iframe.
function openTicketTypeDialog() {
  const finish = (ticketType) => later(300, () => {
    sessionStorage.setItem("ticketType", ticketType);
    go("/blue-invoice-makeout/invoice-makeout");
  });
  if (Site.config.switches.ticket_dialog_frame) {
    const frame = h("iframe.ticket-frame", {
      src: "/static/ticket_frame.html?scale=" + encodeURIComponent(Site.config.switches.delay_scale),
    });
    const onMessage = (e) => {
      if (e.origin !== location.origin || !e.data || e.data.kind !== "ticket-dialog") return;
      window.removeEventListener("message", onMessage);
      frame.remove();
      if (e.data.ticketType) finish(e.data.ticketType);
    };
    window.addEventListener("message", onMessage);
    document.body.append(frame);
    return;
  }
  TicketDialog.open(document.body, (ticketType) => { if (ticketType) finish(ticketType); });
}

// Shared by the top document and the iframe page.
const TicketDialog = {
  open(container, done) {
    const choice = UI.select(["增值税专用发票", "普通发票"]);
    let closed = false;
    const dlg = UI.dialog({
      header: "选择票类",
      container,
      body: h("div.t-form__item", {}, h("label.t-form__label", {}, "发票种类"), choice.el),
      footer: [
        UI.button("取消", () => { if (!closed) { closed = true; choice.close(); dlg.close(); done(""); } }),
        UI.button("确定", () => {
          if (closed) return;
          if (!choice.value) { UI.toast("请选择发票种类"); return; }
          closed = true;
          choice.close();
          dlg.close();
          done(choice.value);
        }, "primary"),
      ],
    });
  },
};

const PAGES = {
  "/login": pageLogin,
  "/loginb/": pageWorkbench,
  "/loginb/account-center": pageAccountCenter,
  "/invoice-business/": pageHall,
  "/invoice-business/blue-invoice": pageBlueIntro,
  "/blue-invoice-makeout/invoice-makeout": () => MakeoutForm.page(),
  "/blue-invoice-makeout/invoice-result": () => ResultPage.page(),
  "/invoice-query/issued": () => InvoiceQuery.page(),
};

if (document.getElementById("app")) render();
