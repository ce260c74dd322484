#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>

#include <spdlog/spdlog.h>

#include "app/gui_application.h"
#include "app/main_window_launch.h"
#include "app/qt_startup_feedback.h"
#include "app/startup_sequence.h"
#include "app/update_wiring.h"
#include "core/data_dir_layout.h"
#include "core/logging.h"
#include "platform/program_arguments.h"

namespace {

using namespace kestrova;

constexpr int STARTUP_FAILED_STATUS = 3;

app::StartupCollaborators production_collaborators() {
    app::StartupCollaborators c;
    c.build = app::this_build();
    c.environment = core::process_environment();
    c.already_running_message = app::show_already_running_message;
    c.make_feedback = [] { return std::make_unique<app::QtStartupFeedback>(); };
    c.fetch_update_info = app::service_update_info_fetcher();
    c.start_update = app::production_update_starter(c.build);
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
    const std::vector<std::string> args = platform::program_arguments(argc, argv);
    int status = STARTUP_FAILED_STATUS;
    app::recover_interrupted_update_at_start(app::this_build());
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
