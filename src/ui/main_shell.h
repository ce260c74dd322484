#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "ui/client_section.h"
#include "ui/logic/server_connection.h"
#include "ui/logic/subject_filter.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace kestrova::ui {

struct ShellSetup {
    std::filesystem::path brand_dir;
    std::string account_text;
    // Factories by navigation key; a key without one gets an UnavailableSection.
    std::map<std::string, SectionFactory> sections;
    std::function<void()> on_logout;
    std::function<void()> on_support;
    std::function<void(const std::string&)> open_url;
};

// The logged-in page: sidebar (brand, navigation, announcements, version, "联系客服") and the
// content area (status bar above the section area).
class MainShell final : public QWidget {
  public:
    MainShell(ShellSetup setup, const SectionContext& context, QWidget* parent = nullptr);
    ~MainShell() override;

    void show_section(const std::string& key);
    const std::string& current_section() const { return current_; }
    // The section of the key, its widget built, or nullptr when there is none.
    ClientSection* section(const std::string& key);

    void render_announcements(const std::vector<AnnouncementLink>& announcements);
    // "✓ 启动已自动同步" and "最后同步 HH:MM" (local time).
    void mark_sync_activity(const std::string& local_hour_minute);
    // The official e-mail part of the status bar (empty for an own mailbox).
    void set_official_email_status(const std::string& text);
    // "● 服务器正常", or since when the service cannot be reached and why.
    void show_server_state(const ServerState& state);
    QLabel* server_state_label() const { return server_state_; }
    QLabel* background_failure_label() const { return background_failure_; }

    QPushButton* nav_button(const std::string& key) const;
    QPushButton* logout_button() const { return logout_; }
    QPushButton* support_button() const { return support_; }
    QLabel* startup_sync_label() const { return startup_sync_; }
    QLabel* last_sync_label() const { return last_sync_; }
    QLabel* account_label() const { return account_; }
    QLabel* official_email_label() const { return official_email_; }
    QWidget* announcement_body() const { return announcement_body_; }

  protected:
    // The first paint has the shown section only; the others are built right after it.
    bool event(QEvent* event) override;

  private:
    struct Section {
        std::string key;
        std::unique_ptr<ClientSection> section;
        QWidget* widget = nullptr;  // owned by the section area once built
    };

    // Builds the widgets of the section at index unless built, after the section it needs built
    // first (the tasks section attaches the run log that the history section writes into).
    void build(std::size_t index);
    void build_all();
    bool all_built() const;
    QWidget* build_sidebar();
    QWidget* build_status_bar();
    void open_announcement(const std::string& url);

    ShellSetup setup_;
    MessagePresenter* messages_ = nullptr;
    std::map<std::string, QPushButton*> nav_buttons_;
    std::vector<Section> sections_;
    bool rest_scheduled_ = false;
    QStackedWidget* section_area_ = nullptr;
    QWidget* announcement_body_ = nullptr;
    QVBoxLayout* announcement_layout_ = nullptr;
    QLabel* server_state_ = nullptr;
    QLabel* background_failure_ = nullptr;
    QLabel* startup_sync_ = nullptr;
    QLabel* last_sync_ = nullptr;
    QLabel* official_email_ = nullptr;
    QLabel* account_ = nullptr;
    QPushButton* logout_ = nullptr;
    QPushButton* support_ = nullptr;
    std::string current_;
};

}  // namespace kestrova::ui
