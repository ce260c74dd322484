#include <gtest/gtest.h>

#include <functional>

#include <SQLiteCpp/Statement.h>

#include "core/paths.h"
#include "store/client_store.h"
#include "store_test_support.h"

namespace kestrova::store {
namespace {

namespace fs = std::filesystem;
using testing::column_names;
using testing::table_names;

bool has(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

void expect_error_names(const fs::path& db_path, const fs::path& named_file) {
    try {
        const ClientStore store(db_path);
        ADD_FAILURE() << "opened " << db_path;
    } catch (const StoreError& error) {
        EXPECT_NE(std::string(error.what()).find(core::path_to_utf8(named_file)), std::string::npos)
            << error.what();
    }
}

TEST(ClientStoreOpen, EmptyDirectoryGetsDatabaseKeyAndOpenTimeTables) {
    test::TempDir temp;
    const fs::path db_path = temp / "nested" / "data" / "client.db";
    const ClientStore store(db_path);
    EXPECT_EQ(store.db_path(), db_path);
    EXPECT_TRUE(fs::is_regular_file(db_path));
    EXPECT_TRUE(fs::is_regular_file(db_path.parent_path() / ".secret_key"));
    EXPECT_EQ(table_names(db_path),
              (std::vector<std::string>{"approval_queue", "invoice_deliveries", "invoice_requests",
                                        "invoice_task_lines", "invoice_tasks",
                                        "official_pdf_upload_queue", "settings",
                                        "sidebar_announcements_cache", "tax_region_cache"}));
    // Opening again changes nothing and keeps the key.
    const std::string key = test::read_file(db_path.parent_path() / ".secret_key");
    const ClientStore again(db_path);
    EXPECT_EQ(test::read_file(db_path.parent_path() / ".secret_key"), key);
}

TEST(ClientStoreOpen, DamagedDatabaseFailsNamingTheFileAndIsNotOverwritten) {
    const std::string cases[] = {
        std::string("this is not a database, it is a text file\n"),
        // A valid header followed by garbage pages.
        std::string("SQLite format 3\0", 16) + std::string(4080, '\x5a'),
    };
    for (const std::string& content : cases) {
        test::TempDir temp;
        const fs::path db_path = temp / "client.db";
        test::write_file(db_path, content);
        expect_error_names(db_path, db_path);
        EXPECT_EQ(test::read_file(db_path), content);
    }
}

TEST(ClientStoreOpen, InvalidKeyFileFailsNamingItAndTouchesNothing) {
    test::TempDir temp;
    const fs::path db_path = temp / "client.db";
    {
        const ClientStore store(db_path);
        store.set_setting("username", "kept");
    }
    const fs::path key_path = temp / ".secret_key";
    test::write_file(key_path, "short-key");
    const std::string database_before = test::read_file(db_path);
    expect_error_names(db_path, key_path);
    EXPECT_EQ(test::read_file(key_path), "short-key");
    EXPECT_EQ(test::read_file(db_path), database_before);
}

TEST(ClientStoreOpen, AKeyFilePathThatIsAFolderFailsNamingIt) {
    test::TempDir temp;
    const fs::path key_path = temp / ".secret_key";
    fs::create_directories(key_path);
    expect_error_names(temp / "client.db", key_path);
    EXPECT_TRUE(fs::is_directory(key_path));
}

// A failure inside an operation (here constraints that a newer release's schema added) reaches the
// user in Chinese naming the data directory, not as SQLite's English text, and changes nothing.
TEST(ClientStoreOpen, OperationFailuresNameTheDataDirectoryInChinese) {
    test::TempDir temp;
    const fs::path db_path = temp / "client.db";
    const ClientStore store(db_path);
    {
        SQLite::Database db(core::path_to_utf8(db_path), SQLite::OPEN_READWRITE);
        db.exec(
            "ALTER TABLE invoice_tasks ADD COLUMN newer_release_column TEXT NOT NULL "
            "DEFAULT 'x' CHECK (newer_release_column <> 'x')");
        db.exec("ALTER TABLE settings ADD COLUMN scope TEXT CHECK (scope IS NOT NULL)");
    }
    for (const auto& operation : std::vector<std::function<void()>>{
             [&] { store.set_setting("k", "v"); },
             [&] { store.upsert_invoice_task({.task_id = "t-1", .status = "pending"}); },
         }) {
        try {
            operation();
            ADD_FAILURE() << "no failure";
        } catch (const StoreError& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find("数据目录"), std::string::npos) << text;
            EXPECT_NE(text.find(core::path_to_utf8(temp.path())), std::string::npos) << text;
            EXPECT_EQ(text.find("constraint"), std::string::npos) << text;
        }
    }
    EXPECT_EQ(store.get_setting("k", "none"), "none");
}

TEST(ClientStoreOpen, OlderDatabaseGainsMissingColumnsAndKeepsEveryRow) {
    test::TempDir temp;
    const fs::path db_path = temp / "client.db";
    {
        SQLite::Database db(core::path_to_utf8(db_path),
                            SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(test::read_file(test::source_root() / "tests" / "store" / "fixtures" /
                                "older_release.sql"));
    }
    const ClientStore store(db_path);
    EXPECT_TRUE(has(column_names(db_path, "invoice_requests"), "invoice_subject_id"));
    for (const char* column :
         {"invoice_subject_id", "invoice_subject_bank_name", "invoice_subject_bank_account",
          "invoice_subject_bank_info_preset", "finished_at", "issue_hold", "issue_hold_reason",
          "issue_hold_invoice_number", "issue_hold_pressed_at"}) {
        EXPECT_TRUE(has(column_names(db_path, "invoice_tasks"), column)) << column;
    }
    EXPECT_TRUE(has(table_names(db_path), "official_pdf_upload_queue"));

    SQLite::Database db(core::path_to_utf8(db_path), SQLite::OPEN_READONLY);
    // The older file now runs with a write-ahead log.
    EXPECT_EQ(db.execAndGet("PRAGMA journal_mode").getString(), "wal");
    SQLite::Statement tasks(
        db,
        "SELECT task_id, finished_at, invoice_subject_bank_info_preset, invoice_subject_bank_name, "
        "invoice_subject_id, invoice_number, buyer_name FROM invoice_tasks ORDER BY task_id");
    ASSERT_TRUE(tasks.executeStep());
    EXPECT_EQ(tasks.getColumn(0).getString(), "task-done");
    EXPECT_EQ(tasks.getColumn(1).getString(), "");
    EXPECT_FALSE(tasks.getColumn(1).isNull());
    EXPECT_EQ(tasks.getColumn(2).getInt(), 0);
    EXPECT_EQ(tasks.getColumn(3).getString(), "");
    EXPECT_EQ(tasks.getColumn(4).getString(), "");
    EXPECT_EQ(tasks.getColumn(5).getString(), "25442000000000000001");
    EXPECT_EQ(tasks.getColumn(6).getString(), "老购方");
    ASSERT_TRUE(tasks.executeStep());
    EXPECT_EQ(tasks.getColumn(0).getString(), "task-open");
    EXPECT_FALSE(tasks.executeStep());

    SQLite::Statement counts(
        db,
        "SELECT (SELECT COUNT(*) FROM invoice_requests), (SELECT COUNT(*) FROM approval_queue), "
        "(SELECT COUNT(*) FROM settings), (SELECT invoice_subject_id FROM invoice_requests)");
    ASSERT_TRUE(counts.executeStep());
    EXPECT_EQ(counts.getColumn(0).getInt(), 1);
    EXPECT_EQ(counts.getColumn(1).getInt(), 1);
    EXPECT_EQ(counts.getColumn(2).getInt(), 2);
    EXPECT_EQ(counts.getColumn(3).getString(), "");

    EXPECT_EQ(store.get_setting("username"), "old-merchant");
    EXPECT_EQ(store.load_session().device_token, "legacy-clear-token");
    // A task of the older release holds nothing and is issued as before.
    ASSERT_EQ(store.list_pending_tasks().size(), 1U);
    EXPECT_FALSE(store.list_pending_tasks().front().held());
}

}  // namespace
}  // namespace kestrova::store
