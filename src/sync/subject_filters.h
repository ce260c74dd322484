#pragma once

#include <string>

#include "store/client_store.h"

// The invoice-subject filters of the review and tasks sections, as the sync steps read them.
namespace kestrova::sync {

inline constexpr const char* REVIEW_FILTER_SETTING = "review_subject_filter_id";
inline constexpr const char* TASKS_FILTER_SETTING = "tasks_subject_filter_id";

// The subject id a filter setting selects: empty for "__all__", an unset filter or a subject no
// longer in the subject cache (no filter), else the subject's id.
std::string filter_subject_id(const store::ClientStore& store, const std::string& setting_key);

inline std::string review_subject_id(const store::ClientStore& store) {
    return filter_subject_id(store, REVIEW_FILTER_SETTING);
}
inline std::string tasks_subject_id(const store::ClientStore& store) {
    return filter_subject_id(store, TASKS_FILTER_SETTING);
}

}  // namespace kestrova::sync
