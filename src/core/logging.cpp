#include "core/logging.h"

#include <memory>
#include <mutex>

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "core/paths.h"
#include "core/rotating_log_file.h"

namespace kestrova::core {
namespace {

constexpr const char* LOGGER_NAME = "kestrova";
constexpr const char* LINE_PATTERN = "%Y-%m-%d %H:%M:%S.%e [%l] [%t] %v";

// The sinks behind the default logger. The logger writes into one distributing sink, which adds
// and removes its members safely while other threads log.
struct LogSinks {
    std::mutex mutex;
    std::shared_ptr<spdlog::sinks::dist_sink_mt> all;
    spdlog::sink_ptr file;
};

LogSinks& log_sinks() {
    static LogSinks sinks;
    return sinks;
}

void install_logger(LogSinks& sinks) {
    sinks.all = std::make_shared<spdlog::sinks::dist_sink_mt>();
    sinks.all->add_sink(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    sinks.file.reset();
    auto logger = std::make_shared<spdlog::logger>(LOGGER_NAME, sinks.all);
    logger->set_pattern(LINE_PATTERN);
    // Every line reaches the file at once: the lines support needs most are the last ones
    // before a crash.
    logger->flush_on(spdlog::level::info);
    spdlog::set_default_logger(logger);
}

}  // namespace

void configure_logging() {
    LogSinks& sinks = log_sinks();
    const std::lock_guard guard(sinks.mutex);
    install_logger(sinks);
}

bool enable_file_log(const std::filesystem::path& log_file) {
    LogSinks& sinks = log_sinks();
    const std::lock_guard guard(sinks.mutex);
    // Another logger (a test's) may have taken the default place since: start afresh then.
    if (!sinks.all || spdlog::default_logger_raw()->name() != LOGGER_NAME) install_logger(sinks);
    spdlog::sink_ptr file;
    try {
        std::filesystem::create_directories(log_file.parent_path());
        file = std::make_shared<RotatingLogFile>(log_file, LOG_FILE_MAX_BYTES, LOG_FILES_KEPT);
        // Members added later do not inherit the logger's pattern.
        file->set_pattern(LINE_PATTERN);
    } catch (const std::exception& error) {
        spdlog::warn("log file {} unavailable: {}", path_to_utf8(log_file), error.what());
        return false;
    }
    if (sinks.file) sinks.all->remove_sink(sinks.file);
    sinks.all->add_sink(file);
    sinks.file = std::move(file);
    return true;
}

}  // namespace kestrova::core
