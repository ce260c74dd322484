#include "api/merchant_client_api.h"
#include "api/reply_members.h"
#include "api/wire_format.h"

namespace kestrova::api {

using nlohmann::ordered_json;

ManualEntryBootstrap MerchantClientApi::manual_entry_bootstrap() const {
    return _request("GET", "/api/client/manual-entry/bootstrap/").get<ManualEntryBootstrap>();
}

std::vector<BuyerSuggestion> MerchantClientApi::manual_entry_buyer_search(
    const std::string& query) const {
    const auto reply =
        _request("GET", path_with_query("/api/client/manual-entry/buyers/search/", {{"q", query}}));
    return detail::list_member<BuyerSuggestion>(reply, "results");
}

AiJobCreated MerchantClientApi::manual_entry_ai_job_create(const std::string& raw_text) const {
    return _request("POST", "/api/client/manual-entry/ai/jobs/",
                    ordered_json{{"raw_text", raw_text}})
        .get<AiJobCreated>();
}

AiJob MerchantClientApi::manual_entry_ai_job_detail(const std::string& job_id) const {
    const auto reply = _request("GET", "/api/client/manual-entry/ai/jobs/" + path_id(job_id) + "/");
    return detail::object_member<AiJob>(reply, "job");
}

InvoiceTask MerchantClientApi::manual_entry_task_create(const ManualTaskDraft& draft) const {
    return detail::object_member<InvoiceTask>(
        _request("POST", "/api/client/manual-entry/tasks/create/", draft), "task");
}

std::vector<InvoiceSubject> MerchantClientApi::fetch_subjects() const {
    return detail::list_member<InvoiceSubject>(_request("GET", "/api/client/subjects/"),
                                               "subjects");
}

InvoiceSubject MerchantClientApi::save_subject(const SubjectDraft& draft) const {
    return detail::object_member<InvoiceSubject>(
        _request("POST", "/api/client/subjects/save/", draft), "subject");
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

std::vector<Product> MerchantClientApi::fetch_products() const {
    return detail::list_member<Product>(_request("GET", "/api/client/products/"), "products");
}

Product MerchantClientApi::save_product(const ProductDraft& draft) const {
    return detail::object_member<Product>(_request("POST", "/api/client/products/save/", draft),
                                          "product");
}

void MerchantClientApi::delete_product(const std::string& product_id) const {
    _request("POST", "/api/client/products/delete/", ordered_json{{"product_id", product_id}});
}

std::vector<QrCode> MerchantClientApi::fetch_qrcodes() const {
    return detail::list_member<QrCode>(_request("GET", "/api/client/qrcodes/"), "qrcodes");
}

QrCode MerchantClientApi::save_qrcode(const QrCodeDraft& draft) const {
    return detail::object_member<QrCode>(_request("POST", "/api/client/qrcodes/save/", draft),
                                         "qrcode");
}

void MerchantClientApi::delete_qrcode(const std::string& qrcode_id) const {
    _request("POST", "/api/client/qrcodes/delete/", ordered_json{{"qrcode_id", qrcode_id}});
}

std::string MerchantClientApi::download_qrcode_png(const std::string& qrcode_id) const {
    return _download("/api/client/qrcodes/" + path_id(qrcode_id) + "/download/");
}

std::vector<TaxRegion> MerchantClientApi::fetch_tax_regions() const {
    return detail::list_member<TaxRegion>(_request("GET", "/api/client/tax-regions/"), "regions");
}

std::vector<SidebarAnnouncement> MerchantClientApi::fetch_sidebar_announcements() const {
    return detail::list_member<SidebarAnnouncement>(
        _request("GET", "/api/client/sidebar-announcements/"), "announcements");
}

SupportContact MerchantClientApi::fetch_support_contact() const {
    return detail::object_member<SupportContact>(_request("GET", "/api/client/support-contact/"),
                                                 "contact");
}

}  // namespace kestrova::api
