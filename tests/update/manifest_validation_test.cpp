#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "update/manifest.h"
#include "update/manifest_path.h"
#include "update/update_route.h"

namespace kestrova::update {
namespace {

const std::string DIGEST(64, 'a');

Json entry(const Json& path, const Json& sha256 = DIGEST, const Json& size = 1) {
    return Json{{"path", path}, {"sha256", sha256}, {"size", size}, {"url", " https://x/a "}};
}

Json manifest_of(const Json& file) { return Json{{"files", Json::array({file})}}; }

std::string validation_error(const std::function<void()>& action) {
    try {
        action();
    } catch (const ManifestValidationError& error) {
        return error.what();
    }
    return "<no error>";
}

TEST(NormalizeManifestPath, UsesForwardSlashesWithoutEmptyOrDotComponents) {
    EXPECT_EQ(normalize_manifest_path("bin\\app.exe"), "bin/app.exe");
    EXPECT_EQ(normalize_manifest_path("/x"), "x");
    EXPECT_EQ(normalize_manifest_path("a//b/./c/"), "a/b/c");
    EXPECT_EQ(normalize_manifest_path("./a"), "a");
    EXPECT_EQ(normalize_manifest_path("\\\\server\\share\\x"), "server/share/x");
    EXPECT_EQ(normalize_manifest_path("a/../b"), "a/../b");
    EXPECT_EQ(normalize_manifest_path("."), "");
}

struct RejectedPath {
    Json path;
    const char* message;
};

void PrintTo(const RejectedPath& c, std::ostream* out) { *out << c.path.dump(); }

class UnsafeManifestPath : public ::testing::TestWithParam<RejectedPath> {};

TEST_P(UnsafeManifestPath, IsRejectedWithTheNormalisedPathQuoted) {
    const RejectedPath& c = GetParam();
    EXPECT_EQ(validation_error([&] { validate_manifest(manifest_of(entry(c.path))); }), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnsafeManifestPath,
    ::testing::Values(
        RejectedPath{"../evil", "unsafe manifest path: '../evil'"},
        RejectedPath{"a\\..\\..\\evil", "unsafe manifest path: 'a/../../evil'"},
        RejectedPath{"", "unsafe manifest path: ''"},
        RejectedPath{nullptr, "unsafe manifest path: ''"},
        RejectedPath{"./", "unsafe manifest path: ''"},
        RejectedPath{"C:/x", "unsafe manifest path: 'C:/x'"},
        RejectedPath{"C:x", "unsafe manifest path: 'C:x'"},
        RejectedPath{"c:", "unsafe manifest path: 'c:'"},
        RejectedPath{"it's/..", "unsafe manifest path: \"it's/..\""},
        // Absolute paths and control characters are shown as given.
        RejectedPath{"/opt/x/y", "unsafe manifest path: '/opt/x/y'"},
        RejectedPath{"\\\\server\\share\\x",
                     "unsafe manifest path: '\\\\\\\\server\\\\share\\\\x'"},
        RejectedPath{std::string("a.dll\0../x", 10), "unsafe manifest path: 'a.dll\\x00../x'"},
        RejectedPath{"a\tb", "unsafe manifest path: 'a\\tb'"},
        RejectedPath{"a\x7f", "unsafe manifest path: 'a\\x7f'"},
        // C1 controls and characters that display as nothing are refused too.
        RejectedPath{"a\u0085b", "unsafe manifest path: 'a\\u0085b'"},
        RejectedPath{"app\u200e.exe", "unsafe manifest path: 'app\\u200e.exe'"},
        RejectedPath{"lib/\u202eexe.dll", "unsafe manifest path: 'lib/\\u202eexe.dll'"},
        RejectedPath{"\ufeffa.dll", "unsafe manifest path: '\\ufeffa.dll'"},
        RejectedPath{"a\u200db.dll", "unsafe manifest path: 'a\\u200db.dll'"},
        RejectedPath{"soft\u00adhyphen", "unsafe manifest path: 'soft\\u00adhyphen'"}));

TEST(ValidateManifest, NormalisesEveryFieldAndKeepsTheOrder) {
    const Json manifest = {
        {"files", Json::array({entry("b\\x.dll", " " + std::string(64, 'A') + " ", "12"),
                               Json{{"path", "a.exe"}, {"sha256", DIGEST}}})}};
    const auto files = validate_manifest(manifest);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], (ReleaseFile{"b/x.dll", DIGEST, 12, "https://x/a"}));
    EXPECT_EQ(files[1], (ReleaseFile{"a.exe", DIGEST, 0, ""}));
    EXPECT_TRUE(validate_manifest(Json::object()).empty());
}

TEST(ValidateManifest, RejectsBadDigestsSizesAndEntries) {
    EXPECT_EQ(validation_error(
                  [] { validate_manifest(manifest_of(entry("a.dll", std::string(63, 'a')))); }),
              "invalid sha256 for a.dll");
    EXPECT_EQ(validation_error([] {
                  validate_manifest(manifest_of(entry("a.dll", std::string(63, 'a') + "g")));
              }),
              "invalid sha256 for a.dll");
    for (const Json& size : {Json(-1), Json("abc"), Json(1.5), Json(true), Json::array()}) {
        EXPECT_EQ(
            validation_error([&] { validate_manifest(manifest_of(entry("a.dll", DIGEST, size))); }),
            "invalid size for a.dll")
            << size.dump();
    }
    EXPECT_EQ(validation_error([] { validate_manifest(manifest_of("a.dll")); }),
              "manifest file entry must be an object");
    // The first bad entry stops the check: later good ones do not hide it.
    const Json mixed = {
        {"files", Json::array({entry("ok.dll"), entry("../bad"), entry("ok2.dll")})}};
    EXPECT_EQ(validation_error([&] { validate_manifest(mixed); }),
              "unsafe manifest path: '../bad'");
}

TEST(ValidateManifest, RefusesPathsThatDifferOnlyInCaseButAllowsARepeatedPath) {
    const Json repeated = {{"files", Json::array({entry("a.dll"), entry("a.dll")})}};
    EXPECT_EQ(validate_manifest(repeated).size(), 2u);
    const Json variants = {{"files", Json::array({entry("Lib/App.dll"), entry("lib/app.dll")})}};
    EXPECT_EQ(validation_error([&] { validate_manifest(variants); }),
              "manifest paths differ only in case: 'Lib/App.dll' and 'lib/app.dll'");
    // Windows folds more than ASCII: Cyrillic and Greek letters have case too.
    const Json cyrillic = {{"files", Json::array({entry("Дата.dll"), entry("дата.dll")})}};
    EXPECT_NE(validation_error([&] { validate_manifest(cyrillic); }), "<no error>");
    // So do the names NTFS takes for one: final sigma, a trailing dot or blank.
    for (const auto& [left, right] : std::vector<std::pair<std::string, std::string>>{
             {"σ.dll", "ς.dll"}, {"lib/a.dll", "lib/a.dll."}, {"lib /a.dll", "lib/A.dll"}}) {
        const Json twins = {{"files", Json::array({entry(left), entry(right)})}};
        EXPECT_EQ(validation_error([&] { validate_manifest(twins); }),
                  "manifest paths differ only in case: '" + left + "' and '" + right + "'");
    }
}

TEST(ValidateRemovedPaths, NormalisesAndRejectsUnsafePaths) {
    EXPECT_EQ(validate_removed_paths(Json::array({"old\\a.dll", "./b"})),
              (std::vector<std::string>{"old/a.dll", "b"}));
    EXPECT_EQ(validation_error([] {
                  validate_removed_paths(Json::array({"a", nullptr}));
              }),
              "unsafe removed path: ''");
    EXPECT_EQ(validation_error([] { validate_removed_paths(Json::array({"D:\\x"})); }),
              "unsafe removed path: 'D:/x'");
}

TEST(ManifestFilesByPath, LaterEntryWins) {
    Json second = entry("a.dll", std::string(64, 'b'));
    const auto map = manifest_files_by_path({{"files", Json::array({entry("a.dll"), second})}});
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at("a.dll").sha256, std::string(64, 'b'));
}

