#include "app/data_directory.h"

#include <map>
#include <memory>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "core/paths.h"
#include "store/store_error.h"
#include "support/temp_dir.h"

namespace kestrova::app {
namespace {
namespace fs = std::filesystem;

core::EnvironmentReader environment_of(std::map<std::string, std::string> values) {
    return [values](const std::string& name) -> std::optional<std::string> {
        const auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

const BuildFacts DEVELOPMENT{false, "/src/root", "/src/root/build"};
const BuildFacts PACKAGED{true, "/src/root", "/opt/kestrova"};

struct ResolutionCase {
    const char* name;
    const char* argument;
    std::map<std::string, std::string> environment;
    bool packaged;
    std::string expected;
};

class DataDirResolution : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(DataDirResolution, FollowsArgumentThenEnvironmentThenBuild) {
    const ResolutionCase& c = GetParam();
    const auto env = environment_of(c.environment);
    const BuildFacts& build = c.packaged ? PACKAGED : DEVELOPMENT;
    // "~" in an expectation stands for the user's home directory.
    const auto expected = [](const std::string& text) {
        return text.starts_with("~/") ? core::home_directory() / text.substr(2) : fs::path(text);
    };
    EXPECT_EQ(startup_data_dir(c.argument, build, env), expected(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataDirResolution,
    ::testing::Values(
        ResolutionCase{"argument_trimmed", " /data/x ", {}, false, "/data/x"},
        ResolutionCase{"argument_beats_environment",
                       "/data/arg",
                       {{"KESTROVA_CLIENT_DATA_DIR", "/data/env"}},
                       true,
                       "/data/arg"},
        ResolutionCase{"environment_tilde_expanded",
                       "",
                       {{"KESTROVA_CLIENT_DATA_DIR", " ~/kd "}},
                       false,
                       "~/kd"},
        ResolutionCase{"environment_exact",
                       "",
                       {{"KESTROVA_CLIENT_DATA_DIR", "/data/env"}},
                       true,
                       "/data/env"},
        ResolutionCase{"packaged_appdata",
                       "",
                       {{"APPDATA", " /users/u/AppData/Roaming "}},
                       true,
                       "/users/u/AppData/Roaming/Kestrova/ClientData"},
        ResolutionCase{"blank_argument_uses_environment",
                       "  ",
                       {{"KESTROVA_CLIENT_DATA_DIR", "/data/env"}},
                       false,
                       "/data/env"},
        ResolutionCase{
            "development_source_root", "", {{"APPDATA", "/ignored"}}, false, "/src/root"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(DataDirResolution, PackagedWithoutAppdataUsesTheHomeFolder) {
    const auto env = environment_of({});
    const fs::path expected =
        core::home_directory() / "AppData" / "Roaming" / "Kestrova" / "ClientData";
    EXPECT_EQ(startup_data_dir("", PACKAGED, env), expected);
}

TEST(LegacyDataDir, OnlyPackagedBuildsHaveOne) {
    EXPECT_FALSE(legacy_frozen_data_dir(DEVELOPMENT).has_value());
    EXPECT_EQ(legacy_frozen_data_dir(PACKAGED), fs::path("/opt/kestrova"));
}

#ifndef _WIN32
// Access modes as POSIX has them; on Windows the folder keeps the profile's rules.
TEST(SecureDataDir, TheDataDirectoryIsTheUsersAloneButTheSourceTreeIsLeftAlone) {
    test::TempDir root;
    const fs::path fresh = root / "fresh" / "ClientData";
    const fs::path opened = root / "opened";
    fs::create_directories(opened);
    fs::permissions(opened, fs::perms::all, fs::perm_options::replace);
    const fs::path source = root / "source";
    fs::create_directories(source);
    fs::permissions(source, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    const BuildFacts development{false, source, root / "install"};

    secure_data_dir(fresh, PACKAGED);
    secure_data_dir(opened, development);
    secure_data_dir(source, development);

    EXPECT_EQ(fs::status(fresh).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(opened).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(source).permissions(),
              fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}
#endif

class LegacyMigration : public ::testing::Test {
  protected:
    // A database in write-ahead-log mode with one table of `rows` rows; the connection is kept
    // when asked, so that its log is never written back into the file.
    std::unique_ptr<SQLite::Database> make_database(const fs::path& path, int rows,
                                                    bool keep_open = false) {
        fs::create_directories(path.parent_path());
        auto db = std::make_unique<SQLite::Database>(path.string(),
                                                     SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db->exec("PRAGMA journal_mode = WAL");
        db->exec("PRAGMA wal_autocheckpoint = 0");
        db->exec("CREATE TABLE tasks (id INTEGER PRIMARY KEY, buyer TEXT)");
        for (int i = 0; i < rows; ++i) db->exec("INSERT INTO tasks (buyer) VALUES ('合肥买方')");
        if (!keep_open) db.reset();
        return db;
    }

    static int rows_in(const fs::path& path) {
        SQLite::Database db(path.string(), SQLite::OPEN_READONLY);
        return db.execAndGet("SELECT COUNT(*) FROM tasks").getInt();
    }

    test::TempDir root;
    fs::path legacy = root / "install";
    fs::path data = root / "data";
};

TEST_F(LegacyMigration, CopiesMissingEntriesAndLeavesTheLegacyCopy) {
    make_database(legacy / "client.db", 2);
    test::write_file(legacy / ".secret_key", "key");
    test::write_file(legacy / "fapiao_pdf" / "2026-01-02" / "invoice.pdf", "%PDF");
    const auto old_time = fs::last_write_time(legacy / "client.db") - std::chrono::hours(48);
    fs::last_write_time(legacy / "client.db", old_time);

    const auto created = migrate_legacy_data_dir(legacy, data);

    EXPECT_EQ(created, (std::vector<fs::path>{data / "client.db", data / ".secret_key",
                                              data / "fapiao_pdf"}));
    EXPECT_EQ(test::read_file(data / "fapiao_pdf" / "2026-01-02" / "invoice.pdf"), "%PDF");
    EXPECT_EQ(test::read_file(data / ".secret_key"), "key");
    EXPECT_EQ(fs::last_write_time(data / "client.db"), old_time);
    EXPECT_TRUE(fs::exists(legacy / "client.db"));
    EXPECT_EQ(rows_in(data / "client.db"), 2);
    EXPECT_TRUE(migrate_legacy_data_dir(legacy, data).empty());  // at most once
}

TEST_F(LegacyMigration, TheDatabaseCarriesWhatItsLogHoldsNotYetWrittenBack) {
    // An older client still has the store open: its last writes are in client.db-wal alone.
    const auto writer = make_database(legacy / "client.db", 5, true);
    ASSERT_TRUE(fs::exists(legacy / "client.db-wal"));

    migrate_legacy_data_dir(legacy, data);

    EXPECT_EQ(rows_in(data / "client.db"), 5);
    EXPECT_FALSE(fs::exists(data / "client.db.copying"));
    EXPECT_EQ(writer->execAndGet("SELECT COUNT(*) FROM tasks").getInt(), 5);
}

TEST_F(LegacyMigration, AStoreThatIsNoDatabaseIsNotCarriedOverAndSaysSo) {
    test::write_file(legacy / "client.db", "not a database");
    EXPECT_THROW(migrate_legacy_data_dir(legacy, data), store::StoreError);
    EXPECT_FALSE(fs::exists(data / "client.db"));
    EXPECT_FALSE(fs::exists(data / "client.db.copying"));
}

TEST_F(LegacyMigration, NeverOverwritesAnExistingEntry) {
    test::write_file(legacy / "client.db", "legacy");
    test::write_file(legacy / "client.key", "old key");
    test::write_file(data / "client.db", "current");
    const auto created = migrate_legacy_data_dir(legacy, data);
    EXPECT_EQ(test::read_file(data / "client.db"), "current");
    EXPECT_EQ(created, (std::vector<fs::path>{data / "client.key"}));
}

TEST_F(LegacyMigration, NothingWithoutALegacyDirectoryOrWhenBothAreTheSame) {
    test::write_file(legacy / "client.db", "db");
    EXPECT_TRUE(migrate_legacy_data_dir(std::nullopt, data).empty());
    EXPECT_TRUE(migrate_legacy_data_dir(root / "missing", data).empty());
    EXPECT_TRUE(migrate_legacy_data_dir(legacy, legacy / ".").empty());
    EXPECT_FALSE(fs::exists(data));
}

}  // namespace
}  // namespace kestrova::app
