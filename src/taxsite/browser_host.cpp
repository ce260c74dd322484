#include "taxsite/browser_host.h"

#include <chrono>

#include <spdlog/spdlog.h>

#include "cdp/browser.h"
#include "cdp/connection.h"
#include "cdp/errors.h"
#include "core/environment.h"
#include "core/paths.h"
#include "platform/browser_profile.h"

namespace kestrova::taxsite {

namespace {

using namespace std::chrono_literals;

class SystemBrowserHost final : public BrowserHost {
  public:
    std::optional<std::string> environment(const std::string& name) override {
        return core::environment_value(name);
    }
    bool file_exists(const std::filesystem::path& path) override {
        std::error_code error;
        return std::filesystem::exists(path, error);
    }
    std::filesystem::path home_directory() override { return core::home_directory(); }
    platform::FileVersion file_version(const std::filesystem::path& executable) override {
        return platform::read_file_version(executable);
    }
    std::optional<platform::OsVersion> os_version() override { return platform::read_os_version(); }
    platform::DetachedProcess start_process(const std::vector<std::string>& argv) override {
        return platform::start_detached_process(argv);
    }
    bool profile_in_use(const std::filesystem::path& profile) override {
        return platform::browser_profile_in_use(profile);
    }
    std::optional<std::int64_t> profile_holder(const std::filesystem::path& profile) override {
        return platform::browser_profile_holder(profile);
    }
};

class LoopbackDebuggingPort final : public DebuggingPort {
  public:
    bool answers(int port) override { return cdp::debugging_port_answers(port, 1000ms); }
    RunningBrowser running_browser(int port) override {
        const auto version = cdp::browser_version(port, 1000ms);
        if (!version) return {};
        RunningBrowser running{version->web_socket_debugger_url, std::nullopt};
        try {
            cdp::Connection connection(cdp::connect_websocket(running.endpoint, 2000ms));
            const auto info = connection.call("SystemInfo.getProcessInfo", {}, 2000ms);
            for (const auto& process : info.value("processInfo", nlohmann::json::array())) {
                if (process.is_object() && process.value("type", "") == "browser" &&
                    process.contains("id") && process["id"].is_number_integer()) {
                    running.process_id = process["id"].get<std::int64_t>();
                }
            }
        } catch (const std::exception& error) {
            spdlog::info("browser process on port {} not known: {}", port, error.what());
        }
        return running;
    }
    void attach(int port) override { browser_ = cdp::Browser::attach(port); }
    std::vector<cdp::TargetInfo> page_tabs(int port) override {
        return cdp::page_targets(cdp::list_targets(port, 1500ms));
    }
    std::shared_ptr<cdp::Tab> tab(const std::string& target_id) override {
        if (!browser_) throw cdp::CdpError("not attached to a browser");
        return browser_->tab(target_id);
    }

  private:
    std::unique_ptr<cdp::Browser> browser_;
};

}  // namespace

std::unique_ptr<BrowserHost> make_system_browser_host() {
    return std::make_unique<SystemBrowserHost>();
}
std::unique_ptr<DebuggingPort> make_loopback_debugging_port() {
    return std::make_unique<LoopbackDebuggingPort>();
}

}  // namespace kestrova::taxsite
