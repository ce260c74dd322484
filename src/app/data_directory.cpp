#include "app/data_directory.h"

#include <array>

#include <spdlog/spdlog.h>

#include "core/data_dir_layout.h"
#include "core/paths.h"
#include "core/text.h"
#include "kestrova/build_config.h"
#include "platform/desktop.h"
#include "store/database_copy.h"

namespace kestrova::app {
namespace fs = std::filesystem;

namespace {

std::string environment_text(const core::EnvironmentReader& environment, const std::string& name) {
    return core::trim(environment(name).value_or(""));
}

fs::path default_data_dir(const BuildFacts& build, const core::EnvironmentReader& environment) {
    if (!build.packaged_build) return build.source_root;
    const std::string appdata = environment_text(environment, "APPDATA");
    if (!appdata.empty()) {
        return core::path_from_utf8(appdata) / APPDATA_DIR_NAME / CLIENT_DATA_DIR_NAME;
    }
    return core::home_directory() / "AppData" / "Roaming" / APPDATA_DIR_NAME / CLIENT_DATA_DIR_NAME;
}

fs::path resolved_from_environment(const BuildFacts& build,
                                   const core::EnvironmentReader& environment) {
    const std::string from_environment = environment_text(environment, DATA_ENV_VAR);
    if (!from_environment.empty()) return core::expand_user(from_environment);
    return default_data_dir(build, environment);
}

// A file keeps its timestamps; a folder is copied with everything in it.
void copy_entry(const fs::path& source, const fs::path& target) {
    if (fs::is_directory(source)) {
        fs::create_directories(target);
        for (const auto& entry : fs::directory_iterator(source)) {
            copy_entry(entry.path(), target / entry.path().filename());
        }
        return;
    }
    fs::copy_file(source, target, fs::copy_options::none);
    fs::last_write_time(target, fs::last_write_time(source));
}

bool same_directory(const fs::path& a, const fs::path& b) {
    std::error_code error;
    const bool equal = fs::equivalent(a, b, error);
    if (!error) return equal;
    return fs::weakly_canonical(fs::absolute(a)) == fs::weakly_canonical(fs::absolute(b));
}

}  // namespace

BuildFacts this_build() {
    return BuildFacts{build::PACKAGED_BUILD, core::path_from_utf8(build::SOURCE_ROOT),
                      platform::install_directory()};
}

fs::path startup_data_dir(std::string_view data_dir_arg, const BuildFacts& build,
                          const core::EnvironmentReader& environment) {
    const std::string argument = core::trim(data_dir_arg);
    if (!argument.empty()) return core::expand_user(argument);
    return resolved_from_environment(build, environment);
}

void secure_data_dir(const fs::path& data_dir, const BuildFacts& build) {
    if (!build.packaged_build && fs::exists(data_dir) &&
        same_directory(data_dir, build.source_root)) {
        spdlog::warn("the data directory is the source tree; its access rights stay as they are");
        return;
    }
    try {
        core::make_private_directory(data_dir);
    } catch (const fs::filesystem_error& failure) {
        // The store then says in its own words what it cannot do there.
        spdlog::error("data directory {} not made private: {}", core::path_to_utf8(data_dir),
                      failure.what());
    }
}

std::optional<fs::path> legacy_frozen_data_dir(const BuildFacts& build) {
    if (!build.packaged_build) return std::nullopt;
    return build.install_dir;
}

std::vector<fs::path> migrate_legacy_data_dir(const std::optional<fs::path>& legacy_dir,
                                              const fs::path& data_dir) {
    std::vector<fs::path> created;
    if (!legacy_dir || !fs::exists(*legacy_dir)) return created;
    if (fs::exists(data_dir) && same_directory(*legacy_dir, data_dir)) return created;
    constexpr std::array<const char*, 5> ENTRIES = {
        core::DATABASE_FILE_NAME, core::SECRET_KEY_FILE_NAME, core::LEGACY_KEY_FILE_NAME,
        core::INVOICE_PDF_DIR_NAME, core::BROWSER_PROFILE_DIR_NAME};
    for (const char* name : ENTRIES) {
        const fs::path source = *legacy_dir / name;
        const fs::path target = data_dir / name;
        if (!fs::exists(source) || fs::exists(target)) continue;
        fs::create_directories(data_dir);
        if (name == std::string_view(core::DATABASE_FILE_NAME)) {
            // Through SQLite, with what its write-ahead log holds; the file keeps its time.
            store::copy_database(source, target);
            fs::last_write_time(target, fs::last_write_time(source));
        } else {
            copy_entry(source, target);
        }
        spdlog::info("carried over {} from the install directory", name);
        created.push_back(target);
    }
    return created;
}

}  // namespace kestrova::app
