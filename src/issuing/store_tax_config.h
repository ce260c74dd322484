#pragma once

#include "store/client_store.h"
#include "taxsite/browser_tax_config.h"

namespace kestrova::issuing {

// The tax-site address choice over the client's store: the settings tax_province, tax_url and
// default_subject_id, the subject and tax-region caches.
class ClientStoreTaxConfig final : public taxsite::TaxConfigStore {
  public:
    explicit ClientStoreTaxConfig(const store::ClientStore& store) : store_(store) {}

    taxsite::TaxConfig load_tax_config() override { return store_.load_tax_config(); }
    void save_tax_config(const std::string& province, const std::string& tax_url) override {
        store_.save_tax_config(province, tax_url);
    }
    std::string get_setting(const std::string& key, const std::string& fallback) override {
        return store_.get_setting(key, fallback);
    }
    std::vector<taxsite::TaxConfigSubject> list_cached_subjects() override;
    std::string get_cached_tax_url(const std::string& province) override {
        return store_.get_cached_tax_url(province);
    }
    void sync_tax_regions(const std::vector<taxsite::TaxRegion>& regions) override {
        store_.sync_tax_regions(regions);
    }

  private:
    const store::ClientStore& store_;
};

}  // namespace kestrova::issuing
