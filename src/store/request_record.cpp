/*
 * Builds an InvoiceRequest from received JSON and writes requests and approvals out from their
 * stored objects. Reading fills the typed fields and keeps the full object in `record`; writing
 * uses that object alone, so a change to a typed field does not reach the output unless `record`
 * is changed too.
 */
#include "store/request_record.h"

#include "core/json_fields.h"
#include "store/store_values.h"

namespace kestrova::store {
namespace {

// Returns a reference into `record`, or to a static empty object that outlives the call, so
// callers can read fields without checking for a missing or mistyped member.
const nlohmann::json& member_object(const nlohmann::json& record, const char* key) {
    static const nlohmann::json EMPTY = nlohmann::json::object();
    if (!record.is_object()) return EMPTY;
    const auto found = record.find(key);
    return found != record.end() && found->is_object() ? *found : EMPTY;
}

}  // namespace

InvoiceRequest request_from_record(nlohmann::json record) {
    InvoiceRequest request;
    // An array, string or null becomes {}, so find() below has an object to search and the request
    // writes out as {}.
    if (!record.is_object()) record = nlohmann::json::object();
    request.id = core::text_field(record, "id");
    const nlohmann::json& buyer = member_object(record, "buyer");
    request.buyer =
        RequestBuyer{core::text_field(buyer, "name"), core::text_field(buyer, "tax_id"),
                     core::text_field(buyer, "email"), core::text_field(buyer, "phone")};
    const auto items = record.find("items");
    if (items != record.end()) request.items = core::invoice_lines_from_json(*items);
    request.total_amount = core::text_field(record, "total_amount");
    request.note = core::text_field(record, "note");
    request.created_at = core::text_field(record, "created_at");
    request.invoice_subject_id = invoice_subject_id_from_payload(record);
    request.invoice_subject_name =
        core::text_field(member_object(record, "invoice_subject"), "name");
    request.account_username = core::text_field(member_object(record, "account"), "username");
    request.local_status = core::text_field(record, "local_status");
    // Moved last, because `buyer` and `items` refer into `record` until here.
    request.record = std::move(record);
    return request;
}

void to_json(nlohmann::json& json, const InvoiceRequest& request) { json = request.record; }

void from_json(const nlohmann::json& json, InvoiceRequest& request) {
    request = request_from_record(json);
}

void to_json(nlohmann::json& json, const QueuedApproval& approval) { json = approval.payload; }

}  // namespace kestrova::store