Json dir_component(const Json& path, const Json& delta_url) {
    return Json{{"type", "dir"}, {"path", path}, {"delta_url", delta_url}, {"bucket_id", 7}};
}

TEST(LoadUpdateRoute, ReadsEveryPartAndCarriesUnknownKeys) {
    const Json route = {{"from_version", "0.2.70"},
                        {"to_version", "0.2.75"},
                        {"requires_component_update", true},
                        {"normal_files", Json::array({entry("kestrova-client.exe")})},
                        {"component_updates",
                         Json::array({dir_component("_internal\\lib\\", " https://d/lib.json "),
                                      Json{{"type", " file "},
                                           {"path", "KestrovaUpdater.exe"},
                                           {"sha256", DIGEST},
                                           {"size", 5},
                                           {"url", "https://u"}}})},
                        {"removed_files", Json::array({"old.dll"})}};
    const UpdateRoute loaded = load_update_route(route);
    EXPECT_EQ(loaded.from_version, "0.2.70");
    EXPECT_EQ(loaded.to_version, "0.2.75");
    EXPECT_TRUE(loaded.requires_component_update);
    ASSERT_EQ(loaded.component_updates.size(), 2u);
    EXPECT_EQ(loaded.component_updates[0].path, "_internal/lib");
    EXPECT_EQ(loaded.component_updates[0].delta_url, "https://d/lib.json");
    EXPECT_EQ(loaded.component_updates[0].document["bucket_id"], 7);
    EXPECT_EQ(loaded.component_updates[1].type, "file");
    EXPECT_EQ(loaded.component_updates[1].file,
              (ReleaseFile{"KestrovaUpdater.exe", DIGEST, 5, "https://u"}));
    EXPECT_EQ(loaded.removed_files, std::vector<std::string>{"old.dll"});

    const Json written = route_to_dict(loaded);
    std::vector<std::string> keys;
    for (const auto& item : written.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"from_version", "to_version", "format",
                                              "requires_component_update", "normal_files",
                                              "component_updates", "removed_files"}));
    EXPECT_EQ(load_update_route(written).component_updates, loaded.component_updates);
}

