// Task merges from the service and the local state transitions of invoice_tasks.
#include <algorithm>
#include <array>
#include <optional>

#include "core/clock.h"
#include "core/json_fields.h"
#include "store/client_store.h"
#include "store/column_list.h"
#include "store/delivery_rows.h"
#include "store/store_connection.h"
#include "store/task_columns.h"
#include "store/task_lines.h"

namespace kestrova::store {
namespace {

using model::InvoiceTask;
using model::is_task_status;
using model::is_terminal_task_status;

// Writes the state of invoice tasks, from the service's copies and events on one side and from
// local actions on the other. A service copy is first normalized by service_task, then TaskMerger
// inserts it, updates the stored row or leaves that row alone. While a local edit waits to be
// sent, service data that is not final is ignored, whereas a final state is applied and ends any
// hold. Local transitions are single UPDATEs keyed by task id. Task lines live both as JSON in the
// task row and in rows of their own, so writers must change the two in one transaction.
bool is_edit_pending(const std::string& sync_status) {
    return sync_status == "pending_edit_sync" || sync_status == "edit_sync_failed";
}

// A final state (from the service, or the merchant's "issued") ends a hold: nothing can issue the
// task again after it.
constexpr const char* CLEAR_HOLD =
    "issue_hold = '', issue_hold_reason = '', issue_hold_invoice_number = '', "
    "issue_hold_pressed_at = ''";

// The service's copy of a task as the merge writes it.
struct ServiceTask {
    // Held by reference, so the InvoiceTask must outlive this object.
    const InvoiceTask& task;
    std::string status;      // "pending" when the service's is empty or unknown
    std::string items_json;  // the lines as JSON text
    // The service's own times, and the update time they give (updated_at, else finished_at,
    // else created_at); each may be empty.
    std::string created_at, finished_at, updated_at;
};

// Brings a service record into the form the merge relies on: a known status and the best update
// time there is. With updated_at empty and finished_at set, the finish time becomes the update
// time. Throws when the record has no id.
ServiceTask service_task(const InvoiceTask& task) {
    if (task.task_id.empty()) throw StoreError("service task record without task_id");
    ServiceTask service{task,
                        task.status,
                        core::dump_json(nlohmann::json(task.items)),
                        task.created_at,
                        task.finished_at,
                        task.updated_at};
    if (!is_task_status(service.status)) service.status = "pending";
    if (service.updated_at.empty()) service.updated_at = task.finished_at;
    if (service.updated_at.empty()) service.updated_at = task.created_at;
    return service;
}

// The data columns of an update (merge case e). The service's times replace the local ones only
// when they are not empty: a stale copy without a finish time never erases a local one.
const std::string& service_columns_set() {
    // Each time has two placeholders, one for the test and one for the value. They follow the data
    // columns in the order finished_at, created_at, updated_at, which bind_update_times must
    // match.
    static const std::string SET = assignments(task_service_columns()) +
                                   ", finished_at = CASE WHEN ? <> '' THEN ? ELSE finished_at END, "
                                   "created_at = CASE WHEN ? <> '' THEN ? ELSE created_at END, "
                                   "updated_at = CASE WHEN ? <> '' THEN ? ELSE updated_at END";
    return SET;
}

// A new task: the service's columns, its times and its state, in this order.
const std::string& insert_task_statement() {
    // Built once per process. TaskMerger::insert binds by position, so a column added here needs
    // its bind at the same place there.
    static const std::string INSERT = [] {
        std::vector<const char*> columns = task_service_columns();
        for (const char* column :
             {"finished_at", "created_at", "updated_at", "task_id", "status", "sync_status",
              "invoice_number", "local_pdf_path", "failure_reason"}) {
            columns.push_back(column);
        }
        return insert_statement(TASKS_TABLE, columns);
    }();
    return INSERT;
}

// Fills the six time placeholders of service_columns_set and returns the next free index: starting
// at 10 it uses 10 to 15 and returns 16.
int bind_update_times(SQLite::Statement& statement, const ServiceTask& service, int index) {
    for (const std::string* time :
         {&service.finished_at, &service.created_at, &service.updated_at}) {
        statement.bind(index++, *time);
        statement.bind(index++, *time);
    }
    return index;
}

// Merges service copies inside the caller's transaction. Each statement is prepared once, on
// first use, so a batch costs one preparation per statement rather than per task.
class TaskMerger {
  public:
    // The prepared statements belong to this connection, so a merger must not be kept beyond the
    // transaction it was made in.
    explicit TaskMerger(StoreConnection& connection)
        : connection_(connection), lines_(connection) {}

