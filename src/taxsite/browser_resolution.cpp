// Finding the browser on disk and reading its version: the part of BrowserManager that only
// looks at files.
#include <spdlog/spdlog.h>

#include "core/paths.h"
#include "core/text.h"
#include "taxsite/browser_manager.h"

namespace kestrova::taxsite {

namespace {

struct BrowserKind {
    const char* environment_variable;
    const char* program_files;
    const char* program_files_x86;
    const char* local_app_data;
    const char* searching_line;
};

const BrowserKind& kind_of(const std::string& choice) {
    static const BrowserKind chrome{
        "CHROME_PATH", "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
        "C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe",
        "AppData\\Local\\Google\\Chrome\\Application\\chrome.exe",
        "浏览器检测：正在查找谷歌浏览器。"};
    static const BrowserKind edge{
        "EDGE_PATH", "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe",
        "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
        "AppData\\Local\\Microsoft\\Edge\\Application\\msedge.exe",
        "浏览器检测：正在查找微软 Edge 浏览器。"};
    return choice == BROWSER_CHROME ? chrome : edge;
}

}  // namespace

const std::vector<std::string>& browser_choices() {
    static const std::vector<std::string> choices = {BROWSER_CHROME, BROWSER_EDGE, BROWSER_AUTO};
    return choices;
}

const std::map<std::string, std::string>& browser_display_names() {
    static const std::map<std::string, std::string> names = {{BROWSER_CHROME, "谷歌浏览器"},
                                                             {BROWSER_EDGE, "微软 Edge 浏览器"}};
    return names;
}

std::string normalize_browser_choice(const std::string& value) {
    const auto normalized = core::to_lower_ascii(core::trim(value));
    for (const auto& choice : browser_choices()) {
        if (normalized == choice) return normalized;
    }
    return BROWSER_EDGE;
}

std::string windows_version_text(const std::optional<platform::OsVersion>& version) {
    if (!version) return "未知";
    const auto numbers = std::to_string(version->major) + "." + std::to_string(version->minor) +
                         "." + std::to_string(version->build);
    if (platform::is_windows_7(version)) return "Windows 7 (" + numbers + ")";
    if (version->major == 10) return "Windows 10/11 (" + numbers + ")";
    return "Windows (" + numbers + ")";
}

std::optional<std::filesystem::path> find_browser_executable(BrowserHost& host,
                                                             const std::string& choice) {
    const auto& kind = kind_of(choice);
    const auto home = host.home_directory();
    std::vector<std::filesystem::path> candidates;
    if (const auto value = host.environment(kind.environment_variable); value && !value->empty()) {
        candidates.push_back(core::path_from_utf8(*value));
    }
    candidates.push_back(core::path_from_utf8(kind.program_files));
    candidates.push_back(core::path_from_utf8(kind.program_files_x86));
    if (!home.empty()) candidates.push_back(home / core::path_from_utf8(kind.local_app_data));
    for (const auto& candidate : candidates) {
        if (host.file_exists(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<BrowserResolution> BrowserManager::locate(const std::string& choice, bool fell_back) {
    log(kind_of(choice).searching_line);
    const auto found = find_browser_executable(*deps_.host, choice);
    if (!found) return std::nullopt;
    const auto path = core::path_to_utf8(*found);
    log("浏览器检测：已找到浏览器路径 " + path);
    return describe(choice, path, fell_back);
}

BrowserResolution BrowserManager::describe(const std::string& choice, const std::string& path,
                                           bool fell_back) {
    BrowserResolution browser{path, choice,       browser_display_names().at(choice),
                              "",   std::nullopt, fell_back};
    log("浏览器检测：正在读取浏览器版本号。");
    try {
        const auto version = deps_.host->file_version(core::path_from_utf8(path));
        browser.version_text = version.text;
        browser.version_major = version.major;
    } catch (const std::exception& error) {
        spdlog::warn("浏览器版本检测失败: {}", error.what());
    }
    if (!browser.version_major) {
        browser.version_text.clear();
        log("浏览器检测：未能从浏览器文件读取版本号，将跳过版本判断以避免打开额外浏览器窗口。");
        log("浏览器检测：未读取到" + browser.display_name + "版本号。");
    } else {
        log("浏览器检测：" + browser.display_name + "版本 " + browser.version_text + "。");
    }
    return browser;
}

BrowserResolution BrowserManager::resolve_browser() {
    const auto& choice = browser_choice_;
    if (choice == BROWSER_EDGE) {
        if (auto edge = locate(BROWSER_EDGE, false)) return *edge;
        log("浏览器检测：未找到微软 Edge 浏览器，尝试检测谷歌浏览器。");
        if (auto chrome = locate(BROWSER_CHROME, true)) return *chrome;
        throw BrowserManagerError(
            "未找到微软 Edge 浏览器，也未找到谷歌浏览器，请先安装浏览器后重试");
    }
    if (choice == BROWSER_CHROME || choice == BROWSER_AUTO) {
        if (auto chrome = locate(BROWSER_CHROME, false)) return *chrome;
        if (auto edge = locate(BROWSER_EDGE, choice == BROWSER_CHROME)) return *edge;
        throw BrowserManagerError(
            "未找到谷歌浏览器，也未找到微软 Edge 浏览器，请先安装浏览器后重试");
    }
    throw BrowserManagerError("浏览器选择无效");
}

}  // namespace kestrova::taxsite
