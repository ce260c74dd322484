#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "ui/logic/subject_filter.h"

class QButtonGroup;
class QHBoxLayout;

namespace kestrova::store {
class ClientStore;
}

namespace kestrova::ui {

// The store's subject cache as the filter bar offers it, in cache order.
std::vector<SubjectChoice> cached_subject_choices(const store::ClientStore& store);

// "开票主体：" followed by one radio button per choice ("全部" and the cached subjects); choosing
// one saves it under the section's setting key and calls the section back.
class SubjectFilterBar final : public QWidget {
  public:
    SubjectFilterBar(SettingsAccess& settings, std::string setting_key,
                     std::function<void(const std::string&)> on_chosen, QWidget* parent = nullptr);

    // Rebuilds the buttons from the cache; the selection becomes the normalised setting.
    void rebuild(const std::vector<SubjectChoice>& cached_subjects);
    const std::string& selected() const { return selected_; }

  private:
    SettingsAccess& settings_;
    std::string setting_key_;
    std::function<void(const std::string&)> on_chosen_;
    QHBoxLayout* layout_;
    QButtonGroup* group_ = nullptr;
    std::string selected_;
};

}  // namespace kestrova::ui
