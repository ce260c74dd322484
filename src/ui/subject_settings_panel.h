#pragma once

#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "model/invoice_subject.h"
#include "ui/background_calls.h"
#include "ui/settings_context.h"
#include "ui/subject_dialog.h"

class QButtonGroup;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QVBoxLayout;

namespace kestrova::ui {

// The basic page's frames "默认开票主体" (one radio button per subject) and "开票主体" (the sync,
// add, edit and delete buttons over the subject table).
class SubjectSettingsPanel final : public QWidget {
  public:
    SubjectSettingsPanel(const SettingsContext& context, SettingsLinks links,
                         QWidget* parent = nullptr);

    // Rebuilds the radio buttons and the table from the cache.
    void refresh_from_local();
    // "从服务器同步开票主体和省份": the regions, then the subjects, each silently.
    void sync_from_service();
    void open_subject_dialog(bool edit_focused);
    void delete_focused_subject();
    // The radio button of a subject was chosen: the local default at once, the service told in
    // the background (a failure there only logged).
    void choose_default_subject(const std::string& subject_id);

    QTreeWidget* table() const { return table_; }
    QPushButton* sync_button() const { return sync_; }
    QPushButton* add_button() const { return add_; }
    QPushButton* edit_button() const { return edit_; }
    QPushButton* delete_button() const { return delete_; }
    std::vector<QRadioButton*> default_radios() const;
    // The subject dialog while it is open.
    SubjectDialog* dialog() const { return dialog_; }

  private:
    void save_dialog();
    std::vector<model::InvoiceSubject> cached_subjects() const;

    const SettingsContext& context_;
    SettingsLinks links_;
    BackgroundCalls calls_;
    QWidget* radio_area_;
    QVBoxLayout* radio_layout_;
    QButtonGroup* radio_group_;
    QTreeWidget* table_;
    QPushButton* sync_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
    QPointer<SubjectDialog> dialog_;
};

}  // namespace kestrova::ui
