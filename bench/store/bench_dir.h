#pragma once

#include <filesystem>
#include <system_error>

#include "core/uuid.h"

namespace kestrova::bench {

// A fresh folder under the system temp folder for one benchmark's database, removed at scope end.
class BenchDir {
  public:
    BenchDir()
        : path_(std::filesystem::temp_directory_path() / ("kestrova-bench-" + core::uuid4())) {
        std::filesystem::create_directories(path_);
    }
    ~BenchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    BenchDir(const BenchDir&) = delete;
    BenchDir& operator=(const BenchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path db() const { return path_ / "client.db"; }

  private:
    std::filesystem::path path_;
};

// Copies a store's files from one folder to another. Committed pages may still sit in the
// write-ahead log: the copy takes it along.
inline void copy_store_files(const std::filesystem::path& from, const std::filesystem::path& to) {
    for (const char* name : {"client.db", "client.db-wal", ".secret_key"}) {
        if (std::filesystem::exists(from / name))
            std::filesystem::copy_file(from / name, to / name);
    }
}

}  // namespace kestrova::bench
