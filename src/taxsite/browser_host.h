#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cdp/endpoints.h"
#include "cdp/tab.h"
#include "platform/detached_process.h"
#include "platform/file_version.h"
#include "platform/os_version.h"

// What the browser manager needs from the computer and from the browser's debugging port, behind
// two small interfaces so that tests can stand in for Windows and for the browser.
namespace kestrova::taxsite {

class BrowserHost {
  public:
    virtual ~BrowserHost() = default;
    virtual std::optional<std::string> environment(const std::string& name) = 0;
    virtual bool file_exists(const std::filesystem::path& path) = 0;
    virtual std::filesystem::path home_directory() = 0;
    virtual platform::FileVersion file_version(const std::filesystem::path& executable) = 0;
    virtual std::optional<platform::OsVersion> os_version() = 0;
    virtual platform::DetachedProcess start_process(const std::vector<std::string>& argv) = 0;
    // A running browser holds the profile folder.
    virtual bool profile_in_use(const std::filesystem::path& profile) = 0;
    // The process id of that browser where the computer can tell it.
    virtual std::optional<std::int64_t> profile_holder(const std::filesystem::path& profile) = 0;
};

struct RunningBrowser {
    std::string endpoint;
    std::optional<std::int64_t> process_id;
};

class DebuggingPort {
  public:
    virtual ~DebuggingPort() = default;
    // Liveness: "/json/version" answers 200 within 1 s.
    virtual bool answers(int port) = 0;
    // The browser answering on the port: its own endpoint from "/json/version"
    // ("ws://127.0.0.1:9222/devtools/browser/<id>"; empty when none answers within 1 s) and, when
    // it tells, its process id.
    virtual RunningBrowser running_browser(int port) = 0;
    // Attaches the browser-control library to the browser on the port; throws on failure.
    virtual void attach(int port) = 0;
    // "/json" within 1.5 s, page targets only, in the browser's order; empty on any failure.
    virtual std::vector<cdp::TargetInfo> page_tabs(int port) = 0;
    // The tab with that target id, after attach; throws cdp::CdpError on failure.
    virtual std::shared_ptr<cdp::Tab> tab(const std::string& target_id) = 0;
};

// The real computer and the real loopback debugging port.
std::unique_ptr<BrowserHost> make_system_browser_host();
std::unique_ptr<DebuggingPort> make_loopback_debugging_port();

}  // namespace kestrova::taxsite
