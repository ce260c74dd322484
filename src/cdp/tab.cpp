#include "cdp/tab.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "cdp/endpoints.h"
#include "cdp/errors.h"
#include "cdp/page_scripts.h"
#include "cdp/transport.h"
#include "core/text.h"

namespace kestrova::cdp {

namespace {

// Errors that mean the document went away under the command (a navigation): a wait runs again.
bool is_navigation_error(const CdpError& error) {
    const std::string text = error.what();
    return core::contains(text, "Execution context was destroyed") ||
           core::contains(text, "Cannot find default execution context") ||
           core::contains(text, "Cannot find context with specified id") ||
           core::contains(text, "Inspected target navigated or closed");
}

bool is_detached_error(const CdpError& error) {
    const std::string text = error.what();
    return core::contains(text, "KESTROVA_DETACHED") ||
           core::contains(text, "Could not find object with given id") ||
           core::contains(text, "Cannot find context with specified id") ||
           core::contains(text, "Execution context was destroyed");
}

std::string exception_text(const nlohmann::json& details) {
    if (const auto exception = details.find("exception"); exception != details.end()) {
        if (const auto description = exception->find("description");
            description != exception->end() && description->is_string()) {
            return description->get<std::string>();
        }
        if (const auto value = exception->find("value"); value != exception->end())
            return value->dump();
    }
    return details.value("text", std::string("script failed"));
}

// The plain value of an evaluation's result object.
nlohmann::json plain_value(const nlohmann::json& reply) {
    if (const auto details = reply.find("exceptionDetails"); details != reply.end()) {
        throw ScriptError("page script failed: " + exception_text(*details));
    }
    const auto& result = reply.at("result");
    if (const auto value = result.find("value"); value != result.end()) return *value;
    return nullptr;
}

bool helpers_missing(const nlohmann::json& reply) {
    const auto details = reply.find("exceptionDetails");
    return details != reply.end() && reports_missing_helpers(exception_text(*details));
}

nlohmann::json remote_object(const nlohmann::json& reply) {
    if (const auto details = reply.find("exceptionDetails"); details != reply.end()) {
        throw ScriptError("page script failed: " + exception_text(*details));
    }
    return reply.at("result");
}

constexpr std::chrono::milliseconds SCRIPT_GRACE{5000};
constexpr std::chrono::milliseconds WAIT_POLL_INTERVAL{50};

}  // namespace

Tab::Tab(std::unique_ptr<Connection> connection, std::string target_id,
         std::shared_ptr<DownloadNamer> namer)
    : target_id_(std::move(target_id)),
      namer_(std::move(namer)),
      connection_(std::move(connection)) {
    if (!namer_) namer_ = std::make_shared<DownloadNamer>();
}

std::shared_ptr<Tab> Tab::attach(int port, const std::string& target_id,
                                 std::shared_ptr<DownloadNamer> namer) {
    if (target_id.empty()) throw CdpError("no target id");
    const std::string url = "ws://" + std::string(LOOPBACK_HOST) + ":" + std::to_string(port) +
                            "/devtools/page/" + target_id;
    return over(std::make_unique<Connection>(connect_websocket(url, CONNECT_TIMEOUT)), target_id,
                std::move(namer));
}

std::shared_ptr<Tab> Tab::over(std::unique_ptr<Connection> connection, std::string target_id,
                               std::shared_ptr<DownloadNamer> namer) {
    auto tab = std::make_shared<Tab>(std::move(connection), std::move(target_id), std::move(namer));
    tab->start();
    return tab;
}

void Tab::start() {
    std::weak_ptr<Tab> weak = weak_from_this();
    connection_->subscribe("", [weak](const Event& event) {
        if (const auto tab = weak.lock()) tab->on_event(event);
    });
    namer_->listen(*connection_);
    // Runtime reports every frame's default context (existing ones before its reply); auto-attach
    // brings the cross-origin frames, which run in their own sessions.
    call("Runtime.enable", nlohmann::json::object());
    // Scripts for new documents run only with the page domain on.
    call("Page.enable", nlohmann::json::object());
    call("Target.setAutoAttach",
         {{"autoAttach", true}, {"waitForDebuggerOnStart", false}, {"flatten", true}});
    install_on_new_documents(*helpers());
}

std::shared_ptr<const PageHelpers> Tab::helpers() const {
    std::lock_guard lock(helpers_mutex_);
    return helpers_;
}

void Tab::install_on_new_documents(const PageHelpers& helpers) {
    std::string previous;
    {
        std::lock_guard lock(helpers_mutex_);
        previous = std::exchange(new_document_script_, std::string());
    }
    if (!previous.empty()) {
        connection_->post("Page.removeScriptToEvaluateOnNewDocument", {{"identifier", previous}});
    }
    const auto added =
        call("Page.addScriptToEvaluateOnNewDocument", {{"source", helpers.installer()}});
    std::lock_guard lock(helpers_mutex_);
    new_document_script_ = added.value("identifier", std::string());
}

void Tab::add_page_modules(const std::vector<PageModule>& added) {
    std::shared_ptr<const PageHelpers> changed;
    {
        std::lock_guard lock(helpers_mutex_);
        auto modules = helpers_->modules();
        bool differs = false;
        for (const auto& module : added) {
            const auto same_name = std::find_if(modules.begin(), modules.end(), [&](const auto& m) {
                return m.name == module.name;
            });
            if (same_name == modules.end()) {
                modules.push_back(module);
                differs = true;
            } else if (same_name->source != module.source) {
                *same_name = module;
                differs = true;
            }
        }
        if (!differs) return;
        helpers_ = changed = std::make_shared<PageHelpers>(std::move(modules));
    }
    install_on_new_documents(*changed);
}

void Tab::on_event(const Event& event) {
    if (event.method == "Runtime.executionContextCreated") {
        const auto& context = event.params.at("context");
        const auto aux = context.value("auxData", nlohmann::json::object());
        if (!aux.value("isDefault", false)) return;
        std::lock_guard lock(frames_mutex_);
        default_contexts_[{event.session_id, aux.value("frameId", std::string())}] =
            context.value("id", 0);
    } else if (event.method == "Runtime.executionContextDestroyed") {
        const int id = event.params.value("executionContextId", 0);
        std::lock_guard lock(frames_mutex_);
        std::erase_if(default_contexts_, [&](const auto& entry) {
            return entry.first.first == event.session_id && entry.second == id;
        });
    } else if (event.method == "Runtime.executionContextsCleared") {
        std::lock_guard lock(frames_mutex_);
        std::erase_if(default_contexts_,
                      [&](const auto& entry) { return entry.first.first == event.session_id; });
    } else if (event.method == "Target.attachedToTarget") {
        const auto session = event.params.value("sessionId", std::string());
        const auto info = event.params.value("targetInfo", nlohmann::json::object());
        if (info.value("type", std::string()) != "iframe") return;
        {
            std::lock_guard lock(frames_mutex_);
            frame_sessions_[info.value("targetId", std::string())] = session;
        }
        connection_->post("Runtime.enable", nlohmann::json::object(), session);
        connection_->post(
            "Target.setAutoAttach",
            {{"autoAttach", true}, {"waitForDebuggerOnStart", false}, {"flatten", true}}, session);
    } else if (event.method == "Target.detachedFromTarget") {
        const auto session = event.params.value("sessionId", std::string());
        std::lock_guard lock(frames_mutex_);
        std::erase_if(frame_sessions_, [&](const auto& entry) { return entry.second == session; });
        std::erase_if(default_contexts_,
                      [&](const auto& entry) { return entry.first.first == session; });
    }
}

nlohmann::json Tab::call(const std::string& method, const nlohmann::json& params,
                         std::chrono::milliseconds timeout, const std::string& session_id) {
    return connection_->call(method, params, timeout, session_id);
}

std::string Tab::url() {
    return call("Target.getTargetInfo", nlohmann::json::object())["targetInfo"].value(
        "url", std::string());
}

std::string Tab::title() {
    return call("Target.getTargetInfo", nlohmann::json::object())["targetInfo"].value(
        "title", std::string());
}

nlohmann::json Tab::evaluate(const std::string& expression, std::chrono::milliseconds timeout) {
    return plain_value(
        call("Runtime.evaluate",
             {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}},
             timeout + SCRIPT_GRACE));
}

