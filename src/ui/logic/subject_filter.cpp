#include "ui/logic/subject_filter.h"

#include <algorithm>

#include "core/text.h"

namespace kestrova::ui {

std::string normalized_subject_filter(SettingsAccess& settings, const std::string& setting_key,
                                      const std::vector<SubjectChoice>& cached_subjects) {
    const std::string value = core::trim(settings.get_setting(setting_key));
    if (value.empty() || value == SUBJECT_FILTER_ALL) {
        return SUBJECT_FILTER_ALL;
    }
    const bool cached =
        std::any_of(cached_subjects.begin(), cached_subjects.end(),
                    [&](const SubjectChoice& subject) { return subject.id == value; });
    if (cached) {
        return value;
    }
    settings.set_setting(setting_key, SUBJECT_FILTER_ALL);
    return SUBJECT_FILTER_ALL;
}

std::string subject_filter_query_id(SettingsAccess& settings, const std::string& setting_key,
                                    const std::vector<SubjectChoice>& cached_subjects) {
    const std::string value = normalized_subject_filter(settings, setting_key, cached_subjects);
    return value == SUBJECT_FILTER_ALL ? std::string() : value;
}

std::vector<SubjectChoice> subject_filter_choices(
    const std::vector<SubjectChoice>& cached_subjects) {
    std::vector<SubjectChoice> choices{{SUBJECT_FILTER_ALL, "全部"}};
    for (const auto& subject : cached_subjects) {
        if (!subject.id.empty()) {
            choices.push_back(subject);
        }
    }
    return choices;
}

std::vector<AnnouncementLink> clickable_announcements(const std::vector<AnnouncementLink>& cached) {
    std::vector<AnnouncementLink> shown;
    for (const auto& announcement : cached) {
        if (!core::trim(announcement.title).empty() && !core::trim(announcement.url).empty()) {
            shown.push_back(announcement);
        }
    }
    return shown;
}

}  // namespace kestrova::ui
