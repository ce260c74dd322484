#include "ui/logic/settings_actions.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include <spdlog/spdlog.h>

#include "api/api_error.h"
#include "core/paths.h"
#include "ui/logic/catalog_settings.h"

namespace kestrova::ui {

namespace {

// The service could not be reached (as opposed to refusing).
bool unreachable(const api::MerchantClientApiError& error) {
    return error.kind() == api::ApiErrorKind::network || error.kind() == api::ApiErrorKind::timeout;
}

std::optional<model::InvoiceSubject> cached_subject(const store::ClientStore& store,
                                                    const std::string& subject_id) {
    for (model::InvoiceSubject& subject : store.list_cached_subjects()) {
        if (subject.id == subject_id) return std::move(subject);
    }
    return std::nullopt;
}

bool bank_details_differ(const model::InvoiceSubject& a, const model::InvoiceSubject& b) {
    return a.bank_name != b.bank_name || a.bank_account != b.bank_account ||
           a.bank_info_preset != b.bank_info_preset;
}

// The record the service stored, merged into the cache; nothing when the reply held none.
template <typename Record, typename Merge>
std::optional<Record> merge_stored(Record stored, Merge merge) {
    if (stored.id.empty()) return std::nullopt;
    merge(std::vector<Record>{stored});
    return stored;
}

template <typename Step>
void run_silently(const char* what, Step step) {
    try {
        step();
    } catch (const std::exception& error) {
        spdlog::warn("configuration import: {} failed: {}", what, error.what());
    }
}

}  // namespace

std::vector<model::TaxRegion> fetch_tax_regions_into_cache(const api::MerchantClientApi& api,
                                                           const store::ClientStore& store) {
    std::vector<model::TaxRegion> regions = api.fetch_tax_regions();
    store.sync_tax_regions(regions);
    return regions;
}

std::size_t fetch_subjects_into_cache(const api::MerchantClientApi& api,
                                      const store::ClientStore& store) {
    const std::vector<model::InvoiceSubject> subjects = api.fetch_subjects();
    store.sync_subject_cache(subjects);
    for (const model::InvoiceSubject& subject : subjects) {
        if (subject.is_default) store.save_default_subject(subject.id);
    }
    return subjects.size();
}

std::size_t fetch_products_into_cache(const api::MerchantClientApi& api,
                                      const store::ClientStore& store) {
    const std::vector<model::Product> products = api.fetch_products();
    store.sync_product_cache(products);
    return products.size();
}

std::size_t fetch_qrcodes_into_cache(const api::MerchantClientApi& api,
                                     const store::ClientStore& store) {
    const std::vector<model::QrCode> qrcodes = api.fetch_qrcodes();
    store.sync_qrcode_cache(qrcodes);
    return qrcodes.size();
}

bool import_email_configuration(const api::MerchantClientApi& api,
                                const store::ClientStore& store) {
    const api::EmailConfigs reply = api.fetch_email_configs();
    if (!reply.configs.empty()) {
        return store.import_email_configs_from_cloud(reply.configs, reply.config) > 0;
    }
    if (!reply.config.provider.empty()) return store.import_email_config_from_cloud(reply.config);
    return false;
}

std::vector<model::TaxRegion> import_all_configuration(const api::MerchantClientApi& api,
                                                       const store::ClientStore& store) {
    std::vector<model::TaxRegion> regions;
    run_silently("tax regions", [&] { regions = fetch_tax_regions_into_cache(api, store); });
    run_silently("invoice subjects", [&] { fetch_subjects_into_cache(api, store); });
    run_silently("products", [&] { fetch_products_into_cache(api, store); });
    run_silently("QR codes", [&] { fetch_qrcodes_into_cache(api, store); });
    run_silently("e-mail configuration", [&] { import_email_configuration(api, store); });
    return regions;
}

SubjectSaveResult save_subject(const api::MerchantClientApi& api, const store::ClientStore& store,
                               const model::InvoiceSubject& payload) {
    SubjectSaveResult result;
    model::InvoiceSubject stored;
    try {
        stored = api.save_subject(payload);
    } catch (const api::MerchantClientApiError& error) {
        result.error = error.what();
        const auto cached = payload.id.empty() ? std::nullopt : cached_subject(store, payload.id);
        if (unreachable(error) && cached && bank_details_differ(*cached, payload)) {
            store.update_subject_cache(payload.id, payload.bank_name, payload.bank_account,
                                       payload.bank_info_preset);
            result.bank_change_kept_locally = true;
            spdlog::info("subject {}: service unreachable, bank details kept for upload",
                         payload.id);
        }
        return result;
    }
    if (!stored.id.empty()) {
        store.sync_subject_cache({stored});
        result.stored = std::move(stored);
    }
    return result;
}

void delete_subject(const api::MerchantClientApi& api, const store::ClientStore& store,
                    const std::string& subject_id) {
    api.delete_subject(subject_id);
    store.delete_cached_subject(subject_id);
}

std::optional<model::Product> save_product(const api::MerchantClientApi& api,
                                           const store::ClientStore& store,
                                           const model::Product& payload) {
    return merge_stored(api.save_product(payload),
                        [&store](const auto& records) { store.sync_product_cache(records); });
}

void delete_product(const api::MerchantClientApi& api, const store::ClientStore& store,
                    const std::string& product_id) {
    api.delete_product(product_id);
    store.delete_cached_product(product_id);
}

std::optional<model::QrCode> save_qrcode(const api::MerchantClientApi& api,
                                         const store::ClientStore& store,
                                         const model::QrCode& payload) {
    return merge_stored(api.save_qrcode(payload),
                        [&store](const auto& records) { store.sync_qrcode_cache(records); });
}

void delete_qrcode(const api::MerchantClientApi& api, const store::ClientStore& store,
                   const std::string& qrcode_id) {
    api.delete_qrcode(qrcode_id);
    store.delete_cached_qrcode(qrcode_id);
}

std::string download_qrcode_image(const api::MerchantClientApi& api, const std::string& qrcode_id) {
    std::string bytes = api.download_qrcode_png(qrcode_id);
    if (!looks_like_png(bytes)) {
        throw api::MerchantClientApiError(api::ApiErrorKind::malformed_reply,
                                          api::INVALID_REPLY_MESSAGE);
    }
    return bytes;
}

void write_image_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::path partial = path;
    partial += ".part";
    const auto fail = [&](const std::string& reason) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw std::runtime_error("无法保存文件 " + core::path_to_utf8(path) + "：" + reason);
    };
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) fail("文件无法写入");
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) fail("写入失败");
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) fail(error.message());
}

}  // namespace kestrova::ui