    // True when the task was not stored before.
    bool merge(const ServiceTask& task) {
        // local_email_newer: the local address was changed after the service's copy was made (a
        // copy without a readable time counts as older). Times are compared as instants, since
        // the service and this client write them with different precision.
        SQLite::Statement& existing =
            statement(select_,
                      "SELECT status, sync_status, items_json, buyer_email, "
                      "buyer_email_changed_at <> '' AND "
                      "COALESCE(julianday(?) <= julianday(buyer_email_changed_at), 1) AS "
                      "local_email_newer FROM invoice_tasks WHERE task_id = ?");
        // The update time fills the julianday test. An empty one gives NULL, which COALESCE turns
        // into 1, so the local address wins provided it was ever changed locally; equal times also
        // favour the local one.
        existing.bind(1, task.updated_at);
        existing.bind(2, task.task.task_id);
        if (!existing.executeStep()) {
            existing.reset();
            insert(task);
            lines_.add(task.task.task_id, task.task.items);
            return true;
        }
        const std::string local_status = existing.getColumn("status").getString();
        const std::string local_sync_status = existing.getColumn("sync_status").getString();
        const bool same_lines = existing.getColumn("items_json").getString() == task.items_json;
        const std::string local_email = existing.getColumn("buyer_email").getString();
        const bool local_email_newer = existing.getColumn("local_email_newer").getInt() != 0;
        existing.reset();
        // A local edit the service has not received yet is never overwritten by its older copy.
        if (is_edit_pending(local_sync_status) && !is_terminal_task_status(task.status)) {
            // Not new either, so upsert_invoice_tasks counts this task as merged although nothing
            // was written.
            return false;
        }
        // Only the address is kept from the local row; the remaining service data still goes in.
        // The service's record is const, hence the changed copy, which lives until update returns
        // because ServiceTask just refers to it.
        if (local_email_newer && local_email != task.task.buyer_email) {
            InvoiceTask kept = task.task;
            kept.buyer_email = local_email;
            update({kept, task.status, task.items_json, task.created_at, task.finished_at,
                    task.updated_at},
                   local_status);
        } else {
            update(task, local_status);
        }
        // The JSON text is written with the lines each time, so equal text means equal lines.
        if (!same_lines) lines_.replace(task.task.task_id, task.task.items);
        return false;
    }

  private:
    // Returns the statement in the slot, preparing it on first use. Later calls ignore sql, so a
    // slot must be given the same text each time; anything that varies by task has to be bound.
    SQLite::Statement& statement(std::optional<SQLite::Statement>& slot, const std::string& sql) {
        if (!slot) slot.emplace(connection_.db(), sql);
        return *slot;
    }

    void insert(const ServiceTask& service) {
        SQLite::Statement& insert = statement(insert_, insert_task_statement());
        // A task the service gives no creation time to is created now.
        const std::string created_at =
            service.created_at.empty() ? core::now_iso() : service.created_at;
        // Without any time from the service both columns get the same current time, so a new row
        // has neither empty.
        const std::string& updated_at =
            service.updated_at.empty() ? created_at : service.updated_at;
        int index = bind_service_columns(insert, service.task, service.items_json, 1);
        insert.bind(index++, service.finished_at);
        insert.bind(index++, created_at);
        insert.bind(index++, updated_at);
        insert.bind(index++, service.task.task_id);
        insert.bind(index++, service.status);
        insert.bind(index++, is_terminal_task_status(service.status) ? "synced" : "local");
        insert.bind(index++, service.task.invoice_number);
        insert.bind(index++, service.task.local_pdf_path);
        insert.bind(index++, service.task.failure_reason);
        insert.exec();
        insert.reset();
    }

