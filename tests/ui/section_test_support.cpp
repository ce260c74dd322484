#include "section_test_support.h"

#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "core/version.h"
#include "ui/client_style.h"

namespace kestrova::ui::testing {

namespace {
constexpr const char* ACCOUNT = "shop";
constexpr const char* PASSWORD = "secret1";
}  // namespace

std::string cell(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item == nullptr ? std::string() : to_utf8(item->text());
}

QPushButton* button(QWidget* root, const char* text) {
    for (QPushButton* candidate : root->findChildren<QPushButton*>()) {
        if (candidate->text() == QString::fromUtf8(text)) return candidate;
    }
    ADD_FAILURE() << "no button " << text;
    return nullptr;
}

SectionHarness::SectionHarness() {
    ensure_application();
    api.base_url = sandbox.http_url();
    api.client_version = std::string(core::VERSION);
    api.timeout = 10;
}

void SectionHarness::finish() {
    threads.join_all();
    if (window) {
        window->hide();
        process_events();
        window.reset();
    }
}

nlohmann::json SectionHarness::seed(const nlohmann::json& extra) {
    nlohmann::json body = {{"username", ACCOUNT}, {"password", PASSWORD}};
    body.update(extra);
    const nlohmann::json ids = sandbox.control("POST", "seed", body);
    const api::LoginResult login = api.login({ACCOUNT, PASSWORD, "FRONT-DESK", "uid-1", "0.2.75"});
    api.device_id = login.device_id;
    api.device_token = login.device_token;
    return ids;
}

nlohmann::json SectionHarness::console_task(const nlohmann::json& fields) {
    nlohmann::json body = fields;
    body["username"] = ACCOUNT;
    return sandbox.control("POST", "console_task", body)["task"];
}

SectionContext SectionHarness::context() {
    SectionContext context{.store = store,
                           .build_api = [this] { return api; },
                           .data_dir = dir.path(),
                           .on_manual_task_created = [this] { ++tasks_created; },
                           .on_subjects_changed = [this] { ++subject_changes; },
                           .on_password_changed = {},
                           .trigger_task_result_sync = {},
                           .wake_delivery_sender = {}};
    context.messages = &messages;
    context.prompts = &prompts;
    context.run_in_background = threads.runner();
    context.open_path = [this](const std::filesystem::path& path) {
        opened.push_back(path);
        return true;
    };
    context.write_task_log = [this](const std::string& line) {
        const std::lock_guard<std::mutex> lock(log_mutex_);
        log_.push_back(line);
    };
    context.ui_queue = queue;
    return context;
}

QWidget* SectionHarness::show(ClientSection& section) {
    window = std::make_unique<QWidget>();
    window->resize(1180, 900);
    auto* layout = new QVBoxLayout(window.get());
    QWidget* built = section.build(window.get());
    layout->addWidget(built);
    window->show();
    section.show();
    process_events();
    return built;
}

std::vector<std::string> SectionHarness::task_log() const {
    const std::lock_guard<std::mutex> lock(log_mutex_);
    return log_;
}

nlohmann::json SectionHarness::requests_to(const std::string& path) const {
    nlohmann::json found = nlohmann::json::array();
    for (const auto& entry : sandbox.requests()) {
        if (entry.value("path", "") == path) found.push_back(entry);
    }
    return found;
}

}  // namespace kestrova::ui::testing
