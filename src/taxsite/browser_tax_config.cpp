#include "taxsite/browser_tax_config.h"

#include <optional>

#include <spdlog/spdlog.h>

#include "core/text.h"
#include "core/web_address.h"

namespace kestrova::taxsite {

namespace {

std::optional<TaxConfigSubject> pick_subject(const std::vector<TaxConfigSubject>& subjects,
                                             const std::string& preferred_id) {
    if (!preferred_id.empty()) {
        for (const auto& subject : subjects) {
            if (subject.id == preferred_id) return subject;
        }
    }
    for (const auto& subject : subjects) {
        if (subject.is_default) return subject;
    }
    if (subjects.size() == 1) return subjects.front();
    return std::nullopt;
}

// The address when it may be opened; a refused one is logged and counts as missing.
std::string acceptable_tax_url(const std::string& tax_url, const char* origin) {
    if (tax_url.empty()) return tax_url;
    if (const auto refusal = core::web_address_refusal(tax_url)) {
        spdlog::warn("tax-site address '{}' from {} ignored: {}", core::quoted_web_address(tax_url),
                     origin, *refusal);
        return {};
    }
    return tax_url;
}

}  // namespace

TaxConfig resolve_browser_tax_config(TaxConfigStore& store, const std::string& subject_id,
                                     const FetchTaxRegions& fetch_regions) {
    const auto saved = store.load_tax_config();
    if (!acceptable_tax_url(saved.tax_url, "the settings").empty()) return saved;

    const auto subjects = store.list_cached_subjects();
    auto preferred_id = core::trim(subject_id);
    if (preferred_id.empty())
        preferred_id = core::trim(store.get_setting("default_subject_id", ""));
    const auto subject = pick_subject(subjects, preferred_id);

    std::string province;
    if (subject && !core::trim(subject->province).empty()) {
        province = subject->province;
    } else {
        province = saved.province;
    }
    province = core::trim(province);

    std::string tax_url = province.empty() ? std::string()
                                           : acceptable_tax_url(store.get_cached_tax_url(province),
                                                                "the region cache");
    if (tax_url.empty() && !province.empty() && fetch_regions) {
        store.sync_tax_regions(fetch_regions());
        tax_url = acceptable_tax_url(store.get_cached_tax_url(province), "the region list");
    }
    if (!province.empty() && !tax_url.empty()) store.save_tax_config(province, tax_url);
    return {province, tax_url};
}

}  // namespace kestrova::taxsite
