#include "taxsite/store_tax_config.h"

namespace kestrova::taxsite {

std::vector<TaxConfigSubject> ClientStoreTaxConfig::list_cached_subjects() {
    std::vector<TaxConfigSubject> subjects;
    for (const model::InvoiceSubject& subject : store_.list_cached_subjects()) {
        subjects.push_back({subject.id, subject.province, subject.is_default});
    }
    return subjects;
}

}  // namespace kestrova::taxsite
