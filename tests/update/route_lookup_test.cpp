// Route index lookup and route expansion, with documents served by the sandbox.
#include "update/route_lookup.h"

#include <gtest/gtest.h>

#include "support/release_shelf.h"
#include "support/temp_dir.h"
#include "update/update_description.h"
#include "update/update_error.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;

std::string failure_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "<no error>";
}

Json file_entry(const std::string& path, char digest) {
    return ReleaseFile{path, std::string(64, digest), 1, "https://cdn/" + path};
}

// Documents served from the shelf folder by their key.
class RouteLookup : public ::testing::Test {
  protected:
    test::TempDir dir;
    test::ServiceSandbox sandbox;
    test::ReleaseShelf shelf{sandbox, dir / "shelf", sandbox.http_url()};

    std::string serve(const std::string& key, const Json& document) {
        test::write_file(dir / "shelf" / key, document.dump());
        return sandbox.http_url() + "/releases/" + key;
    }
};

TEST_F(RouteLookup, FindsTheRouteOfTheInstalledVersion) {
    const std::string route_url = serve("r.json", Json{{"to_version", "0.2.76"}});
    const Json index = {{"routes", {{"0.2.75", {{"route_url", " " + route_url + " "}}}}}};
    EXPECT_EQ(route_for_current_version(index, "0.2.75")["to_version"], "0.2.76");
}

TEST_F(RouteLookup, RefusesIndexesThatDoNotLeadToARoute) {
    const Json no_entry = {{"routes", {{"0.2.70", {{"route_url", "x"}}}}},
                           {"support_url", "https://s.example/dl"}};
    EXPECT_EQ(failure_of([&] { route_for_current_version(no_entry, "0.2.75"); }),
              "当前客户端版本过旧，无法在线升级。请到 https://s.example/dl 下载最新版或联系客服。");
    EXPECT_EQ(failure_of([&] { route_for_current_version(Json::object(), "0.2.75"); }),
              "当前客户端版本过旧，无法在线升级。请到 support.kestrova.cn 下载最新版或联系客服。");
    EXPECT_EQ(failure_of([&] {
                  route_for_current_version({{"routes", Json::array()}}, "0.2.75");
              }),
              "更新路线表格式不正确");
    EXPECT_EQ(
        failure_of([&] {
            route_for_current_version({{"routes", {{"0.2.75", {{"route_url", " "}}}}}}, "0.2.75");
        }),
        "更新路线缺少下载地址");
    // Versions are compared as exact text.
    EXPECT_NE(
        failure_of([&] {
            route_for_current_version({{"routes", {{"0.2.75.0", {{"route_url", "x"}}}}}}, "0.2.75");
        }).find("版本过旧"),
        std::string::npos);
}

TEST_F(RouteLookup, ExpandsComponentsAndLetsTheLastEntryOfAPathWin) {
    const std::string delta_url =
        serve("delta.json", Json{{"files", Json::array({file_entry("_internal/lib/a.dll", 'd'),
                                                        file_entry("b.exe", 'd')})},
                                 {"removed_files", Json::array({"_internal/lib/old.dll", "x"})}});
    const Json route = {
        {"normal_files", Json::array({file_entry("b.exe", 'a'), file_entry("a.exe", 'a')})},
        {"component_updates",
         Json::array({Json{{"type", "dir"}, {"path", "_internal/lib"}, {"delta_url", delta_url}},
                      Json{{"type", "file"},
                           {"path", "KestrovaUpdater.exe"},
                           {"sha256", std::string(64, 'e')},
                           {"size", 3},
                           {"url", "https://cdn/u"}}})},
        {"removed_files", Json::array({"x", "c.dll"})}};

    const RouteFiles expanded = expand_route_files(route);

    std::vector<std::string> paths;
    for (const ReleaseFile& file : expanded.files) paths.push_back(file.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"KestrovaUpdater.exe", "_internal/lib/a.dll",
                                               "a.exe", "b.exe"}));
    EXPECT_EQ(expanded.files[3].sha256, std::string(64, 'd'));
    EXPECT_EQ(expanded.removed, (std::vector<std::string>{"_internal/lib/old.dll", "c.dll", "x"}));
}

TEST_F(RouteLookup, RefusesPathsThatDifferOnlyInCaseAcrossTheLists) {
    const std::string delta_url =
        serve("delta.json", Json{{"files", Json::array({file_entry("_Internal/Lib/A.dll", 'd')})}});
    const Json route = {
        {"normal_files", Json::array({file_entry("_internal/lib/a.dll", 'a')})},
        {"component_updates",
         Json::array(
             {Json{{"type", "dir"}, {"path", "_internal/lib"}, {"delta_url", delta_url}}})}};
    EXPECT_EQ(failure_of([&] { expand_route_files(route); }),
              "manifest paths differ only in case: '_Internal/Lib/A.dll' and "
              "'_internal/lib/a.dll'");
}

TEST(StagingFolder, KeepsANetworkVersionInsideTheStagingRoot) {
    EXPECT_EQ(staging_folder("/d/updates", "0.2.76"), fs::path("/d/updates/update-0.2.76"));
    EXPECT_EQ(staging_folder("/d/updates", "../../x"), fs::path("/d/updates/update-.._.._x"));
    EXPECT_EQ(staging_folder("/d/updates", "a\\b:c"), fs::path("/d/updates/update-a_b_c"));
}

}  // namespace
}  // namespace kestrova::update
