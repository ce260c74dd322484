#include "update/updater_runtime.h"

#include <ctime>
#include <fstream>
#include <iterator>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/clock.h"
#include "core/data_dir_layout.h"
#include "core/paths.h"
#include "core/text.h"
#include "update/json_document.h"
#include "update/manifest.h"
#include "update/path_text.h"
#include "update/safe_files.h"
#include "update/sha256_file.h"
#include "update/update_error.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;

constexpr int RUNTIME_FORMAT = 1;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw fs::filesystem_error("cannot read", path, std::make_error_code(std::errc::io_error));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file with its modification time, or a link as a link.
void copy_entry(const fs::path& source, const fs::path& target) {
    const fs::file_status status = fs::symlink_status(source);
    if (fs::is_symlink(status)) {
        fs::copy_symlink(source, target);
    } else if (fs::is_directory(status)) {
        fs::create_directories(target);
    } else if (fs::is_regular_file(status)) {
        fs::copy_file(source, target, fs::copy_options::overwrite_existing);
        fs::last_write_time(target, fs::last_write_time(source));
    }
}

void copy_tree(const fs::path& source, const fs::path& target) {
    fs::create_directories(target);
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        copy_entry(entry.path(), target / entry.path().lexically_relative(source));
    }
}

std::string local_time_stamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    return fmt::format("{:%Y-%m-%d %H:%M:%S}", fmt::localtime(now));
}

void append_maintenance_log(const fs::path& staging_root, const std::string& message) {
    try {
        std::ofstream log(staging_root / core::path_from_utf8(UPDATER_RUNTIME_LOG),
                          std::ios::binary | std::ios::app);
        log << "[" << local_time_stamp() << "] " << message << "\n";
    } catch (const std::exception& error) {
        spdlog::warn("updater runtime log not written: {}", error.what());
    }
}

const ReleaseFile& with_address(const ReleaseFile& file) {
    if (file.url.empty()) throw UpdatePreparationError("manifest 缺少文件下载地址：" + file.path);
    return file;
}

// Downloads over an existing program file, which stays executable where the file system says so
// (a download is created with the default permissions).
void download_over(const ReleaseFile& file, const fs::path& destination,
                   std::chrono::seconds timeout) {
    std::error_code error;
    const fs::perms before = fs::status(destination, error).permissions();
    download_file(file.url, destination, file.sha256, timeout, {file.size, {}});
    if (!error && before != fs::perms::unknown) {
        fs::permissions(destination, before & fs::perms::mask, fs::perm_options::add);
    }
}

fs::path install_updater_path(const fs::path& install_dir) {
    return install_dir / core::path_from_utf8(UPDATER_EXE_NAME);
}

}  // namespace

std::filesystem::path updater_log_file(const fs::path& staging_root) {
    return core::updater_log_path(fs::absolute(staging_root).parent_path());
}

void emit_progress(const ProgressCallback& progress, const std::string& message) {
    if (progress) progress(message);
}

fs::path updater_runtime_dir(const fs::path& staging_root) {
    return staging_root / core::path_from_utf8(UPDATER_RUNTIME_DIR_NAME);
}

fs::path updater_runtime_metadata_path(const fs::path& runtime_dir) {
    return runtime_dir / core::path_from_utf8(UPDATER_RUNTIME_METADATA);
}

std::vector<fs::path> updater_runtime_key_files(const fs::path& runtime_dir) {
    std::vector<fs::path> files{runtime_dir / core::path_from_utf8(UPDATER_EXE_NAME)};
    for (const std::string_view name : RUNTIME_KEY_FILES) {
        files.push_back(runtime_dir / core::path_from_utf8(INTERNAL_DIR_NAME) /
                        core::path_from_utf8(name));
    }
    return files;
}

bool is_updater_file(std::string_view path) {
    return case_fold_key(path) == case_fold_key(UPDATER_EXE_NAME);
}

bool is_internal_file(std::string_view path) {
    return path == INTERNAL_DIR_NAME ||
           (path.starts_with(INTERNAL_DIR_NAME) && path.size() > INTERNAL_DIR_NAME.size() &&
            path[INTERNAL_DIR_NAME.size()] == '/');
}

bool files_include_updater(const std::vector<ReleaseFile>& files) {
    return std::any_of(files.begin(), files.end(),
                       [](const ReleaseFile& file) { return is_updater_file(file.path); });
}

bool files_include_internal(const std::vector<ReleaseFile>& files) {
    return std::any_of(files.begin(), files.end(),
                       [](const ReleaseFile& file) { return is_internal_file(file.path); });
}

