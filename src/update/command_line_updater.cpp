#include "update/command_line_updater.h"

#include <charconv>
#include <exception>

#include <spdlog/spdlog.h>

#include "core/paths.h"
#include "core/text.h"
#include "update/apply_journal.h"
#include "update/manifest.h"
#include "update/process_wait.h"
#include "update/signed_staging.h"

namespace kestrova::update {

std::optional<std::int64_t> parse_wait_pid(std::string_view text) {
    std::string number = core::trim(text);
    if (number.starts_with('+')) number.erase(0, 1);
    std::int64_t pid = 0;
    const char* end = number.data() + number.size();
    const auto [stop, error] = std::from_chars(number.data(), end, pid);
    if (number.empty() || error != std::errc() || stop != end) return std::nullopt;
    return pid;
}

int run_command_line_updater(const CommandLineUpdaterOptions& options, std::ostream& out,
                             const CommandLineUpdaterServices& services) {
    if (!wait_for_process_exit(options.wait_pid, services.client_exit_wait)) {
        out << "客户端仍在运行，无法更新。" << std::endl;
        return EXIT_CLIENT_STILL_RUNNING;
    }
    try {
        // A run cut off earlier is undone before anything is judged.
        recover_interrupted_update(options.install_dir, services.apply);
        if (services.release_keys.public_keys.empty()) {
            spdlog::warn(
                "staged update applied without a signature check: this build has no "
                "release keys");
        } else {
            check_staged_update_is_signed(options.staging_dir, load_manifest(options.manifest),
                                          services.release_keys);
        }
        const ApplyResult result =
            apply_update_from_staging(options.install_dir, options.staging_dir, options.manifest,
                                      std::nullopt, services.apply);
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
