#include "app/client_environment.h"

#include <memory>

#include <QDateTime>

#include "app/sync_wiring.h"
#include "core/paths.h"
#include "core/service_urls.h"
#include "platform/desktop.h"
#include "ui/api_account_service.h"
#include "ui/client_style.h"
#include "ui/history_tab.h"
#include "ui/in_app_update.h"
#include "ui/input_prompter.h"
#include "ui/manual_entry_tab.h"
#include "ui/message_presenter.h"
#include "ui/pdf_cleanup_start.h"
#include "ui/review_section.h"
#include "ui/settings_section.h"
#include "ui/tasks_section.h"

namespace kestrova::app {

ui::AppEnvironment production_app_environment(sync::BackgroundJobs& jobs) {
    static ui::ApiAccountService account_service;
    static ui::MessageBoxPresenter messages;
    static ui::DialogPrompter prompts;
    ui::AppEnvironment env;
    env.account_service = &account_service;
    env.messages = &messages;
    env.prompts = &prompts;
    env.default_base_url = core::default_client_api_base_url();
    env.host_name = platform::host_name();
    env.brand_dir = ui::brand_directory();
    env.run_in_background = [&jobs](std::function<void()> job) { jobs.run(std::move(job)); };
    env.open_url = [](const std::string& url) { platform::open_url(url); };
    env.open_folder = [](const std::filesystem::path& folder) {
        return platform::open_url(core::path_to_utf8(folder));
    };
    env.local_hour_minute = [] {
        return ui::to_utf8(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm")));
    };
    const auto sync_wiring = std::make_shared<SyncWiring>(std::make_shared<core::SystemClock>());
    SyncWiring::install(sync_wiring, env.hooks);
    // The update gate holds the sync workers until the start-up update check allows them.
    ui::install_in_app_update(env, std::make_shared<const ui::InAppUpdateSetup>(
                                       ui::production_in_app_update_setup(env.run_in_background)));
    env.sections["settings"] = ui::settings_section_factory(
        ui::production_settings_environment(messages, env.run_in_background));
    ui::install_tasks_section(env,
                              ui::production_tasks_environment(messages, env.run_in_background));
    env.sections["history"] = ui::make_history_section;
    env.sections["manual"] = ui::make_manual_entry_section;
    env.hooks.start_pdf_cleanup = ui::start_startup_pdf_cleanup;
    ui::install_review_section(env, ui::production_review_environment(
                                        messages, [sync_wiring] { return sync_wiring->engine(); }));
    return env;
}

}  // namespace kestrova::app
