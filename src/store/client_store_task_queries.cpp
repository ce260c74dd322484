// The task lists of the tasks and history sections and of the result upload.
#include <algorithm>
#include <array>

#include "core/text.h"
#include "store/client_store.h"
#include "store/store_connection.h"
#include "store/task_columns.h"
#include "store/task_lines.h"

namespace kestrova::store {
namespace {

using model::InvoiceTask;

// Reads invoice tasks from the local database for lists, counts, amounts and upload. A Condition
// collects WHERE clauses with their bound values, and history_condition turns a HistoryFilter into
// one, so the history list, count, amounts and page all select by the same rules. Queries for
// whole tasks end in select_tasks, which appends the condition and a tail to one SELECT and reads
// the lines of each task in the same transaction. Placeholders are filled by position, so values
// must be added in the order their clauses appear in the text.
constexpr int DEFAULT_PAGE_SIZE = 20;
constexpr int MAX_PAGE_SIZE = 200;
// Tasks per call of list_unsynced_tasks; the rest wait for a later call.
constexpr int UNSYNCED_BATCH = 10;

// NULLIF turns an empty time into NULL so that COALESCE moves on: a task with no finish time sorts
// by its update time, and one with neither by its creation time.
constexpr const char* HISTORY_ORDER =
    " ORDER BY COALESCE(NULLIF(finished_at, ''), NULLIF(updated_at, ''), created_at) DESC, "
    "created_at DESC";

// A WHERE clause built only from fixed texts of this file, with its values bound in order.
struct Condition {
    std::string sql;
    std::vector<std::string> values;

