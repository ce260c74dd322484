#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QString>

#include "ui/input_prompter.h"
#include "ui/logic/account_service.h"
#include "ui/merchant_client_app.h"
#include "ui/message_presenter.h"

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace kestrova::ui::testing {

// The one QApplication of a test program (offscreen unless the environment says otherwise),
// with XDG_RUNTIME_DIR pointing at a private 0700 folder.
void ensure_application();

// Runs the event loop until pending posted events (deferred deletes included) are handled.
void process_events();

// The folder the screenshot tests write their PNG files to (KESTROVA_SCREENSHOT_DIR), created.
std::filesystem::path screenshot_dir();

// Shows the window, lets it settle and writes its image as `name` into screenshot_dir().
void save_screenshot(QWidget& window, const char* name);

// Types text as an input method would commit it (works for Chinese, unlike key clicks).
void commit_text(QLineEdit* edit, const QString& text);
void commit_text(QLineEdit* edit, const std::string& utf8);
void commit_text(QPlainTextEdit* edit, const std::string& utf8);

// Runs the event loop until the condition holds; false when it still does not after the time
// (generous: a loaded machine is slow, and a passing test never waits for it).
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds patience = std::chrono::seconds(60));

struct ShownMessage {
    std::string kind;  // "warning", "error" or "information"
    std::string title;
    std::string text;
    std::string detail = {};  // the technical text the box keeps as its details
};

class RecordingPresenter final : public MessagePresenter {
  public:
    const ShownMessage& last() const { return shown.back(); }
    std::vector<ShownMessage> shown;

  protected:
    void show_message(MessageBoxKind kind, QWidget*, const std::string& title,
                      const MerchantMessage& message) override {
        shown.push_back({message_box_kind_name(kind), title, message.text, message.detail});
    }
};

// Answers the prompts from queues filled by the test (an empty queue cancels) and records them.
class ScriptedPrompter final : public InputPrompter {
  public:
    std::optional<std::string> ask_text(QWidget*, const std::string& title,
                                        const std::string& label,
                                        const std::string& initial) override;
    std::optional<int> ask_integer(QWidget*, const std::string& title, const std::string& label,
                                   int initial, int minimum, int maximum) override;

    std::deque<std::optional<std::string>> texts;
    std::deque<std::optional<int>> integers;
    struct Asked {
        std::string title;
        std::string label;
        std::string initial;
    };
    std::vector<Asked> asked;
};

// Background jobs on real threads, all joined when it goes (before the test's fixtures do).
class BackgroundThreads {
  public:
    ~BackgroundThreads() { join_all(); }
    std::function<void(std::function<void()>)> runner();
    void join_all();
    int started() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::thread> threads_;
};

// An environment for the window: the given service and presenter, background jobs kept until
// run_background_jobs (so a test decides when they happen), no real browser.
struct TestEnvironment {
    explicit TestEnvironment(AccountService& service);
    AppEnvironment make();
    void run_background_jobs();

    AccountService& service;
    RecordingPresenter messages;
    ScriptedPrompter prompts;
    std::vector<std::function<void()>> jobs;
    std::vector<std::string> opened_urls;
    std::vector<std::filesystem::path> opened_folders;
    bool folders_open = true;  // what the file manager answers
    int workers_requested = 0;
    std::filesystem::path brand_dir;
};

}  // namespace kestrova::ui::testing
