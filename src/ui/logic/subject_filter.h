#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sync/subject_filters.h"
#include "ui/logic/settings_access.h"

// The invoice-subject filter shared by the review, tasks and history tables.
namespace kestrova::ui {

using sync::HISTORY_SUBJECT_FILTER_KEY;
using sync::REVIEW_SUBJECT_FILTER_KEY;
using sync::SUBJECT_FILTER_ALL;
using sync::TASKS_SUBJECT_FILTER_KEY;

// A subject of the local cache as the filter bar offers it.
struct SubjectChoice {
    std::string id;
    std::string name;
};

// A subject id of the cache, or "__all__"; a subject no longer cached is written back as "__all__".
std::string normalized_subject_filter(SettingsAccess& settings, const std::string& setting_key,
                                      const std::vector<SubjectChoice>& cached_subjects);
// The normalised value, "__all__" as empty (no filter).
std::string subject_filter_query_id(SettingsAccess& settings, const std::string& setting_key,
                                    const std::vector<SubjectChoice>& cached_subjects);

// The bar's choices in order: "全部" first, then every cached subject with an id.
std::vector<SubjectChoice> subject_filter_choices(
    const std::vector<SubjectChoice>& cached_subjects);

// A sidebar announcement as the sidebar shows it, in the cache's order.
struct AnnouncementLink {
    std::string title;
    std::string url;
};

// The announcements the sidebar can show: those with both a title and a link, order kept.
std::vector<AnnouncementLink> clickable_announcements(const std::vector<AnnouncementLink>& cached);

}  // namespace kestrova::ui
