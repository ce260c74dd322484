// Task merges from the service and the local state transitions of invoice_tasks.
#include <array>
#include <optional>

#include "core/clock.h"
#include "core/json_fields.h"
#include "store/client_store.h"
#include "store/store_connection.h"

namespace kestrova::store {
namespace {

using Mode = StoreConnection::Mode;

bool is_edit_pending(const std::string& sync_status) {
    return sync_status == "pending_edit_sync" || sync_status == "edit_sync_failed";
}

// A member's text as the service wrote it: absent or null give the empty string.
std::string raw_text(const nlohmann::json& obj, const char* key) {
    if (!obj.is_object()) return "";
    const auto found = obj.find(key);
    return found == obj.end() ? "" : core::json_text(*found);
}

std::string dump_json(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The object elements of the service's item list as JSON text; anything else gives "[]".
std::string items_json_text(const nlohmann::json& task_data) {
    nlohmann::json items = nlohmann::json::array();
    const auto found = task_data.find("items");
    if (found != task_data.end() && found->is_array()) {
        for (const nlohmann::json& element : *found) {
            if (element.is_object()) items.push_back(element);
        }
    }
    return dump_json(items);
}

// The service's copy of a task, normalised as the merge reads it.
struct ServiceTask {
    std::string task_id;
    std::string status;
    std::string buyer_name, buyer_tax_id, buyer_email, total_amount, note, items_json;
    std::string subject_id, subject_name, subject_tax_id, subject_province, subject_bank_name,
        subject_bank_account;
    bool subject_bank_info_preset = false;
    std::string invoice_number, local_pdf_path, failure_reason;
    std::string created_at, finished_at, updated_at;
};

ServiceTask read_service_task(const nlohmann::json& data) {
    if (!data.is_object()) throw StoreError("service task record is not an object");
    ServiceTask task;
    task.task_id = core::text_field(data, "task_id");
    if (task.task_id.empty()) throw StoreError("service task record without task_id");
    task.status = core::text_field(data, "status");
    if (!is_task_status(task.status)) task.status = "pending";
    task.buyer_name = raw_text(data, "buyer_name");
    task.buyer_tax_id = raw_text(data, "buyer_tax_id");
    task.buyer_email = raw_text(data, "buyer_email");
    task.total_amount = raw_text(data, "total_amount");
    task.note = raw_text(data, "note");
    task.items_json = items_json_text(data);
    const auto subject_found = data.find("invoice_subject");
    const nlohmann::json subject = subject_found != data.end() && subject_found->is_object()
                                       ? *subject_found
                                       : nlohmann::json::object();
    task.subject_id = invoice_subject_id_from_payload(data);
    task.subject_name = raw_text(subject, "name");
    task.subject_tax_id = raw_text(subject, "tax_id");
    task.subject_province = raw_text(subject, "province");
    task.subject_bank_name = raw_text(subject, "bank_name");
    task.subject_bank_account = raw_text(subject, "bank_account");
    task.subject_bank_info_preset =
        subject.contains("bank_info_preset") && truthy(subject.at("bank_info_preset"));
    task.invoice_number = raw_text(data, "invoice_number");
    task.local_pdf_path = raw_text(data, "local_pdf_path");
    if (task.local_pdf_path.empty()) task.local_pdf_path = raw_text(data, "local_path");
    task.failure_reason = raw_text(data, "failure_reason");
    task.created_at = raw_text(data, "created_at");
    if (task.created_at.empty()) task.created_at = core::now_iso();
    task.finished_at = raw_text(data, "finished_at");
    task.updated_at = raw_text(data, "updated_at");
    if (task.updated_at.empty()) task.updated_at = task.finished_at;
    if (task.updated_at.empty()) task.updated_at = task.created_at;
    return task;
}

// Binds the data columns shared by the insert and the updates, in the order of DATA_COLUMNS_SET.
int bind_data_columns(SQLite::Statement& statement, const ServiceTask& task, int index) {
    for (const std::string* value :
         {&task.buyer_name, &task.buyer_tax_id, &task.buyer_email, &task.total_amount, &task.note,
          &task.items_json, &task.subject_id, &task.subject_name, &task.subject_tax_id,
          &task.subject_province, &task.subject_bank_name, &task.subject_bank_account}) {
        statement.bind(index++, *value);
    }
    statement.bind(index++, task.subject_bank_info_preset ? 1 : 0);
    statement.bind(index++, task.finished_at);
    statement.bind(index++, task.created_at);
    statement.bind(index++, task.updated_at);
    return index;
}

constexpr const char* DATA_COLUMNS_SET =
    "buyer_name = ?, buyer_tax_id = ?, buyer_email = ?, total_amount = ?, note = ?, items_json = "
    "?, "
    "invoice_subject_id = ?, invoice_subject_name = ?, invoice_subject_tax_id = ?, "
    "invoice_subject_province = ?, "
    "invoice_subject_bank_name = ?, invoice_subject_bank_account = ?, "
    "invoice_subject_bank_info_preset = ?, "
    "finished_at = ?, created_at = ?, updated_at = ?";

// Merges service copies inside the caller's transaction. Each statement is prepared once, on
// first use, so a batch costs one preparation per statement rather than per task.
class TaskMerger {
  public:
    explicit TaskMerger(StoreConnection& connection) : connection_(connection) {}

    void merge(const ServiceTask& task) {
        SQLite::Statement& existing =
            statement(select_, "SELECT status, sync_status FROM invoice_tasks WHERE task_id = ?");
        existing.bind(1, task.task_id);
        if (!existing.executeStep()) {
            existing.reset();
            insert(task);
            return;
        }
        const std::string local_status = existing.getColumn(0).getString();
        const std::string local_sync_status = existing.getColumn(1).getString();
        existing.reset();
        // A local edit the service has not received yet is never overwritten by its older copy.
        if (is_edit_pending(local_sync_status) && !is_terminal_task_status(task.status)) return;
        update(task, local_status);
    }

  private:
    SQLite::Statement& statement(std::optional<SQLite::Statement>& slot, const std::string& sql) {
        if (!slot) slot.emplace(connection_.db(), sql);
        return *slot;
    }

    void insert(const ServiceTask& task) {
        SQLite::Statement& insert =
            statement(insert_,
                      "INSERT INTO invoice_tasks (buyer_name, buyer_tax_id, buyer_email, "
                      "total_amount, note, items_json, "
                      "invoice_subject_id, invoice_subject_name, invoice_subject_tax_id, "
                      "invoice_subject_province, "
                      "invoice_subject_bank_name, invoice_subject_bank_account, "
                      "invoice_subject_bank_info_preset, "
                      "finished_at, created_at, updated_at, task_id, status, sync_status, "
                      "invoice_number, local_pdf_path, "
                      "failure_reason) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                      "?, ?, ?, ?, ?)");
        int index = bind_data_columns(insert, task, 1);
        insert.bind(index++, task.task_id);
        insert.bind(index++, task.status);
        insert.bind(index++, is_terminal_task_status(task.status) ? "synced" : "local");
        insert.bind(index++, task.invoice_number);
        insert.bind(index++, task.local_pdf_path);
        insert.bind(index++, task.failure_reason);
        insert.exec();
        insert.reset();
    }

    // Merge cases b to e for an existing row.
    void update(const ServiceTask& task, const std::string& local_status) {
        const std::string base = std::string("UPDATE invoice_tasks SET ") + DATA_COLUMNS_SET;
        const bool final_on_service = is_terminal_task_status(task.status);
        const bool revive =
            !final_on_service && (local_status == "failed" || local_status == "running");
        SQLite::Statement& update =
            final_on_service
                ? statement(update_final_,
                            base +
                                ", status = ?, sync_status = 'synced', failure_reason = ?, "
                                "invoice_number = ?, local_pdf_path = ? WHERE task_id = ?")
            : revive ? statement(update_revive_, base +
                                                     ", status = 'pending', sync_status = 'local', "
                                                     "failure_reason = '' WHERE task_id = ?")
                     : statement(update_data_, base + " WHERE task_id = ?");
        int index = bind_data_columns(update, task, 1);
        if (final_on_service) {
            update.bind(index++, task.status);
            update.bind(index++, task.failure_reason);
            update.bind(index++, task.invoice_number);
            update.bind(index++, task.local_pdf_path);
        }
        update.bind(index, task.task_id);
        update.exec();
        update.reset();
    }

    StoreConnection& connection_;
    std::optional<SQLite::Statement> select_, insert_, update_final_, update_revive_, update_data_;
};

// Runs one UPDATE of the given SET clause (fixed text of this file) for a task, binding the values
// first and the task id last.
void update_task(const std::filesystem::path& db_path, const char* set_clause,
                 std::vector<std::string> values, const std::string& task_id) {
    StoreConnection connection(db_path, Mode::write);
    SQLite::Statement update = connection.prepare(std::string("UPDATE invoice_tasks SET ") +
                                                  set_clause + " WHERE task_id = ?");
    int index = 1;
    for (const std::string& value : values) update.bind(index++, value);
    update.bind(index, task_id);
    update.exec();
    connection.commit();
}

}  // namespace

void ClientStore::upsert_invoice_task(const nlohmann::json& task_data) const {
    const ServiceTask task = read_service_task(task_data);
    StoreConnection connection(db_path_, Mode::write);
    TaskMerger(connection).merge(task);
    connection.commit();
}

TaskMergeResult ClientStore::upsert_invoice_tasks(const nlohmann::json& tasks) const {
    TaskMergeResult result;
    if (!tasks.is_array()) return result;
    StoreConnection connection(db_path_, Mode::write);
    TaskMerger merger(connection);
    for (const nlohmann::json& task_data : tasks) {
        std::optional<ServiceTask> task;
        try {
            task = read_service_task(task_data);
        } catch (const StoreError& error) {
            result.skipped.push_back(error.what());
            continue;
        }
        merger.merge(*task);
        ++result.merged;
    }
    connection.commit();
    return result;
}

bool ClientStore::apply_task_event(const nlohmann::json& event) const {
    const std::string task_id = core::text_field(event, "task_id");
    const std::string status = core::text_field(event, "status");
    if (task_id.empty() || !is_task_status(status)) return false;
    std::string updated_at = raw_text(event, "updated_at");
    if (updated_at.empty()) updated_at = core::now_iso();
    const std::string finished_at = raw_text(event, "finished_at");
    const std::string invoice_number = raw_text(event, "invoice_number");
    const std::string failure_reason = cut_error_text(raw_text(event, "failure_reason"));
    const bool final_event = is_terminal_task_status(status);

    StoreConnection connection(db_path_, Mode::write);
    SQLite::Statement existing =
        connection.prepare("SELECT status, sync_status FROM invoice_tasks WHERE task_id = ?");
    existing.bind(1, task_id);
    if (!existing.executeStep()) return false;
    const std::string local_status = existing.getColumn(0).getString();
    const std::string local_sync_status = existing.getColumn(1).getString();
    existing.reset();
    if (!final_event &&
        (is_edit_pending(local_sync_status) || is_terminal_task_status(local_status)))
        return false;

    if (final_event) {
        SQLite::Statement update = connection.prepare(
            "UPDATE invoice_tasks SET status = ?, updated_at = ?, sync_status = 'synced', "
            "finished_at = ?, "
            "failure_reason = ?, invoice_number = CASE WHEN ? <> '' THEN ? ELSE invoice_number END "
            "WHERE task_id = ?");
        update.bind(1, status);
        update.bind(2, updated_at);
        update.bind(3, finished_at);
        update.bind(4, failure_reason);
        update.bind(5, invoice_number);
        update.bind(6, invoice_number);
        update.bind(7, task_id);
        update.exec();
    } else {
        SQLite::Statement update = connection.prepare(
            "UPDATE invoice_tasks SET status = ?, updated_at = ? WHERE task_id = ?");
        update.bind(1, status);
        update.bind(2, updated_at);
        update.bind(3, task_id);
        update.exec();
    }
    connection.commit();
    return true;
}

void ClientStore::mark_task_running(const std::string& task_id) const {
    update_task(db_path_, "status = 'running', updated_at = ?", {core::now_iso()}, task_id);
}

void ClientStore::mark_task_success(const std::string& task_id, const std::string& invoice_number,
                                    const std::string& pdf_path) const {
    const std::string now = core::now_iso();
    update_task(db_path_,
                "status = 'success', sync_status = 'pending_sync', failure_reason = '', "
                "invoice_number = ?, "
                "local_pdf_path = ?, finished_at = ?, updated_at = ?",
                {invoice_number, pdf_path, now, now}, task_id);
}

void ClientStore::mark_task_failed(const std::string& task_id, const std::string& reason) const {
    update_task(
        db_path_,
        "status = 'failed', sync_status = 'pending_sync', failure_reason = ?, updated_at = ?",
        {cut_error_text(reason), core::now_iso()}, task_id);
}

void ClientStore::mark_task_retry_pending(const std::string& task_id,
                                          const std::string& reason) const {
    update_task(db_path_,
                "status = 'pending', sync_status = 'local', failure_reason = ?, updated_at = ?",
                {cut_error_text(reason), core::now_iso()}, task_id);
}

void ClientStore::mark_task_synced(const std::string& task_id) const {
    update_task(db_path_, "sync_status = 'synced', updated_at = ?", {core::now_iso()}, task_id);
}

void ClientStore::mark_task_sync_failed(const std::string& task_id,
                                        const std::string& error) const {
    update_task(db_path_, "sync_status = 'sync_failed', failure_reason = ?, updated_at = ?",
                {cut_error_text(error), core::now_iso()}, task_id);
}

void ClientStore::mark_task_edit_sync_failed(const std::string& task_id,
                                             const std::string& error) const {
    update_task(db_path_, "sync_status = 'edit_sync_failed', failure_reason = ?, updated_at = ?",
                {cut_error_text(error), core::now_iso()}, task_id);
}

void ClientStore::update_task_fields(const std::string& task_id, const nlohmann::json& fields,
                                     bool mark_pending_sync) const {
    static constexpr std::array<const char*, 12> EDITABLE_COLUMNS = {
        "note",
        "buyer_name",
        "items_json",
        "buyer_email",
        "buyer_tax_id",
        "total_amount",
        "local_pdf_path",
        "invoice_subject_name",
        "invoice_subject_tax_id",
        "invoice_subject_province",
        "invoice_subject_bank_name",
        "invoice_subject_bank_account",
    };
    if (!fields.is_object()) return;
    std::string set_clause;
    std::vector<std::string> values;
    for (const char* column : EDITABLE_COLUMNS) {
        const auto found = fields.find(column);
        if (found == fields.end()) continue;
        set_clause += std::string(column) + " = ?, ";
        values.push_back(found->is_string() ? found->get<std::string>() : dump_json(*found));
    }
    if (values.empty()) return;
    if (mark_pending_sync) set_clause += "sync_status = 'pending_edit_sync', failure_reason = '', ";
    set_clause += "updated_at = ?";
    values.push_back(core::now_iso());
    update_task(db_path_, set_clause.c_str(), std::move(values), task_id);
}

void ClientStore::update_task_status(const std::string& task_id, const std::string& status) const {
    const std::string now = core::now_iso();
    if (status == "success") {
        update_task(
            db_path_,
            "status = 'success', sync_status = 'pending_sync', finished_at = ?, updated_at = ?",
            {now, now}, task_id);
    } else if (status == "pending") {
        update_task(db_path_, "status = 'pending', finished_at = '', updated_at = ?", {now},
                    task_id);
    } else {
        throw StoreError("不支持的状态: " + status);
    }
}

}  // namespace kestrova::store
