#include "core/rotating_log_file.h"

#include <stdexcept>
#include <string>
#include <system_error>

#include "core/paths.h"

namespace kestrova::core {
namespace fs = std::filesystem;

RotatingLogFile::RotatingLogFile(fs::path file, std::size_t max_bytes, std::size_t files_kept)
    : file_(std::move(file)), max_bytes_(max_bytes), files_kept_(files_kept) {
    open(std::ios::app);
    std::error_code error;
    const auto existing = fs::file_size(file_, error);
    size_ = error ? 0 : static_cast<std::size_t>(existing);
}

void RotatingLogFile::open(std::ios::openmode mode) {
    out_.open(file_, std::ios::binary | std::ios::out | mode);
    if (!out_) throw std::runtime_error("cannot open " + path_to_utf8(file_) + " for writing");
}

fs::path RotatingLogFile::numbered(std::size_t index) const {
    if (index == 0) return file_;
    fs::path name = file_.stem();
    // Two appends: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string.
    name += ".";
    name += std::to_string(index);
    name += file_.extension();
    return file_.parent_path() / name;
}

void RotatingLogFile::rotate() {
    out_.close();
    std::error_code ignored;
    // A file that cannot be moved (another program holds it) is overwritten in turn: the log
    // keeps its bound either way.
    for (std::size_t index = files_kept_ - 1; index > 0; --index) {
        const fs::path older = numbered(index - 1);
        if (!fs::exists(older, ignored)) continue;
        fs::remove(numbered(index), ignored);
        fs::rename(older, numbered(index), ignored);
    }
    open(std::ios::trunc);
    size_ = 0;
}

void RotatingLogFile::sink_it_(const spdlog::details::log_msg& message) {
    spdlog::memory_buf_t line;
    formatter_->format(message, line);
    if (size_ > 0 && size_ + line.size() > max_bytes_) rotate();
    out_.write(line.data(), static_cast<std::streamsize>(line.size()));
    size_ += line.size();
}

void RotatingLogFile::flush_() { out_.flush(); }

}  // namespace kestrova::core
