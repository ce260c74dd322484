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
#include "platform/browser_profile.h"
#include "support/child_process.h"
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
    bool profile_in_use(const std::filesystem::path& profile) override {
        return system_->profile_in_use(profile);
    }
    std::optional<std::int64_t> profile_holder(const std::filesystem::path& profile) override {
        return system_->profile_holder(profile);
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

// The make-out page served locally, a free port and a profile folder, for a browser the test
// starts itself and for the manager of a restarted client, which must not start another one.
class BrowserOnTheProfile : public ::testing::Test {
  protected:
    BrowserManager restarted_client(
        std::shared_ptr<core::Clock> clock = std::make_shared<core::SystemClock>()) {
        return BrowserManager(start_url, port, profile, "chrome",
                              [this](const std::string& line) { lines.push_back(line); },
                              {std::make_shared<LauncherHost>(false),
                               make_loopback_debugging_port(), std::move(clock)});
    }
    bool logged(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    test::TempDir data;
    test::PageServer pages{test::source_root() / "tests" / "cdp" / "pages"};
    const int port = test::free_local_port();
    const std::filesystem::path profile = data / "chrome_tax_profile";
    const std::string start_url = pages.url("makeout.html") + "?view=invoice-makeout";
    std::vector<std::string> lines;
};

TEST_F(BrowserOnTheProfile, BrowserLeftByAKilledClientIsAttachedAgain) {
    test::ChildProcess client(
        {KESTROVA_BROWSER_OPEN_HELPER, std::to_string(port), profile.string(), start_url},
        {{"CHROME_PATH", test::chromium_launcher().string()}});
    // Its log lines come first; the last line names the browser it started.
    std::optional<std::string> opened;
    while ((opened = client.read_line(std::chrono::seconds(60))) && !opened->starts_with("opened "))
        ;
    ASSERT_TRUE(opened) << "the helper client did not open the browser";
    struct Stop {
        pid_t pid;
        ~Stop() { ::kill(-pid, SIGKILL); }
    } stop{static_cast<pid_t>(std::stoll(opened->substr(7)))};
    client.kill();
    client.wait();

    // The restarted client: the browser of the killed one holds the port and the profile.
    auto again = restarted_client();
    EXPECT_EQ(again.preflight_browser().status, "ok");
    again.open_browser();
    ASSERT_NE(again.page(), nullptr);
    const auto port_text = std::to_string(port);
    EXPECT_TRUE(logged("浏览器检测：调试端口 " + port_text + " 上是本软件打开的税局浏览器。"));
    EXPECT_TRUE(logged("浏览器检测：调试端口 " + port_text + " 已可连接，复用现有税局浏览器。"));
}

// A Chromium started by hand on a profile and a port, stopped at the end of the test.
struct StartedChromium {
    StartedChromium(const std::filesystem::path& profile, int port, const std::string& url)
        : process(platform::start_detached_process(
              {test::chromium_launcher().string(),
               "--remote-debugging-port=" + std::to_string(port), "--no-first-run",
               "--user-data-dir=" + profile.string(), "--", url})) {}
    ~StartedChromium() { ::kill(-static_cast<pid_t>(process.pid), SIGKILL); }
    pid_t pid() const { return static_cast<pid_t>(process.pid); }
    platform::DetachedProcess process;
};

TEST_F(BrowserOnTheProfile, BrowserOfAnotherProfileOnThePortIsUsedAndSaidToBeAnother) {
    StartedChromium other(data / "someone_elses_profile", port, start_url);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!make_loopback_debugging_port()->answers(port) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    auto ours = restarted_client();
    ours.open_browser();
    EXPECT_NE(ours.page(), nullptr);
    EXPECT_TRUE(logged("浏览器检测：调试端口 " + std::to_string(port) +
                       " 上的浏览器不是本软件打开的税局浏览器，将直接连接它；它不使用本软件保存的"
                       "税局登录。"));
}

// The clock of a real wait that lets the stopped browser go on at its first pause.
class ResumingClock final : public core::Clock {
  public:
    explicit ResumingClock(pid_t browser) : browser_(browser) {}
    core::TimePoint now() const override { return real_.now(); }
    void sleep_for(std::chrono::milliseconds duration) override {
        if (!resumed_) ::kill(browser_, SIGCONT);
        resumed_ = true;
        real_.sleep_for(duration);
    }

  private:
    pid_t browser_;
    bool resumed_ = false;
    core::SystemClock real_;
};

TEST_F(BrowserOnTheProfile, BrowserStillStartingOnTheProfileIsWaitedForNotStartedTwice) {
    StartedChromium earlier(profile, port, start_url);
    // Once it holds the profile it is stopped, so that it cannot answer on its port yet.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!platform::browser_profile_in_use(profile) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(platform::browser_profile_in_use(profile));
    ::kill(earlier.pid(), SIGSTOP);

    auto again = restarted_client(std::make_shared<ResumingClock>(earlier.pid()));
    again.open_browser();
    ASSERT_NE(again.page(), nullptr);
    EXPECT_TRUE(
        logged("浏览器检测：税局浏览器仍在运行，正在等待调试端口 " + std::to_string(port) + "。"));
}

TEST(BrowserManagerChromium, AddressThatWouldBeASwitchStartsNoBrowser) {
    // A start address that the browser would read as a switch running a program of its choice.
    test::TempDir data;
    const auto marker = data / "ran";
    const auto program = data / "run-me.sh";
    test::write_file(program, "#!/bin/sh\ntouch '" + marker.string() + "'\nexec \"$@\"\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    auto host = std::make_shared<LauncherHost>(true);
    BrowserManager manager(
        "--renderer-cmd-prefix=" + program.string(), test::free_local_port(),
        data / "chrome_tax_profile", "chrome", nullptr,
        {host, make_loopback_debugging_port(), std::make_shared<core::SystemClock>()});
    ASSERT_EQ(manager.preflight_browser().status, "ok");
    try {
        manager.open_browser();
        FAIL() << "a browser was opened";
    } catch (const BrowserManagerError& error) {
        EXPECT_STREQ(error.what(), "税局网址无效，已拒绝启动浏览器：网址必须以 https:// 开头");
    }
    EXPECT_FALSE(manager.launched_process().has_value());
    EXPECT_EQ(manager.page(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace kestrova::taxsite
