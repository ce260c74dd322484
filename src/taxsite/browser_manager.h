#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "cdp/tab.h"
#include "core/clock.h"
#include "platform/detached_process.h"
#include "platform/os_version.h"
#include "taxsite/browser_host.h"

namespace kestrova::taxsite {

inline constexpr int DEFAULT_CHROME_PORT = 9222;
inline constexpr const char* BROWSER_CHROME = "chrome";
inline constexpr const char* BROWSER_EDGE = "edge";
inline constexpr const char* BROWSER_AUTO = "auto";
inline constexpr int MIN_RECOMMENDED_BROWSER_MAJOR = 110;
inline constexpr int WIN7_CHROME_MAJOR = 109;
inline constexpr const char* OLD_BROWSER_WARNING_MESSAGE =
    "当前电脑系统或浏览器版本较老，可能无法稳定完成自动开票。\n建议联系客服协助安装兼容版本浏览器，"
    "或升级电脑系统后使用。";
inline constexpr const char* UNSUPPORTED_WIN7_BROWSER_MESSAGE =
    "当前 浏览器版本太老了,无法支持自动开票.请联系客服咨询协助";

// The three accepted choices, in the order "chrome", "edge", "auto".
const std::vector<std::string>& browser_choices();
// "chrome" → "谷歌浏览器", "edge" → "微软 Edge 浏览器".
const std::map<std::string, std::string>& browser_display_names();

// The choice trimmed and lower-cased when it is one of the accepted choices, else "edge".
std::string normalize_browser_choice(const std::string& value);

// The executable of "chrome" or "edge" where the manager would look for it, without a word in the
// log; nothing when it is not installed.
std::optional<std::filesystem::path> find_browser_executable(BrowserHost& host,
                                                             const std::string& choice);

// False once the tab (or its whole browser) was closed; a tab that is slow to answer counts as
// there.
bool tab_still_open(cdp::Tab& tab);

// "未知", "Windows 7 (6.1.7601)", "Windows 10/11 (10.0.19045)" or "Windows (6.3.9600)".
std::string windows_version_text(const std::optional<platform::OsVersion>& version);

// A browser found on disk.
struct BrowserResolution {
    std::string path;
    std::string choice;
    std::string display_name;
    std::string version_text;
    std::optional<int> version_major;
    bool fell_back = false;
};

struct BrowserPreflightResult {
    std::string status;  // "ok", "old_but_tryable" or "unsupported"
    std::optional<BrowserResolution> browser;
    std::string message;
};

// Every failure of opening the browser; the message is shown to the user as it is.
class BrowserManagerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A launch of an old but tryable browser that the user has not approved.
class BrowserCompatibilityConfirmationRequired : public BrowserManagerError {
  public:
    using BrowserManagerError::BrowserManagerError;
};

using BrowserLog = std::function<void(const std::string&)>;

// Finds, judges, starts (or re-uses) the merchant's Chrome or Edge with the debugging port and
// binds the tab the merchant has in front. It never navigates, opens or closes tabs and never stops
// the browser. Not synchronised: one worker thread at a time.
class BrowserManager {
  public:
    struct Dependencies {
        std::shared_ptr<BrowserHost> host;
        std::shared_ptr<DebuggingPort> port;
        std::shared_ptr<core::Clock> clock;
    };
    // The real computer, loopback port and clock.
    static Dependencies system_dependencies();

    BrowserManager(std::string tax_url, int chrome_port = DEFAULT_CHROME_PORT,
                   std::optional<std::filesystem::path> user_data_dir = std::nullopt,
                   const std::string& browser_choice = BROWSER_EDGE,
                   BrowserLog log_callback = nullptr,
                   Dependencies dependencies = system_dependencies());

    const std::string& tax_url() const { return tax_url_; }
    int chrome_port() const { return chrome_port_; }
    const std::string& browser_choice() const { return browser_choice_; }
    const std::string& active_browser_choice() const { return active_browser_choice_; }
    const std::string& active_browser_name() const { return active_browser_name_; }
    const std::string& last_fallback_message() const { return last_fallback_message_; }
    const std::optional<BrowserPreflightResult>& last_preflight() const { return last_preflight_; }
    // The process this manager started; kept for the record, never used to stop it.
    const std::optional<platform::DetachedProcess>& launched_process() const {
        return launched_process_;
    }

    // The bound tab, or nothing.
    std::shared_ptr<cdp::Tab> page() const { return page_; }

    BrowserPreflightResult preflight_browser();
    void approve_old_browser_once() { old_browser_approved_ = true; }
    // Makes sure a browser answers on the port (launching one if needed) and binds the current tab.
    // Throws BrowserManagerError (or BrowserCompatibilityConfirmationRequired) with a message for
    // the user.
    void open_browser(bool headless = false);
    bool is_ready();
    // A tab is bound and still answers; false once the tab or the whole browser was closed (a
    // tab that is slow to answer counts as connected).
    bool tab_connected();
    std::string get_status_text();
    void close();

  private:
    void log(const std::string& line);
    std::optional<BrowserResolution> locate(const std::string& choice, bool fell_back);
    BrowserResolution resolve_browser();
    BrowserResolution describe(const std::string& choice, const std::string& path, bool fell_back);
    BrowserPreflightResult run_preflight();
    BrowserPreflightResult windows7_preflight();
    void ensure_browser_running();
    bool wait_for_port();
    void name_running_browser();
    void launch(const BrowserResolution& browser);
    void bind_current_tab();

    std::string tax_url_;
    int chrome_port_;
    std::optional<std::filesystem::path> user_data_dir_;
    std::string browser_choice_;
    std::string active_browser_choice_;
    std::string active_browser_name_;
    std::string last_fallback_message_;
    BrowserLog log_callback_;
    Dependencies deps_;
    std::optional<BrowserPreflightResult> last_preflight_;
    bool old_browser_approved_ = false;
    std::shared_ptr<cdp::Tab> page_;
    bool logged_in_ = false;
    std::optional<platform::DetachedProcess> launched_process_;
};

}  // namespace kestrova::taxsite
