#include "ui/pdf_cleanup_start.h"

#include <chrono>
#include <exception>

#include <spdlog/spdlog.h>

#include "ui/logic/pdf_retention.h"
#include "ui/merchant_client_app.h"

namespace kestrova::ui {

void start_startup_pdf_cleanup(MerchantClientApp& app) {
    // The job keeps its own copies: it may outlive the window.
    app.run_in_background([store = app.store(), data_dir = app.data_dir(), log = app.task_log()] {
        try {
            log->write(run_startup_pdf_cleanup(store, data_dir, std::chrono::system_clock::now()));
        } catch (const std::exception& failure) {
            spdlog::error("invoice PDF clean-up failed: {}", failure.what());
        }
    });
}

}  // namespace kestrova::ui
