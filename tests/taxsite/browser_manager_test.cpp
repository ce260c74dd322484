#include "taxsite/browser_manager.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "support/temp_dir.h"
#include "taxsite/browser_fakes.h"

namespace kestrova::taxsite {
namespace {

using test::FakeBrowserHost;
using test::FakeClock;
using test::FakeDebuggingPort;

const std::string CHROME = "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe";
const std::string CHROME_X86 = "C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe";
const std::string EDGE = "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe";
const std::string TAX_URL = "https://etax.anhui.chinatax.gov.cn/";

cdp::TargetInfo makeout_tab() {
    return {"MAKEOUT", "page", "蓝字发票开具",
            "https://dppt.anhui.chinatax.gov.cn/blue-invoice-makeout/invoice-makeout", ""};
}
cdp::TargetInfo home_tab() {
    return {"HOME", "page", "首页", "https://dppt.anhui.chinatax.gov.cn/home", ""};
}

// A manager over fakes; the launched browser opens its port and lists the make-out tab.
class BrowserManagerTest : public ::testing::Test {
  protected:
    BrowserManagerTest() {
        host->os = platform::OsVersion{10, 0, 19045};
        host->on_start = [this] { port->up = true; };
        port->tabs = {makeout_tab()};
    }

    BrowserManager manager(const std::string& choice,
                           std::optional<std::filesystem::path> profile = std::nullopt,
                           int chrome_port = DEFAULT_CHROME_PORT) {
        return BrowserManager(TAX_URL, chrome_port, std::move(profile), choice,
                              [this](const std::string& line) { lines.push_back(line); },
                              {host, port, clock});
    }

    void install(const std::string& path, const std::string& version) {
        host->files.insert(path);
        if (version.empty()) return;
        host->versions[path] =
            platform::FileVersion{version, std::stoi(version.substr(0, version.find('.')))};
    }

