#include "app/client_program.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>

#include <spdlog/spdlog.h>

#include "app/gui_application.h"
#include "app/qt_startup_feedback.h"
#include "app/update_wiring.h"
#include "core/data_dir_layout.h"
#include "core/logging.h"
#include "platform/program_arguments.h"

namespace kestrova::app {

namespace {

constexpr int STARTUP_FAILED_STATUS = 3;

StartupCollaborators production_collaborators(MainWindowRunner main_window) {
    StartupCollaborators c;
    c.build = this_build();
    c.environment = core::process_environment();
    c.already_running_message = show_already_running_message;
    c.make_feedback = [] { return std::make_unique<QtStartupFeedback>(); };
    c.fetch_update_info = service_update_info_fetcher();
    c.start_update = production_update_starter(c.build);
    c.open_log_file = [](const std::filesystem::path& data_dir) {
        core::enable_file_log(core::client_log_path(data_dir));
    };
    c.load_main_window = [main_window = std::move(main_window)] { return main_window; };
    return c;
}

void show_startup_failure(const std::string& message) {
    spdlog::critical("start-up failed: {}", message);
    if (gui_application() == nullptr) {
        std::cerr << "客户端启动失败：" << message << '\n';
        return;
    }
    QMessageBox::critical(nullptr, QStringLiteral("客户端启动失败"),
                          QString::fromStdString(message));
}

}  // namespace

int run_client_program(int argc, char** argv, MainWindowRunner main_window) {
    core::configure_logging();
    const std::vector<std::string> args = platform::program_arguments(argc, argv);
    int status = STARTUP_FAILED_STATUS;
    recover_interrupted_update_at_start(this_build());
    try {
        status = run_startup(args, production_collaborators(std::move(main_window)));
    } catch (const std::exception& error) {
        show_startup_failure(error.what());
    }
    spdlog::shutdown();
    std::fflush(nullptr);
    return status;
}

}  // namespace kestrova::app
