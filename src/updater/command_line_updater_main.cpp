#include <cstdint>
#include <exception>
#include <filesystem>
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
    app.add_option("--install-dir", install_dir, "install directory")
        ->required()
        ->check(updater::non_empty_path());
    app.add_option("--staging-dir", staging_dir, "staging folder with the new files")
        ->required()
        ->check(updater::non_empty_path());
    app.add_option("--manifest", manifest, "staged manifest")
        ->required()
        ->check(updater::non_empty_path());
    updater::add_wait_pid_option(app, wait_pid, "process id to wait for (0: none)");
    app.add_option("--launch", launch, "program to start after a successful update");
    if (const auto status =
            updater::parse_arguments(app, std::move(args), update::EXIT_CLIENT_STILL_RUNNING)) {
        return *status;
    }
    // Relative folders are taken from the working directory, once, before anything uses them.
    update::CommandLineUpdaterOptions options;
    options.install_dir = std::filesystem::absolute(core::path_from_utf8(install_dir));
    options.staging_dir = std::filesystem::absolute(core::path_from_utf8(staging_dir));
    options.manifest = std::filesystem::absolute(core::path_from_utf8(manifest));
    // The staging folder lies in the data directory's staging root, beside the wizard's log.
    core::configure_logging();
    core::enable_file_log(update::updater_log_file(options.staging_dir.parent_path()));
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
    try {
        return run(kestrova::platform::program_arguments(argc, argv));
    } catch (const std::exception& error) {
        // Whatever failed outside the application itself still ends as a reported failure.
        std::cout << "更新失败：" << error.what() << std::endl;
        return kestrova::update::EXIT_APPLY_FAILED;
    }
}
