#include "ui/tasks_section.h"

#include "core/environment.h"
#include "taxsite/pace.h"
#include "ui/logic/task_messages.h"
#include "ui/main_shell.h"
#include "ui/merchant_client_app.h"
#include "ui/settings_prompts.h"
#include "ui/tasks_tab.h"

namespace kestrova::ui {

TasksEnvironment production_tasks_environment(MessagePresenter& messages,
                                              RunInBackground run_in_background) {
    static DialogSettingsPrompts prompts;
    TasksEnvironment environment;
    environment.messages = &messages;
    environment.prompts = &prompts;
    environment.run_in_background = std::move(run_in_background);
    environment.pace.factor = taxsite::pace_factor_from(core::process_environment());
    return environment;
}

TasksSection::TasksSection(const SectionContext& context, TasksEnvironment environment)
    : context_(context), environment_(std::move(environment)) {
    if (context_.ui_messages != nullptr) {
        messages_ = context_.ui_messages->subscribe(
            {std::begin(TASKS_MESSAGE_KINDS), std::end(TASKS_MESSAGE_KINDS)},
            [this](const sync::UiMessage& message) {
                if (tab_ != nullptr) tab_->handle_message(message);
            });
    }
}

QWidget* TasksSection::build(QWidget* parent) {
    tab_ = new TasksTab(context_, environment_, parent);
    // The history section and the start-up clean-up write here too.
    if (context_.task_log) context_.task_log->attach(tab_->run_log_writer());
    just_built_ = true;
    QMetaObject::invokeMethod(
        tab_, [this] { just_built_ = false; }, Qt::QueuedConnection);
    return tab_;
}

void TasksSection::show() {
    if (tab_ == nullptr) return;
    if (just_built_) {
        just_built_ = false;
        return;
    }
    tab_->refresh_task_list();
}

void TasksSection::refresh() {
    if (tab_ != nullptr) tab_->refresh_task_list();
}

void TasksSection::subject_filter_changed() {
    if (tab_ != nullptr) tab_->refresh_subject_filter_controls();
}

bool TasksSection::runs_work() const { return tab_ != nullptr && tab_->run_active(); }

void TasksSection::stop_work() {
    if (tab_ != nullptr) tab_->stop_auto_invoice();
}

void TasksSection::start_dry_run() {
    if (tab_ != nullptr) tab_->start_dry_run();
}

void TasksSection::log(const std::string& message) {
    if (tab_ != nullptr) tab_->log(message);
}

void install_tasks_section(AppEnvironment& env, TasksEnvironment tasks) {
    env.sections["tasks"] = [tasks = std::move(tasks)](const SectionContext& context) {
        return std::make_unique<TasksSection>(context, tasks);
    };
}

}  // namespace kestrova::ui
