#pragma once

#include <string>

#include "store/client_store.h"

// The invoice-subject filters of the review, tasks and history sections: their settings, and the
// subject a filter selects as the sync steps read it.
namespace kestrova::sync {

// The settings that keep each section's filter, and the value that selects every subject.
inline constexpr const char* REVIEW_SUBJECT_FILTER_KEY = "review_subject_filter_id";
inline constexpr const char* TASKS_SUBJECT_FILTER_KEY = "tasks_subject_filter_id";
inline constexpr const char* HISTORY_SUBJECT_FILTER_KEY = "history_subject_filter_id";
inline constexpr const char* SUBJECT_FILTER_ALL = "__all__";

// The subject id a filter setting selects: empty for "__all__", an unset filter or a subject no
// longer in the subject cache (no filter), else the subject's id.
std::string filter_subject_id(const store::ClientStore& store, const std::string& setting_key);

inline std::string review_subject_id(const store::ClientStore& store) {
    return filter_subject_id(store, REVIEW_SUBJECT_FILTER_KEY);
}
inline std::string tasks_subject_id(const store::ClientStore& store) {
    return filter_subject_id(store, TASKS_SUBJECT_FILTER_KEY);
}

}  // namespace kestrova::sync
