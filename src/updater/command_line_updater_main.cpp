#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include "core/logging.h"
#include "core/paths.h"
#include "platform/detached_process.h"
#include "platform/program_arguments.h"
#include "update/command_line_updater.h"
#include "update/updater_runtime.h"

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
    // Decimal text: CLI11's own integer reading takes "010" as octal and "0x10" as hexadecimal.
    app.add_option("--wait-pid", wait_pid, "process id to wait for (0: none)")
        ->check(CLI::Validator(
            [](const std::string& text) {
                return update::parse_wait_pid(text) ? std::string() : "not a whole number: " + text;
            },
            "INT"));
    app.add_option("--launch", launch, "program to start after a successful update");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? 0 : update::EXIT_CLIENT_STILL_RUNNING;
    }
    // The staging folder lies in the data directory's staging root, beside the wizard's log.
    core::configure_logging(
        update::updater_log_file(core::path_from_utf8(staging_dir).parent_path()));
    // Few lines, each of which support may need after a kill: none waits in a buffer.
    spdlog::flush_on(spdlog::level::info);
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

int main(int argc, char** argv) { return run(kestrova::platform::program_arguments(argc, argv)); }
