#include "core/logging.h"

#include <memory>
#include <vector>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "core/paths.h"

namespace kestrova::core {

void configure_logging(const std::filesystem::path& log_file) {
    std::vector<spdlog::sink_ptr> sinks;
    sinks.push_back(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    if (!log_file.empty()) {
        try {
            std::filesystem::create_directories(log_file.parent_path());
            sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                path_to_utf8(log_file), 5 * 1024 * 1024, 3));
        } catch (const std::exception& error) {
            spdlog::warn("log file {} unavailable: {}", path_to_utf8(log_file), error.what());
        }
    }
    auto logger = std::make_shared<spdlog::logger>("kestrova", sinks.begin(), sinks.end());
    logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] [%t] %v");
    logger->flush_on(spdlog::level::warn);
    spdlog::set_default_logger(logger);
}

}  // namespace kestrova::core
