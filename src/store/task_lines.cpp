#include "store/task_lines.h"

#include <array>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "core/json_depth.h"
#include "core/text.h"
#include "store/column_list.h"
#include "store/task_columns.h"

namespace kestrova::store {
namespace {

using model::InvoiceLine;

constexpr const char* LINES_TABLE = "invoice_task_lines";

// The database's schema version (SQLite's user_version, which earlier releases leave at 0) from
// which the lines live in invoice_task_lines.
constexpr int LINES_MOVED_VERSION = 1;

const std::vector<Column<InvoiceLine>>& line_columns() {
    static const std::vector<Column<InvoiceLine>> COLUMNS = {
        {"product_id", &InvoiceLine::product_id},
        {"product_name", &InvoiceLine::product_name},
        {"search_keyword", &InvoiceLine::search_keyword},
        {"spec", &InvoiceLine::spec},
        {"unit", &InvoiceLine::unit},
        {"quantity", &InvoiceLine::quantity},
        {"unit_price", &InvoiceLine::unit_price},
        {"amount", &InvoiceLine::amount},
        {"malformed", &InvoiceLine::malformed},
    };
    return COLUMNS;
}

// A line's row: its task and place, then the line's own columns.
const std::vector<const char*>& line_row_columns() {
    static const std::vector<const char*> COLUMNS = [] {
        std::vector<const char*> names{"task_id", "position"};
        for (const char* name : column_names<InvoiceLine>(line_columns())) names.push_back(name);
        return names;
    }();
    return COLUMNS;
}

std::vector<InvoiceLine> lines_of_json(const std::string& task_id, const std::string& items_json) {
    if (core::trim(items_json).empty()) return {};
    try {
        return model::invoice_lines_keeping_places(core::parse_bounded_json(items_json));
    } catch (const std::exception& error) {
        spdlog::warn("task {}: its stored lines are not readable JSON, left in items_json: {}",
                     task_id, error.what());
        return {};
    }
}

}  // namespace

const char* const TASK_LINES_SQL = R"(CREATE TABLE IF NOT EXISTS invoice_task_lines (
    task_id TEXT NOT NULL,
    position INTEGER NOT NULL,
    product_id TEXT NOT NULL DEFAULT '',
    product_name TEXT NOT NULL DEFAULT '',
    search_keyword TEXT NOT NULL DEFAULT '',
    spec TEXT NOT NULL DEFAULT '',
    unit TEXT NOT NULL DEFAULT '',
    quantity TEXT NOT NULL DEFAULT '',
    unit_price TEXT NOT NULL DEFAULT '',
    amount TEXT NOT NULL DEFAULT '',
    malformed INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (task_id, position)) WITHOUT ROWID)";

void TaskLinesWriter::replace(const std::string& task_id, const std::vector<InvoiceLine>& lines) {
    if (!delete_) {
        delete_.emplace(connection_.db(),
                        std::string("DELETE FROM ") + LINES_TABLE + " WHERE task_id = ?");
    }
    delete_->bind(1, task_id);
    delete_->exec();
    delete_->reset();
    add(task_id, lines);
}

void TaskLinesWriter::add(const std::string& task_id, const std::vector<InvoiceLine>& lines) {
    if (lines.empty()) return;
    if (!insert_) {
        insert_.emplace(connection_.db(), insert_statement(LINES_TABLE, line_row_columns()));
    }
    for (std::size_t position = 0; position < lines.size(); ++position) {
        insert_->bind(1, task_id);
        insert_->bind(2, static_cast<std::int64_t>(position));
        bind_columns<InvoiceLine>(*insert_, lines[position], line_columns(), 3);
        insert_->exec();
        insert_->reset();
    }
}

TaskLinesReader::TaskLinesReader(StoreConnection& connection)
    : select_(connection.db(), "SELECT " + column_list(line_row_columns()) + " FROM " +
                                   LINES_TABLE + " WHERE task_id = ? ORDER BY position"),
      reader_(select_, line_columns()) {}

std::vector<InvoiceLine> TaskLinesReader::lines_of(const std::string& task_id) {
    select_.bind(1, task_id);
    std::vector<InvoiceLine> lines;
    while (select_.executeStep()) lines.push_back(reader_.read(select_));
    select_.reset();
    return lines;
}

void move_task_lines_from_json(StoreConnection& connection) {
    // A release before the lines table, opened on this file in between, writes only the JSON
    // text. The triggers drop the lines such a write leaves stale, and every open moves the JSON
    // of a task that has no lines; this release writes the text and then its lines, so its own
    // writes keep both.
    connection.execute(
        "CREATE TRIGGER IF NOT EXISTS invoice_task_lines_follow_json AFTER UPDATE OF items_json "
        "ON invoice_tasks WHEN NEW.items_json IS NOT OLD.items_json BEGIN DELETE FROM "
        "invoice_task_lines WHERE task_id = NEW.task_id; END");
    connection.execute(
        "CREATE TRIGGER IF NOT EXISTS invoice_task_lines_follow_delete AFTER DELETE ON "
        "invoice_tasks BEGIN DELETE FROM invoice_task_lines WHERE task_id = OLD.task_id; END");
    SQLite::Statement tasks = connection.prepare(
        "SELECT task_id, items_json FROM invoice_tasks AS task WHERE COALESCE(items_json, '') "
        "NOT IN ('', '[]') AND NOT EXISTS (SELECT 1 FROM invoice_task_lines AS line WHERE "
        "line.task_id = task.task_id)");
    const std::array<const char*, 2> columns = {"task_id", TASK_ITEMS_JSON_COLUMN};
    const ColumnPositions positions(tasks, columns);
    TaskLinesWriter writer(connection);
    while (tasks.executeStep()) {
        const std::string task_id = tasks.getColumn(positions[0]).getString();
        writer.add(task_id, lines_of_json(task_id, tasks.getColumn(positions[1]).getString()));
    }
    if (connection.db().execAndGet("PRAGMA user_version").getInt() < LINES_MOVED_VERSION) {
        connection.execute("PRAGMA user_version = " + std::to_string(LINES_MOVED_VERSION));
    }
}

}  // namespace kestrova::store
