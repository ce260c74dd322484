// The library against real headless Chromium: one browser and one page server for the program.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "cdp/browser.h"
#include "cdp/browser_session.h"
#include "cdp/endpoints.h"
#include "cdp/errors.h"
#include "cdp/page_scripts.h"
#include "cdp/tab.h"
#include "cdp/wait_clock.h"
#include "core/paths.h"

namespace kestrova::cdp {
namespace {

using namespace std::chrono_literals;

struct Shared {
    std::unique_ptr<test::ChromiumSession> chromium;
    std::unique_ptr<test::PageServer> pages;
    std::unique_ptr<Browser> browser;
    std::shared_ptr<Tab> tab;
};
Shared* shared = nullptr;

class BrowserEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        shared = new Shared;
        shared->pages =
            std::make_unique<test::PageServer>(test::source_root() / "tests" / "cdp" / "pages");
        shared->chromium = std::make_unique<test::ChromiumSession>();
        shared->browser = Browser::attach(shared->chromium->port());
        const auto pages = page_targets(list_targets(shared->chromium->port(), 1500ms));
        ASSERT_FALSE(pages.empty());
        shared->tab = shared->browser->tab(pages.front().id);
    }
    void TearDown() override {
        delete shared;
        shared = nullptr;
    }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new BrowserEnvironment);

// Tests navigate the shared tab themselves; the product never does.
void navigate(Tab& tab, const std::string& url) {
    tab.call("Page.navigate", {{"url", url}});
    for (int attempt = 0; attempt < 200; ++attempt) {
        try {
            if (tab.evaluate("document.readyState === 'complete' && location.href") == url) return;
        } catch (const CdpError&) {
            // The old document went away while asked.
        }
        std::this_thread::sleep_for(25ms);
    }
    FAIL() << "page did not load: " << url;
}

Tab& open(const std::string& page) {
    navigate(*shared->tab, shared->pages->url(page));
    return *shared->tab;
}

std::string id_of(std::optional<Element> element) {
    return element ? element->attribute("id") : "<none>";
}

struct LocatorCase {
    const char* name;
    Locator locator;
    const char* expected_id;
};

