#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <spdlog/sinks/base_sink.h>

namespace kestrova::core {

// A log file that is renamed aside when it would pass max_bytes: client.log, then client.1.log
// (the newest old one) up to client.{files_kept - 1}.log; the oldest is dropped. Files are
// opened through std::filesystem::path: spdlog's own file sinks take narrow names, which Windows
// reads in the ANSI code page, so a data directory under a Chinese user name would get no log.
class RotatingLogFile final : public spdlog::sinks::base_sink<std::mutex> {
  public:
    // Throws std::runtime_error when the file cannot be opened for appending.
    RotatingLogFile(std::filesystem::path file, std::size_t max_bytes, std::size_t files_kept);

  protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override;

  private:
    void open(std::ios::openmode mode);
    void rotate();
    std::filesystem::path numbered(std::size_t index) const;

    std::filesystem::path file_;
    std::size_t max_bytes_;
    std::size_t files_kept_;
    std::size_t size_ = 0;
    std::ofstream out_;
};

}  // namespace kestrova::core
