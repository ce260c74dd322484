#include "model/invoice_request.h"

#include "model/record_reading.h"

namespace kestrova::model {
namespace {

using reading::object_member;
using reading::trimmed_text;

struct RequestText {
    const char* object;  // the nested object holding the member, or nullptr
    const char* key;
    std::string InvoiceRequest::*field;
};

struct BuyerText {
    const char* key;
    std::string Buyer::*field;
};

constexpr RequestText REQUEST_TEXTS[] = {
    {nullptr, "id", &InvoiceRequest::id},
    {nullptr, "total_amount", &InvoiceRequest::total_amount},
    {nullptr, "note", &InvoiceRequest::note},
    {nullptr, "created_at", &InvoiceRequest::created_at},
    {"invoice_subject", "name", &InvoiceRequest::invoice_subject_name},
    {"invoice_subject", "tax_id", &InvoiceRequest::invoice_subject_tax_id},
    {"account", "username", &InvoiceRequest::account_username},
};

constexpr BuyerText BUYER_TEXTS[] = {
    {"name", &Buyer::name},
    {"tax_id", &Buyer::tax_id},
    {"email", &Buyer::email},
    {"phone", &Buyer::phone},
};

// The nested object to write into, made an object first when the source holds something else.
nlohmann::json& writable_object(nlohmann::json& record, const char* key) {
    nlohmann::json& member = record[key];
    if (!member.is_object()) member = nlohmann::json::object();
    return member;
}

}  // namespace

bool same_request_fields(const InvoiceRequest& a, const InvoiceRequest& b) {
    return a.id == b.id && a.buyer == b.buyer && a.items == b.items &&
           a.total_amount == b.total_amount && a.note == b.note && a.created_at == b.created_at &&
           a.invoice_subject_id == b.invoice_subject_id &&
           a.invoice_subject_name == b.invoice_subject_name &&
           a.invoice_subject_tax_id == b.invoice_subject_tax_id &&
           a.account_username == b.account_username;
}

InvoiceRequest request_fields(const nlohmann::json& json) {
    InvoiceRequest request;
    if (!json.is_object()) return request;
    for (const RequestText& text : REQUEST_TEXTS) {
        request.*text.field =
            trimmed_text(text.object ? object_member(json, text.object) : json, text.key);
    }
    const nlohmann::json& buyer = object_member(json, "buyer");
    for (const BuyerText& text : BUYER_TEXTS)
        request.buyer.*text.field = trimmed_text(buyer, text.key);
    request.invoice_subject_id =
        reading::first_trimmed(object_member(json, "invoice_subject"), {"id", "public_id"});
    request.items = reading::records_of<InvoiceLine>(json, "items");
    request.local_status = trimmed_text(json, "local_status");
    return request;
}

void from_json(const nlohmann::json& json, InvoiceRequest& request) {
    request = request_fields(json);
    if (!json.is_object()) return;
    request.source = json;
    request.source.erase("local_status");
}

void to_json(nlohmann::json& json, const InvoiceRequest& request) {
    json = request.source.is_object() ? request.source : nlohmann::json::object();
    json.erase("local_status");
    const InvoiceRequest read = json.get<InvoiceRequest>();
    for (const RequestText& text : REQUEST_TEXTS) {
        if (request.*text.field == read.*text.field) continue;
        nlohmann::json& target = text.object ? writable_object(json, text.object) : json;
        target[text.key] = request.*text.field;
    }
    for (const BuyerText& text : BUYER_TEXTS) {
        if (request.buyer.*text.field != read.buyer.*text.field)
            writable_object(json, "buyer")[text.key] = request.buyer.*text.field;
    }
    if (request.invoice_subject_id != read.invoice_subject_id) {
        nlohmann::json& subject = writable_object(json, "invoice_subject");
        subject["id"] = request.invoice_subject_id;
    }
    if (request.items != read.items) json["items"] = request.items;
}

}  // namespace kestrova::model
