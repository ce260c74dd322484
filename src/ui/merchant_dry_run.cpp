// The window's ways to a dry run ("试开票"): from "联系客服" and offered after a client update.
#include <QMessageBox>

#include <spdlog/spdlog.h>

#include "core/version.h"
#include "ui/logic/dry_run_report.h"
#include "ui/main_shell.h"
#include "ui/merchant_client_app.h"

namespace kestrova::ui {

void MerchantClientApp::start_dry_run() {
    if (!main_shell_) return;
    main_shell_->show_section("tasks");
    if (ClientSection* tasks = main_shell_->section("tasks")) tasks->start_dry_run();
}

void MerchantClientApp::offer_dry_run_after_update() {
    if (!main_shell_) return;
    const std::string running(core::VERSION);
    std::string seen;
    try {
        seen = store_.get_setting(DRY_RUN_SEEN_VERSION_KEY, "");
        if (seen != running) store_.set_setting(DRY_RUN_SEEN_VERSION_KEY, running);
    } catch (const std::exception& error) {
        // Not offered this time; the next start reads the setting again.
        spdlog::error("started version not recorded: {}", error.what());
        return;
    }
    if (!dry_run_offer_due(seen, running)) return;
    spdlog::info("client updated from {} to {}: dry run offered", seen, running);
    const bool yes =
        env_.ask_yes_no
            ? env_.ask_yes_no(this, DRY_RUN_BUTTON, DRY_RUN_UPDATE_QUESTION)
            : QMessageBox::question(this, QString::fromUtf8(DRY_RUN_BUTTON),
                                    QString::fromUtf8(DRY_RUN_UPDATE_QUESTION)) == QMessageBox::Yes;
    if (yes) start_dry_run();
}

}  // namespace kestrova::ui
