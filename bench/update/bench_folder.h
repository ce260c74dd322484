#pragma once

#include <cstdlib>
#include <filesystem>

// Where the update benchmarks keep their data between runs: KESTROVA_BENCH_DIR, else a folder in
// the system's temporary directory.
inline std::filesystem::path bench_dir() {
    const char* dir = std::getenv("KESTROVA_BENCH_DIR");
    std::filesystem::path path =
        dir != nullptr ? std::filesystem::path(dir)
                       : std::filesystem::temp_directory_path() / "kestrova-update-bench";
    std::filesystem::create_directories(path);
    return path;
}