    // Merge cases b to e for an existing row.
    void update(const ServiceTask& service, const std::string& local_status) {
        const std::string base = std::string("UPDATE invoice_tasks SET ") + service_columns_set();
        const bool final_on_service = is_terminal_task_status(service.status);
        // The service still has the task open while this client failed it or left it running, so
        // it goes back to pending for another attempt. For other local states, success among them,
        // a copy that is not final changes data and times but not the status.
        const bool revive =
            !final_on_service && (local_status == "failed" || local_status == "running");
        SQLite::Statement& update =
            final_on_service
                ? statement(update_final_,
                            base +
                                ", status = ?, sync_status = 'synced', upload_error = '', "
                                "failure_reason = ?, "
                                "invoice_number = ?, local_pdf_path = ?, " +
                                CLEAR_HOLD + " WHERE task_id = ?")
            : revive ? statement(update_revive_, base +
                                                     ", status = 'pending', sync_status = 'local', "
                                                     "failure_reason = '' WHERE task_id = ?")
                     : statement(update_data_, base + " WHERE task_id = ?");
        // The inner call binds the data columns from 1 and returns the index at which the times
        // begin; index then points at the first state value or, without any, at the task id.
        int index = bind_update_times(
            update, service, bind_service_columns(update, service.task, service.items_json, 1));
        if (final_on_service) {
            update.bind(index++, service.status);
            update.bind(index++, service.task.failure_reason);
            update.bind(index++, service.task.invoice_number);
            update.bind(index++, service.task.local_pdf_path);
        }
        update.bind(index, service.task.task_id);
        update.exec();
        update.reset();
    }