TEST(LoadUpdateRoute, AbsentPartsAreEmpty) {
    const UpdateRoute loaded = load_update_route(Json::object());
    EXPECT_EQ(loaded.from_version, "");
    EXPECT_FALSE(loaded.requires_component_update);
    EXPECT_TRUE(loaded.normal_files.empty());
    EXPECT_TRUE(loaded.component_updates.empty());
    EXPECT_TRUE(loaded.removed_files.empty());
}

struct RouteCase {
    Json route;
    const char* message;
};

void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.message; }

class RejectedRoute : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RejectedRoute, FailsWithItsMessage) {
    EXPECT_EQ(validation_error([&] { load_update_route(GetParam().route); }), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedRoute,
    ::testing::Values(
        RouteCase{{{"component_updates", Json::object()}}, "component_updates must be a list"},
        RouteCase{{{"component_updates", Json::array({"x"})}},
                  "component update entry must be an object"},
        RouteCase{{{"component_updates", Json::array({Json{{"type", "zip"}, {"path", "a"}}})}},
                  "invalid component update type: 'zip'"},
        RouteCase{{{"component_updates", Json::array({dir_component("_internal/lib", "  ")})}},
                  "component directory missing delta_url: _internal/lib"},
        RouteCase{{{"component_updates", Json::array({dir_component("../lib", "https://d")})}},
                  "unsafe component path: '../lib'"},
        RouteCase{{{"component_updates",
                    Json::array({Json{{"type", "file"}, {"path", "u.exe"}, {"sha256", "x"}}})}},
                  "invalid sha256 for u.exe"},
        RouteCase{{{"normal_files", Json::array({entry("C:x")})}}, "unsafe manifest path: 'C:x'"},
        RouteCase{{{"removed_files", Json::array({"../../x"})}},
                  "unsafe removed path: '../../x'"}));

TEST(LoadDeltaList, ValidatesFilesAndRemovals) {
    const DeltaList delta =
        load_delta_list({{"files", Json::array({entry("_internal/lib/a.dll")})},
                         {"removed_files", Json::array({"_internal/lib/b.dll"})}});
    ASSERT_EQ(delta.files.size(), 1u);
    EXPECT_EQ(delta.removed_files, std::vector<std::string>{"_internal/lib/b.dll"});
    EXPECT_EQ(validation_error([] {
                  load_delta_list({{"removed_files", Json::array({"/"})}});
              }),
              "unsafe removed path: '/'");
}

}  // namespace
}  // namespace kestrova::update
