// The browser manager launching and binding real headless Chromium through the test launcher.
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include <chrono>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "cdp/browser_session.h"
#include "cdp/endpoints.h"
#include "support/temp_dir.h"
#include "taxsite/browser_manager.h"

namespace kestrova::taxsite {
namespace {

using namespace std::chrono_literals;

// The browser's whole session; the product never does this.
void kill_browser_session(std::int64_t pid) {
#ifdef _WIN32
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid))) {
        TerminateProcess(process, 1);
        CloseHandle(process);
    }
#else
    ::kill(-static_cast<pid_t>(pid), SIGKILL);
#endif
}

// The real computer, except that CHROME_PATH names the test launcher.
class LauncherHost : public BrowserHost {
  public:
    explicit LauncherHost(bool may_start)
        : may_start_(may_start), system_(make_system_browser_host()) {}
    std::optional<std::string> environment(const std::string& name) override {
        if (name == "CHROME_PATH") return test::chromium_launcher().string();
        return std::nullopt;
    }
    bool file_exists(const std::filesystem::path& path) override {
        return system_->file_exists(path);
    }
    std::filesystem::path home_directory() override { return "/nonexistent-home"; }
    platform::FileVersion file_version(const std::filesystem::path& path) override {
        ++version_reads;
        return system_->file_version(path);
    }
    std::optional<platform::OsVersion> os_version() override { return system_->os_version(); }
    platform::DetachedProcess start_process(const std::vector<std::string>& argv) override {
        if (!may_start_) throw platform::ProcessStartError("a second browser must not be started");
        return system_->start_process(argv);
    }
    int version_reads = 0;

  private:
    bool may_start_;
    std::unique_ptr<BrowserHost> system_;
};

TEST(BrowserManagerChromium, LaunchesBindsAndIsReusedByTheNextManager) {
    test::TempDir data;
    test::PageServer pages(test::source_root() / "tests" / "cdp" / "pages");
    const int port = test::free_local_port();
    std::vector<std::string> lines;
    // The address names the make-out page, so binding does not depend on how far the page has
    // loaded when the tab list is read.
    const std::string start_url = pages.url("makeout.html") + "?view=invoice-makeout";
    BrowserManager first(start_url, port, data / "chrome_tax_profile", "chrome",
                         [&](const std::string& line) { lines.push_back(line); },
                         {std::make_shared<LauncherHost>(true), make_loopback_debugging_port(),
                          std::make_shared<core::SystemClock>()});
    const auto preflight = first.preflight_browser();
    EXPECT_EQ(preflight.status, "ok");
    EXPECT_EQ(preflight.browser->path, test::chromium_launcher().string());

    first.open_browser();
    ASSERT_TRUE(first.launched_process().has_value());
    struct Stop {
        std::int64_t pid;
        ~Stop() { kill_browser_session(pid); }
    } stop{first.launched_process()->pid};

    ASSERT_NE(first.page(), nullptr);
    // The tab was bound while the start page was still loading: wait for its title.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (first.page()->title() != "蓝字发票开具" && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(first.page()->title(), "蓝字发票开具");
    EXPECT_TRUE(first.is_ready());
    EXPECT_EQ(first.get_status_text(), "已连接税局浏览器，请确认税局已扫码登录");
    EXPECT_TRUE(std::filesystem::is_directory(data / "chrome_tax_profile"));
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "浏览器检测：调试端口 " + std::to_string(port) + " 已就绪。"),
              lines.end());

    auto host = std::make_shared<LauncherHost>(false);
    BrowserManager second(
        start_url, port, data / "chrome_tax_profile", "edge", nullptr,
        {host, make_loopback_debugging_port(), std::make_shared<core::SystemClock>()});
    second.open_browser();
    EXPECT_EQ(host->version_reads, 0);
    ASSERT_NE(second.page(), nullptr);
    EXPECT_EQ(second.page()->target_id(), first.page()->target_id());
    EXPECT_EQ(second.page()->evaluate("document.body.textContent.trim()"), "企业名称：测试企业");

    // A page without any of the login marks: not ready, and the status says so.
    second.page()->evaluate(
        "document.body.textContent = '请扫码'; history.replaceState(null, '', '/start.html'); 1");
    second.close();
    EXPECT_EQ(second.get_status_text(), "浏览器未打开");
    second.open_browser();
    EXPECT_FALSE(second.is_ready());
    EXPECT_EQ(second.get_status_text(), "税局浏览器已打开，请扫码登录税局");
    // The sticky flag of the first manager keeps it ready.
    EXPECT_TRUE(first.is_ready());
}

}  // namespace
}  // namespace kestrova::taxsite
