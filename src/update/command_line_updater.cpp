#include "update/command_line_updater.h"

#include <exception>

#include <spdlog/spdlog.h>

#include "core/paths.h"
#include "update/process_wait.h"

namespace kestrova::update {

int run_command_line_updater(const CommandLineUpdaterOptions& options, std::ostream& out,
                             const CommandLineUpdaterServices& services) {
    if (!wait_for_process_exit(options.wait_pid, services.client_exit_wait)) {
        out << "客户端仍在运行，无法更新。" << std::endl;
        return EXIT_CLIENT_STILL_RUNNING;
    }
    try {
        const ApplyResult result = apply_update_from_staging(
            options.install_dir, options.staging_dir, options.manifest, std::nullopt, services.apply);
        out << "更新完成，已替换 " << result.replaced << " 个文件。" << std::endl;
    } catch (const std::exception& error) {
        out << "更新失败：" << error.what() << std::endl;
        return EXIT_APPLY_FAILED;
    }
    if (!options.launch.empty()) {
        try {
            services.launch(options.launch);
        } catch (const std::exception& error) {
            // The update itself is in place; the failed start is still not a success.
            spdlog::error("cannot start {}: {}", core::path_to_utf8(options.launch), error.what());
            return EXIT_APPLY_FAILED;
        }
    }
    return EXIT_UPDATED;
}

}  // namespace kestrova::update