    // Clauses are joined by AND without parentheses of their own, so a clause with a top-level OR
    // must bring its own pair.
    void add(const std::string& clause) { sql += (sql.empty() ? " WHERE " : " AND ") + clause; }
    void add(const std::string& clause, std::string value) {
        add(clause);
        values.push_back(std::move(value));
    }
    void add_subject(const std::string& subject_id) {
        if (!subject_id.empty()) add("invoice_subject_id = ?", subject_id);
    }
    void bind(SQLite::Statement& statement) const {
        int index = 1;
        for (const std::string& value : values) statement.bind(index++, value);
    }
};

// Tasks whose newest delivery has not arrived (waiting, sending or failed).
constexpr const char* UNDELIVERED =
    "task_id IN (SELECT d.task_id FROM invoice_deliveries d WHERE d.state != 'sent' AND d.id = "
    "(SELECT MAX(e.id) FROM invoice_deliveries e WHERE e.task_id = d.task_id))";

// datetime() brings times of different precision or offset to one UTC form with whole seconds, so
// they compare as plain text. An unreadable time gives NULL, which satisfies neither bound.
constexpr const char* HISTORY_FINISHED_AT =
    "datetime(COALESCE(NULLIF(finished_at, ''), NULLIF(updated_at, ''), created_at))";

// Starts from tasks that are no longer pending, locked or running and narrows them by each filter
// member that is set; empty members add nothing.
Condition history_condition(const HistoryFilter& filter) {
    static constexpr std::array<const char*, 4> SEARCH_COLUMNS = {"buyer_name", "buyer_email",
                                                                  "buyer_tax_id", "invoice_number"};
    Condition condition;
    condition.add("status NOT IN ('pending', 'locked', 'running')");
    condition.add_subject(filter.subject_id);
    const std::string trimmed = core::trim(filter.keyword);
    if (!trimmed.empty()) {
        // Column names cannot be bound, so the SQL takes its name from the fixed list, never from
        // the filter. An unknown search_field falls back to buyer_name.
        const char* column = SEARCH_COLUMNS[0];
        for (const char* candidate : SEARCH_COLUMNS) {
            if (filter.search_field == candidate) column = candidate;
        }
        // "%" and "_" in the keyword stay wildcards, as the search has always behaved.
        condition.add(std::string("LOWER(") + column + ") LIKE '%' || ? || '%'",
                      core::to_lower_ascii(trimmed));
    }
    // The lower bound is inclusive and the upper exclusive, so adjoining ranges that share a limit
    // do not both return the same task.
    if (!filter.finished_from.empty()) {
        condition.add(std::string(HISTORY_FINISHED_AT) + " >= datetime(?)", filter.finished_from);
    }
    if (!filter.finished_before.empty()) {
        condition.add(std::string(HISTORY_FINISHED_AT) + " < datetime(?)", filter.finished_before);
    }
    if (!filter.statuses.empty()) {
        std::string places;
        for (std::size_t index = 0; index < filter.statuses.size(); ++index) {
            places += index == 0 ? "?" : ", ?";
        }
        condition.add("status IN (" + places + ")");
        condition.values.insert(condition.values.end(), filter.statuses.begin(),
                                filter.statuses.end());
    }
    if (filter.undelivered_only) condition.add(UNDELIVERED);
    return condition;
}

HistoryFilter history_filter(const std::string& subject_id, const std::string& search_field,
                             const std::string& keyword) {
    return HistoryFilter{subject_id, search_field, keyword, {}, {}, {}};
}

// Runs the shared SELECT: condition first, then the tail, whose own placeholders are filled from
// tail_values. Tasks and lines are read in one transaction, so the lines belong to the same state
// of the database as their task.
std::vector<InvoiceTask> select_tasks(
    const std::filesystem::path& db_path, const char* operation, const Condition& condition,
    const std::string& tail, const std::vector<std::int64_t>& tail_values = {},
    StoreConnection::PageAccess access = StoreConnection::PageAccess::copied) {
    return run_in_transaction(
        db_path, StoreConnection::Mode::read, operation,
        [&](StoreConnection& connection) {
            SQLite::Statement query = connection.prepare(
                "SELECT " + task_select_list() + " FROM invoice_tasks" + condition.sql + tail);
            condition.bind(query);
            // Tail values continue where the condition stopped: after two condition values the
            // first tail value is bound at index 3.
            int index = static_cast<int>(condition.values.size()) + 1;
            for (const std::int64_t value : tail_values) query.bind(index++, value);
            const TaskRowReader reader(query);
            TaskLinesReader lines(connection);
            std::vector<InvoiceTask> tasks;
            while (query.executeStep()) {
                tasks.push_back(reader.read(query));
                tasks.back().items = lines.lines_of(tasks.back().task_id);
            }
            return tasks;
        },
        access);
}

}  // namespace

std::optional<InvoiceTask> ClientStore::get_task(const std::string& task_id) const {
    Condition condition;
    condition.add("task_id = ?", task_id);
    std::vector<InvoiceTask> tasks = select_tasks(db_path_, "get_task", condition, "");
    if (tasks.empty()) return std::nullopt;
    return std::move(tasks.front());
}

// Finds tasks that carry the number as their invoice as well as tasks held with it. An empty
// number returns nothing, since it would match the tasks that have none yet.
std::vector<std::string> ClientStore::tasks_with_invoice_number(
    const std::string& invoice_number) const {
    if (invoice_number.empty()) return {};
    Condition condition;
    condition.add("(invoice_number = ? OR issue_hold_invoice_number = ?)", invoice_number);
    // The clause has two placeholders and add supplied a value for just the first.
    condition.values.push_back(invoice_number);
    std::vector<std::string> ids;
    for (const InvoiceTask& task :
         select_tasks(db_path_, "tasks_with_invoice_number", condition, " ORDER BY task_id"))
        ids.push_back(task.task_id);
    return ids;
}

// Lists what may be started, oldest first. The same two tests guard mark_task_running, which
// decides in the end whether a listed task is still free.
std::vector<InvoiceTask> ClientStore::list_pending_tasks(const std::string& subject_id) const {
    Condition condition;
    condition.add("status = 'pending' AND issue_hold = ''");
    condition.add_subject(subject_id);
    return select_tasks(db_path_, "list_pending_tasks", condition, " ORDER BY created_at ASC");
}

std::vector<InvoiceTask> ClientStore::list_waiting_tasks(const std::string& subject_id) const {
    Condition condition;
    // Pending and running tasks, and locked ones only while held. The first term is the waiting
    // index's own, so only the waiting rows are read.
    condition.add("status IN ('pending', 'locked', 'running')");
    condition.add("(status <> 'locked' OR issue_hold <> '')");
    condition.add_subject(subject_id);
    return select_tasks(db_path_, "list_waiting_tasks", condition,
                        " ORDER BY created_at DESC, updated_at DESC");
}

std::vector<InvoiceTask> ClientStore::list_all_tasks(const std::string& subject_id) const {
    Condition condition;
    condition.add_subject(subject_id);
    return select_tasks(db_path_, "list_all_tasks", condition,
                        " ORDER BY created_at DESC, updated_at DESC");
}

std::vector<InvoiceTask> ClientStore::list_history_tasks(const std::string& subject_id) const {
    return list_history_tasks(history_filter(subject_id, "buyer_name", ""));
}

std::vector<InvoiceTask> ClientStore::list_history_tasks(const HistoryFilter& filter) const {
    return select_tasks(db_path_, "list_history_tasks", history_condition(filter), HISTORY_ORDER);
}

std::int64_t ClientStore::count_history_tasks(const std::string& subject_id,
                                              const std::string& search_field,
                                              const std::string& keyword) const {
    return count_history_tasks(history_filter(subject_id, search_field, keyword));
}

std::int64_t ClientStore::count_history_tasks(const HistoryFilter& filter) const {
    const Condition condition = history_condition(filter);
    // Counting walks the whole history index: mapped, like the page reads.
    return mapped_read_transaction(
        db_path_, "count_history_tasks", [&](StoreConnection& connection) {
            SQLite::Statement query =
                connection.prepare("SELECT COUNT(*) FROM invoice_tasks" + condition.sql);
            condition.bind(query);
            return query.executeStep() ? query.getColumn(0).getInt64() : std::int64_t{0};
        });
}

std::vector<std::string> ClientStore::list_history_amounts(const HistoryFilter& filter) const {
    const Condition condition = history_condition(filter);
    return mapped_read_transaction(
        db_path_, "list_history_amounts", [&](StoreConnection& connection) {
            SQLite::Statement query = connection.prepare("SELECT total_amount FROM invoice_tasks" +
                                                         condition.sql + HISTORY_ORDER);
            condition.bind(query);
            std::vector<std::string> amounts;
            while (query.executeStep()) amounts.push_back(query.getColumn(0).getString());
            return amounts;
        });
}

std::vector<InvoiceTask> ClientStore::list_history_tasks_page(const std::string& subject_id,
                                                              const std::string& search_field,
                                                              const std::string& keyword, int page,
                                                              int page_size) const {
    return list_history_tasks_page(history_filter(subject_id, search_field, keyword), page,
                                   page_size);
}

std::vector<InvoiceTask> ClientStore::list_history_tasks_page(const HistoryFilter& filter, int page,
                                                              int page_size) const {
    // Zero means the default size; anything else is clamped, so a negative size reads one row.
    const std::int64_t size =
        page_size == 0 ? DEFAULT_PAGE_SIZE : std::clamp(page_size, 1, MAX_PAGE_SIZE);
    // Pages count from 1, and lower numbers read the first page. Page 3 of size 20 gives (3 - 1) *
    // 20 = 40. Widening to 64 bits before multiplying keeps a huge page number from overflowing.
    const std::int64_t offset = (static_cast<std::int64_t>(std::max(page, 1)) - 1) * size;
    // The page's rows are chosen by row id first, along the history index that holds every column
    // this choice reads, so a deep offset skips index entries only; then just those rows are read.
    // Skipping walks many index pages, which a mapped read takes without copying them.
    const Condition filtered = history_condition(filter);
    Condition page_rows;
    // The order appears twice: inside it decides which rows fall on the page, outside it sorts
    // them again, because IN does not carry over the order of its subquery.
    page_rows.sql = " WHERE rowid IN (SELECT rowid FROM invoice_tasks" + filtered.sql +
                    HISTORY_ORDER + " LIMIT ? OFFSET ?)";
    // The filter's placeholders stand before LIMIT and OFFSET in the text, so its values come
    // first and size and offset follow as tail values.
    page_rows.values = filtered.values;
    return select_tasks(db_path_, "list_history_tasks_page", page_rows, HISTORY_ORDER,
                        {size, offset}, StoreConnection::PageAccess::mapped);
}

// Oldest update first. A failed upload sets updated_at anew in mark_task_sync_failed or
// mark_task_edit_sync_failed, so that task moves behind those already waiting instead of filling
// the batch again.
std::vector<InvoiceTask> ClientStore::list_unsynced_tasks() const {
    Condition condition;
    condition.add(
        "sync_status IN ('pending_sync', 'sync_failed', 'pending_edit_sync', 'edit_sync_failed')");
    return select_tasks(db_path_, "list_unsynced_tasks", condition,
                        " ORDER BY updated_at ASC LIMIT ?", {UNSYNCED_BATCH});
}

}  // namespace kestrova::store