    StoreConnection& connection_;
    TaskLinesWriter lines_;
    std::optional<SQLite::Statement> select_, insert_, update_final_, update_revive_, update_data_;
};

// Runs one UPDATE of the given SET clause (fixed text of this file) for a task inside the caller's
// transaction, binding the values first and the task id last; `condition` (fixed text too)
// narrows the rows. Answers whether a row changed.
bool update_task_row(StoreConnection& connection, const std::string& set_clause,
                     const std::vector<std::string>& values, const std::string& task_id,
                     const std::string& condition = "") {
    SQLite::Statement update = connection.prepare("UPDATE invoice_tasks SET " + set_clause +
                                                  " WHERE task_id = ?" + condition);
    int index = 1;
    for (const std::string& value : values) update.bind(index++, value);
    update.bind(index, task_id);
    // Zero rows means that no task has this id or that the condition ruled it out.
    return update.exec() > 0;
}

// The same in a transaction of its own.
bool update_task(const std::filesystem::path& db_path, const char* operation,
                 const std::string& set_clause, const std::vector<std::string>& values,
                 const std::string& task_id, const std::string& condition = "") {
    return write_transaction(db_path, operation, [&](StoreConnection& connection) {
        return update_task_row(connection, set_clause, values, task_id, condition);
    });
}

}  // namespace

void ClientStore::upsert_invoice_task(const InvoiceTask& task) const {
    // Done before the transaction opens, so a record without an id throws without touching the
    // database.
    const ServiceTask service = service_task(task);
    write_transaction(db_path_, "upsert_invoice_task",
                      [&](StoreConnection& connection) { TaskMerger(connection).merge(service); });
}

// Merges a batch in chunks, summing the result over all of them. Of five records, one without an
// id and two not stored before, skipped gets one entry, inserted is 2 and merged is 4.
TaskMergeResult ClientStore::upsert_invoice_tasks(const std::vector<InvoiceTask>& tasks) const {
    TaskMergeResult result;
    write_in_chunks(db_path_, "upsert_invoice_tasks", tasks.size(), MERGE_CHUNK_SIZE,
                    MERGE_CHUNK_MAX,
                    [&](StoreConnection& connection, std::size_t first, std::size_t last) {
                        TaskMerger merger(connection);
                        for (std::size_t i = first; i < last; ++i) {
                            // Checked here because service_task would throw and end the whole
                            // batch for one bad record.
                            if (tasks[i].task_id.empty()) {
                                result.skipped.push_back("service task record without task_id");
                                continue;
                            }
                            if (merger.merge(service_task(tasks[i]))) ++result.inserted;
                            ++result.merged;
                        }
                    });
    return result;
}

// Applies a status event to a stored task and answers whether it was written. Events with an empty
// id or unknown status are refused, and so are those for tasks not stored: an event never creates
// a row.
bool ClientStore::apply_task_event(const model::TaskEvent& event) const {
    if (event.task_id.empty() || !is_task_status(event.status)) return false;
    const std::string updated_at = event.updated_at.empty() ? core::now_iso() : event.updated_at;
    const std::string failure_reason = cut_error_text(event.failure_reason);
    const bool final_event = is_terminal_task_status(event.status);
    return write_transaction(db_path_, "apply_task_event", [&](StoreConnection& connection) {
        SQLite::Statement existing =
            connection.prepare("SELECT status, sync_status FROM invoice_tasks WHERE task_id = ?");
        existing.bind(1, event.task_id);
        if (!existing.executeStep()) return false;
        const std::string local_status = existing.getColumn("status").getString();
        const std::string local_sync_status = existing.getColumn("sync_status").getString();
        existing.reset();
        // A late event that is not final must neither overwrite an unsent local edit nor reopen a
        // task already finished here.
        if (!final_event &&
            (is_edit_pending(local_sync_status) || is_terminal_task_status(local_status)))
            return false;

        if (final_event) {
            SQLite::Statement update = connection.prepare(
                std::string("UPDATE invoice_tasks SET status = ?, updated_at = ?, "
                            "sync_status = 'synced', finished_at = ?, failure_reason = ?, "
                            "invoice_number = CASE WHEN ? <> '' THEN ? ELSE invoice_number END, ") +
                CLEAR_HOLD + " WHERE task_id = ?");
            update.bind(1, event.status);
            update.bind(2, updated_at);
            update.bind(3, event.finished_at);
            update.bind(4, failure_reason);
            // Bound twice, for the test and for the value; an event without a number leaves the
            // stored one in place.
            update.bind(5, event.invoice_number);
            update.bind(6, event.invoice_number);
            update.bind(7, event.task_id);
            update.exec();
        } else {
            SQLite::Statement update = connection.prepare(
                "UPDATE invoice_tasks SET status = ?, updated_at = ? WHERE task_id = ?");
            update.bind(1, event.status);
            update.bind(2, updated_at);
            update.bind(3, event.task_id);
            update.exec();
        }
        return true;
    });
}

// Claims a task. Test and change are one UPDATE, so of two callers one gets true, and the other
// finds the task no longer pending. False also covers a held or unknown task.
bool ClientStore::mark_task_running(const std::string& task_id) const {
    return update_task(db_path_, "mark_task_running", "status = 'running', updated_at = ?",
                       {core::now_iso()}, task_id, " AND status = 'pending' AND issue_hold = ''");
}

// Puts a submitting hold on the task and leaves its status alone. While issue_hold is set, neither
// list_pending_tasks nor mark_task_running accepts the task, even if its status returns to
// pending.
void ClientStore::mark_task_submitting(const std::string& task_id) const {
    const std::string now = core::now_iso();
    update_task(db_path_, "mark_task_submitting",
                std::string("issue_hold = '") + model::TASK_HOLD_SUBMITTING +
                    "', issue_hold_reason = '', issue_hold_invoice_number = '', "
                    "issue_hold_pressed_at = ?, updated_at = ?",
                {now, now}, task_id);
}

// Sets the task back to pending but with a hold, so it shows in list_waiting_tasks and is not
// offered by list_pending_tasks while the hold lasts. The reason is stored twice, for the hold and
// as failure_reason.
void ClientStore::hold_task(const std::string& task_id, const std::string& reason,
                            const std::string& invoice_number) const {
    const std::string cut = cut_error_text(reason);
    // In SQLite the right-hand sides of SET see the row as it was before the update. A press time
    // left by mark_task_submitting is kept; when there is none, the task's previous updated_at
    // takes its place, not the new one bound here.
    update_task(db_path_, "hold_task",
                std::string("status = 'pending', sync_status = 'local', issue_hold = '") +
                    model::TASK_HOLD_HELD +
                    "', issue_hold_reason = ?, issue_hold_invoice_number = ?, "
                    "failure_reason = ?, updated_at = ?, issue_hold_pressed_at = CASE WHEN "
                    "issue_hold_pressed_at = '' THEN updated_at ELSE issue_hold_pressed_at END",
                {cut, invoice_number, cut, core::now_iso()}, task_id);
}

// Frees a held task. The condition makes a second release change nothing and return false, and it
// keeps a running task without a hold from being thrown back to pending.
bool ClientStore::release_task_hold(const std::string& task_id) const {
    // A task the client ended on while submitting is still "running"; one the service has
    // locked meanwhile stays locked.
    return update_task(db_path_, "release_task_hold",
                       std::string("status = CASE WHEN status = 'running' THEN 'pending' ELSE "
                                   "status END, sync_status = 'local', failure_reason = '', "
                                   "updated_at = ?, ") +
                           CLEAR_HOLD,
                       {core::now_iso()}, task_id, " AND issue_hold <> ''");
}

// Records a local success as pending_sync, which makes list_unsynced_tasks pick it up. The
// delivery is inserted in the same transaction, and only when a row was updated, so an unknown
// task id leaves no delivery behind.
void ClientStore::mark_task_success(const std::string& task_id, const std::string& invoice_number,
                                    const std::string& pdf_path,
                                    const std::optional<model::NewDelivery>& delivery) const {
    const std::string now = core::now_iso();
    write_transaction(db_path_, "mark_task_success", [&](StoreConnection& connection) {
        SQLite::Statement update = connection.prepare(
            std::string("UPDATE invoice_tasks SET status = 'success', sync_status = "
                        "'pending_sync', failure_reason = '', invoice_number = ?, local_pdf_path "
                        "= ?, finished_at = ?, updated_at = ?, ") +
            CLEAR_HOLD + " WHERE task_id = ?");
        int index = 1;
        for (const std::string& value : {invoice_number, pdf_path, now, now, task_id})
            update.bind(index++, value);
        if (update.exec() > 0 && delivery) insert_delivery(connection, *delivery);
    });
}

void ClientStore::mark_task_failed(const std::string& task_id, const std::string& reason) const {
    update_task(
        db_path_, "mark_task_failed",
        "status = 'failed', sync_status = 'pending_sync', failure_reason = ?, updated_at = ?",
        {cut_error_text(reason), core::now_iso()}, task_id);
}

// Back to pending for another try. sync_status becomes local, so the failed attempt is not
// uploaded, while its reason stays readable in failure_reason.
void ClientStore::mark_task_retry_pending(const std::string& task_id,
                                          const std::string& reason) const {
    update_task(db_path_, "mark_task_retry_pending",
                "status = 'pending', sync_status = 'local', failure_reason = ?, updated_at = ?",
                {cut_error_text(reason), core::now_iso()}, task_id);
}

void ClientStore::mark_task_synced(const std::string& task_id) const {
    update_task(db_path_, "mark_task_synced",
                "sync_status = 'synced', upload_error = '', updated_at = ?", {core::now_iso()},
                task_id);
}

void ClientStore::mark_task_sync_failed(const std::string& task_id,
                                        const std::string& error) const {
    update_task(db_path_, "mark_task_sync_failed",
                "sync_status = 'sync_failed', upload_error = ?, updated_at = ?",
                {cut_error_text(error), core::now_iso()}, task_id);
}

// Kept apart from sync_failed because is_edit_pending tests for it: the unsent edit stays
// protected from service copies that are not final.
void ClientStore::mark_task_edit_sync_failed(const std::string& task_id,
                                             const std::string& error) const {
    update_task(db_path_, "mark_task_edit_sync_failed",
                "sync_status = 'edit_sync_failed', upload_error = ?, updated_at = ?",
                {cut_error_text(error), core::now_iso()}, task_id);
}

// Builds one UPDATE from the members that are set. Clause text and values grow in step, because
// update_task_row binds by position.
void ClientStore::update_task_fields(const std::string& task_id, const model::TaskEdit& fields,
                                     bool mark_pending_sync) const {
    // The columns of the task members an edit may change; names come only from the task's list.
    const std::array<std::pair<std::string InvoiceTask::*, const std::optional<std::string>*>, 11>
        EDITED = {{
            {&InvoiceTask::note, &fields.note},
            {&InvoiceTask::buyer_name, &fields.buyer_name},
            {&InvoiceTask::buyer_email, &fields.buyer_email},
            {&InvoiceTask::buyer_tax_id, &fields.buyer_tax_id},
            {&InvoiceTask::total_amount, &fields.total_amount},
            {&InvoiceTask::local_pdf_path, &fields.local_pdf_path},
            {&InvoiceTask::invoice_subject_name, &fields.invoice_subject_name},
            {&InvoiceTask::invoice_subject_tax_id, &fields.invoice_subject_tax_id},
            {&InvoiceTask::invoice_subject_province, &fields.invoice_subject_province},
            {&InvoiceTask::invoice_subject_bank_name, &fields.invoice_subject_bank_name},
            {&InvoiceTask::invoice_subject_bank_account, &fields.invoice_subject_bank_account},
        }};
    std::string set_clause;
    std::vector<std::string> values;
    for (const auto& [member, value] : EDITED) {
        // An unset member is skipped; one set to empty text is written and clears the column.
        if (!*value) continue;
        set_clause += std::string(task_column_of(member)) + " = ?, ";
        values.push_back(**value);
    }
    if (fields.items) {
        set_clause += std::string(TASK_ITEMS_JSON_COLUMN) + " = ?, ";
        // Must be the same JSON form as in service_task, whose text TaskMerger compares with this
        // column to tell whether the lines changed.
        values.push_back(core::dump_json(nlohmann::json(*fields.items)));
    }
    if (values.empty()) return;
    const std::string now = core::now_iso();
    if (mark_pending_sync) {
        set_clause += "sync_status = 'pending_edit_sync', upload_error = '', ";
    } else if (fields.buyer_email) {
        // An address the service is not told of: older service copies keep it (see TaskMerger).
        set_clause += "buyer_email_changed_at = ?, ";
        values.push_back(now);
    }
    set_clause += "updated_at = ?";
    values.push_back(now);
    write_transaction(db_path_, "update_task_fields", [&](StoreConnection& connection) {
        // Lines are replaced only if the task row exists, and in its transaction, so the JSON and
        // the line rows stay equal.
        if (update_task_row(connection, set_clause, values, task_id) && fields.items) {
            TaskLinesWriter(connection).replace(task_id, *fields.items);
        }
    });
}

// Accepts success and pending alone; other values throw before anything is written.
void ClientStore::update_task_status(const std::string& task_id, const std::string& status) const {
    const std::string now = core::now_iso();
    if (status == "success") {
        // Queued for upload like mark_task_success, but the invoice number, PDF path and failure
        // reason keep what they had.
        update_task(db_path_, "update_task_status",
                    std::string("status = 'success', sync_status = 'pending_sync', "
                                "finished_at = ?, updated_at = ?, ") +
                        CLEAR_HOLD,
                    {now, now}, task_id);
    } else if (status == "pending") {
        update_task(db_path_, "update_task_status",
                    "status = 'pending', finished_at = '', updated_at = ?", {now}, task_id);
    } else {
        throw StoreError("不支持的状态: " + status);
    }
}

}  // namespace kestrova::store
