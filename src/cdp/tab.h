#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cdp/connection.h"
#include "cdp/download_namer.h"
#include "cdp/element.h"
#include "cdp/locator.h"
#include "cdp/page_scripts.h"
#include "cdp/wait_clock.h"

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

    // Adds modules to the page-side helpers of this tab (a module of the same name is replaced).
    // The helpers are installed in every new document and, on first use, in every existing one.
    void add_page_modules(const std::vector<PageModule>& modules);
    // Runs body (a function body) in the top document, or in a frame, with the DOM helpers as K,
    // the modules as M and args (a JSON array) as args, and answers its return value as plain data.
    // Throws ScriptError when the script throws.
    nlohmann::json evaluate_helpers(
        std::string_view body, const nlohmann::json& args = nlohmann::json::array(),
        std::chrono::milliseconds timeout = Connection::DEFAULT_TIMEOUT);
    nlohmann::json evaluate_helpers_in_frame(
        const FrameInfo& frame, std::string_view body,
        const nlohmann::json& args = nlohmann::json::array(),
        std::chrono::milliseconds timeout = Connection::DEFAULT_TIMEOUT);

    // The clock of every wait of this tab, and the stop that ends them (WaitStopped). The owner of
    // a run sets both and clears the stop when a wait must no longer be interrupted.
    void set_wait_clock(std::shared_ptr<WaitClock> clock);
    void set_wait_stop(std::stop_token stop) { wait_stop_ = std::move(stop); }
    WaitClock& wait_clock() const { return *wait_clock_; }
    const std::stop_token& wait_stop() const { return wait_stop_; }

    // Called when a click finds its element covered: the owner may clear what it knows can come
    // over the page (a prompt) and answer true, and the click looks once more.
    void set_cover_handler(std::function<bool()> handler) { cover_handler_ = std::move(handler); }
    bool clear_cover() { return cover_handler_ && cover_handler_(); }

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

    // The visible part of the page as a PNG, Base64-encoded as the browser sends it.
    std::string capture_screenshot_base64();

    // Downloads of this tab's browser go to the directory, under the names the namer gives them.
    void set_download_directory(const std::filesystem::path& directory);
    // The directory that the browser accepted last; nothing before the first successful set.
    std::optional<std::filesystem::path> download_directory() const;
    // The file name of the next download that begins.
    void set_next_download_name(const std::string& file_name);
    // The downloads' completions, for waiting on them.
    const DownloadNamer& downloads() const { return *namer_; }

    // Internal to the library: element operations and waits.
    nlohmann::json call(const std::string& method, const nlohmann::json& params,
                        std::chrono::milliseconds timeout = Connection::DEFAULT_TIMEOUT,
                        const std::string& session_id = {});
    nlohmann::json call_on_element(const std::string& object_id, const std::string& session_id,
                                   std::string_view body, const nlohmann::json& args,
                                   bool by_value);
    std::optional<Element> element_from(const nlohmann::json& remote_object,
                                        const std::string& session_id);
    std::vector<Element> elements_from_array(const nlohmann::json& remote_object,
                                             const std::string& session_id);
    std::optional<Element> wait_for(const Locator& locator, const Element* scope,
                                    const std::string& relation, std::size_t index, bool displayed,
                                    std::chrono::milliseconds timeout);
    // Lets the browser drop a remote object; does not wait for its answer.
    void release_object(const std::string& object_id, const std::string& session_id);

    Tab(std::unique_ptr<Connection> connection, std::string target_id,
        std::shared_ptr<DownloadNamer> namer);

  private:
    struct EvaluationTarget {
        std::optional<int> context_id;  // the default context of the session when absent
        std::string session_id;
    };

    void start();
    void on_event(const Event& event);
    std::shared_ptr<const PageHelpers> helpers() const;
    void install_on_new_documents(const PageHelpers& helpers);
    EvaluationTarget target_of(const FrameInfo& frame);
    // Runtime.evaluate of body with the helpers; installs them first where they are missing.
    nlohmann::json evaluate_with_helpers(std::string_view body, const nlohmann::json& args,
                                         bool by_value, const EvaluationTarget& target,
                                         std::chrono::milliseconds timeout);

    std::string target_id_;
    std::shared_ptr<DownloadNamer> namer_;
    mutable std::mutex frames_mutex_;
    std::map<std::pair<std::string, std::string>, int>
        default_contexts_;                               // (session, frame) -> context
    std::map<std::string, std::string> frame_sessions_;  // frame/target id -> session
    mutable std::mutex helpers_mutex_;
    std::shared_ptr<const PageHelpers> helpers_ = std::make_shared<PageHelpers>();
    std::string new_document_script_;  // identifier of the installer in new documents
    std::shared_ptr<WaitClock> wait_clock_ = steady_wait_clock();
    std::stop_token wait_stop_;
    std::function<bool()> cover_handler_;
    // Last, so that it goes first: its reader thread calls into the members above until it ends.
    std::unique_ptr<Connection> connection_;
};

}  // namespace kestrova::cdp
