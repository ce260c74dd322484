#include "update/safe_files.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// "x": the file must not exist; the open fails on any entry of that name, a dangling link
// included.
std::FILE* create_exclusively(const fs::path& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"wbx");
#else
    return std::fopen(path.c_str(), "wbx");
#endif
}

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

}  // namespace

void write_new_file(const fs::path& path, std::string_view bytes) {
    fs::remove(path);
    std::unique_ptr<std::FILE, FileCloser> file(create_exclusively(path));
    if (!file) fail("cannot create file", path, errno);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        fail("cannot write file", path, errno);
    }
    if (std::fclose(file.release()) != 0) fail("cannot write file", path, errno);
}

void replace_file_contents(const fs::path& path, std::string_view bytes) {
    fs::path temporary = path;
    temporary += ".tmp";
    try {
        write_new_file(temporary, bytes);
        fs::rename(temporary, path);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

}  // namespace kestrova::update
