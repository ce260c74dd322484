// The tax-site page scripts' decisions as tables of small page fixtures, in real headless
// Chromium: each case puts its markup (and address) on a blank page and asks the script.
#include <gtest/gtest.h>

#include "cdp/browser_session.h"
#include "cdp/tab.h"
#include "taxsite/site_session.h"
#include "taxsite/taxsite_sandbox.h"

namespace kestrova::taxsite {
namespace {

struct Shared {
    std::unique_ptr<test::PageServer> pages;
    std::unique_ptr<test::ChromiumSession> chromium;
    std::shared_ptr<cdp::Tab> tab;
};
Shared* shared = nullptr;

class ScriptsEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        shared = new Shared;
        shared->pages =
            std::make_unique<test::PageServer>(test::source_root() / "tests" / "taxsite" / "pages");
        shared->chromium = std::make_unique<test::ChromiumSession>();
        shared->tab = test::attach_front_tab(shared->chromium->port());
    }
    void TearDown() override {
        delete shared;
        shared = nullptr;
    }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new ScriptsEnvironment);

class SiteScripts : public ::testing::Test {
  protected:
    void SetUp() override { test::open_and_wait(*shared->tab, shared->pages->url("blank.html")); }

    // The fixture's markup as the body, at the address path (same origin).
    void show(const std::string& html, const std::string& path = "/blank.html") {
        shared->tab->evaluate("history.replaceState({}, '', " + nlohmann::json(path).dump() +
                              "); document.body.innerHTML = " + nlohmann::json(html).dump() +
                              "; true");
    }

    nlohmann::json ask(const std::string& body,
                       const nlohmann::json& args = nlohmann::json::array()) {
        return site.script(body, args);
    }

    Pace pace{PaceSettings{.factor = 0.0}, {}};
    SiteSession site{shared->tab, pace};
};

TEST_F(SiteScripts, LoginPageByItsAddressOrItsMessage) {
    struct Case {
        const char* path;
        const char* html;
        bool login;
    };
    for (const auto& c : {
             Case{"/login", "<div>扫码登录</div>", true},
             Case{"/loginb/", "<div class='leftTopItem'>工作台</div>", false},
             Case{"/#/login?redirect_uri=x", "", true},
             Case{"/sso/login.html", "", true},
             Case{"/loginbox", "", false},
             Case{"/blue-invoice-makeout/invoice-makeout", "<p>蓝字发票开具</p>", false},
             Case{"/blue-invoice-makeout/invoice-makeout",
                  "<div class='t-message'>登录已失效，请重新登录</div>", true},
             Case{"/invoice-business/", "<div style='display:none'>请重新登录</div>", false},
         }) {
        SCOPED_TRACE(std::string(c.path) + " " + c.html);
        show(c.html, c.path);
        EXPECT_EQ(ask("return M.navigation.loginPage();"), c.login);
        EXPECT_EQ(site.on_login_page(), c.login);
    }
}

TEST_F(SiteScripts, PromptAfterSubmissionIsConfirmedOnlyWithAKeyword) {
    const std::string confirm = "<button class='t-button t-dialog__confirm'>确定</button>";
    struct Case {
        const char* name;
        std::string html;
        const char* status;
        bool clicked;
    };
    const std::vector<Case> cases = {
        {"known prompt with its confirm button",
         "<div class='invoice-makeout-confirm-dialog'><div class='t-dialog'>提示 "
         "当前未查询到购买方纳税人信息，请确认是否继续开具 <button class='t-button'>取消</button>" +
             confirm + "</div></div>",
         "matched", true},
        {"known prompt, a confirm button by its text only",
         "<div class='t-dialog'>提示 当前未查询到购买方纳税人信息 <button>确定</button></div>",
         "matched", true},
        {"known prompt without a confirm button",
         "<div class='t-dialog'>提示 当前未查询到购买方纳税人信息 <button>取消</button></div>",
         "matched", false},
        {"another prompt", "<div class='t-dialog'>提示 是否放弃享受减税优惠？" + confirm + "</div>",
         "unmatched", false},
        {"a hidden prompt",
         "<div class='t-dialog' style='display:none'>提示 当前未查询到购买方纳税人信息" + confirm +
             "</div>",
         "absent", false},
        {"a prompt outside the confirmation holder",
         "<div class='invoice-makeout-confirm-dialog'></div><div class='t-dialog'>提示 "
         "当前未查询到购买方纳税人信息" +
             confirm + "</div>",
         "absent", false},
        {"no prompt", "<div class='t-dialog'>选择票类</div>", "absent", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.html);
        shared->tab->evaluate(
            "window.clicks = 0; if (!window.counting) { window.counting = true; "
            "document.body.addEventListener('click', () => window.clicks++); } true");
        const auto answer = ask("return M.form.submitPrompt(args[0]);",
                                nlohmann::json::array({{"当前未查询到购买方纳税人信息"}}));
        EXPECT_EQ(answer["status"], c.status);
        EXPECT_EQ(answer["clicked"], c.clicked);
        // The confirmation receives the events of a click only, not its own click() as well.
        EXPECT_EQ(shared->tab->evaluate("window.clicks"), c.clicked ? 1 : 0);
    }
}

