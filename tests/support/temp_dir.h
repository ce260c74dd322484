#pragma once

#include <filesystem>
#include <string>

namespace kestrova::test {

// A fresh directory under the system temp folder, removed with everything in it at scope end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);

// The repository root (set by CTest) and the reference data the tests read, tests/data/.
std::filesystem::path source_root();
std::filesystem::path data_dir();

}  // namespace kestrova::test
