// The deliveries of issued invoices to their buyers, kept until each has arrived.
#include <algorithm>

#include "core/clock.h"
#include "core/text.h"
#include "core/uuid.h"
#include "store/client_store.h"
#include "store/column_list.h"
#include "store/delivery_rows.h"
#include "store/iso_time.h"
#include "store/record_columns.h"
#include "store/store_connection.h"
#include "store/store_values.h"

namespace kestrova::store {
namespace {

using model::DeliveryChannel;
using model::DeliveryState;
using model::InvoiceDelivery;

// Built once, on the first call, and shared by the queries that DeliveryReader reads. The channel,
// state and purpose columns are appended by hand because they hold text that becomes an enum,
// which the reader converts itself. A name missing here would fail in the reader's constructor,
// since getColumnIndex throws for an unknown column.
const std::string& delivery_select_list() {
    static const std::string LIST = column_list(column_names<InvoiceDelivery>(delivery_columns())) +
                                    ", " + DELIVERY_CHANNEL_COLUMN + ", " + DELIVERY_STATE_COLUMN +
                                    ", " + DELIVERY_PURPOSE_COLUMN;
    return LIST;
}

// Reads the rows of a statement that selects delivery_select_list(), by column name.
class DeliveryReader {
  public:
    // Looks the column positions up by name once per statement, so reading many rows repeats no
    // lookup for the three enum columns. It needs a prepared statement but no current row, so it
    // may be built before the first step.
    explicit DeliveryReader(const SQLite::Statement& statement)
        : values_(statement, delivery_columns()),
          channel_(statement.getColumnIndex(DELIVERY_CHANNEL_COLUMN)),
          state_(statement.getColumnIndex(DELIVERY_STATE_COLUMN)),
          purpose_(statement.getColumnIndex(DELIVERY_PURPOSE_COLUMN)) {}

    // The row must be the statement the reader was built from, or one with the same column order,
    // and executeStep must just have returned true for it.
    InvoiceDelivery read(const SQLite::Statement& row) const {
        InvoiceDelivery d = values_.read(row);
        // Text that names no known channel reads as own_mailbox instead of failing the whole
        // query.
        d.channel = model::delivery_channel_from_text(row.getColumn(channel_).getString())
                        .value_or(DeliveryChannel::own_mailbox);
        // The fallback exists only in the returned object. The SQL conditions below compare the
        // stored text, so a row with an unknown state reads as waiting here but is not picked by
        // state = 'waiting'.
        d.state = model::delivery_state_from_text(row.getColumn(state_).getString())
                      .value_or(DeliveryState::waiting);
        d.purpose = model::delivery_purpose_from_text(row.getColumn(purpose_).getString())
                        .value_or(model::DeliveryPurpose::issue);
        return d;
    }