constexpr const char* DRAWER =
    "<div class='t-drawer t-drawer--open' style='position:fixed;right:0;top:0;width:400px;"
    "height:100%'>选择开具信息<div class='t-form__item t-form-item__fppzDm'>选择票类"
    "<input class='t-input__inner' placeholder='请选择' value='VALUE'></div>"
    "<button class='t-button'>取消</button><button class='t-button'>确定</button></div>";
constexpr const char* DARK_MASK =
    "<div class='t-drawer__mask' style='position:fixed;inset:0;background:rgba(0, 0, 0, 0.4)'>"
    "</div><div class='t-drawer__content-wrapper' style='position:fixed;right:0;top:0;"
    "width:300px;height:300px'>选择开具信息</div>";
constexpr const char* EMPTY_FORM =
    "<h2>蓝字发票开具</h2><div>开票信息</div><button>发票开具</button>";

TEST_F(SiteScripts, TicketPanelAndTheStateAfterContinuing) {
    struct Case {
        const char* name;
        std::string html;
        bool panel;
        const char* next_form;
    };
    const std::string drawer = std::string(DRAWER);
    const std::vector<Case> cases = {
        {"open drawer", drawer, true, "ticket_drawer"},
        {"dark mask with the panel's content", DARK_MASK, true, "ticket_drawer_mask"},
        {"panel as a dialog: only its title", "<div class='t-dialog'><div>选择开具信息</div></div>",
         true, ""},
        {"drawer below the screen",
         "<div class='t-drawer' "
         "style='position:absolute;top:5000px;height:50px'>选择开具信息</div>",
         false, ""},
        {"empty form", EMPTY_FORM, false, "invoice_form"},
        {"another page", "<p>发票业务</p>", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.html);
        EXPECT_EQ(ask("return M.panels.ticketPanelPresent();"), c.panel);
        EXPECT_EQ(ask("return M.panels.nextFormState();"), c.next_form);
    }
}

TEST_F(SiteScripts, TicketPanelAlreadyOrdinaryOrNot) {
    std::string drawer = DRAWER;
    show(drawer.replace(drawer.find("VALUE"), 5, "普通发票"));
    EXPECT_EQ(ask("return M.panels.ticketAlreadyOrdinary();"), true);
    drawer = DRAWER;
    show(drawer.replace(drawer.find("VALUE"), 5, ""));
    EXPECT_EQ(ask("return M.panels.ticketAlreadyOrdinary();"), false);
    EXPECT_EQ(ask("return M.panels.openTicketField();"), true);
    // Without the field, a selected option of the panel tells.
    show(
        "<div class='t-drawer t-drawer--open'>选择开具信息<ul><li class='t-select-option "
        "t-is-selected'>普通发票</li></ul></div>");
    EXPECT_EQ(ask("return M.panels.ticketAlreadyOrdinary();"), true);
}

TEST_F(SiteScripts, FormReadinessNeedsTheAddressAndBothFooterButtons) {
    const std::string footer =
        "<div class='hide-side-layout__container-footer'><button>预览发票</button>"
        "<button>发票开具</button></div>";
    show(footer, "/blue-invoice-makeout/invoice-makeout");
    EXPECT_EQ(ask("return M.panels.invoiceFormReady();"), true);
    show(footer, "/blue-invoice-makeout/invoice-result?fphm=1");
    EXPECT_EQ(ask("return M.panels.invoiceFormReady();"), false);
    show("<div class='hide-side-layout__container-footer'><button>发票开具</button></div>",
         "/blue-invoice-makeout/invoice-makeout");
    EXPECT_EQ(ask("return M.panels.invoiceFormReady();"), false);
}

