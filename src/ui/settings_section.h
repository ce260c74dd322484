#pragma once

#include <map>
#include <memory>
#include <string>

#include <QWidget>

#include "ui/background_calls.h"
#include "ui/client_section.h"
#include "ui/logic/email_settings.h"
#include "ui/logic/settings_access.h"
#include "ui/logic/subject_settings.h"
#include "ui/settings_context.h"

class QPushButton;
class QStackedWidget;

namespace kestrova::ui {

class EmailSettingsFrame;
class MessagePresenter;
class ProductSettingsPage;
class ProfileSettingsPage;
class QrCodeSettingsPage;
class SettingsPrompts;
class SubjectSettingsPanel;

// What the settings section takes beyond the shell's context: the message boxes and prompts, the
// background facility and the test-mail sender.
struct SettingsEnvironment {
    MessagePresenter* messages = nullptr;
    SettingsPrompts* prompts = nullptr;
    RunInBackground run_in_background;
    TestMailSender send_test_email;
};

// The production environment: standard dialogs, SMTP over libcurl with the system's clock.
SettingsEnvironment production_settings_environment(MessagePresenter& messages,
                                                    RunInBackground run_in_background);

// The factory the shell builds the "设置" section with.
SectionFactory settings_section_factory(SettingsEnvironment environment);

// The section's area: the page navigation on the left, the chosen page on the right. It owns what
// its pages work with, so that nothing they use goes before them.
class SettingsView final : public QWidget {
  public:
    SettingsView(const SectionContext& section, const SettingsEnvironment& environment,
                 QWidget* parent = nullptr);
    ~SettingsView() override;

    // Raises the page and marks its navigation button; the profile page fetches the profile
    // silently (except while the view is being built).
    void show_page(const std::string& key);
    const std::string& current_page() const { return current_; }
    // Every page rebuilt from the store.
    void refresh_from_local();
    // "一键从服务器导入配置".
    void import_configuration();

    QPushButton* nav_button(const std::string& key) const;
    QPushButton* import_button() const { return import_; }
    SubjectSettingsPanel* subjects() const { return subjects_; }
    EmailSettingsFrame* email() const { return email_; }
    ProductSettingsPage* products() const { return products_; }
    QrCodeSettingsPage* qrcodes() const { return qrcodes_; }
    ProfileSettingsPage* profile() const { return profile_; }

  private:
    QWidget* build_basic_page();
    QWidget* build_sync_page();
    void subjects_changed();

    StoreSettings<store::ClientStore> settings_;
    SettingsContext context_;
    std::function<void()> on_subjects_changed_;
    BackgroundCalls calls_;
    // Province → tax site, from the cached regions and every fetch of this section's life.
    RegionMap regions_;
    std::map<std::string, QPushButton*> nav_buttons_;
    std::map<std::string, QWidget*> pages_;
    QStackedWidget* stack_ = nullptr;
    SubjectSettingsPanel* subjects_ = nullptr;
    EmailSettingsFrame* email_ = nullptr;
    ProductSettingsPage* products_ = nullptr;
    QrCodeSettingsPage* qrcodes_ = nullptr;
    ProfileSettingsPage* profile_ = nullptr;
    QPushButton* import_ = nullptr;
    std::string current_;
    bool building_ = true;
};

// The "设置" section of the shell.
class SettingsSection final : public ClientSection {
  public:
    SettingsSection(const SectionContext& section, SettingsEnvironment environment);

    QWidget* build(QWidget* parent) override;
    // The section became the visible one: the profile is read again quietly.
    void show() override;
    void refresh() override;
    void subject_filter_changed() override;

    SettingsView* view() const { return view_; }

  private:
    SectionContext section_;
    SettingsEnvironment environment_;
    SettingsView* view_ = nullptr;
};

}  // namespace kestrova::ui
