#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/tax_region.h"

// Which tax-site address the browser starts on, from the saved setting, the default invoice
// subject's province and the tax-region cache.
namespace kestrova::taxsite {

using model::TaxConfig;

// The fields of a cached invoice subject that the choice needs.
struct TaxConfigSubject {
    std::string id;
    std::string province;
    bool is_default = false;
};

using model::TaxRegion;

// Exactly what the choice reads and writes in the client's store; the application wires it to
// ClientStore (settings tax_province/tax_url and default_subject_id, the subject and region
// caches).
class TaxConfigStore {
  public:
    virtual ~TaxConfigStore() = default;
    virtual TaxConfig load_tax_config() = 0;
    virtual void save_tax_config(const std::string& province, const std::string& tax_url) = 0;
    virtual std::string get_setting(const std::string& key, const std::string& fallback) = 0;
    // Default subject first, then by name.
    virtual std::vector<TaxConfigSubject> list_cached_subjects() = 0;
    // The cached address of the province, or empty.
    virtual std::string get_cached_tax_url(const std::string& province) = 0;
    virtual void sync_tax_regions(const std::vector<TaxRegion>& regions) = 0;
};

// The service's region list; may throw the API error, which reaches the caller.
using FetchTaxRegions = std::function<std::vector<TaxRegion>()>;

TaxConfig resolve_browser_tax_config(TaxConfigStore& store, const std::string& subject_id = {},
                                     const FetchTaxRegions& fetch_regions = nullptr);

}  // namespace kestrova::taxsite
