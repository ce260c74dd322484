#include "issuing/store_tax_config.h"

namespace kestrova::issuing {

std::vector<taxsite::TaxConfigSubject> ClientStoreTaxConfig::list_cached_subjects() {
    std::vector<taxsite::TaxConfigSubject> subjects;
    for (const model::InvoiceSubject& subject : store_.list_cached_subjects()) {
        subjects.push_back({subject.id, subject.province, subject.is_default});
    }
    return subjects;
}

}  // namespace kestrova::issuing
