#include "update/replacement_copy.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include <spdlog/spdlog.h>

#include "core/paths.h"
#include "crypto/sha256.h"
#include "platform/disk_flush.h"
#include "update/apply_update.h"
#include "update/safe_files.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t COPY_CHUNK = 1048576;
constexpr fs::perms EXECUTE_PERMISSIONS =
    fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(fs::symlink_status(path, error));
}

fs::path free_temporary(const fs::path& target) {
    const std::vector<fs::path> names = replacement_temporaries(target);
    if (auto free = first_free_of_folders(names)) {
        if (*free != names.front()) {
            spdlog::warn("a folder occupies {}; writing through {} and leaving the folder alone",
                         core::path_to_utf8(names.front()), core::path_to_utf8(*free));
        }
        return *free;
    }
    throw UpdateApplyError("无法写入 " + core::path_to_utf8(target) +
                           "：它的临时文件位置都被文件夹占用，请删除这些文件夹后重试。");
}

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Streams the bytes into the new temporary; answers their digest.
std::string copy_bytes(const fs::path& source, const fs::path& temporary) {
    FileHandle in = open_file(source, "rb");
    FileHandle out = create_new_file(temporary);
    crypto::Sha256Stream digest;
    std::vector<char> chunk(COPY_CHUNK);
    while (true) {
        const std::size_t read = std::fread(chunk.data(), 1, chunk.size(), in.get());
        if (read > 0) {
            digest.update(chunk.data(), read);
            if (std::fwrite(chunk.data(), 1, read, out.get()) != read) {
                fail("cannot write file", temporary, errno);
            }
        }
        if (read < chunk.size()) {
            if (std::ferror(in.get()) != 0) fail("cannot read file", source, errno);
            break;
        }
    }
    platform::flush_file(out.get(), temporary);
    if (std::fclose(out.release()) != 0) fail("cannot write file", temporary, errno);
    return digest.finish_hex();
}

}  // namespace

std::vector<fs::path> replacement_temporaries(const fs::path& target) {
    return temporaries_beside(target, REPLACEMENT_SUFFIX);
}

void write_replacement(const fs::path& source, const fs::path& target,
                       std::string_view expected_sha256) {
    const fs::path temporary = free_temporary(target);
    try {
        const std::string written = copy_bytes(source, temporary);
        if (!expected_sha256.empty() && written != expected_sha256) {
            throw UpdateApplyError("staged file sha256 mismatch: " + core::path_to_utf8(source));
        }
        fs::last_write_time(temporary, fs::last_write_time(source));
        // A program that could be run stays so: downloads arrive without execute permission.
        fs::perms permissions = fs::status(source).permissions();
        std::error_code no_target;
        const fs::perms old = fs::symlink_status(target, no_target).permissions();
        if (!no_target && old != fs::perms::unknown) permissions |= old & EXECUTE_PERMISSIONS;
        fs::permissions(temporary, permissions, fs::perm_options::replace);
        fs::rename(temporary, target);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

void remove_replacement_temporaries(const fs::path& target) {
    for (const fs::path& candidate : replacement_temporaries(target)) {
        if (fs::exists(fs::symlink_status(candidate)) && !is_folder(candidate)) {
            fs::remove(candidate);
        }
    }
}

}  // namespace kestrova::update
