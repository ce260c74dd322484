#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "core/logging.h"
#include "core/paths.h"
#include "platform/detached_process.h"
#include "platform/dll_directory.h"
#include "platform/program_arguments.h"
#include "update/command_line_updater.h"
#include "update/updater_runtime.h"
#include "updater/updater_command_line.h"

namespace {

int run(std::vector<std::string> args) {
    using namespace kestrova;
    CLI::App app{std::string(update::COMMAND_LINE_UPDATER_DESCRIPTION)};
    std::string install_dir;
    std::string staging_dir;
    std::string manifest;
    std::string launch;
    std::string wait_pid = "0";
    app.add_option("--install-dir", install_dir, "install directory")->required();
    app.add_option("--staging-dir", staging_dir, "staging folder with the new files")->required();
    app.add_option("--manifest", manifest, "staged manifest")->required();
    updater::add_wait_pid_option(app, wait_pid, "process id to wait for (0: none)");
    app.add_option("--launch", launch, "program to start after a successful update");
    if (const auto status =
            updater::parse_arguments(app, std::move(args), update::EXIT_CLIENT_STILL_RUNNING)) {
        return *status;
    }
    // The staging folder lies in the data directory's staging root, beside the wizard's log.
    core::configure_logging();
    core::enable_file_log(
        update::updater_log_file(core::path_from_utf8(staging_dir).parent_path()));
    update::CommandLineUpdaterOptions options;
    options.install_dir = core::path_from_utf8(install_dir);
    options.staging_dir = core::path_from_utf8(staging_dir);
    options.manifest = core::path_from_utf8(manifest);
    options.wait_pid = *update::parse_wait_pid(wait_pid);
    options.launch = core::path_from_utf8(launch);
    update::CommandLineUpdaterServices services;
    services.launch = [](const std::filesystem::path& program) {
        platform::start_detached_process({core::path_to_utf8(program)});
    };
    return update::run_command_line_updater(options, std::cout, services);
}

}  // namespace

int main(int argc, char** argv) {
    kestrova::platform::use_private_dll_directory();
    return run(kestrova::platform::program_arguments(argc, argv));
}
