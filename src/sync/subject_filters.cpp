#include "sync/subject_filters.h"

#include <algorithm>

namespace kestrova::sync {

std::string filter_subject_id(const store::ClientStore& store, const std::string& setting_key) {
    const std::string selected = store.get_setting(setting_key);
    if (selected.empty() || selected == SUBJECT_FILTER_ALL) return {};
    const auto subjects = store.list_cached_subjects();
    const bool cached = std::any_of(subjects.begin(), subjects.end(),
                                    [&](const auto& subject) { return subject.id == selected; });
    return cached ? selected : std::string();
}

}  // namespace kestrova::sync