    bool logged(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::shared_ptr<FakeBrowserHost> host = std::make_shared<FakeBrowserHost>();
    std::shared_ptr<FakeDebuggingPort> port = std::make_shared<FakeDebuggingPort>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::vector<std::string> lines;
};

TEST(BrowserChoice, NormalisesToAnAcceptedChoice) {
    struct Case {
        const char* input;
        const char* expected;
    };
    for (const auto& c : {Case{"", "edge"}, Case{"unknown", "edge"}, Case{" Chrome ", "chrome"},
                          Case{"AUTO", "auto"}, Case{"edge", "edge"}, Case{"\tchrome\n", "chrome"},
                          Case{"firefox", "edge"}}) {
        EXPECT_EQ(normalize_browser_choice(c.input), c.expected) << c.input;
    }
}

TEST(WindowsVersionText, NamesTheSystem) {
    EXPECT_EQ(windows_version_text(std::nullopt), "未知");
    EXPECT_EQ(windows_version_text(platform::OsVersion{6, 1, 7601}), "Windows 7 (6.1.7601)");
    EXPECT_EQ(windows_version_text(platform::OsVersion{10, 0, 22631}),
              "Windows 10/11 (10.0.22631)");
    EXPECT_EQ(windows_version_text(platform::OsVersion{6, 3, 9600}), "Windows (6.3.9600)");
    EXPECT_FALSE(platform::is_windows_7(std::nullopt));
    EXPECT_TRUE(platform::is_windows_7(platform::OsVersion{6, 1, 7600}));
}

TEST_F(BrowserManagerTest, StartsAsTheRequestedChoice) {
    EXPECT_EQ(manager("auto").active_browser_name(), "税局浏览器");
    auto chrome = manager(" Chrome ");
    EXPECT_EQ(chrome.browser_choice(), "chrome");
    EXPECT_EQ(chrome.active_browser_name(), "谷歌浏览器");
    EXPECT_EQ(manager("bogus").active_browser_choice(), "edge");
    EXPECT_EQ(manager("edge").get_status_text(), "浏览器未打开");
    EXPECT_FALSE(manager("edge").is_ready());
}

struct FallbackCase {
    const char* name;
    const char* choice;
    bool chrome_installed;
    bool edge_installed;
    const char* launched_choice;  // empty: no browser, the error below
    const char* fallback_message;
    const char* error;
};

class BrowserFallback : public BrowserManagerTest,
                        public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(BrowserFallback, LaunchesTheBrowserOfTheRules) {
    const auto& c = GetParam();
    if (c.chrome_installed) install(CHROME_X86, "120.0.6099.224");
    if (c.edge_installed) install(EDGE, "122.0.2365.92");
    auto browser = manager(c.choice);
    if (std::string(c.launched_choice).empty()) {
        const auto result = browser.preflight_browser();
        EXPECT_EQ(result.status, "unsupported");
        EXPECT_EQ(result.message, c.error);
        EXPECT_FALSE(result.browser.has_value());
        EXPECT_TRUE(logged(std::string("浏览器检测：失败，") + c.error));
        try {
            browser.open_browser();
            FAIL() << "opened";
        } catch (const BrowserManagerError& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
        EXPECT_TRUE(host->started.empty());
        return;
    }
    browser.open_browser();
    ASSERT_EQ(host->started.size(), 1U);
    EXPECT_EQ(host->started[0][0], std::string(c.launched_choice) == "chrome" ? CHROME_X86 : EDGE);
    EXPECT_EQ(browser.active_browser_choice(), c.launched_choice);
    EXPECT_EQ(browser.last_fallback_message(), c.fallback_message);
    ASSERT_NE(browser.page(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, BrowserFallback,
    ::testing::Values(
        FallbackCase{"EdgeChosenAndPresent", "edge", true, true, "edge", "", ""},
        FallbackCase{"EdgeMissingFallsBackToChrome", "edge", true, false, "chrome",
                     "已自动改用 谷歌浏览器。", ""},
        FallbackCase{"ChromeMissingFallsBackToEdge", "chrome", false, true, "edge",
                     "已自动改用 微软 Edge 浏览器。", ""},
        FallbackCase{"AutoTakesChromeFirst", "auto", true, true, "chrome", "", ""},
        FallbackCase{"AutoToEdgeIsNoFallback", "auto", false, true, "edge", "", ""},
        FallbackCase{"NoBrowserForEdge", "edge", false, false, "", "",
                     "未找到微软 Edge 浏览器，也未找到谷歌浏览器，请先安装浏览器后重试"},
        FallbackCase{"NoBrowserForChrome", "chrome", false, false, "", "",
                     "未找到谷歌浏览器，也未找到微软 Edge 浏览器，请先安装浏览器后重试"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(BrowserManagerTest, CandidatesAreTriedInOrderStartingWithTheVariable) {
    install(CHROME_X86, "120.0.1.2");
    install(CHROME, "121.0.1.2");
    host->files.insert("/opt/custom/chrome");
    host->variables["CHROME_PATH"] = "/opt/custom/chrome";
    auto browser = manager("chrome");
    EXPECT_EQ(browser.preflight_browser().browser->path, "/opt/custom/chrome");
    EXPECT_TRUE(logged("浏览器检测：已找到浏览器路径 /opt/custom/chrome"));
    EXPECT_TRUE(logged("浏览器检测：未读取到谷歌浏览器版本号。"));
    EXPECT_TRUE(logged("浏览器检测：未能读取谷歌浏览器版本号，将继续尝试。"));

    host->variables["CHROME_PATH"] = "";  // empty: skipped
    EXPECT_EQ(browser.preflight_browser().browser->path, CHROME);
    host->files = {
        (host->home / "AppData\\Local\\Google\\Chrome\\Application\\chrome.exe").string()};
    EXPECT_EQ(browser.preflight_browser().browser->path,
              host->home / "AppData\\Local\\Google\\Chrome\\Application\\chrome.exe");
    for (const auto& line : lines) EXPECT_EQ(line.rfind("浏览器检测：", 0), 0U) << line;
}

TEST_F(BrowserManagerTest, LaunchCommandLineIsExact) {
    test::TempDir data;
    const auto profile = data / "nested" / "chrome_tax_profile";
    install(CHROME_X86, "120.0.6099.224");
    auto browser = manager("chrome", profile);
    browser.open_browser();
    ASSERT_EQ(host->started.size(), 1U);
    EXPECT_EQ(host->started[0],
              (std::vector<std::string>{CHROME_X86, "--remote-debugging-port=9222",
                                        "--no-first-run", "--no-default-browser-check",
                                        "--user-data-dir=" + profile.string(), "--", TAX_URL}));
    EXPECT_TRUE(std::filesystem::is_directory(profile));
    EXPECT_TRUE(logged("浏览器检测：准备启动谷歌浏览器，调试端口 9222。"));
    EXPECT_TRUE(logged("浏览器检测：调试端口 9222 已就绪。"));
    EXPECT_EQ(browser.launched_process()->pid, 4242);

    // Without a profile directory there is no --user-data-dir argument.
    port->up = false;
    auto plain = manager("chrome");
    plain.open_browser();
    EXPECT_EQ(host->started[1].size(), 6U);
    EXPECT_EQ(host->started[1].back(), TAX_URL);
}

TEST_F(BrowserManagerTest, TaxAddressThatIsNoWebAddressStartsNothing) {
    struct Case {
        std::string address;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"--renderer-cmd-prefix=/tmp/run-me",
         "税局网址无效，已拒绝启动浏览器：网址必须以 https:// 开头"},
        {"https://etax.cn --renderer-cmd-prefix=/tmp/run-me",
         "税局网址无效，已拒绝启动浏览器：网址含有空格或控制字符"},
        {"file:///etc/passwd", "税局网址无效，已拒绝启动浏览器：网址必须以 https:// 开头"},
        {"http://etax.anhui.chinatax.gov.cn/",
         "税局网址无效，已拒绝启动浏览器：网址必须以 https:// 开头"},
        {"https://", "税局网址无效，已拒绝启动浏览器：网址缺少主机名"},
    };
    install(CHROME, "120.0.6099.224");
    for (const auto& c : cases) {
        BrowserManager browser(c.address, DEFAULT_CHROME_PORT, std::nullopt, "chrome", nullptr,
                               {host, port, clock});
        try {
            browser.open_browser();
            ADD_FAILURE() << "opened " << c.address;
        } catch (const BrowserManagerError& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.address;
        }
    }
    EXPECT_TRUE(host->started.empty());
}

TEST_F(BrowserManagerTest, OldBrowserNeedsOneApprovalPerPreflight) {
    install(EDGE, "109.0.1518.140");
    auto browser = manager("edge");
    const auto result = browser.preflight_browser();
    EXPECT_EQ(result.status, "old_but_tryable");
    EXPECT_EQ(result.message, OLD_BROWSER_WARNING_MESSAGE);
    EXPECT_TRUE(logged("浏览器检测：微软 Edge 浏览器版本 109.0.1518.140 低于推荐版本 110。"));
    EXPECT_THROW(browser.open_browser(), BrowserCompatibilityConfirmationRequired);
    EXPECT_TRUE(host->started.empty());
    // A failure keeps the cached preflight: approving now lets the next launch go ahead.
    browser.approve_old_browser_once();
    browser.preflight_browser();  // withdraws the approval
    EXPECT_THROW(browser.open_browser(), BrowserCompatibilityConfirmationRequired);
    browser.approve_old_browser_once();
    browser.open_browser();
    EXPECT_EQ(host->started.size(), 1U);
}

TEST_F(BrowserManagerTest, RecentBrowserIsOk) {
    install(EDGE, "122.0.2365.92");
    auto browser = manager("edge");
    const auto result = browser.preflight_browser();
    EXPECT_EQ(result.status, "ok");
    EXPECT_EQ(result.browser->version_text, "122.0.2365.92");
    EXPECT_TRUE(logged("浏览器检测：操作系统 Windows 10/11 (10.0.19045)。"));
    EXPECT_TRUE(logged("浏览器检测：微软 Edge 浏览器版本 122.0.2365.92，满足自动开票要求。"));
}

TEST_F(BrowserManagerTest, Windows7AcceptsOnlyChrome109) {
    host->os = platform::OsVersion{6, 1, 7601};
    install(EDGE, "122.0.2365.92");
    auto browser = manager("edge");
    auto result = browser.preflight_browser();
    EXPECT_EQ(result.status, "unsupported");
    EXPECT_EQ(result.message, UNSUPPORTED_WIN7_BROWSER_MESSAGE);
    EXPECT_FALSE(result.browser.has_value());
    EXPECT_TRUE(logged("浏览器检测：Windows 7 未找到谷歌浏览器 109。"));

    install(CHROME, "120.0.6099.224");
    result = browser.preflight_browser();
    EXPECT_EQ(result.status, "unsupported");
    EXPECT_EQ(result.browser->choice, "chrome");
    EXPECT_TRUE(logged("浏览器检测：Windows 7 当前谷歌浏览器版本为 120.0.6099.224，不是 109。"));
    EXPECT_THROW(browser.open_browser(), BrowserManagerError);

    host->versions.erase(CHROME);
    browser.preflight_browser();
    EXPECT_TRUE(logged("浏览器检测：Windows 7 当前谷歌浏览器版本为 无法读取版本，不是 109。"));

    install(CHROME, "109.0.5414.120");
    result = browser.preflight_browser();
    EXPECT_EQ(result.status, "old_but_tryable");
    EXPECT_EQ(result.message, OLD_BROWSER_WARNING_MESSAGE);
    EXPECT_EQ(result.browser->choice, "chrome");
    EXPECT_TRUE(result.browser->fell_back);
    EXPECT_EQ(browser.active_browser_choice(), "chrome");
    browser.approve_old_browser_once();
    browser.open_browser();
    EXPECT_EQ(host->started.at(0).at(0), CHROME);
    EXPECT_EQ(browser.last_fallback_message(), "已自动改用 谷歌浏览器。");

    // Chosen as Chrome: no fallback.
    port->up = false;
    auto chrome = manager("chrome");
    EXPECT_FALSE(chrome.preflight_browser().browser->fell_back);
}

TEST_F(BrowserManagerTest, RunningBrowserOnThePortIsReusedWithoutLookingFurther) {
    port->up = true;
    install(EDGE, "109.0.1518.140");
    auto browser = manager("edge");
    const auto result = browser.preflight_browser();
    EXPECT_EQ(result.status, "ok");
    EXPECT_FALSE(result.browser.has_value());
    EXPECT_TRUE(logged("浏览器检测：调试端口 9222 已可连接。"));
    browser.open_browser(true);
    EXPECT_TRUE(logged("浏览器检测：调试端口 9222 已可连接，复用现有税局浏览器。"));
    EXPECT_TRUE(host->started.empty());
    EXPECT_EQ(host->version_reads, 0);
    EXPECT_NE(browser.page(), nullptr);
}

TEST_F(BrowserManagerTest, ABrowserOnThePortOrHoldingTheProfileIsUsedAndNamedOursOrNot) {
    struct Case {
        const char* name;
        const char* active_port_file;  // nullptr: none
        bool port_up;
        int up_after_probes;
        std::optional<std::int64_t> holder_pid;   // the process that holds the profile
        std::optional<std::int64_t> browser_pid;  // the browser on the port
        const char* outcome;                      // the line that names the browser, or the error
    };
    const char* const ours = "浏览器检测：调试端口 9222 上是本软件打开的税局浏览器。";
    const char* const not_ours =
        "浏览器检测：调试端口 9222 "
        "上的浏览器不是本软件打开的税局浏览器，将直接连接它；它不使用本软"
        "件保存的税局登录。";
    const char* const ours_file = "9222\n/devtools/browser/OURS\n";
    const std::vector<Case> cases = {
        {"ours by its endpoint", ours_file, true, 0, std::nullopt, std::nullopt, ours},
        {"ours by its process", nullptr, true, 0, 77, 77, ours},
        {"another browser of the profile", "9222\n/devtools/browser/OTHER\n", true, 0, std::nullopt,
         std::nullopt, not_ours},
        {"another process holds the profile", nullptr, true, 0, 77, 78, not_ours},
        {"a browser of another profile", nullptr, true, 0, std::nullopt, 78, not_ours},
        {"the profile's browser on another port", "9333\n/devtools/browser/OURS\n", true, 0,
         std::nullopt, std::nullopt, not_ours},
        {"ours, still starting", nullptr, false, 4, 77, 77, ours},
        {"ours, not answering", ours_file, false, 0, 77, std::nullopt,
         "税局浏览器仍在运行，但调试端口 9222 没有响应。请关闭所有税局浏览器窗口后重试。"},
    };
    install(CHROME, "120.0.6099.224");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir data;
        const auto profile = data / "chrome_tax_profile";
        std::filesystem::create_directories(profile);
        if (c.active_port_file)
            test::write_file(profile / "DevToolsActivePort", c.active_port_file);
        host->started.clear();
        host->profile_held = !c.port_up;
        host->holder_pid = c.holder_pid;
        port = std::make_shared<FakeDebuggingPort>();
        port->tabs = {makeout_tab()};
        port->up = c.port_up;
        port->up_after_probes = c.up_after_probes;
        port->process_id = c.browser_pid;
        auto browser = manager("chrome", profile);
        lines.clear();
        if (c.port_up || c.up_after_probes > 0) {
            browser.open_browser();
            EXPECT_NE(browser.page(), nullptr);
            EXPECT_TRUE(logged(c.outcome));
        } else {
            try {
                browser.open_browser();
                ADD_FAILURE() << "bound a tab";
            } catch (const BrowserManagerError& error) {
                EXPECT_EQ(std::string(error.what()), c.outcome);
            }
            EXPECT_EQ(browser.page(), nullptr);
        }
        EXPECT_TRUE(host->started.empty());
    }
}

TEST_F(BrowserManagerTest, PortNotReadyAfterFifteenSecondsFails) {
    install(EDGE, "122.0.2365.92");
    host->on_start = nullptr;  // the browser never opens its port
    auto browser = manager("edge", std::nullopt, 9333);
    try {
        browser.open_browser();
        FAIL() << "opened";
    } catch (const BrowserManagerError& error) {
        EXPECT_STREQ(error.what(), "税局浏览器调试端口 9222 未就绪");
    }
    EXPECT_EQ(host->started.size(), 1U);
    EXPECT_EQ(clock->sleeps, 30);
    EXPECT_EQ(clock->time - core::TimePoint{}, std::chrono::milliseconds(15000));
}

TEST_F(BrowserManagerTest, PreflightWithoutBrowserAfterThePortWentAwayFails) {
    port->up = true;
    auto browser = manager("edge");
    browser.preflight_browser();
    port->up = false;
    try {
        browser.open_browser();
        FAIL() << "opened";
    } catch (const BrowserManagerError& error) {
        EXPECT_STREQ(error.what(), "浏览器检测失败，请联系客服协助处理");
    }
}

struct BindingCase {
    const char* name;
    std::vector<cdp::TargetInfo> tabs;
    bool tab_fails;
    const char* error;  // empty: bound
};

class TabBinding : public BrowserManagerTest, public ::testing::WithParamInterface<BindingCase> {};

TEST_P(TabBinding, BindsOnlyTheTabInFront) {
    const auto& c = GetParam();
    port->up = true;
    port->tabs = c.tabs;
    port->tab_fails = c.tab_fails;
    auto browser = manager("edge");
    if (std::string(c.error).empty()) {
        browser.open_browser();
        ASSERT_NE(browser.page(), nullptr);
        EXPECT_EQ(browser.page()->target_id(), c.tabs.front().id);
        EXPECT_EQ(port->attached_tabs, std::vector<std::string>{c.tabs.front().id});
        EXPECT_TRUE(logged("浏览器检测：按人工当前标签页连接。"));
        EXPECT_TRUE(logged("浏览器检测：已连接税局标签页 title=" + c.tabs.front().title +
                           " url=" + c.tabs.front().url));
    } else {
        try {
            browser.open_browser();
            FAIL() << "bound";
        } catch (const BrowserManagerError& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
        EXPECT_EQ(browser.page(), nullptr);
        if (!c.tab_fails) {
            EXPECT_TRUE(port->attached_tabs.empty());
        }
    }
    EXPECT_EQ(port->list_reads, 1);
    EXPECT_TRUE(host->started.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TabBinding,
    ::testing::Values(
        BindingCase{"MakeoutInFront", {makeout_tab(), home_tab()}, false, ""},
        BindingCase{"TitleAloneIsEnough",
                    {{"T1", "page", "蓝字发票开具 - 税务", "https://x/", ""}},
                    false,
                    ""},
        BindingCase{"MakeoutBehind",
                    {home_tab(), makeout_tab()},
                    false,
                    "当前选中的浏览器标签页不是蓝字发票开具页面，请手动切到开票页面后重试。"},
        BindingCase{
            "NoPageTab", {}, false, "未检测到浏览器标签页，请手动打开蓝字发票开具页面后重试。"},
        BindingCase{"NoTabId",
                    {{"", "page", "蓝字发票开具", "https://x/invoice-makeout", ""}},
                    false,
                    "无法获取当前蓝字发票开具标签页编号，请刷新开票页面后重试。"},
        BindingCase{"AttachFails",
                    {makeout_tab()},
                    true,
                    "连接当前蓝字发票开具标签页失败：No such target id: MAKEOUT"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(BrowserManagerTest, BrowserAttachFailureIsAnAttachFailure) {
    port->up = true;
    port->attach_fails = true;
    auto browser = manager("edge");
    try {
        browser.open_browser();
        FAIL() << "bound";
    } catch (const BrowserManagerError& error) {
        EXPECT_STREQ(error.what(),
                     "连接当前蓝字发票开具标签页失败：no browser answers on debugging port 9222");
    }
    EXPECT_EQ(port->list_reads, 0);
}

TEST_F(BrowserManagerTest, LongTitlesAreCutInTheLog) {
    port->up = true;
    std::string title = "蓝字发票开具";
    for (int i = 0; i < 20; ++i) title += "一二三四五";
    port->tabs = {{"LONG", "page", title, "https://x/invoice-makeout", ""}};
    auto browser = manager("edge");
    browser.open_browser();
    EXPECT_TRUE(logged("浏览器检测：人工当前标签页 title=" + core::utf8_truncate(title, 80)));
    EXPECT_TRUE(logged("浏览器检测：已连接税局标签页 title=" + core::utf8_truncate(title, 60) +
                       " url=https://x/invoice-makeout"));
    browser.close();
    EXPECT_EQ(browser.page(), nullptr);
    EXPECT_EQ(browser.get_status_text(), "浏览器未打开");
}

}  // namespace
}  // namespace kestrova::taxsite
