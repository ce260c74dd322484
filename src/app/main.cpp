#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>

#include <spdlog/spdlog.h>

#include "api/merchant_client_api.h"
#include "app/gui_application.h"
#include "app/main_window_launch.h"
#include "app/program_arguments.h"
#include "app/qt_startup_feedback.h"
#include "app/startup_sequence.h"
#include "app/update_shell.h"
#include "core/data_dir_layout.h"
#include "core/logging.h"
#include "platform/desktop.h"

namespace {

using namespace kestrova;

constexpr int STARTUP_FAILED_STATUS = 3;
constexpr int VERSION_CHECK_TIMEOUT_SECONDS = 5;

app::StartupCollaborators production_collaborators() {
    app::StartupCollaborators c;
    c.build = app::this_build();
    c.environment = core::process_environment();
    c.already_running_message = app::show_already_running_message;
    c.make_feedback = [] { return std::make_unique<app::QtStartupFeedback>(); };
    c.fetch_update_info = [](const std::string& base_url) {
        api::MerchantClientApi client{base_url, "", "", "", VERSION_CHECK_TIMEOUT_SECONDS};
        return client.latest_version();
    };
    app::UpdateShellDependencies shell;
    shell.build = c.build;
    shell.open_url = platform::open_url;
    c.start_update = [shell](const core::UpdateDecision& decision,
                             const std::filesystem::path& data_dir,
                             app::StartupFeedback& feedback) {
        app::start_update_from_shell(decision, data_dir, feedback, shell);
    };
    c.open_log_file = [](const std::filesystem::path& data_dir) {
        core::enable_file_log(core::client_log_path(data_dir));
    };
    c.load_main_window = [] { return app::MainWindowRunner(app::run_main_window_if_display); };
    return c;
}

void show_startup_failure(const std::string& message) {
    spdlog::critical("start-up failed: {}", message);
    if (app::gui_application() == nullptr) {
        std::cerr << "客户端启动失败：" << message << '\n';
        return;
    }
    QMessageBox::critical(nullptr, QStringLiteral("客户端启动失败"),
                          QString::fromStdString(message));
}

}  // namespace

int main(int argc, char** argv) {
    core::configure_logging();
    const std::vector<std::string> args = app::program_arguments(argc, argv);
    int status = STARTUP_FAILED_STATUS;
    try {
        status = app::run_startup(args, production_collaborators());
    } catch (const std::exception& error) {
        show_startup_failure(error.what());
    }
    // Background threads may still run: end without destroying globals under them.
    spdlog::shutdown();
    std::fflush(nullptr);
    std::quick_exit(status);
}