std::vector<FrameInfo> Tab::frames() {
    std::vector<FrameInfo> frames;
    std::map<std::string, std::string> sessions;
    {
        std::lock_guard lock(frames_mutex_);
        sessions = frame_sessions_;
    }
    std::set<std::string> listed;
    // Depth first in document order; the frame tree of a cross-origin frame lives in its session.
    std::function<void(const nlohmann::json&, const std::string&)> walk =
        [&](const nlohmann::json& node, const std::string& session) {
            for (const auto& child : node.value("childFrames", nlohmann::json::array())) {
                const auto& frame = child.at("frame");
                FrameInfo info{frame.value("id", std::string()), frame.value("url", std::string()),
                               frame.value("name", std::string()), session};
                if (!listed.insert(info.frame_id).second) continue;
                if (const auto found = sessions.find(info.frame_id); found != sessions.end()) {
                    info.session_id = found->second;
                    frames.push_back(info);
                    try {
                        walk(call("Page.getFrameTree", nlohmann::json::object(),
                                  Connection::DEFAULT_TIMEOUT, found->second)["frameTree"],
                             found->second);
                    } catch (const CdpError&) {
                        // The frame went away while it was listed.
                    }
                    continue;
                }
                frames.push_back(info);
                walk(child, session);
            }
        };
    walk(call("Page.getFrameTree", nlohmann::json::object())["frameTree"], "");
    for (const auto& [frame_id, session] : sessions) {
        if (listed.count(frame_id) == 0) frames.push_back({frame_id, "", "", session});
    }
    return frames;
}