bool is_updater_runtime_valid(const fs::path& runtime_dir, std::string_view current_version) {
    try {
        const fs::path metadata_path = updater_runtime_metadata_path(runtime_dir);
        if (!fs::is_regular_file(metadata_path)) return false;
        const Json metadata = parse_json_document(read_text(metadata_path), "runtime.json");
        if (!metadata.is_object()) return false;
        const Json& version = metadata.value("client_version", Json(""));
        if (!current_version.empty() &&
            (!version.is_string() || version.get<std::string>() != current_version)) {
            return false;
        }
        for (const fs::path& file : updater_runtime_key_files(runtime_dir)) {
            if (!fs::is_regular_file(file)) return false;
        }
        const Json& recorded = metadata.value("updater_sha256", Json(""));
        const std::string expected =
            recorded.is_string() ? core::to_lower_ascii(core::trim(recorded.get<std::string>()))
                                 : "";
        if (expected.empty()) return true;
        return sha256_file(runtime_dir / core::path_from_utf8(UPDATER_EXE_NAME)) == expected;
    } catch (const std::exception& error) {
        spdlog::info("updater runtime {} not usable: {}", core::path_to_utf8(runtime_dir),
                     error.what());
        return false;
    }
}

void write_updater_runtime_metadata(const fs::path& runtime_dir, std::string_view client_version) {
    const fs::path executable = runtime_dir / core::path_from_utf8(UPDATER_EXE_NAME);
    Json metadata = Json::object();
    metadata["format"] = RUNTIME_FORMAT;
    metadata["client_version"] = client_version;
    metadata["updater_sha256"] = fs::is_regular_file(executable) ? sha256_file(executable) : "";
    metadata["created_at"] = core::now_iso();
    replace_file_contents(updater_runtime_metadata_path(runtime_dir), manifest_text(metadata));
}

fs::path rebuild_updater_runtime(const fs::path& install_dir, const fs::path& runtime_dir,
                                 std::string_view current_version,
                                 const ProgressCallback& progress) {
    const fs::path executable = install_updater_path(install_dir);
    if (!fs::exists(executable)) {
        throw UpdatePreparationError("缺少可视化更新程序：" + core::path_to_utf8(executable));
    }
    const fs::path internal = install_dir / core::path_from_utf8(INTERNAL_DIR_NAME);
    if (!fs::is_directory(internal)) {
        throw UpdatePreparationError("缺少更新器运行目录：" + core::path_to_utf8(internal));
    }
    emit_progress(progress, "正在重建更新组件运行环境...");
    fs::path rebuild = runtime_dir;
    rebuild += ".rebuild";
    fs::remove_all(rebuild);
    fs::create_directories(rebuild);
    copy_entry(executable, rebuild / executable.filename());
    copy_tree(internal, rebuild / internal.filename());
    write_updater_runtime_metadata(rebuild, current_version);
    fs::remove_all(runtime_dir);
    fs::rename(rebuild, runtime_dir);
    return runtime_dir;
}

fs::path ensure_updater_runtime(const fs::path& install_dir, const fs::path& staging_root,
                                std::string_view current_version,
                                const ProgressCallback& progress) {
    const fs::path runtime_dir = updater_runtime_dir(staging_root);
    if (is_updater_runtime_valid(runtime_dir, current_version)) return runtime_dir;
    return rebuild_updater_runtime(install_dir, runtime_dir, current_version, progress);
}

std::string maintain_updater_runtime(const fs::path& install_dir, const fs::path& staging_root,
                                     std::string_view current_version) {
    std::string message;
    try {
        fs::create_directories(staging_root);
        if (is_updater_runtime_valid(updater_runtime_dir(staging_root), current_version)) {
            message = "updater-runtime valid";
        } else {
            ensure_updater_runtime(install_dir, staging_root, current_version);
            message = "updater-runtime rebuilt";
        }
    } catch (const std::exception& error) {
        message = std::string("updater-runtime maintenance failed: ") + error.what();
    }
    spdlog::info("{}", message);
    append_maintenance_log(staging_root, message);
    return message;
}

void sync_updater_runtime_files(const fs::path& runtime_dir, const std::vector<ReleaseFile>& files,
                                std::string_view target_version, const ProgressCallback& progress,
                                std::chrono::seconds download_timeout) {
    std::vector<const ReleaseFile*> runtime_files;
    for (const ReleaseFile& file : files) {
        if (is_updater_file(file.path) || is_internal_file(file.path))
            runtime_files.push_back(&file);
    }
    for (std::size_t i = 0; i < runtime_files.size(); ++i) {
        const ReleaseFile& file = with_address(*runtime_files[i]);
        emit_progress(progress,
                      fmt::format("正在同步更新组件 {}/{}...", i + 1, runtime_files.size()));
        download_over(file, runtime_dir / core::path_from_utf8(file.path), download_timeout);
    }
    write_updater_runtime_metadata(runtime_dir, target_version);
}

void update_installed_updater(const fs::path& install_dir, const std::vector<ReleaseFile>& files,
                              const ProgressCallback& progress,
                              std::chrono::seconds download_timeout) {
    const auto found = std::find_if(files.begin(), files.end(), [](const ReleaseFile& file) {
        return is_updater_file(file.path);
    });
    if (found == files.end()) return;
    const ReleaseFile& file = with_address(*found);
    emit_progress(progress, "正在升级更新组件...");
    download_over(file, install_updater_path(install_dir), download_timeout);
}

}  // namespace kestrova::update
