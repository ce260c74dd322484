#pragma once

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "offline_account_service.h"
#include "qt_test_support.h"
#include "store/client_store.h"
#include "support/service_sandbox.h"
#include "support/temp_dir.h"
#include "support/thread_runner.h"
#include "ui/client_section.h"
#include "ui/merchant_client_app.h"
#include "ui/settings_prompts.h"
#include "ui/settings_section.h"
#include "ui/subject_filter_bar.h"

class QAbstractItemModel;
class QTreeWidget;

namespace kestrova::ui::testing {

// Two subjects (the first with bank details, default at the service), two products (the first
// with its amount locked) and one QR code binding the first of each.
nlohmann::json sample_catalog();
inline constexpr const char* FIRST_SUBJECT = "合肥启明信息技术有限公司";
inline constexpr const char* SECOND_SUBJECT = "上海明远贸易有限公司";

// The id of the table's row with that text in the column, empty when there is none.
std::string row_id_with(const QTreeWidget* table, const std::string& text, int column = 0);
// Focuses the row with that text in the column; false when there is none.
bool focus_row_with(QTreeWidget* table, const std::string& text, int column = 0);
// The subject table shows the name in its second column.
inline constexpr int SUBJECT_NAME_COLUMN = 1;
// The cells of every row.
std::vector<std::vector<std::string>> table_cells(const QTreeWidget* table);
// The display texts of a model's rows, row by row.
std::vector<std::vector<std::string>> table_cells(const QAbstractItemModel& model);

// Answers the section's questions from a script and records what was asked.
class ScriptedPrompts final : public SettingsPrompts {
  public:
    struct Asked {
        std::string title;
        std::string text;
    };

    std::optional<std::string> ask_text(QWidget*, const std::string& title,
                                        const std::string& label) override;
    bool ask_yes_no(QWidget*, const std::string& title, const std::string& text) override;
    std::optional<std::filesystem::path> choose_save_file(QWidget*, const std::string& title,
                                                          const std::string& initial_name,
                                                          const std::string& filter,
                                                          const std::string& suffix) override;

    std::deque<std::optional<std::string>> text_answers;
    std::deque<bool> yes_no_answers;
    std::optional<std::filesystem::path> save_path;
    std::vector<Asked> asked;
    std::string save_initial_name;
    std::string save_filter;
};

using test::ThreadRunner;

// Runs the event loop until the condition holds; fails the test after a generous deadline.
bool wait_until(const std::function<bool()>& condition, const char* what);

// The message boxes a presenter showed, read one after another.
class MessageReader {
  public:
    explicit MessageReader(const RecordingPresenter& presenter) : presenter_(presenter) {}
    // The next message box; fails when none comes.
    ShownMessage next();
    // Fails for every message box not read yet.
    void expect_none_left();

  private:
    const RecordingPresenter& presenter_;
    std::size_t seen_ = 0;
};

// A section that shows the review section's subject filter bar and counts its rebuilds.
class FilterBarSection final : public ClientSection {
  public:
    explicit FilterBarSection(const SectionContext& context);
    QWidget* build(QWidget* parent) override;
    void show() override {}
    void refresh() override {}
    void subject_filter_changed() override;

    // The bar's button texts, in order.
    std::vector<std::string> choices() const;
    const std::string& selected() const { return bar_->selected(); }
    int rebuilds = 0;

  private:
    StoreSettings<store::ClientStore> settings_;
    store::ClientStore& store_;
    SubjectFilterBar* bar_ = nullptr;
};

// The sandbox with a seeded account, a data folder logged in to it, and the main window with the
// settings section (and a filter bar in place of the review section).
class SettingsFixture : public ::testing::Test {
  protected:
    static constexpr const char* ACCOUNT = "设置测试商户";
    static constexpr const char* PASSWORD = "password1";

    void SetUp() override;
    void TearDown() override;

    // The sandbox's seed reply (ids of the subjects, products and QR codes).
    nlohmann::json seed(const nlohmann::json& records);
    void open_window();
    SettingsView& view() const;
    // A client logged in as the section's own device.
    api::MerchantClientApi api() const;
    // The account's state at the sandbox.
    nlohmann::json account_state() const;
    // The logged requests to a path (method given: only those).
    std::vector<nlohmann::json> logged(const std::string& path,
                                       const std::string& method = "") const;
    // The next message box; fails when none comes.
    ShownMessage next_message();
    void expect_no_message_left();
    // Every background job of the section has ended and its outcome has been handled.
    void settle();

    virtual TestMailSender test_mail_sender() { return {}; }

    test::TempDir dir_;
    store::ClientStore store_{dir_ / "client.db"};
    test::ServiceSandbox sandbox_;
    OfflineAccountService service_;
    TestEnvironment environment_{service_};
    ScriptedPrompts prompts_;
    nlohmann::json seeded_;
    FilterBarSection* filter_section_ = nullptr;
    ThreadRunner runner_;
    std::unique_ptr<MerchantClientApp> app_;

  private:
    MessageReader messages_{environment_.messages};
};

}  // namespace kestrova::ui::testing
