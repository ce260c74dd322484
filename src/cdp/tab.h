#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cdp/connection.h"
#include "cdp/download_namer.h"
#include "cdp/element.h"
#include "cdp/locator.h"

namespace kestrova::cdp {

// A child frame of the tab's document, same-origin or cross-origin (then in its own session).
struct FrameInfo {
    std::string frame_id;
    std::string url;
    std::string name;
    std::string session_id;  // empty for frames rendered with the top document
};

// One attached page target over its own WebSocket. Thread-compatible: one caller at a time.
class Tab : public std::enable_shared_from_this<Tab> {
  public:
    static constexpr std::chrono::milliseconds CONNECT_TIMEOUT{5000};
    // Look-ups without a stated time-out wait this long.
    static constexpr std::chrono::milliseconds DEFAULT_FIND_TIMEOUT{10000};

    // Attaches to the page target with that id on the loopback debugging port. The namer, when
    // given, is shared with the browser so that either may name downloads.
    static std::shared_ptr<Tab> attach(int port, const std::string& target_id,
                                       std::shared_ptr<DownloadNamer> namer = nullptr);
    // Over an existing connection (tests use a scripted transport).
    static std::shared_ptr<Tab> over(std::unique_ptr<Connection> connection, std::string target_id,
                                     std::shared_ptr<DownloadNamer> namer = nullptr);

    const std::string& target_id() const { return target_id_; }
    std::string url();
    std::string title();

    // Runs a page expression in the top document (promises awaited) and answers its value as plain
    // data (undefined becomes null). Throws ScriptError when the script throws.
    nlohmann::json evaluate(const std::string& expression,
                            std::chrono::milliseconds timeout = Connection::DEFAULT_TIMEOUT);
    std::vector<FrameInfo> frames();
    nlohmann::json evaluate_in_frame(
        const FrameInfo& frame, const std::string& expression,
        std::chrono::milliseconds timeout = Connection::DEFAULT_TIMEOUT);

    // The first match, waiting up to the time-out for one; nothing when none showed up.
    std::optional<Element> find(const Locator& locator,
                                std::chrono::milliseconds timeout = DEFAULT_FIND_TIMEOUT);
    std::vector<Element> find_all(const Locator& locator);
    // The first displayed match, waiting up to the time-out; nothing at the time-out.
    std::optional<Element> wait_displayed(const Locator& locator,
                                          std::chrono::milliseconds timeout = DEFAULT_FIND_TIMEOUT);

    void mouse_click(double x, double y);
    void mouse_move(double x, double y);
    void press_tab();
    void press_backspace();
    void insert_text(const std::string& text);

    // Downloads of this tab's browser go to the directory, under the names the namer gives them.
    void set_download_directory(const std::filesystem::path& directory);
    // The directory that the browser accepted last; nothing before the first successful set.
    std::optional<std::filesystem::path> download_directory() const;
    // The file name of the next download that begins.
    void set_next_download_name(const std::string& file_name);

    // Internal to the library: element operations and waits.
    nlohmann::json call(const std::string& method, const nlohmann::json& params,
                        std::chrono::milliseconds timeout = Connection::DEFAULT_TIMEOUT,
                        const std::string& session_id = {});
    nlohmann::json call_on_element(const std::string& object_id, const std::string& session_id,
                                   const std::string& body, const nlohmann::json& args,
                                   bool by_value);
    std::optional<Element> element_from(const nlohmann::json& remote_object,
                                        const std::string& session_id);
    std::vector<Element> elements_from_array(const nlohmann::json& remote_object,
                                             const std::string& session_id);
    std::optional<Element> wait_for(const Locator& locator, const Element* scope,
                                    const std::string& relation, std::size_t index, bool displayed,
                                    std::chrono::milliseconds timeout);

    Tab(std::unique_ptr<Connection> connection, std::string target_id,
        std::shared_ptr<DownloadNamer> namer);

  private:
    void start();
    void on_event(const Event& event);

    std::string target_id_;
    std::shared_ptr<DownloadNamer> namer_;
    mutable std::mutex frames_mutex_;
    std::map<std::pair<std::string, std::string>, int>
        default_contexts_;                               // (session, frame) -> context
    std::map<std::string, std::string> frame_sessions_;  // frame/target id -> session
    // Last, so that it goes first: its reader thread calls into the members above until it ends.
    std::unique_ptr<Connection> connection_;
};

}  // namespace kestrova::cdp
