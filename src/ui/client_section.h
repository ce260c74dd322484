#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "api/merchant_client_api.h"
#include "sync/ui_message_router.h"
#include "sync/ui_queue.h"

class QWidget;

namespace kestrova::store {
class ClientStore;
}

namespace kestrova::ui {

class InputPrompter;
class MessagePresenter;
class TaskLogRelay;
struct VerificationPause;

// What a section gets from the main window when it is created.
struct SectionContext {
    store::ClientStore& store;
    // A fresh session client whenever the section needs one.
    std::function<api::MerchantClientApi()> build_api;
    std::filesystem::path data_dir;
    // The manual entry section created a task: the tasks list reloads, the indicators update.
    std::function<void()> on_manual_task_created;
    // A section changed the cached invoice subjects (the settings, the manual entry's fetch):
    // every subject filter is rebuilt.
    std::function<void()> on_subjects_changed;
    // The settings section changed the password (the new one is not kept): the login ends.
    std::function<void(const std::string&)> on_password_changed;
    // Background work the tasks section starts: the result upload (after a run, an edit) and the
    // delivery sender (after each recorded delivery).
    std::function<void()> trigger_task_result_sync;
    std::function<void()> wake_delivery_sender;
    // The message boxes and small prompts, behind their seams.
    MessagePresenter* messages = nullptr;
    InputPrompter* prompts = nullptr;
    // Runs a job off the UI thread; the job hands its results back through a UiDispatcher.
    std::function<void(std::function<void()>)> run_in_background{};
    // Opens a file or a folder with the desktop's handler; false when that failed.
    std::function<bool(const std::filesystem::path&)> open_path{};
    // Writes a line to the tasks section's run log; callable from any thread.
    std::function<void(const std::string&)> write_task_log{};
    // What write_task_log writes through; the tasks section attaches its run log to it.
    std::shared_ptr<TaskLogRelay> task_log{};
    // The window's message queue (the official quota a section's call brought back).
    std::shared_ptr<sync::UiQueue> ui_queue{};
    // Where a section subscribes to the drained queue messages it handles (outlives the section).
    sync::UiMessageRouter* ui_messages = nullptr;
    // Reloads the section under the key, once per drain when asked while messages are handled.
    std::function<void(const std::string&)> request_refresh{};
    // The update gate's pause of the installation check, which the tasks section sets for as
    // long as an auto-invoice run works (also from its worker, which may outlive the window).
    std::shared_ptr<VerificationPause> verification_pause{};
};

// One of the five areas of the main shell. The shell builds it once per shell, shows it when its
// navigation button is pressed, and forwards the refreshes that arrive for it.
class ClientSection {
  public:
    virtual ~ClientSection() = default;
    // Creates the section's widget as a child of parent and returns it (owned by parent).
    virtual QWidget* build(QWidget* parent) = 0;
    // The section became the visible one (history reloads its list here, settings re-reads the
    // account profile quietly).
    virtual void show() = 0;
    // Reload from the store (a sync step or another section changed its data).
    virtual void refresh() = 0;
    // The invoice subjects changed: rebuild the subject filter and reload.
    virtual void subject_filter_changed() = 0;
    // Work the section runs that leaving it (a logout, closing the window) would cut short, and
    // its stop.
    virtual bool runs_work() const { return false; }
    virtual void stop_work() {}
    // A dry run of the tax-site road ("试开票"), in the section that drives the site.
    virtual void start_dry_run() {}
};

using SectionFactory = std::function<std::unique_ptr<ClientSection>(const SectionContext&)>;

// The area of a section that has not been built yet: it says so and shows nothing else.
class UnavailableSection final : public ClientSection {
  public:
    explicit UnavailableSection(std::string label) : label_(std::move(label)) {}
    QWidget* build(QWidget* parent) override;
    void show() override {}
    void refresh() override {}
    void subject_filter_changed() override {}

  private:
    std::string label_;
};

// "「{label}」功能尚未在此版本中提供。"
std::string unavailable_section_text(const std::string& label);

}  // namespace kestrova::ui
