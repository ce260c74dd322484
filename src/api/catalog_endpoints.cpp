#include "api/merchant_client_api.h"
#include "api/wire_format.h"
#include "model/record_reading.h"

namespace kestrova::api {

using nlohmann::ordered_json;

ManualEntryBootstrap MerchantClientApi::manual_entry_bootstrap() const {
    return _request("GET", "/api/client/manual-entry/bootstrap/").get<ManualEntryBootstrap>();
}

std::vector<BuyerSuggestion> MerchantClientApi::manual_entry_buyer_search(
    const std::string& query) const {
    const auto reply =
        _request("GET", path_with_query("/api/client/manual-entry/buyers/search/", {{"q", query}}));
    return model::reading::records_of<BuyerSuggestion>(reply, "results");
}

AiJobCreated MerchantClientApi::manual_entry_ai_job_create(const std::string& raw_text) const {
    return _request("POST", "/api/client/manual-entry/ai/jobs/",
                    ordered_json{{"raw_text", raw_text}})
        .get<AiJobCreated>();
}

AiJob MerchantClientApi::manual_entry_ai_job_detail(const std::string& job_id) const {
    const auto reply = _request("GET", "/api/client/manual-entry/ai/jobs/" + path_id(job_id) + "/");
    return model::reading::record_of<AiJob>(reply, "job");
}

model::InvoiceTask MerchantClientApi::manual_entry_task_create(const ManualTaskDraft& draft) const {
    return model::reading::record_of<model::InvoiceTask>(
        _request("POST", "/api/client/manual-entry/tasks/create/", draft), "task");
}

std::vector<model::InvoiceSubject> MerchantClientApi::fetch_subjects() const {
    return model::reading::records_of<model::InvoiceSubject>(
        _request("GET", "/api/client/subjects/"), "subjects");
}

model::InvoiceSubject MerchantClientApi::save_subject(const model::InvoiceSubject& subject) const {
    return model::reading::record_of<model::InvoiceSubject>(
        _request("POST", "/api/client/subjects/save/", subject_save_body(subject)), "subject");
}

void MerchantClientApi::update_subject(const std::string& subject_id, const std::string& bank_name,
                                       const std::string& bank_account,
                                       bool bank_info_preset) const {
    const ordered_json body{{"bank_name", bank_name},
                            {"bank_account", bank_account},
                            {"bank_info_preset", bank_info_preset}};
    _request("POST", "/api/client/subjects/" + path_id(subject_id) + "/update/", body);
}

void MerchantClientApi::set_default_subject(const std::string& subject_id) const {
    _request("POST", "/api/client/subjects/set-default/", ordered_json{{"subject_id", subject_id}});
}

void MerchantClientApi::delete_subject(const std::string& subject_id) const {
    _request("POST", "/api/client/subjects/delete/", ordered_json{{"subject_id", subject_id}});
}

std::vector<model::Product> MerchantClientApi::fetch_products() const {
    return model::reading::records_of<model::Product>(_request("GET", "/api/client/products/"),
                                                      "products");
}

model::Product MerchantClientApi::save_product(const model::Product& product) const {
    return model::reading::record_of<model::Product>(
        _request("POST", "/api/client/products/save/", product_save_body(product)), "product");
}

void MerchantClientApi::delete_product(const std::string& product_id) const {
    _request("POST", "/api/client/products/delete/", ordered_json{{"product_id", product_id}});
}

std::vector<model::QrCode> MerchantClientApi::fetch_qrcodes() const {
    return model::reading::records_of<model::QrCode>(_request("GET", "/api/client/qrcodes/"),
                                                     "qrcodes");
}

model::QrCode MerchantClientApi::save_qrcode(const model::QrCode& qrcode) const {
    return model::reading::record_of<model::QrCode>(
        _request("POST", "/api/client/qrcodes/save/", qrcode_save_body(qrcode)), "qrcode");
}

void MerchantClientApi::delete_qrcode(const std::string& qrcode_id) const {
    _request("POST", "/api/client/qrcodes/delete/", ordered_json{{"qrcode_id", qrcode_id}});
}

std::string MerchantClientApi::download_qrcode_png(const std::string& qrcode_id) const {
    return _download("/api/client/qrcodes/" + path_id(qrcode_id) + "/download/");
}

std::vector<model::TaxRegion> MerchantClientApi::fetch_tax_regions() const {
    return model::reading::records_of<model::TaxRegion>(_request("GET", "/api/client/tax-regions/"),
                                                        "regions");
}

std::vector<model::SidebarAnnouncement> MerchantClientApi::fetch_sidebar_announcements() const {
    return model::reading::records_of<model::SidebarAnnouncement>(
        _request("GET", "/api/client/sidebar-announcements/"), "announcements");
}

model::SupportContact MerchantClientApi::fetch_support_contact() const {
    return model::reading::record_of<model::SupportContact>(
        _request("GET", "/api/client/support-contact/"), "contact");
}

}  // namespace kestrova::api