  private:
    RecordReader<InvoiceDelivery> values_;
    int channel_, state_, purpose_;
};

// The query must be bound but not yet stepped, or its first rows would be missing. Rows keep the
// order of the query, and no rows give an empty vector.
std::vector<InvoiceDelivery> read_all(SQLite::Statement& query) {
    const DeliveryReader reader(query);
    std::vector<InvoiceDelivery> found;
    while (query.executeStep()) found.push_back(reader.read(query));
    return found;
}

// A due time that does not read is due: nothing else would ever move the delivery.
bool is_due(const std::string& next_attempt_at, const std::optional<IsoTime>& now) {
    // An empty time means no wait was set, as after an insert that leaves it blank or a requeue.
    // If the current time itself could not be read, everything counts as due, so deliveries are
    // not held back by it.
    if (next_attempt_at.empty() || !now) return true;
    const std::optional<IsoTime> due = parse_iso_time(next_attempt_at);
    // A time equal to now is already due: an attempt set for 10:00 is picked up at 10:00, not at
    // the next look.
    return !due || *due <= *now;
}

// Runs one UPDATE of a delivery row with the set clause and its values (then the id); answers
// whether a row changed. Clauses come only from this file.
bool update_delivery(const std::filesystem::path& db_path, const char* operation,
                     const std::string& set_clause, const std::vector<std::string>& values,
                     std::int64_t id, const std::string& condition = "") {
    return write_transaction(db_path, operation, [&](StoreConnection& connection) {
        // The placeholders run in a fixed order: those of the set clause, then updated_at, then
        // the id. The condition comes last and gets no value bound, so it must hold literals and
        // no placeholder of its own.
        SQLite::Statement update =
            connection.prepare("UPDATE invoice_deliveries SET " + set_clause +
                               ", updated_at = ? WHERE id = ?" + condition);
        int index = 1;
        // The values must stand in the order of the question marks in the clause. With the one
        // value of claim_delivery, index 1 is last_attempt_at, 2 is updated_at and 3 is the id.
        for (const std::string& value : values) update.bind(index++, value);
        update.bind(index++, core::now_iso());
        update.bind(index, static_cast<int64_t>(id));
        // exec gives the number of rows changed. An unknown id, or a row that fails the condition,
        // gives 0 and so false, not an error.
        return update.exec() > 0;
    });
}

}  // namespace

// Works on the caller's connection and opens no transaction, so a caller can store the delivery
// together with its other writes. Answers the id of the new row, or of the row already there for
// an issue delivery.
std::int64_t insert_delivery(StoreConnection& connection, const model::NewDelivery& delivery) {
    // Trimmed before both the lookup and the insert, so a recipient typed with a trailing space
    // still matches the stored row.
    const std::string recipient = core::trim(delivery.recipient);
    if (delivery.purpose == model::DeliveryPurpose::issue) {
        // Makes a repeated issue harmless: the same task and recipient lead back to the first row,
        // whatever its state, even sent or failed. Deliveries with another purpose skip this
        // lookup and get a new row each time.
        SQLite::Statement existing = connection.prepare(
            "SELECT id FROM invoice_deliveries WHERE task_id = ? AND recipient = ? AND purpose = "
            "'issue' ORDER BY id LIMIT 1");
        existing.bind(1, delivery.task_id);
        existing.bind(2, recipient);
        // The existing row stays as it is; the channel and pdf_path of this call are not written
        // to it.
        if (existing.executeStep()) return existing.getColumn(0).getInt64();
    }
    SQLite::Statement insert = connection.prepare(
        "INSERT INTO invoice_deliveries (task_id, recipient, channel, state, purpose, pdf_path, "
        "message_id, created_at, updated_at) VALUES (?, ?, ?, 'waiting', ?, ?, ?, ?, ?)");
    // Read once so that created_at and updated_at of a new row are equal.
    const std::string now = core::now_iso();
    insert.bind(1, delivery.task_id);
    insert.bind(2, recipient);
    insert.bind(3, std::string(model::to_text(delivery.channel)));
    insert.bind(4, std::string(model::to_text(delivery.purpose)));
    insert.bind(5, delivery.pdf_path);
    // The dashes go, so a 36-character UUID becomes 32 characters. The updates in this file never
    // touch message_id, so a delivery keeps the same one through its retries and a change of
    // channel.
    insert.bind(6, core::replace_all(core::uuid4(), "-", ""));
    insert.bind(7, now);
    insert.bind(8, now);
    insert.exec();
    // The rowid belongs to this connection's latest insert, so it has to be read before anything
    // else is inserted on it.
    return connection.db().getLastInsertRowid();
}

// Runs the lookup and the insert of insert_delivery inside one write transaction, for callers that
// have nothing else to store with the delivery.
std::int64_t ClientStore::create_delivery(const model::NewDelivery& delivery) const {
    return write_transaction(db_path_, "create_delivery", [&](StoreConnection& connection) {
        return insert_delivery(connection, delivery);
    });
}

std::optional<InvoiceDelivery> ClientStore::get_delivery(std::int64_t id) const {
    return read_transaction(db_path_, "get_delivery",
                            [&](StoreConnection& connection) -> std::optional<InvoiceDelivery> {
                                // The return type is spelled out because the two returns, nullopt
                                // and a delivery, would otherwise deduce different types.
                                SQLite::Statement query =
                                    connection.prepare("SELECT " + delivery_select_list() +
                                                       " FROM invoice_deliveries WHERE id = ?");
                                query.bind(1, static_cast<int64_t>(id));
                                if (!query.executeStep()) return std::nullopt;
                                return DeliveryReader(query).read(query);
                            });
}

std::vector<InvoiceDelivery> ClientStore::list_task_deliveries(const std::string& task_id) const {
    return read_transaction(db_path_, "list_task_deliveries", [&](StoreConnection& connection) {
        // Ids grow with each insert here, so descending ids put the newest delivery first.
        SQLite::Statement query =
            connection.prepare("SELECT " + delivery_select_list() +
                               " FROM invoice_deliveries WHERE task_id = ? ORDER BY id DESC");
        query.bind(1, task_id);
        return read_all(query);
    });
}

// The latest delivery is the one with the highest id. A task without deliveries gets no entry in
// the map, so callers must look it up rather than assume it is there.
std::map<std::string, InvoiceDelivery> ClientStore::latest_deliveries(
    const std::vector<std::string>& task_ids) const {
    return read_transaction(db_path_, "latest_deliveries", [&](StoreConnection& connection) {
        SQLite::Statement query = connection.prepare(
            "SELECT " + delivery_select_list() +
            " FROM invoice_deliveries WHERE task_id = ? ORDER BY id DESC LIMIT 1");
        // One statement and one reader serve all the tasks; only the bound task id changes between
        // rounds.
        const DeliveryReader reader(query);
        std::map<std::string, InvoiceDelivery> latest;
        for (const std::string& task_id : task_ids) {
            query.bind(1, task_id);
            if (query.executeStep()) latest.emplace(task_id, reader.read(query));
            // SQLite refuses to bind to a statement that is still in the middle of its rows, so
            // the reset must come before the next round. It is needed after a round without a row
            // too.
            query.reset();
        }
        return latest;
    });
}

std::vector<InvoiceDelivery> ClientStore::list_due_deliveries(const std::string& now,
                                                              int limit) const {
    const std::optional<IsoTime> at = parse_iso_time(now);
    std::vector<InvoiceDelivery> waiting =
        read_transaction(db_path_, "list_due_deliveries", [&](StoreConnection& connection) {
            // Reads all waiting rows, oldest first, and leaves the time test to is_due, which can
            // treat an unreadable time as due where a comparison in SQL could not.
            SQLite::Statement query = connection.prepare(
                "SELECT " + delivery_select_list() +
                " FROM invoice_deliveries WHERE state = 'waiting' ORDER BY created_at, id");
            return read_all(query);
        });
    // Filtered before the limit is applied, so rows that still have to wait take no places. With a
    // limit of 2 and five waiting rows of which the first three are not due, the last two are
    // returned.
    std::erase_if(waiting,
                  [&](const InvoiceDelivery& d) { return !is_due(d.next_attempt_at, at); });
    // A negative limit counts as 0 and gives an empty list. Without the clamp, -1 would turn into
    // a huge unsigned size and lift the limit altogether.
    if (waiting.size() > static_cast<std::size_t>(std::max(limit, 0)))
        waiting.resize(static_cast<std::size_t>(std::max(limit, 0)));
    return waiting;
}

std::vector<std::int64_t> ClientStore::requeue_interrupted_deliveries() const {
    return write_transaction(
        db_path_, "requeue_interrupted_deliveries", [](StoreConnection& connection) {
            // An official delivery with its reservation made waits for the upload queue, which
            // restarts its own interrupted phases.
            constexpr const char* INTERRUPTED =
                " WHERE state = 'sending' AND (channel = 'own_mailbox' OR reservation_id = '')";
            // The ids are read before the update, because afterwards the rows are 'waiting' and no
            // longer match. Both statements use the same condition in one transaction, so the
            // returned ids are those of the rows put back.
            SQLite::Statement select =
                connection.prepare(std::string("SELECT id FROM invoice_deliveries") + INTERRUPTED);
            std::vector<std::int64_t> ids;
            while (select.executeStep()) ids.push_back(select.getColumn(0).getInt64());
            // The emptied next_attempt_at makes the rows due at once. The attempts counter stays,
            // so the interrupted try still counts.
            SQLite::Statement update = connection.prepare(
                std::string(
                    "UPDATE invoice_deliveries SET state = 'waiting', next_attempt_at = '', "
                    "updated_at = ?") +
                INTERRUPTED);
            update.bind(1, core::now_iso());
            update.exec();
            return ids;
        });
}

// Takes a waiting delivery for sending. The state test and the change are a single UPDATE, so of
// two callers with the same id one gets true and the other false; only the one with true may send.
// The attempt is counted here, before the outcome is known. Whether the delivery is due is not
// checked.
bool ClientStore::claim_delivery(std::int64_t id, const std::string& now) const {
    return update_delivery(db_path_, "claim_delivery",
                           "state = 'sending', attempts = attempts + 1, last_attempt_at = ?", {now},
                           id, " AND state = 'waiting'");
}

void ClientStore::mark_delivery_sent(std::int64_t id, const std::string& reply,
                                     const std::string& now) const {
    // Has no condition on the state and drops the answer of update_delivery, so an unknown id
    // passes silently; the other mark functions do the same.
    update_delivery(db_path_, "mark_delivery_sent",
                    "state = 'sent', last_reply = ?, sent_at = ?, next_attempt_at = '', "
                    "failing_since = ''",
                    {cut_error_text(reply), now}, id);
}

void ClientStore::mark_delivery_retry(std::int64_t id, const std::string& reply,
                                      const std::string& next_attempt_at,
                                      const std::string& failing_since) const {
    // Back in 'waiting', the row is found again by list_due_deliveries once next_attempt_at is
    // reached. failing_since is stored as given, so the caller must pass the earlier value again
    // to keep the start of a run of failures.
    update_delivery(db_path_, "mark_delivery_retry",
                    "state = 'waiting', last_reply = ?, next_attempt_at = ?, failing_since = ?",
                    {cut_error_text(reply), next_attempt_at, failing_since}, id);
}

void ClientStore::mark_delivery_failed(std::int64_t id, const std::string& reason,
                                       const std::string& reply) const {
    // Final for the queue: neither list_due_deliveries nor requeue_interrupted_deliveries selects
    // 'failed' rows.
    update_delivery(db_path_, "mark_delivery_failed",
                    "state = 'failed', failure_reason = ?, last_reply = ?, next_attempt_at = ''",
                    {cut_error_text(reason), cut_error_text(reply)}, id);
}

void ClientStore::move_delivery_to_official(std::int64_t id, const std::string& reason,
                                            const std::string& reply) const {
    // The row starts over on the other channel, due at once. Emptying reservation_id matters:
    // requeue_interrupted_deliveries then covers the row again, and settle_official_deliveries
    // leaves it alone until a new reservation is stored.
    update_delivery(db_path_, "move_delivery_to_official",
                    "channel = 'official', state = 'waiting', failure_reason = ?, last_reply = ?, "
                    "next_attempt_at = '', failing_since = '', reservation_id = ''",
                    {cut_error_text(reason), cut_error_text(reply)}, id);
}

void ClientStore::mark_delivery_reserved(std::int64_t id, const std::string& reservation_id,
                                         const std::string& reply) const {
    // The row stays in 'sending' on purpose. With a reservation id on an official delivery, a
    // requeue skips it, and settle_official_deliveries ends it when the upload is over.
    update_delivery(db_path_, "mark_delivery_reserved",
                    "state = 'sending', reservation_id = ?, last_reply = ?, next_attempt_at = '', "
                    "failing_since = ''",
                    {reservation_id, cut_error_text(reply)}, id);
}

std::vector<std::string> ClientStore::settle_official_deliveries(const std::string& now) const {
    return write_transaction(
        db_path_, "settle_official_deliveries", [&](StoreConnection& connection) {
            // The join needs both the task and the reservation to match, so the end of an earlier
            // upload for the same task cannot settle a delivery that holds a newer reservation.
            // The aliases are the names the loop reads.
            SQLite::Statement ended = connection.prepare(
                "SELECT d.id AS id, d.task_id AS task_id, q.status AS upload_status, q.last_error "
                "AS "
                "upload_error FROM invoice_deliveries d JOIN "
                "official_pdf_upload_queue q ON q.task_id = d.task_id AND q.reservation_id = "
                "d.reservation_id WHERE d.channel = 'official' AND d.state = 'sending' AND "
                "d.reservation_id != '' AND q.status IN ('completed', 'failed')");
            SQLite::Statement sent = connection.prepare(
                "UPDATE invoice_deliveries SET state = 'sent', sent_at = ?, last_reply = ?, "
                "updated_at = ? WHERE id = ?");
            SQLite::Statement failed = connection.prepare(
                "UPDATE invoice_deliveries SET state = 'failed', failure_reason = ?, last_reply "
                "= ?, updated_at = ? WHERE id = ?");
            std::vector<std::string> changed;
            while (ended.executeStep()) {
                const std::int64_t id = ended.getColumn("id").getInt64();
                const bool completed = ended.getColumn("upload_status").getString() == "completed";
                // Both statements take updated_at as value 3 and the id as value 4, so only the
                // first two differ by outcome: sent_at and reply, or reason and reply.
                SQLite::Statement& update = completed ? sent : failed;
                if (completed) {
                    update.bind(1, now);
                    update.bind(2, std::string(OFFICIAL_QUEUED_REPLY));
                } else {
                    const std::string error = ended.getColumn("upload_error").getString();
                    // The upload's error serves as both the reason and the last reply.
                    update.bind(1, error);
                    update.bind(2, error);
                }
                update.bind(3, core::now_iso());
                update.bind(4, static_cast<int64_t>(id));
                update.exec();
                // Frees the statement for the next row with the same outcome, which binds it
                // again.
                update.reset();
                // A task id is added for each delivery settled, so a task with two of them appears
                // twice.
                changed.push_back(ended.getColumn("task_id").getString());
            }
            return changed;
        });
}

}  // namespace kestrova::store