TEST(BrowserLocators, EveryKindFindsItsElement) {
    Tab& tab = open("locators.html");
    const std::vector<LocatorCase> cases = {
        {"text contains, innermost", Locator::text_contains("发票业务"), "hall"},
        {"text contains across children", Locator::text_contains("蓝字发票开具"), "entry"},
        {"text equals ignores outer blanks", Locator::text_equals("立即开票"), "exact"},
        {"css", Locator::css(".leftTopItem, #result > span + span"), "number"},
        {"xpath verbatim",
         Locator::xpath("//div[contains(@class, "
                        "\"second-level-header__left-title\")]//span[text()=\"发票业务\"]"),
         "hall"},
        {"xpath text node gives its element", Locator::xpath("//td[contains(., '企业乙')]/text()"),
         "cell-b"},
        {"attribute equals", Locator::attribute_equals("maxlength", "20"), "name"},
        {"attribute placeholder", Locator::attribute_equals("placeholder", "备注"), "note"},
        {"tag", Locator::tag("textarea"), "note"},
        {"class among several", Locator::class_name("tdesign-demo-dropdown__text"), "menu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = tab.find(c.locator, 0ms);
        ASSERT_TRUE(found.has_value()) << c.locator.describe();
        EXPECT_EQ(id_of(found), c.expected_id);
    }
    EXPECT_EQ(tab.find_all(Locator::text_contains("切换")).size(), 2U);
    EXPECT_EQ(tab.find_all(Locator::text_contains("发票")).size(), 7U);
    EXPECT_TRUE(tab.find_all(Locator::css(".absent")).empty());
    // Neither the document title nor script code counts as text of an element.
    EXPECT_FALSE(tab.find(Locator::text_contains("定位测试"), 0ms).has_value());
    EXPECT_FALSE(tab.find(Locator::text_contains("createElement"), 0ms).has_value());
}

TEST(BrowserLocators, FindWaitsForLateElementsAndGivesUpAtTheTimeOut) {
    Tab& tab = open("locators.html");
    EXPECT_FALSE(tab.find(Locator::text_contains("永不出现"), 150ms).has_value());
    auto late = tab.find(Locator::text_contains("稍后出现"), 10s);
    ASSERT_TRUE(late.has_value());
    EXPECT_EQ(late->text(), "稍后出现");
}

// A minimised or background window gets its page timers held back by the browser (for minutes once
// it has been hidden a while). Waits must still end at their own time-out and see late elements.
TEST(BrowserLocators, WaitsDoNotDependOnPageTimers) {
    Tab& tab = open("locators.html");
    tab.evaluate("window.setTimeout = () => 0; window.requestAnimationFrame = () => 0; 1");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(tab.find(Locator::text_contains("永不出现"), 300ms).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    auto waiting = std::async(std::launch::async, [&] {
        return tab.wait_displayed(Locator::text_contains("后台加入"), 10s);
    });
    tab.evaluate(
        "const el = document.createElement('p'); el.id = 'background'; el.textContent = "
        "'后台加入'; "
        "document.body.appendChild(el); 1");
    EXPECT_EQ(id_of(waiting.get()), "background");
}

TEST(BrowserLocators, VisibilityRules) {
    Tab& tab = open("locators.html");
    struct Case {
        const char* id;
        bool displayed;
    };
    for (const auto& c : {Case{"invisible", false}, Case{"transparent", false}, Case{"below", true},
                          Case{"menu", true}}) {
        SCOPED_TRACE(c.id);
        auto element = tab.find(Locator::css(std::string("#") + c.id), 0ms);
        ASSERT_TRUE(element.has_value());
        EXPECT_EQ(element->is_displayed(), c.displayed);
    }
    // Visible but below the viewport: not on screen.
    EXPECT_EQ(tab.evaluate_helpers("const el = document.getElementById(args[0]); return "
                                   "[K.isVisible(el), K.isVisibleOnScreen(el)];",
                                   nlohmann::json::array({"below"})),
              nlohmann::json::array({true, false}));
    EXPECT_FALSE(tab.wait_displayed(Locator::css("#invisible"), 100ms).has_value());
    // The hidden element is revealed by the page a moment later.
    auto revealed = tab.wait_displayed(Locator::text_contains("隐藏的发票"), 10s);
    ASSERT_TRUE(revealed.has_value());
    EXPECT_EQ(id_of(revealed), "hidden");
}

TEST(BrowserElements, RelativesInDocumentOrder) {
    Tab& tab = open("locators.html");
    auto label = tab.find(Locator::text_contains("数电发票号码"), 0ms);
    ASSERT_TRUE(label.has_value());
    EXPECT_EQ(label->next_sibling()->text(), "26342000002239653841");
    EXPECT_EQ(id_of(label->parent()), "result");
    EXPECT_FALSE(tab.find(Locator::css("#number"), 0ms)->next_sibling().has_value());

    auto first_row = tab.find(
        Locator::xpath("//tr[contains(@class, \"el-table__row\") and contains(., \"企业甲\")]"),
        0ms);
    ASSERT_TRUE(first_row.has_value());
    EXPECT_EQ(id_of(first_row->descendant(Locator::text_contains("切换"))), "switch-a");
    EXPECT_FALSE(first_row->descendant(Locator::text_contains("企业乙")).has_value());
    // Following: after the element's end, so not its own button, the n-th counted from 0.
    auto cell = tab.find(Locator::css("#cell-a"), 0ms);
    EXPECT_EQ(id_of(cell->following(Locator::tag("button"))), "switch-a");
    EXPECT_EQ(id_of(first_row->following(Locator::tag("button"))), "switch-b");
    EXPECT_EQ(id_of(cell->following(Locator::tag("td"), 1)), "cell-b");
    EXPECT_FALSE(first_row->following(Locator::tag("button"), 1).has_value());
    const auto after = cell->all_following(Locator::tag("td"));
    ASSERT_EQ(after.size(), 3U);
    EXPECT_EQ(tab.find(Locator::css("#name"), 0ms)->value(), "");
}

TEST(BrowserElements, TypingFiresInputAndChangeAndTabMovesFocus) {
    Tab& tab = open("form.html");
    auto first = tab.find(Locator::css("#first"), 0ms);
    first->type("新内容12", true);
    EXPECT_EQ(first->value(), "新内容12");
    auto second = tab.find(Locator::css("#second"), 0ms);
    second->type("abc");
    second->type("def");
    EXPECT_EQ(second->value(), "abcdef");
    tab.press_tab();
    EXPECT_EQ(tab.evaluate("document.activeElement.id"), "third");
    tab.insert_text("备注");
    EXPECT_EQ(tab.find(Locator::css("#third"), 0ms)->value(), "备注");
    first->clear();
    EXPECT_EQ(first->value(), "");

    const auto events = tab.evaluate("window.events");
    const auto has = [&](const std::string& entry) {
        return std::find(events.begin(), events.end(), entry) != events.end();
    };
    EXPECT_TRUE(has("input:first:trusted"));
    EXPECT_TRUE(has("input:second:trusted"));
    // Leaving a changed field commits it.
    EXPECT_TRUE(has("change:first:trusted"));
    EXPECT_TRUE(has("change:second:trusted"));
}

TEST(BrowserElements, NativeScriptAndSyntheticClicks) {
    Tab& tab = open("form.html");
    auto button = tab.find(Locator::css("#native"), 0ms);
    button->click();
    EXPECT_EQ(tab.evaluate("window.events.filter(e => e.startsWith('click')).join()"),
              "click:native:trusted");

    tab.evaluate("window.events = []");
    ASSERT_TRUE(button->synthetic_click(SyntheticClick::Full));
    EXPECT_EQ(tab.evaluate("window.events.join()"),
              "pointerover:native,pointerenter:native,pointerdown:native,mouseover:native,"
              "mouseenter:native,"
              "mousedown:native,click:native,pointerup:native,mouseup:native,click:native");
    tab.evaluate("window.events = []");
    ASSERT_TRUE(button->synthetic_click(SyntheticClick::EventsOnly));
    EXPECT_EQ(tab.evaluate("window.events.join()"),
              "pointerdown:native,mousedown:native,pointerup:native,mouseup:native,click:native");
    tab.evaluate("window.events = []");
    ASSERT_TRUE(
        tab.find(Locator::text_equals("普通发票"), 0ms)->synthetic_click(SyntheticClick::Option));
    EXPECT_EQ(tab.evaluate("window.events.join()"),
              "pointerdown:option,mousedown:option,mouseup:option,pointerup:option,click:option,"
              "click:option");

    tab.evaluate("window.events = []");
    ASSERT_TRUE(button->synthetic_click(SyntheticClick::Short));
    EXPECT_EQ(tab.evaluate("window.events.join()"),
              "pointerdown:native,mousedown:native,click:native,pointerup:native,mouseup:native,"
              "click:native");
    // The checkbox variant aims 10 pixels into a wide label instead of at its centre (the element's
    // own click carries no position).
    tab.evaluate("window.events = []");
    ASSERT_TRUE(
        tab.find(Locator::css("#agree"), 0ms)->synthetic_click(SyntheticClick::ShortCheckbox));
    EXPECT_EQ(tab.evaluate("window.events.filter(e => e.startsWith('agree')).join()"),
              "agree:0,agree:10");

    tab.evaluate("window.events = []");
    button->click_by_script();
    EXPECT_EQ(tab.evaluate("window.events.join()"), "click:native");

    auto hidden = tab.find(Locator::css("#hidden-button"), 0ms);
    EXPECT_THROW(hidden->click(), CdpError);

    tab.evaluate("window.events = []");
    tab.mouse_click(320, 310);
    EXPECT_EQ(tab.evaluate("window.events.join()"), "area:20,10");
    tab.find(Locator::css("#area"), 0ms)->hover();
    EXPECT_EQ(tab.evaluate("window.hovered === true"), true);
}

// A real click goes to whatever is on top at the element's centre: with a mask over the button the
// click is refused, naming the mask, and nothing is clicked; once the tab's owner clears the mask
// it lands.
TEST(BrowserElements, AClickOnACoveredElementIsRefusedNamingWhatCoversIt) {
    Tab& tab = open("form.html");
    auto button = tab.find(Locator::css("#native"), 0ms);
    tab.evaluate(
        "window.events = []; const mask = document.createElement('div'); mask.id = 'mask';"
        "mask.className = 't-dialog__mask'; mask.style.cssText = "
        "'position:fixed;inset:0;z-index:9';"
        "mask.addEventListener('click', () => window.events.push('click:mask'));"
        "document.body.append(mask); true");
    try {
        button->click();
        ADD_FAILURE() << "a covered element was clicked";
    } catch (const ElementCoveredError& error) {
        EXPECT_EQ(error.covered_by(), "div#mask.t-dialog__mask");
    }
    EXPECT_EQ(tab.evaluate("window.events.join()"), "");
    // The tab's owner knows the mask and clears it when a click meets it: the click then lands.
    int asked = 0;
    tab.set_cover_handler([&] {
        ++asked;
        tab.evaluate("document.querySelector('#mask').remove(); true");
        return true;
    });
    button->click();
    tab.set_cover_handler(nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(tab.evaluate("window.events.filter(e => e.startsWith('click')).join()"),
              "click:native:trusted");
}

// What the page is still doing: a short timer pending or a fresh change keeps it from being idle;
// a long timer (a clock, a poll) does not. An element's readiness names what covers it.
TEST(BrowserHelpers, PageIdleAndReadinessSeeWhatThePageDoes) {
    Tab& tab = open("form.html");
    const auto idle = [&](int quiet_ms) {
        return tab.evaluate_helpers("return K.pageIdle(args[0]);",
                                    nlohmann::json::array({quiet_ms}));
    };
    // The document loaded a while ago as far as a quiet time of 0 is concerned.
    EXPECT_EQ(idle(0), true);
    tab.evaluate("window.fired = false; setTimeout(() => { window.fired = true; }, 300); true");
    EXPECT_EQ(idle(0), false);
    // Awaited by a later timer of the page itself, so the first one has fired.
    tab.evaluate("new Promise((resolve) => setTimeout(() => resolve(window.fired), 400))");
    EXPECT_EQ(idle(0), true);
    tab.evaluate("setTimeout(() => {}, 60000); true");
    EXPECT_EQ(idle(0), true);
    tab.evaluate("document.body.append(document.createElement('span')); true");
    EXPECT_EQ(idle(60000), false);

    const auto ready =
        tab.evaluate_helpers("return K.readiness(args[0]);",
                             nlohmann::json::array({nlohmann::json(Locator::css("#native"))}));
    EXPECT_EQ(ready["enabled"], true);
    EXPECT_EQ(ready["topmost"], true);
    tab.evaluate(
        "const cover = document.createElement('div'); cover.id = 'cover';"
        "cover.style.cssText = 'position:fixed;inset:0;z-index:9'; document.body.append(cover);"
        "document.querySelector('#native').disabled = true; true");
    const auto covered =
        tab.evaluate_helpers("return K.readiness(args[0]);",
                             nlohmann::json::array({nlohmann::json(Locator::css("#native"))}));
    EXPECT_EQ(covered["enabled"], false);
    EXPECT_EQ(covered["topmost"], false);
    EXPECT_EQ(covered["covered_by"], "div#cover");
}

// The helpers are installed once per document: every call sends a short script, new documents get
// them before their own scripts run, and a document that lost them gets them again.
TEST(BrowserHelpers, InstalledOncePerDocumentAndAgainWhereMissing) {
    Tab& tab = open("locators.html");
    const auto global = PageHelpers().global_name();
    EXPECT_EQ(tab.evaluate("typeof globalThis['" + global + "']"), "object");
    EXPECT_EQ(
        tab.evaluate_helpers("return K.collapse(args[0]);", nlohmann::json::array({"  a \n b "})),
        "a b");

    // A page that removed them (or a document older than the tab) is served all the same.
    tab.evaluate("delete globalThis['" + global + "']; 1");
    EXPECT_EQ(tab.find(Locator::css("#menu"), 0ms)->text(), "用户菜单");
    tab.evaluate("delete globalThis['" + global + "']; 1");
    auto menu = tab.find(Locator::css("#menu"), 0ms);
    tab.evaluate("delete globalThis['" + global + "']; 1");
    EXPECT_TRUE(menu->is_displayed());

    // A module added later reaches every document, the current one and the next.
    tab.add_page_modules(
        {{"probe", "(function (K) { return { twice: (s) => K.collapse(s) + s }; })"}});
    EXPECT_EQ(tab.evaluate_helpers("return M.probe.twice(args[0]);", nlohmann::json::array({"x"})),
              "xx");
    open("form.html");
    EXPECT_EQ(tab.evaluate("typeof globalThis['" + global + "']"), "undefined");
    EXPECT_EQ(tab.evaluate_helpers("return M.probe.twice('y');"), "yy");
    EXPECT_THROW(tab.evaluate_helpers("return M.absent.call();"), ScriptError);
}

TEST(BrowserHelpers, HelpersServeFramesToo) {
    Tab& tab = *shared->tab;
    navigate(tab, shared->pages->url("frames.html?dialog=" +
                                     shared->pages->url("frame_dialog.html", true)));
    std::vector<FrameInfo> frames;
    for (int attempt = 0; attempt < 200 && frames.size() < 2; ++attempt) {
        frames = tab.frames();
        if (frames.size() < 2) std::this_thread::sleep_for(25ms);
    }
    ASSERT_EQ(frames.size(), 2U);
    for (const auto& frame : frames) {
        nlohmann::json answer;
        for (int attempt = 0; attempt < 200 && !answer.is_boolean(); ++attempt) {
            try {
                answer = tab.evaluate_helpers_in_frame(
                    frame, "return K.isVisible(document.body) || !!document.body;");
            } catch (const CdpError&) {
                std::this_thread::sleep_for(25ms);
            }
        }
        EXPECT_EQ(answer, true) << frame.url;
    }
}

TEST(BrowserElements, HandlesAreReleasedWhenTheLastCopyGoes) {
    Tab& tab = open("locators.html");
    std::string object_id;
    {
        auto menu = tab.find(Locator::css("#menu"), 0ms);
        ASSERT_TRUE(menu.has_value());
        object_id = menu->object_id();
        auto copy = *menu;
        menu.reset();
        // A copy keeps the handle alive.
        EXPECT_EQ(copy.text(), "用户菜单");
    }
    // The release was sent without waiting; a command sent after it is answered after it.
    EXPECT_THROW(
        tab.call("Runtime.callFunctionOn", {{"functionDeclaration", "function() { return 1; }"},
                                            {"objectId", object_id},
                                            {"returnByValue", true}}),
        ProtocolError);
    EXPECT_EQ(tab.find_all(Locator::text_contains("切换")).size(), 2U);
}

TEST(BrowserLocators, WaitCarriesOnInTheNextDocumentAfterANavigation) {
    Tab& tab = open("locators.html");
    // The awaited text exists only on the page that the navigation brings.
    auto waiting =
        std::async(std::launch::async, [&] { return tab.find(Locator::css("#native"), 15s); });
    tab.call("Page.navigate", {{"url", shared->pages->url("form.html")}});
    auto found = waiting.get();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->text(), "按钮");
}

TEST(BrowserElements, DetachedElementGivesAClearError) {
    Tab& tab = open("locators.html");
    auto menu = tab.find(Locator::css("#menu"), 0ms);
    tab.evaluate("document.getElementById('menu').remove()");
    EXPECT_THROW(menu->text(), ElementDetachedError);
    // A removed element has no place in the document to look after or inside.
    EXPECT_THROW(menu->following(Locator::tag("button")), ElementDetachedError);
    EXPECT_THROW(menu->descendant(Locator::tag("span")), ElementDetachedError);
    auto label = tab.find(Locator::css("#label"), 0ms);
    open("form.html");
    EXPECT_THROW(label->click(), ElementDetachedError);
}

TEST(BrowserTab, EvaluateAnswersPlainDataAndReportsScriptErrors) {
    Tab& tab = open("locators.html");
    EXPECT_EQ(
        tab.evaluate("({text: document.title, n: 1.5, yes: true, none: null, list: [1, 'a']})"),
        nlohmann::json({{"text", "定位测试"},
                        {"n", 1.5},
                        {"yes", true},
                        {"none", nullptr},
                        {"list", {1, "a"}}}));
    EXPECT_EQ(tab.evaluate("undefined"), nullptr);
    EXPECT_EQ(tab.evaluate("new Promise(r => setTimeout(() => r('later'), 20))"), "later");
    try {
        tab.evaluate("(() => { throw new Error('页面脚本失败'); })()");
        FAIL() << "no error";
    } catch (const ScriptError& error) {
        EXPECT_NE(std::string(error.what()).find("页面脚本失败"), std::string::npos);
    }
    EXPECT_EQ(tab.title(), "定位测试");
    EXPECT_EQ(tab.url(), shared->pages->url("locators.html"));
}

TEST(BrowserTab, FramesIncludingCrossOriginOnesCanBeEvaluated) {
    Tab& tab = *shared->tab;
    navigate(tab, shared->pages->url("frames.html?dialog=" +
                                     shared->pages->url("frame_dialog.html", true)));
    const std::string probe = "document.querySelector('.t-dialog') !== null";
    EXPECT_EQ(tab.evaluate(probe), false);
    std::vector<FrameInfo> frames;
    // The cross-origin frame attaches in its own session as it loads.
    for (int attempt = 0; attempt < 200 && frames.size() < 2; ++attempt) {
        frames = tab.frames();
        if (frames.size() < 2) std::this_thread::sleep_for(25ms);
    }
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_TRUE(frames[0].session_id.empty());
    EXPECT_EQ(tab.evaluate_in_frame(frames[0], "document.getElementById('plain').textContent"),
              "同源框架");
    EXPECT_FALSE(frames[1].session_id.empty());
    nlohmann::json in_dialog;
    for (int attempt = 0; attempt < 200 && in_dialog != true; ++attempt) {
        try {
            in_dialog = tab.evaluate_in_frame(frames[1], probe);
        } catch (const CdpError&) {
            std::this_thread::sleep_for(25ms);
        }
    }
    EXPECT_EQ(in_dialog, true);
}

TEST(BrowserTab, DownloadGoesToTheDirectoryUnderTheRequestedName) {
    test::TempDir inbox;
    Tab& tab = open("download.html");
    EXPECT_FALSE(tab.download_directory().has_value());
    tab.set_download_directory(inbox.path());
    EXPECT_EQ(tab.download_directory(), std::filesystem::absolute(inbox.path()));

    // The completion is reported once the file has its name: it is there the moment the wait
    // ends, with no look at the folder before.
    const auto wait_for_completion = [&](std::uint64_t mark) {
        const auto token = tab.downloads().completion_token(mark);
        SteadyWaitClock().sleep_for(20s, token);
        return tab.downloads().completed_count();
    };
    const std::uint64_t before = tab.downloads().completed_count();
    tab.set_next_download_name("测试购方_26342000002239653841.pdf");
    tab.find(Locator::text_contains("发票下载PDF"), 0ms)->click();
    const auto named = inbox.path() / core::path_from_utf8("测试购方_26342000002239653841.pdf");
    ASSERT_EQ(wait_for_completion(before), before + 1);
    ASSERT_TRUE(std::filesystem::exists(named));
    EXPECT_EQ(test::read_file(named).substr(0, 5), "%PDF-");

    // Set through the browser as well: without a requested name the site's suggestion is used, and
    // nothing stays under a GUID. Each download is counted once, though both connections hear it.
    shared->browser->set_download_directory(inbox.path());
    tab.find(Locator::text_contains("发票下载PDF"), 0ms)->click();
    ASSERT_EQ(wait_for_completion(before + 1), before + 2);
    ASSERT_TRUE(std::filesystem::exists(inbox.path() / "tax-site-generated-name.pdf"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(inbox.path()),
                            std::filesystem::directory_iterator()),
              2);
}

TEST(BrowserTab, ClosedTargetFailsClearly) {
    const auto created = shared->tab->call("Target.createTarget", {{"url", "about:blank"}});
    const auto target_id = created.at("targetId").get<std::string>();
    auto second = shared->browser->tab(target_id);
    EXPECT_EQ(second->evaluate("1 + 1"), 2);
    shared->tab->call("Target.closeTarget", {{"targetId", target_id}});
    nlohmann::json answer;
    EXPECT_THROW(
        {
            for (int attempt = 0; attempt < 200; ++attempt) {
                answer = second->evaluate("1");
                std::this_thread::sleep_for(25ms);
            }
        },
        TargetClosedError);
    EXPECT_THROW(Tab::attach(shared->chromium->port(), "no-such-target"), CdpError);
}

}  // namespace
}  // namespace kestrova::cdp
