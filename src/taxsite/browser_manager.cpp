#include "taxsite/browser_manager.h"

#include <spdlog/spdlog.h>

#include "cdp/errors.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/web_address.h"
#include "taxsite/browser_profile.h"

namespace kestrova::taxsite {

namespace {

using namespace std::chrono_literals;

constexpr auto LAUNCH_PROBE_INTERVAL = 500ms;
constexpr auto LAUNCH_PROBE_TOTAL = 15000ms;
constexpr auto LOGIN_TEXT_WAIT = 1000ms;

BrowserPreflightResult preflight(std::string status, std::optional<BrowserResolution> browser,
                                 std::string message = {}) {
    return {std::move(status), std::move(browser), std::move(message)};
}

}  // namespace

BrowserManager::Dependencies BrowserManager::system_dependencies() {
    return {make_system_browser_host(), make_loopback_debugging_port(),
            std::make_shared<core::SystemClock>()};
}

BrowserManager::BrowserManager(std::string tax_url, int chrome_port,
                               std::optional<std::filesystem::path> user_data_dir,
                               const std::string& browser_choice, BrowserLog log_callback,
                               Dependencies dependencies)
    : tax_url_(std::move(tax_url)),
      chrome_port_(chrome_port),
      user_data_dir_(std::move(user_data_dir)),
      browser_choice_(normalize_browser_choice(browser_choice)),
      log_callback_(std::move(log_callback)),
      deps_(std::move(dependencies)) {
    active_browser_choice_ = browser_choice_;
    active_browser_name_ = browser_choice_ == BROWSER_AUTO
                               ? "税局浏览器"
                               : browser_display_names().at(browser_choice_);
}

void BrowserManager::log(const std::string& line) {
    spdlog::info("{}", line);
    if (log_callback_) log_callback_(line);
}

BrowserPreflightResult BrowserManager::preflight_browser() {
    old_browser_approved_ = false;
    log("浏览器检测：开始检测本机税局浏览器环境。");
    last_preflight_ = run_preflight();
    return *last_preflight_;
}

BrowserPreflightResult BrowserManager::run_preflight() {
    if (deps_.port->answers(chrome_port_)) {
        log("浏览器检测：调试端口 " + std::to_string(chrome_port_) + " 已可连接。");
        return preflight("ok", std::nullopt);
    }
    const auto os_version = deps_.host->os_version();
    log("浏览器检测：操作系统 " + windows_version_text(os_version) + "。");
    if (platform::is_windows_7(os_version)) return windows7_preflight();

    BrowserResolution browser;
    try {
        browser = resolve_browser();
    } catch (const BrowserManagerError& error) {
        log(std::string("浏览器检测：失败，") + error.what());
        return preflight("unsupported", std::nullopt, error.what());
    }
    active_browser_choice_ = browser.choice;
    active_browser_name_ = browser.display_name;
    if (!browser.version_major) {
        log("浏览器检测：未能读取" + browser.display_name + "版本号，将继续尝试。");
        return preflight("ok", browser);
    }
    if (*browser.version_major < MIN_RECOMMENDED_BROWSER_MAJOR) {
        log("浏览器检测：" + browser.display_name + "版本 " + browser.version_text +
            " 低于推荐版本 110。");
        return preflight("old_but_tryable", browser, OLD_BROWSER_WARNING_MESSAGE);
    }
    log("浏览器检测：" + browser.display_name + "版本 " + browser.version_text +
        "，满足自动开票要求。");
    return preflight("ok", browser);
}

BrowserPreflightResult BrowserManager::windows7_preflight() {
    log("浏览器检测：检测到 Windows 7，正在检测谷歌浏览器 109 兼容版本。");
    auto chrome = locate(BROWSER_CHROME, browser_choice_ != BROWSER_CHROME);
    if (!chrome) {
        log("浏览器检测：Windows 7 未找到谷歌浏览器 109。");
        return preflight("unsupported", std::nullopt, UNSUPPORTED_WIN7_BROWSER_MESSAGE);
    }
    if (chrome->version_major != WIN7_CHROME_MAJOR) {
        log("浏览器检测：Windows 7 当前谷歌浏览器版本为 " +
            (chrome->version_text.empty() ? std::string("无法读取版本") : chrome->version_text) +
            "，不是 109。");
        return preflight("unsupported", chrome, UNSUPPORTED_WIN7_BROWSER_MESSAGE);
    }
    active_browser_choice_ = chrome->choice;
    active_browser_name_ = chrome->display_name;
    log("浏览器检测：Windows 7 已找到谷歌浏览器 109，将作为兼容模式尝试。");
    return preflight("old_but_tryable", chrome, OLD_BROWSER_WARNING_MESSAGE);
}

void BrowserManager::open_browser(bool headless) {
    if (headless) spdlog::warn("税局登录需要扫码，忽略 headless=True");
    ensure_browser_running();
    bind_current_tab();
}

void BrowserManager::ensure_browser_running() {
    // Said once, for the launch that fell back; a later open of the same browser has nothing new.
    last_fallback_message_.clear();
    const auto port_text = std::to_string(chrome_port_);
    const auto reuse = [&] {
        name_running_browser();
        log("浏览器检测：调试端口 " + port_text + " 已可连接，复用现有税局浏览器。");
    };
    if (deps_.port->answers(chrome_port_)) return reuse();
    if (user_data_dir_ && deps_.host->profile_in_use(*user_data_dir_)) {
        // The browser of an earlier run (a client that ended without it, or one still starting)
        // holds the profile: a second one would only hand its address over to it.
        log("浏览器检测：税局浏览器仍在运行，正在等待调试端口 " + port_text + "。");
        if (!wait_for_port()) {
            throw BrowserManagerError("税局浏览器仍在运行，但调试端口 " + port_text +
                                      " 没有响应。请关闭所有税局浏览器窗口后重试。");
        }
        return reuse();
    }
    if (!last_preflight_) preflight_browser();
    const auto result = *last_preflight_;
    if (result.status == "unsupported") throw BrowserManagerError(result.message);
    if (result.status == "old_but_tryable" && !old_browser_approved_) {
        throw BrowserCompatibilityConfirmationRequired(result.message);
    }
    if (!result.browser) throw BrowserManagerError("浏览器检测失败，请联系客服协助处理");
    const auto& browser = *result.browser;
    active_browser_choice_ = browser.choice;
    active_browser_name_ = browser.display_name;
    last_fallback_message_ = browser.fell_back ? "已自动改用 " + browser.display_name + "。" : "";
    launch(browser);
    if (wait_for_port()) {
        log("浏览器检测：调试端口 " + port_text + " 已就绪。");
        return;
    }
    // The text names the default port whatever the port: users and support know it by that name.
    throw BrowserManagerError("税局浏览器调试端口 9222 未就绪");
}

bool BrowserManager::wait_for_port() {
    const auto& clock = *deps_.clock;
    const auto deadline = clock.now() + LAUNCH_PROBE_TOTAL;
    while (true) {
        if (deps_.port->answers(chrome_port_)) return true;
        if (clock.now() >= deadline) return false;
        deps_.clock->sleep_for(LAUNCH_PROBE_INTERVAL);
    }
}

void BrowserManager::name_running_browser() {
    // Without a profile folder there is nothing to compare the browser with.
    if (!user_data_dir_) return;
    const auto port_text = std::to_string(chrome_port_);
    const auto running = deps_.port->running_browser(chrome_port_);
    // Ours when it is the process that holds the profile, or when it wrote its endpoint into the
    // profile (browsers with a window do).
    const auto holder = deps_.host->profile_holder(*user_data_dir_);
    if ((holder && running.process_id == holder) ||
        is_profile_browser(read_profile_browser(*user_data_dir_), chrome_port_, running.endpoint)) {
        log("浏览器检测：调试端口 " + port_text + " 上是本软件打开的税局浏览器。");
        return;
    }
    // Still used, as any browser on the port is (one the merchant started by hand, for example),
    // but the merchant is told that it does not keep the tax profile's login.
    log("浏览器检测：调试端口 " + port_text +
        " 上的浏览器不是本软件打开的税局浏览器，将直接连接它；它不使用本软件保存的税局登录。");
    spdlog::warn("browser on port {} is not the one of profile {} (endpoint '{}', process {})",
                 chrome_port_, core::path_to_utf8(*user_data_dir_), running.endpoint,
                 running.process_id ? std::to_string(*running.process_id) : "unknown");
}

void BrowserManager::launch(const BrowserResolution& browser) {
    // The address comes from the service or the settings: anything but a plain web address could
    // become a browser switch.
    if (const auto refusal = core::web_address_refusal(tax_url_)) {
        spdlog::warn("refused to start the browser on tax-site address '{}': {}",
                     core::quoted_web_address(tax_url_), *refusal);
        throw BrowserManagerError("税局网址无效，已拒绝启动浏览器：" + *refusal);
    }
    std::vector<std::string> argv = {browser.path,
                                     "--remote-debugging-port=" + std::to_string(chrome_port_),
                                     "--no-first-run", "--no-default-browser-check"};
    if (user_data_dir_) {
        std::error_code error;
        std::filesystem::create_directories(*user_data_dir_, error);
        argv.push_back("--user-data-dir=" + core::path_to_utf8(*user_data_dir_));
    }
    // After "--" the browser reads every argument as an address, never as a switch.
    argv.push_back("--");
    argv.push_back(tax_url_);
    log("浏览器检测：准备启动" + browser.display_name + "，调试端口 " +
        std::to_string(chrome_port_) + "。");
    spdlog::info("启动税局浏览器[{}]: {}", browser.display_name, browser.path);
    try {
        launched_process_ = deps_.host->start_process(argv);
    } catch (const platform::ProcessStartError& error) {
        throw BrowserManagerError(std::string("启动税局浏览器失败：") + error.what());
    }
}

void BrowserManager::bind_current_tab() {
    const auto attach_failed = [](const std::exception& error) {
        return BrowserManagerError(std::string("连接当前蓝字发票开具标签页失败：") + error.what());
    };
    try {
        deps_.port->attach(chrome_port_);
    } catch (const std::exception& error) {
        throw attach_failed(error);
    }
    const auto tabs = deps_.port->page_tabs(chrome_port_);
    if (tabs.empty())
        throw BrowserManagerError("未检测到浏览器标签页，请手动打开蓝字发票开具页面后重试。");
    const auto& current = tabs.front();
    log("浏览器检测：人工当前标签页 title=" + core::utf8_truncate(current.title, 80));
    if (!core::contains(current.url, "invoice-makeout") &&
        !core::contains(current.title, "蓝字发票开具")) {
        throw BrowserManagerError(
            "当前选中的浏览器标签页不是蓝字发票开具页面，请手动切到开票页面后重试。");
    }
    if (current.id.empty()) {
        throw BrowserManagerError("无法获取当前蓝字发票开具标签页编号，请刷新开票页面后重试。");
    }
    std::shared_ptr<cdp::Tab> tab;
    try {
        tab = deps_.port->tab(current.id);
    } catch (const std::exception& error) {
        throw attach_failed(error);
    }
    log("浏览器检测：按人工当前标签页连接。");
    std::string title;
    std::string url;
    try {
        title = tab->title();
        url = tab->url();
    } catch (const cdp::CdpError& error) {
        spdlog::warn("tab title/url unreadable: {}", error.what());
    }
    page_ = tab;
    log("浏览器检测：已连接税局标签页 title=" + core::utf8_truncate(title, 60) +
        " url=" + core::utf8_truncate(url, 160));
    logged_in_ = false;
}

bool BrowserManager::is_ready() {
    if (!page_) return false;
    if (logged_in_) return true;
    try {
        for (const char* text : {"企业名称", "纳税人识别号", "发票开具", "蓝字发票", "发票业务"}) {
            if (page_->find(cdp::Locator::text_contains(text), LOGIN_TEXT_WAIT)) {
                logged_in_ = true;
                return true;
            }
        }
        const auto url = page_->url();
        for (const char* part : {"invoice", "loginb", "business", "makeout"}) {
            if (core::contains(url, part)) {
                logged_in_ = true;
                return true;
            }
        }
    } catch (const std::exception& error) {
        spdlog::warn("登录检测异常: {}", error.what());
    }
    return false;
}

bool tab_still_open(cdp::Tab& tab) {
    try {
        tab.url();
        return true;
    } catch (const cdp::TargetClosedError&) {
        return false;
    } catch (const std::exception& error) {
        spdlog::info("tax-site tab did not answer: {}", error.what());
        return true;
    }
}

bool BrowserManager::tab_connected() { return page_ && tab_still_open(*page_); }

std::string BrowserManager::get_status_text() {
    if (!page_) return "浏览器未打开";
    return is_ready() ? "已连接税局浏览器，请确认税局已扫码登录"
                      : "税局浏览器已打开，请扫码登录税局";
}

void BrowserManager::close() {
    page_.reset();
    logged_in_ = false;
    spdlog::info("已断开税局浏览器控制连接，浏览器窗口保持打开");
}

}  // namespace kestrova::taxsite