Tab::EvaluationTarget Tab::target_of(const FrameInfo& frame) {
    std::lock_guard lock(frames_mutex_);
    const auto root = frame_sessions_.find(frame.frame_id);
    const bool session_root = root != frame_sessions_.end() && root->second == frame.session_id;
    // The root frame of a cross-origin session is that session's default target; any other frame
    // needs its own default context.
    if (session_root) return {std::nullopt, frame.session_id};
    const auto found = default_contexts_.find({frame.session_id, frame.frame_id});
    if (found == default_contexts_.end())
        throw CdpError("frame " + frame.frame_id + " has no document");
    return {found->second, frame.session_id};
}

nlohmann::json Tab::evaluate_in_frame(const FrameInfo& frame, const std::string& expression,
                                      std::chrono::milliseconds timeout) {
    const auto target = target_of(frame);
    nlohmann::json params = {
        {"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}};
    if (target.context_id) params["contextId"] = *target.context_id;
    return plain_value(call("Runtime.evaluate", params, timeout + SCRIPT_GRACE, target.session_id));
}

nlohmann::json Tab::evaluate_with_helpers(std::string_view body, const nlohmann::json& args,
                                          bool by_value, const EvaluationTarget& target,
                                          std::chrono::milliseconds timeout) {
    const auto page_helpers = helpers();
    nlohmann::json params = {{"expression", page_helpers->call_expression(body, args)},
                             {"returnByValue", by_value},
                             {"awaitPromise", true}};
    if (target.context_id) params["contextId"] = *target.context_id;
    auto reply = call("Runtime.evaluate", params, timeout, target.session_id);
    if (!helpers_missing(reply)) return reply;
    nlohmann::json install = {{"expression", page_helpers->installer()}, {"returnByValue", true}};
    if (target.context_id) install["contextId"] = *target.context_id;
    plain_value(call("Runtime.evaluate", install, timeout, target.session_id));
    return call("Runtime.evaluate", params, timeout, target.session_id);
}

nlohmann::json Tab::evaluate_helpers(std::string_view body, const nlohmann::json& args,
                                     std::chrono::milliseconds timeout) {
    return plain_value(evaluate_with_helpers(body, args, true, {}, timeout + SCRIPT_GRACE));
}

nlohmann::json Tab::evaluate_helpers_in_frame(const FrameInfo& frame, std::string_view body,
                                              const nlohmann::json& args,
                                              std::chrono::milliseconds timeout) {
    return plain_value(
        evaluate_with_helpers(body, args, true, target_of(frame), timeout + SCRIPT_GRACE));
}

nlohmann::json Tab::call_on_element(const std::string& object_id, const std::string& session_id,
                                    std::string_view body, const nlohmann::json& args,
                                    bool by_value) {
    nlohmann::json arguments = nlohmann::json::array();
    for (const auto& arg : args) arguments.push_back({{"value", arg}});
    const auto page_helpers = helpers();
    const nlohmann::json params = {{"functionDeclaration", page_helpers->call_function(body)},
                                   {"objectId", object_id},
                                   {"arguments", arguments},
                                   {"returnByValue", by_value},
                                   {"awaitPromise", true}};
    try {
        auto reply =
            call("Runtime.callFunctionOn", params, Connection::DEFAULT_TIMEOUT, session_id);
        if (helpers_missing(reply)) {
            // The element's document has no helpers yet: install them there and call again.
            plain_value(call("Runtime.callFunctionOn",
                             {{"functionDeclaration",
                               "function() { return " + page_helpers->installer() + "; }"},
                              {"objectId", object_id},
                              {"returnByValue", true}},
                             Connection::DEFAULT_TIMEOUT, session_id));
            reply = call("Runtime.callFunctionOn", params, Connection::DEFAULT_TIMEOUT, session_id);
        }
        return by_value ? plain_value(reply) : remote_object(reply);
    } catch (const TargetClosedError&) {
        throw;
    } catch (const CdpError& error) {
        if (is_detached_error(error)) throw ElementDetachedError();
        throw;
    }
}

void Tab::release_object(const std::string& object_id, const std::string& session_id) {
    connection_->post("Runtime.releaseObject", {{"objectId", object_id}}, session_id);
}

std::optional<Element> Tab::element_from(const nlohmann::json& remote_object,
                                         const std::string& session_id) {
    const auto object_id = remote_object.find("objectId");
    if (remote_object.value("subtype", std::string()) != "node" ||
        object_id == remote_object.end()) {
        return std::nullopt;
    }
    return Element(shared_from_this(), object_id->get<std::string>(), session_id);
}

std::vector<Element> Tab::elements_from_array(const nlohmann::json& remote_object,
                                              const std::string& session_id) {
    std::vector<Element> elements;
    const auto array_id = remote_object.find("objectId");
    if (array_id == remote_object.end()) return elements;
    const auto properties =
        call("Runtime.getProperties", {{"objectId", *array_id}, {"ownProperties", true}},
             Connection::DEFAULT_TIMEOUT, session_id);
    std::vector<std::pair<std::size_t, Element>> indexed;
    for (const auto& property : properties.value("result", nlohmann::json::array())) {
        const auto name = property.value("name", std::string());
        if (name.empty() ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        if (auto element =
                element_from(property.value("value", nlohmann::json::object()), session_id)) {
            indexed.emplace_back(std::stoul(name), std::move(*element));
        }
    }
    std::sort(indexed.begin(), indexed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& entry : indexed) elements.push_back(std::move(entry.second));
    release_object(array_id->get<std::string>(), session_id);
    return elements;
}

void Tab::set_wait_clock(std::shared_ptr<WaitClock> clock) {
    wait_clock_ = clock ? std::move(clock) : steady_wait_clock();
}

std::optional<Element> Tab::wait_for(const Locator& locator, const Element* scope,
                                     const std::string& relation, std::size_t index, bool displayed,
                                     std::chrono::milliseconds timeout) {
    // Polled from here, one look per round: the page's own timers are held back by the browser
    // while its window is minimised or in the background, and a wait must still end on time.
    const auto deadline = wait_clock_->now() + timeout;
    const nlohmann::json locator_json = locator;
    std::optional<Element> found;
    poll_until(*wait_clock_, wait_stop_, timeout, WAIT_POLL_INTERVAL, [&] {
        try {
            nlohmann::json reply;
            if (scope != nullptr) {
                reply = call_on_element(
                    scope->object_id(), "",
                    "return K.firstRelated(args[0], K.ensureAttached(this), args[1], args[2], "
                    "args[3]);",
                    nlohmann::json::array({locator_json, relation, index, displayed}), false);
            } else {
                reply = remote_object(evaluate_with_helpers(
                    "return K.firstRelated(args[0], null, null, args[1], args[2]);",
                    nlohmann::json::array({locator_json, index, displayed}), false, {},
                    SCRIPT_GRACE));
            }
            found = element_from(reply, "");
        } catch (const ElementDetachedError&) {
            throw;
        } catch (const CdpError& error) {
            // A navigation destroyed the document under the look: look again in the new one.
            if (!is_navigation_error(error) || wait_clock_->now() >= deadline) throw;
        }
        return found.has_value();
    });
    return found;
}

std::optional<Element> Tab::find(const Locator& locator, std::chrono::milliseconds timeout) {
    return wait_for(locator, nullptr, "", 0, false, timeout);
}

std::optional<Element> Tab::wait_displayed(const Locator& locator,
                                           std::chrono::milliseconds timeout) {
    return wait_for(locator, nullptr, "", 0, true, timeout);
}

std::vector<Element> Tab::find_all(const Locator& locator) {
    const nlohmann::json locator_json = locator;
    return elements_from_array(
        remote_object(evaluate_with_helpers("return K.matchAll(args[0]);",
                                            nlohmann::json::array({locator_json}), false, {},
                                            Connection::DEFAULT_TIMEOUT)),
        "");
}

void Tab::mouse_move(double x, double y) {
    call("Input.dispatchMouseEvent",
         {{"type", "mouseMoved"}, {"x", x}, {"y", y}, {"button", "none"}});
}

void Tab::mouse_click(double x, double y) {
    mouse_move(x, y);
    for (const char* type : {"mousePressed", "mouseReleased"}) {
        call("Input.dispatchMouseEvent", {{"type", type},
                                          {"x", x},
                                          {"y", y},
                                          {"button", "left"},
                                          {"buttons", 1},
                                          {"clickCount", 1}});
    }
}

void Tab::press_tab() {
    call("Input.dispatchKeyEvent",
         {{"type", "rawKeyDown"}, {"key", "Tab"}, {"code", "Tab"}, {"windowsVirtualKeyCode", 9}});
    call("Input.dispatchKeyEvent",
         {{"type", "keyUp"}, {"key", "Tab"}, {"code", "Tab"}, {"windowsVirtualKeyCode", 9}});
}

void Tab::press_backspace() {
    call("Input.dispatchKeyEvent", {{"type", "rawKeyDown"},
                                    {"key", "Backspace"},
                                    {"code", "Backspace"},
                                    {"windowsVirtualKeyCode", 8}});
    call("Input.dispatchKeyEvent", {{"type", "keyUp"},
                                    {"key", "Backspace"},
                                    {"code", "Backspace"},
                                    {"windowsVirtualKeyCode", 8}});
}

void Tab::insert_text(const std::string& text) {
    if (text.empty()) return;
    call("Input.insertText", {{"text", text}});
}

std::string Tab::capture_screenshot_base64() {
    return call("Page.captureScreenshot", {{"format", "png"}}).value("data", std::string());
}

void Tab::set_download_directory(const std::filesystem::path& directory) {
    std::filesystem::create_directories(directory);
    namer_->set_directory(*connection_, directory);
}

std::optional<std::filesystem::path> Tab::download_directory() const { return namer_->directory(); }

void Tab::set_next_download_name(const std::string& file_name) { namer_->set_next_name(file_name); }

}  // namespace kestrova::cdp
