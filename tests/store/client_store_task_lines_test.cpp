#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "core/paths.h"
#include "store/client_store.h"
#include "store/task_lines.h"
#include "store_test_support.h"
#include "support/temp_dir.h"

namespace kestrova::store {
namespace {

using model::InvoiceLine;
using model::InvoiceTask;
using testing::StoreFixture;

// A database file as the release before the lines table left it (see the fixture).
class EarlierReleaseFile : public ::testing::Test {
  protected:
    void SetUp() override {
        SQLite::Database db(core::path_to_utf8(db_path()),
                            SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(test::read_file(test::source_root() / "tests" / "store" / "fixtures" /
                                "lines_in_json.sql"));
    }

    std::filesystem::path db_path() const { return temp_ / "client.db"; }

    // Every line row and every task's JSON text, for comparing two states of the file.
    std::vector<std::string> lines_and_json() const {
        SQLite::Database db(core::path_to_utf8(db_path()), SQLite::OPEN_READONLY);
        std::vector<std::string> rows;
        SQLite::Statement lines(db, "SELECT * FROM invoice_task_lines ORDER BY task_id, position");
        while (lines.executeStep()) {
            std::string row;
            for (int column = 0; column < lines.getColumnCount(); ++column) {
                row += lines.getColumn(column).getString() + "|";
            }
            rows.push_back(row);
        }
        SQLite::Statement tasks(db,
                                "SELECT task_id, items_json, updated_at FROM invoice_tasks "
                                "ORDER BY task_id");
        while (tasks.executeStep()) {
            rows.push_back(tasks.getColumn(0).getString() + "|" + tasks.getColumn(1).getString() +
                           "|" + tasks.getColumn(2).getString());
        }
        return rows;
    }

    int schema_version() const {
        SQLite::Database db(core::path_to_utf8(db_path()), SQLite::OPEN_READONLY);
        return db.execAndGet("PRAGMA user_version").getInt();
    }

    int line_rows() const {
        SQLite::Database db(core::path_to_utf8(db_path()), SQLite::OPEN_READONLY);
        return db.execAndGet("SELECT COUNT(*) FROM invoice_task_lines").getInt();
    }

    test::TempDir temp_;
};

const std::vector<InvoiceLine> THREE_LINES = {
    {.product_id = "p-1",
     .product_name = "服务费",
     .search_keyword = "*服务*A",
     .spec = "标准",
     .unit = "次",
     .quantity = "2",
     .unit_price = "50",
     .amount = "100.00"},
    {.unit = "", .malformed = true},
    {.product_name = "运费", .unit = "", .amount = "30.00"},
};

TEST_F(EarlierReleaseFile, OpeningMovesEveryLineIntoItsPlace) {
    const ClientStore store(db_path());
    EXPECT_EQ(store.get_task("t-three")->items, THREE_LINES);
    const std::vector<InvoiceLine> done = {
        {.product_name = "咨询费", .unit = "", .amount = "10.00"}};
    EXPECT_EQ(store.get_task("t-done")->items, done);
    // No lines, a missing list, something other than a list and unreadable text: no lines, and
    // the open goes on.
    for (const char* task_id : {"t-empty", "t-null", "t-object", "t-broken"}) {
        EXPECT_TRUE(store.get_task(task_id)->items.empty()) << task_id;
    }
    EXPECT_EQ(line_rows(), 4);
    EXPECT_EQ(schema_version(), 1);
    // The lists read the same lines.
    for (const InvoiceTask& task : store.list_pending_tasks()) {
        if (task.task_id == "t-three") {
            EXPECT_EQ(task.items, THREE_LINES);
        }
    }
    EXPECT_EQ(store.list_history_tasks().front().items, done);
}

TEST_F(EarlierReleaseFile, OpeningTwiceChangesNothing) {
    { const ClientStore first(db_path()); }
    const std::vector<std::string> after_first = lines_and_json();
    { const ClientStore second(db_path()); }
    EXPECT_EQ(lines_and_json(), after_first);
    // The unreadable text is kept as it was.
    SQLite::Database db(core::path_to_utf8(db_path()), SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("SELECT items_json FROM invoice_tasks WHERE task_id = 't-broken'")
                  .getString(),
              "[{\"product_name\": \"断了");
}

TEST_F(EarlierReleaseFile, AnInterruptedMoveLeavesNoLinesAndTheNextOpenMovesThemAll) {
    {
        // The move fails at the last line of a task, after others were written.
        SQLite::Database db(core::path_to_utf8(db_path()), SQLite::OPEN_READWRITE);
        db.exec(TASK_LINES_SQL);
        db.exec(
            "CREATE TRIGGER interrupt BEFORE INSERT ON invoice_task_lines WHEN NEW.task_id = "
            "'t-three' AND NEW.position = 2 BEGIN SELECT RAISE(ABORT, 'interrupted'); END");
    }
    EXPECT_THROW(ClientStore{db_path()}, StoreError);
    EXPECT_EQ(line_rows(), 0);
    EXPECT_EQ(schema_version(), 0);
    {
        SQLite::Database db(core::path_to_utf8(db_path()), SQLite::OPEN_READWRITE);
        db.exec("DROP TRIGGER interrupt");
    }
    const ClientStore store(db_path());
    EXPECT_EQ(store.get_task("t-three")->items, THREE_LINES);
    EXPECT_EQ(line_rows(), 4);
}

// The previous release opened on the file after this one: it writes only the JSON text. Its
// change, its new task and its deletion are what the next open of this release reads.
TEST_F(EarlierReleaseFile, WhatAnEarlierReleaseWroteInBetweenIsWhatTheNextOpenReads) {
    { const ClientStore first(db_path()); }
    {
        SQLite::Database db(core::path_to_utf8(db_path()), SQLite::OPEN_READWRITE);
        db.exec(
            "UPDATE invoice_tasks SET items_json = '[{\"product_name\":\"改后\",\"amount\":"
            "\"5.00\"}]' WHERE task_id = 't-three'");
        db.exec(
            "INSERT INTO invoice_tasks (task_id, buyer_name, buyer_tax_id, total_amount, status, "
            "items_json, created_at, updated_at) VALUES ('t-new', '购方丙', '', '7.00', 'pending', "
            "'[{\"product_name\":\"新增\","
            "\"amount\":\"7.00\"}]', '2025-03-02T08:00:00+00:00', "
            "'2025-03-02T08:00:00+00:00')");
        db.exec("DELETE FROM invoice_tasks WHERE task_id = 't-done'");
    }
    const ClientStore store(db_path());
    const std::vector<InvoiceLine> changed = {
        {.product_name = "改后", .unit = "", .amount = "5.00"}};
    EXPECT_EQ(store.get_task("t-three")->items, changed);
    const std::vector<InvoiceLine> added = {{.product_name = "新增", .unit = "", .amount = "7.00"}};
    EXPECT_EQ(store.get_task("t-new")->items, added);
    SQLite::Database db(core::path_to_utf8(db_path()), SQLite::OPEN_READONLY);
    EXPECT_EQ(
        db.execAndGet("SELECT COUNT(*) FROM invoice_task_lines WHERE task_id = 't-done'").getInt(),
        0);
}

// What the previous release reads: the lines as JSON text in the task's row.
std::vector<InvoiceLine> json_lines(const StoreFixture& fixture, const std::string& task_id) {
    SQLite::Database db = fixture.raw();
    SQLite::Statement query(db, "SELECT items_json FROM invoice_tasks WHERE task_id = ?");
    query.bind(1, task_id);
    EXPECT_TRUE(query.executeStep());
    return model::invoice_lines_keeping_places(
        nlohmann::json::parse(query.getColumn(0).getString()));
}

TEST(TaskLines, MergesAndEditsReplaceTheLinesAndKeepTheJsonTextInStep) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    InvoiceTask task{.task_id = "t-1", .status = "pending", .items = THREE_LINES};
    store.upsert_invoice_task(task);
    EXPECT_EQ(store.get_task("t-1")->items, THREE_LINES);
    EXPECT_EQ(json_lines(fixture, "t-1"), THREE_LINES);

    // A newer copy with fewer lines leaves none of the old ones behind.
    task.items = {THREE_LINES[2]};
    store.upsert_invoice_tasks({task});
    EXPECT_EQ(store.get_task("t-1")->items, task.items);
    EXPECT_EQ(json_lines(fixture, "t-1"), task.items);

    const std::vector<InvoiceLine> edited = {{.product_name = "新品名", .amount = "9.00"},
                                             THREE_LINES[1]};
    store.update_task_fields("t-1", {.items = edited}, true);
    EXPECT_EQ(store.get_task("t-1")->items, edited);
    EXPECT_EQ(json_lines(fixture, "t-1"), edited);
    // An edit of other members keeps the lines.
    store.update_task_fields("t-1", {.note = "只改备注"}, true);
    EXPECT_EQ(store.get_task("t-1")->items, edited);

    // Lines of an edit of a task that is not stored are not stored either.
    store.update_task_fields("t-missing", {.items = edited}, true);
    EXPECT_FALSE(store.get_task("t-missing"));
    SQLite::Database db = fixture.raw();
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM invoice_task_lines WHERE task_id = 't-missing'")
                  .getInt(),
              0);
}

}  // namespace
}  // namespace kestrova::store
