#include "app/main_window_launch.h"

#include <iostream>

#include <spdlog/spdlog.h>

#include "app/client_environment.h"
#include "app/gui_application.h"
#include "ui/main_window_runner.h"

namespace kestrova::app {

int run_main_window_if_display(store::ClientStore& store, bool startup_update_checked) {
    if (gui_application() == nullptr) {
        spdlog::warn("no display: the main window cannot open");
        std::cerr << "没有可用的显示器，客户端无法打开主窗口。\n";
        return 0;
    }
    // The sections' background calls are joined once the window is gone.
    sync::BackgroundJobs jobs;
    return ui::run_main_window(store, startup_update_checked, production_app_environment(jobs));
}

}  // namespace kestrova::app
