#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cdp/connection.h"
#include "cdp/fake_transport.h"
#include "cdp/tab.h"
#include "taxsite/browser_host.h"

namespace kestrova::test {

// A computer with chosen environment variables, browser files, file versions and Windows version.
class FakeBrowserHost : public taxsite::BrowserHost {
  public:
    std::map<std::string, std::string> variables;
    std::set<std::string> files;
    std::map<std::string, platform::FileVersion> versions;
    std::optional<platform::OsVersion> os;
    std::filesystem::path home = "/home/merchant";
    std::vector<std::vector<std::string>> started;
    int version_reads = 0;
    std::function<void()> on_start;

    std::optional<std::string> environment(const std::string& name) override {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    }
    bool file_exists(const std::filesystem::path& path) override {
        return files.count(path.string()) != 0;
    }
    std::filesystem::path home_directory() override { return home; }
    platform::FileVersion file_version(const std::filesystem::path& executable) override {
        ++version_reads;
        const auto found = versions.find(executable.string());
        return found == versions.end() ? platform::FileVersion{} : found->second;
    }
    std::optional<platform::OsVersion> os_version() override { return os; }
    platform::DetachedProcess start_process(const std::vector<std::string>& argv) override {
        started.push_back(argv);
        if (on_start) on_start();
        return {4242};
    }
    bool profile_in_use(const std::filesystem::path&) override { return profile_held; }
    std::optional<std::int64_t> profile_holder(const std::filesystem::path&) override {
        return holder_pid;
    }
    // Whether a browser that does not answer yet holds the profile.
    bool profile_held = false;
    // The browser that answers on the fake port holds the profile, unless a test says otherwise.
    std::optional<std::int64_t> holder_pid = 4242;
};

// A tab over a scripted connection that answers the commands of attaching and of reading the
// address and title.
inline std::shared_ptr<cdp::Tab> scripted_tab(const std::string& id, const std::string& title,
                                              const std::string& url) {
    auto transport =
        std::make_unique<FakeTransport>([=](FakeTransport& peer, const nlohmann::json& command) {
            nlohmann::json result = nlohmann::json::object();
            if (command["method"] == "Target.getTargetInfo") {
                result = {{"targetInfo", {{"targetId", id}, {"title", title}, {"url", url}}}};
            }
            peer.push({{"id", command["id"]}, {"result", result}});
        });
    return cdp::Tab::over(std::make_unique<cdp::Connection>(std::move(transport)), id);
}

// A debugging port that answers once "up" and lists the chosen tabs.
class FakeDebuggingPort : public taxsite::DebuggingPort {
  public:
    bool up = false;
    std::vector<cdp::TargetInfo> tabs;
    int probes = 0;
    int list_reads = 0;
    std::vector<std::string> attached_tabs;
    bool tab_fails = false;
    bool attach_fails = false;

    bool answers(int) override {
        ++probes;
        if (!up && up_after_probes > 0 && probes >= up_after_probes) up = true;
        return up;
    }
    taxsite::RunningBrowser running_browser(int) override {
        if (!up) return {};
        return {endpoint, process_id};
    }
    // Answers from this probe on (0: only through "up").
    int up_after_probes = 0;
    std::string endpoint = "ws://127.0.0.1:9222/devtools/browser/OURS";
    std::optional<std::int64_t> process_id = 4242;
    void attach(int) override {
        if (attach_fails) throw cdp::CdpError("no browser answers on debugging port 9222");
    }
    std::vector<cdp::TargetInfo> page_tabs(int) override {
        ++list_reads;
        return tabs;
    }
    std::shared_ptr<cdp::Tab> tab(const std::string& target_id) override {
        attached_tabs.push_back(target_id);
        if (tab_fails) throw cdp::CdpError("No such target id: " + target_id);
        for (const auto& info : tabs) {
            if (info.id == target_id) return scripted_tab(info.id, info.title, info.url);
        }
        throw cdp::CdpError("No such target id: " + target_id);
    }
};

// Sleeping moves the time on at once.
class FakeClock : public core::Clock {
  public:
    core::TimePoint time{};
    int sleeps = 0;
    core::TimePoint now() const override { return time; }
    void sleep_for(std::chrono::milliseconds duration) override {
        ++sleeps;
        time += duration;
    }
};

}  // namespace kestrova::test