TEST_F(SiteScripts, BankPromptIsTickedThenDismissed) {
    show(
        "<div class='t-dialog__ctx t-dialog__ctx--fixed stopPrompDialog'><div class='t-dialog'>"
        "提示 未查询到您的银行账户账号信息 <label class='stopPromp t-checkbox' "
        "onclick='this.classList.toggle(\"t-is-checked\"); event.preventDefault()'>"
        "<input type='checkbox'>本周不再提示</label><button class='t-button' "
        "onclick='window.dismissed = (window.dismissed || 0) + 1'>我知道了</button></div></div>");
    EXPECT_EQ(ask("return M.panels.bankPromptOnScreen();"), true);
    EXPECT_EQ(ask("return M.panels.bankPromptChecked();"), false);
    EXPECT_EQ(ask("return M.panels.tickBankPrompt();"), true);
    EXPECT_EQ(ask("return M.panels.dismissBankPrompt();"), true);
    EXPECT_GE(shared->tab->evaluate("window.dismissed"), 1);
    show("<div class='stopPrompDialog'><div class='t-dialog'>提示 我知道了</div></div>");
    EXPECT_EQ(ask("return M.panels.bankPromptOnScreen();"), false);
    EXPECT_EQ(ask("return M.panels.tickBankPrompt();"), false);
}

TEST_F(SiteScripts, InvoiceNumberAndBuyerNameRules) {
    struct Case {
        const char* name;
        const char* html;
        nlohmann::json number;
        nlohmann::json buyer;
    };
    for (const auto& c : {
             Case{"labels with their values beside them",
                  "<div><span>数电发票号码：</span><span>26342000002239653841</span></div>"
                  "<div><span>购方名称：</span><span>测试购方有限公司</span></div>",
                  "26342000002239653841", "测试购方有限公司"},
             Case{"values in the same text after a separator",
                  "<div><p>数电发票号码: 26342000002239653841 开票日期: 2026-07-15</p></div>"
                  "<div><p>购方名称：南京云帆科技有限公司 "
                  "纳税人识别号：91320100MA1YF0003C</p></div>",
                  "26342000002239653841", "南京云帆科技有限公司"},
             Case{"a bare 20-digit number and a name row",
                  "<p>发票 26342000002239653841</p><p>购买方名称：杭州拾光</p>",
                  "26342000002239653841", "杭州拾光"},
             Case{"a short number and a name without Chinese",
                  "<div><span>数电发票号码</span><span>123456</span></div>"
                  "<div><span>购方名称</span><span>ACME</span></div>",
                  nullptr, nullptr},
             Case{"nothing", "<p>发票开具成功</p>", nullptr, nullptr},
         }) {
        SCOPED_TRACE(c.name);
        show(c.html);
        EXPECT_EQ(ask("return M.result.invoiceNumber();"), c.number);
        EXPECT_EQ(ask("return M.result.buyerName();"), c.buyer);
    }
}

TEST_F(SiteScripts, SellerOfTheOpenForm) {
    const auto forms = [](const std::string& seller) {
        return "<form class='form-list-wrap__form'>购买方</form><form "
               "class='form-list-wrap__form'>销售方 <input value='" +
               seller + "'></form>";
    };
    const auto named = [&](const char* name) {
        return ask("return M.form.sellerNamed(args[0]);", nlohmann::json::array({name}));
    };
    show(forms("合肥启明信息技术有限公司"));
    EXPECT_EQ(named("合肥启明信息技术有限公司"), "yes");
    EXPECT_EQ(named("安徽青禾农产品有限公司"), "no");
    show("<form class='form-list-wrap__form'>只有一块</form>");
    EXPECT_EQ(named("安徽青禾农产品有限公司"), "unknown");
}

// What a failure record keeps of a page: typed values, but no passwords, hidden values, script
// code or tokens in addresses.
TEST_F(SiteScripts, PageHtmlForTheFailureRecordLeavesSecretsOut) {
    show(
        "<input id='name' value='old'><input type='password' value='secret-pass' id='pw'>"
        "<input type='hidden' name='csrf' value='hidden-token'><textarea id='note'></textarea>"
        "<a href='/back?ticket=TICKET-1&amp;page=2#/x?token=TOKEN-2'>返回</a>"
        "<script>const apiKey = 'CODE-3';</script>");
    shared->tab->evaluate(
        "document.getElementById('name').value = '购方'; document.getElementById('pw').value = "
        "'typed-pass'; document.getElementById('note').value = '备注文字'; true");
    const auto html =
        ask("return M.record.pageHtml(args[0]);", nlohmann::json::array({"token|ticket|key"}))
            .get<std::string>();
    EXPECT_NE(html.find("value=\"购方\""), std::string::npos);
    EXPECT_NE(html.find("备注文字"), std::string::npos);
    EXPECT_NE(html.find("page=2"), std::string::npos);
    for (const char* secret :
         {"secret-pass", "typed-pass", "hidden-token", "TICKET-1", "TOKEN-2", "CODE-3"}) {
        EXPECT_EQ(html.find(secret), std::string::npos) << secret;
    }
}

}  // namespace
}  // namespace kestrova::taxsite
