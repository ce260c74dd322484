#include "settings_test_support.h"

#include <chrono>

#include <QAbstractItemModel>
#include <QRadioButton>
#include <QTreeWidget>

#include "core/version.h"
#include "ui/client_style.h"
#include "ui/main_shell.h"

namespace kestrova::ui::testing {

using namespace std::chrono_literals;

nlohmann::json sample_catalog() {
    return {
        {"subjects",
         {{{"name", FIRST_SUBJECT},
           {"tax_id", "91340100MA2QM0002Y"},
           {"province", "安徽"},
           {"bank_name", "中国工商银行合肥高新区支行"},
           {"bank_account", "1302010109000012345"},
           {"contact_name", "王经理"},
           {"contact_phone", "0551-65550000"}},
          {{"name", SECOND_SUBJECT}, {"tax_id", "91310000MA1MY0001A"}, {"province", "上海"}}}},
        {"products",
         {{{"name", "软件开发服务"},
           {"search_keyword", "*信息技术服务*软件开发服务"},
           {"unit", "项"},
           {"default_quantity", "1.0000"},
           {"default_unit_price", "88.00"},
           {"allow_price_edit", true},
           {"allow_amount_edit", false}},
          {{"name", "咨询服务"},
           {"search_keyword", "*现代服务*咨询服务"},
           {"unit", "次"},
           {"default_quantity", "1"},
           {"default_unit_price", "500"},
           {"allow_quantity_edit", true},
           {"allow_price_edit", true},
           {"allow_amount_edit", true}}}},
        {"qrcodes", {{{"name", "前台收银"}, {"subject_index", 0}, {"product_index", 0}}}},
    };
}

std::string row_id_with(const QTreeWidget* table, const std::string& text, int column) {
    for (int index = 0; index < table->topLevelItemCount(); ++index) {
        const QTreeWidgetItem* item = table->topLevelItem(index);
        if (to_utf8(item->text(column)) == text)
            return to_utf8(item->data(0, Qt::UserRole).toString());
    }
    return {};
}

bool focus_row_with(QTreeWidget* table, const std::string& text, int column) {
    for (int index = 0; index < table->topLevelItemCount(); ++index) {
        QTreeWidgetItem* item = table->topLevelItem(index);
        if (to_utf8(item->text(column)) == text) {
            table->setCurrentItem(item);
            return true;
        }
    }
    return false;
}

std::vector<std::vector<std::string>> table_cells(const QAbstractItemModel& model) {
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        std::vector<std::string> cells;
        for (int column = 0; column < model.columnCount(); ++column) {
            cells.push_back(to_utf8(model.index(row, column).data().toString()));
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

std::vector<std::vector<std::string>> table_cells(const QTreeWidget* table) {
    std::vector<std::vector<std::string>> rows;
    for (int index = 0; index < table->topLevelItemCount(); ++index) {
        const QTreeWidgetItem* item = table->topLevelItem(index);
        std::vector<std::string> cells;
        for (int column = 0; column < item->columnCount(); ++column) {
            cells.push_back(to_utf8(item->text(column)));
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

std::optional<std::string> ScriptedPrompts::ask_text(QWidget*, const std::string& title,
                                                     const std::string& label) {
    asked.push_back({title, label});
    if (text_answers.empty()) {
        ADD_FAILURE() << "unexpected text prompt: " << title;
        return std::nullopt;
    }
    auto answer = text_answers.front();
    text_answers.pop_front();
    return answer;
}

bool ScriptedPrompts::ask_yes_no(QWidget*, const std::string& title, const std::string& text) {
    asked.push_back({title, text});
    if (yes_no_answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << title;
        return false;
    }
    const bool answer = yes_no_answers.front();
    yes_no_answers.pop_front();
    return answer;
}

std::optional<std::filesystem::path> ScriptedPrompts::choose_save_file(
    QWidget*, const std::string& title, const std::string& initial_name, const std::string& filter,
    const std::string& suffix) {
    asked.push_back({title, initial_name});
    save_initial_name = initial_name;
    save_filter = filter + " ." + suffix;
    return save_path;
}

bool wait_until(const std::function<bool()>& condition, const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "timed out waiting for " << what;
            return false;
        }
        process_events();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

FilterBarSection::FilterBarSection(const SectionContext& context)
    : settings_(context.store), store_(context.store) {}

QWidget* FilterBarSection::build(QWidget* parent) {
    bar_ = new SubjectFilterBar(
        settings_, REVIEW_SUBJECT_FILTER_KEY, [](const std::string&) {}, parent);
    bar_->rebuild(cached_subject_choices(store_));
    return bar_;
}

void FilterBarSection::subject_filter_changed() {
    ++rebuilds;
    bar_->rebuild(cached_subject_choices(store_));
}

std::vector<std::string> FilterBarSection::choices() const {
    std::vector<std::string> texts;
    for (const QRadioButton* button : bar_->findChildren<QRadioButton*>()) {
        texts.push_back(to_utf8(button->text()));
    }
    return texts;
}

void SettingsFixture::SetUp() {
    ensure_application();
    seeded_ = seed(nlohmann::json::object());
    auto login =
        api::MerchantClientApi{sandbox_.http_url(), {}, {}, std::string(core::VERSION)}.login(
            {ACCOUNT, PASSWORD, "测试电脑 客户端", "uid-1", "1"});
    store_.save_session(sandbox_.http_url(), ACCOUNT, PASSWORD, login.device_id, login.device_token,
                        ACCOUNT, true);
}

void SettingsFixture::TearDown() {
    app_.reset();
    process_events();
}

nlohmann::json SettingsFixture::seed(const nlohmann::json& records) {
    nlohmann::json body = records;
    body["username"] = ACCOUNT;
    body["password"] = PASSWORD;
    body["email"] = "shop@example.cn";
    body["phone"] = "13800000000";
    return sandbox_.control("POST", "seed", body);
}

void SettingsFixture::open_window() {
    AppEnvironment env = environment_.make();
    env.default_base_url = sandbox_.http_url();
    env.sections["settings"] = settings_section_factory(
        {&environment_.messages, &prompts_, runner_.runner(), test_mail_sender()});
    env.sections["review"] = [this](const SectionContext& context) {
        auto section = std::make_unique<FilterBarSection>(context);
        filter_section_ = section.get();
        return section;
    };
    app_ = std::make_unique<MerchantClientApp>(store_, true, std::move(env));
    app_->show_section("settings");
    ASSERT_NE(app_->main_shell(), nullptr);
}

SettingsView& SettingsFixture::view() const {
    auto* section = dynamic_cast<SettingsSection*>(app_->main_shell()->section("settings"));
    EXPECT_NE(section, nullptr);
    return *section->view();
}

api::MerchantClientApi SettingsFixture::api() const {
    const auto session = store_.load_session();
    return {session.base_url, session.device_id, session.device_token, std::string(core::VERSION)};
}

nlohmann::json SettingsFixture::account_state() const {
    return sandbox_.control("GET", "state").at("accounts").at(ACCOUNT);
}

std::vector<nlohmann::json> SettingsFixture::logged(const std::string& path,
                                                    const std::string& method) const {
    std::vector<nlohmann::json> found;
    for (const auto& entry : sandbox_.requests()) {
        if (entry.value("path", "") == path &&
            (method.empty() || entry.value("method", "") == method)) {
            found.push_back(entry);
        }
    }
    return found;
}

ShownMessage MessageReader::next() {
    const auto& shown = presenter_.shown;
    if (!wait_until([&] { return shown.size() > seen_; }, "a message box")) return {};
    return shown[seen_++];
}

void MessageReader::expect_none_left() {
    const auto& shown = presenter_.shown;
    for (std::size_t index = seen_; index < shown.size(); ++index) {
        ADD_FAILURE() << "unexpected message: " << shown[index].title << " / " << shown[index].text;
    }
    seen_ = shown.size();
}

ShownMessage SettingsFixture::next_message() { return messages_.next(); }

void SettingsFixture::expect_no_message_left() {
    settle();
    messages_.expect_none_left();
}

void SettingsFixture::settle() {
    wait_until([this] { return runner_.idle(); }, "the background jobs");
    process_events();
}

}  // namespace kestrova::ui::testing
