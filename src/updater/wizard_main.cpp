// KestrovaUpdater: the update wizard. The client starts it and exits; the wizard shows its window
// until the user closes it and never starts the client itself.
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>

#include <spdlog/spdlog.h>

#include "core/logging.h"
#include "core/paths.h"
#include "platform/dll_directory.h"
#include "platform/process.h"
#include "platform/program_arguments.h"
#include "update/apply_journal.h"
#include "update/updater_runtime.h"
#include "updater/update_wizard_window.h"
#include "updater/updater_command_line.h"

namespace {

using namespace kestrova;

constexpr int USAGE_ERROR_STATUS = 2;

struct ParsedCommandLine {
    std::optional<updater::WizardOptions> options;
    int exit_status = 0;
};

ParsedCommandLine parse(std::vector<std::string> args) {
    CLI::App app{std::string(updater::WINDOW_TITLE)};
    std::string install_dir;
    std::string staging_root;
    std::string wait_pid = "0";
    updater::WizardOptions options;
    std::string target_version;
    app.add_option("--install-dir", install_dir, "the client's install directory")
        ->required()
        ->check(updater::non_empty_path());
    app.add_option("--staging-root", staging_root, "the staging root")
        ->required()
        ->check(updater::non_empty_path());
    app.add_option("--manifest-url", options.manifest_url, "release manifest address")->required();
    app.add_option("--routes-url", options.routes_url, "route index address");
    app.add_option("--full-manifest-url", options.full_manifest_url, "full manifest address");
    app.add_flag("--force-full-repair", options.force_full_repair,
                 "ignore routes and compare against the full manifest");
    app.add_option("--download-url", options.download_url, "full installer address");
    app.add_option("--current-version", options.current_version, "installed client version");
    app.add_option("--target-version", target_version, "version being installed");
    updater::add_wait_pid_option(app, wait_pid, "the client's process id");
    if (const auto status = updater::parse_arguments(app, std::move(args), USAGE_ERROR_STATUS)) {
        return {std::nullopt, *status};
    }
    options.install_dir = std::filesystem::absolute(core::path_from_utf8(install_dir));
    options.staging_root = std::filesystem::absolute(core::path_from_utf8(staging_root));
    options.wait_pid = *update::parse_wait_pid(wait_pid);
    options.target_version = target_version.empty() ? "latest" : target_version;
    return {options, 0};
}

}  // namespace

int main(int argc, char** argv) {
    platform::use_private_dll_directory();
    const std::vector<std::string> args = platform::program_arguments(argc, argv);
    const ParsedCommandLine parsed = parse(args);
    if (!parsed.options) return parsed.exit_status;
    const updater::WizardOptions& options = *parsed.options;
    core::configure_logging();
    core::enable_file_log(update::updater_log_file(options.staging_root));
    spdlog::info("update wizard started (pid {}) as {} for {}", platform::current_process_id(),
                 args.front(), core::path_to_utf8(options.install_dir));
    // Before anything else: an update of this installation that was cut off is rolled back.
    try {
        update::recover_interrupted_update(options.install_dir);
    } catch (const std::exception& error) {
        spdlog::error("an update cut off earlier could not be rolled back: {}", error.what());
    }
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    updater::UpdateWizardWindow window(options, {});
    window.show();
    const int status = QApplication::exec();
    spdlog::info("update wizard closed");
    spdlog::shutdown();
    return status;
}
