#include "road_remote.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <thread>

#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "issuing/browser_opening.h"
#include "ui/login_page.h"
#include "ui/main_shell.h"
#include "ui/merchant_client_app.h"
#include "ui/review_section.h"
#include "ui/review_table.h"
#include "ui/shown_english.h"
#include "ui/tasks_section.h"
#include "ui/tasks_tab.h"

namespace kestrova::e2e {

namespace {

constexpr int COMMAND_INTERVAL_MS = 50;
constexpr int MESSAGE_BOX_INTERVAL_MS = 100;
constexpr int LOGIN_TIMEOUT_MS = 30'000;
constexpr int REQUESTS_TIMEOUT_MS = 60'000;
constexpr int TASKS_TIMEOUT_MS = 60'000;
constexpr int BROWSER_TIMEOUT_MS = 60'000;
constexpr int BROWSER_ATTEMPTS = 5;
constexpr int BROWSER_RETRY_PAUSE_MS = 2'000;
constexpr int RUN_TIMEOUT_MS = 600'000;

std::string text_of(const QString& text) { return text.toUtf8().toStdString(); }

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

// The answer a merchant who agrees gives: "是", else "确定", else the box's default.
QAbstractButton* agreeing_button(QMessageBox& box) {
    for (const QMessageBox::StandardButton wanted : {QMessageBox::Yes, QMessageBox::Ok}) {
        if (QAbstractButton* button = box.button(wanted)) return button;
    }
    for (QAbstractButton* button : box.buttons()) {
        const QMessageBox::ButtonRole role = box.buttonRole(button);
        if (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole) return button;
    }
    return box.defaultButton();
}

nlohmann::json failure(const std::string& error) { return {{"ok", false}, {"error", error}}; }

nlohmann::json done(nlohmann::json answer = nlohmann::json::object()) {
    answer["ok"] = true;
    return answer;
}

}  // namespace

RoadRemote::RoadRemote(ui::MerchantClientApp& app) : app_(app) {
    commands_ = {
        {"login", [this](const Arguments& a) { return login(a); }},
        {"approve_all", [this](const Arguments& a) { return approve_all(a); }},
        {"wait_tasks", [this](const Arguments& a) { return wait_tasks(a); }},
        {"open_browser", [this](const Arguments& a) { return open_browser(a); }},
        {"run", [this](const Arguments& a) { return run(a); }},
        {"check_held", [this](const Arguments& a) { return check_held(a); }},
        {"report", [this](const Arguments& a) { return report(a); }},
        {"screenshot", [this](const Arguments& a) { return screenshot(a); }},
        {"quit", [this](const Arguments& a) { return quit(a); }},
    };
    connect(&command_timer_, &QTimer::timeout, this, [this] { run_next_command(); });
    connect(&message_box_timer_, &QTimer::timeout, this, [this] { answer_message_boxes(); });
    command_timer_.start(COMMAND_INTERVAL_MS);
    message_box_timer_.start(MESSAGE_BOX_INTERVAL_MS);
    // The reader ends with the process: it is left blocked on standard input.
    std::thread([input = input_] { read_standard_input(input); }).detach();
}

RoadRemote::~RoadRemote() = default;

void RoadRemote::read_standard_input(const std::shared_ptr<InputLines>& input) {
    // Read below stdio: a reader blocked inside std::cin holds the lock of stdin, which the
    // program's fflush(nullptr) at exit waits for.
    std::string pending;
    char buffer[4096];
    for (ssize_t got; (got = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0;) {
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::lock_guard lock(input->mutex);
            input->lines.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    const std::lock_guard lock(input->mutex);
    input->lines.emplace_back("quit");
}

void RoadRemote::run_next_command() {
    if (busy_) return;
    std::string line;
    {
        const std::lock_guard lock(input_->mutex);
        if (input_->lines.empty()) return;
        line = input_->lines.front();
        input_->lines.pop_front();
    }
    const std::vector<std::string> words = words_of(line);
    if (words.empty()) return;
    // What the last command left on screen (the login page before the login).
    note_shown_texts();
    busy_ = true;
    nlohmann::json answer;
    const auto command = commands_.find(words.front());
    if (command == commands_.end()) {
        answer = failure("unknown command: " + words.front());
    } else {
        try {
            answer = command->second(Arguments(words.begin() + 1, words.end()));
        } catch (const std::exception& error) {
            answer = failure(error.what());
        }
    }
    busy_ = false;
    std::cout << answer.dump() << std::endl;
}

void RoadRemote::note_shown_texts() {
    for (std::string& text : ui::testing::visible_texts()) shown_texts_.insert(std::move(text));
}

void RoadRemote::answer_message_boxes() {
    // Read before the boxes are answered and gone.
    note_shown_texts();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box == nullptr || !box->isVisible() || box->property("road_answered").toBool())
            continue;
        box->setProperty("road_answered", true);
        QAbstractButton* button = agreeing_button(*box);
        message_boxes_.push_back({{"title", text_of(box->windowTitle())},
                                  {"text", text_of(box->text())},
                                  {"answer", button ? text_of(button->text()) : ""}});
        if (button != nullptr) button->click();
    }
}

bool RoadRemote::work_until(const std::function<bool()>& condition, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, COMMAND_INTERVAL_MS);
        note_shown_texts();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

template <typename Section>
Section& RoadRemote::section(const std::string& key) {
    app_.show_section(key);
    ui::MainShell* shell = app_.main_shell();
    auto* found = shell ? dynamic_cast<Section*>(shell->section(key)) : nullptr;
    if (found == nullptr) throw std::runtime_error("no section " + key);
    return *found;
}

nlohmann::json RoadRemote::login(const Arguments& arguments) {
    if (arguments.size() != 2) return failure("login takes an account and a password");
    ui::LoginPage* page = app_.login_page();
    if (page == nullptr) return failure("the login page is not shown");
    page->username_edit()->setText(QString::fromStdString(arguments[0]));
    page->password_edit()->setText(QString::fromStdString(arguments[1]));
    page->login_button()->click();
    if (!work_until([this] { return app_.main_shell() != nullptr; }, LOGIN_TIMEOUT_MS)) {
        return failure("the main window did not open after the login");
    }
    return done();
}

nlohmann::json RoadRemote::approve_all(const Arguments&) {
    ui::ReviewView& view = *section<ui::ReviewSection>("review").view();
    ui::ReviewTable& table = *view.table();
    if (!work_until([&] { return table.model()->rowCount() > 0; }, REQUESTS_TIMEOUT_MS)) {
        return failure("no request arrived in the review section");
    }
    const int requests = table.model()->rowCount();
    // The tick column's heading ticks every row.
    QHeaderView& heading = *table.header();
    QTest::mouseClick(heading.viewport(), Qt::LeftButton, {},
                      QPoint(heading.sectionViewportPosition(0) + heading.sectionSize(0) / 2,
                             heading.height() / 2));
    view.approve_button()->click();
    if (!work_until([&] { return table.model()->rowCount() == 0; }, REQUESTS_TIMEOUT_MS)) {
        return failure("the approved requests stayed in the review section: " +
                       text_of(view.status_label()->text()));
    }
    return done({{"approved", requests}});
}

nlohmann::json RoadRemote::wait_tasks(const Arguments& arguments) {
    const std::size_t wanted = arguments.empty() ? 1 : std::stoul(arguments.front());
    section<ui::TasksSection>("tasks");
    if (!work_until([&] { return app_.store().list_waiting_tasks().size() >= wanted; },
                    TASKS_TIMEOUT_MS)) {
        return failure("the tasks did not arrive");
    }
    return done();
}

nlohmann::json RoadRemote::open_browser(const Arguments&) {
    ui::TasksTab& tab = *section<ui::TasksSection>("tasks").tab();
    QPushButton& button = *tab.button("open_browser");
    const QString opened = QString::fromUtf8(issuing::BROWSER_OPENED_STATUS);
    // A browser that has just started may not show the form yet: like a merchant, press again.
    for (int attempt = 1; attempt <= BROWSER_ATTEMPTS; ++attempt) {
        button.click();
        if (!work_until([&] { return button.isEnabled(); }, BROWSER_TIMEOUT_MS)) {
            return failure("opening the browser did not end");
        }
        if (tab.browser_status()->text() == opened) return done({{"attempts", attempt}});
        work_until([] { return false; }, BROWSER_RETRY_PAUSE_MS);
    }
    return failure("the browser did not open: " + text_of(tab.browser_status()->text()));
}

nlohmann::json RoadRemote::run(const Arguments&) { return run_by_button("start_auto_invoice"); }

nlohmann::json RoadRemote::check_held(const Arguments&) {
    return run_by_button("check_held_tasks");
}

nlohmann::json RoadRemote::run_by_button(const std::string& key) {
    ui::TasksTab& tab = *section<ui::TasksSection>("tasks").tab();
    const int logged_before = tab.run_log()->blockCount();
    tab.button(key)->click();
    if (!work_until([&] { return tab.run_active(); }, BROWSER_TIMEOUT_MS)) {
        return failure("the run did not start");
    }
    if (!work_until([&] { return !tab.run_active(); }, RUN_TIMEOUT_MS)) {
        return failure("the run did not end");
    }
    nlohmann::json lines = nlohmann::json::array();
    const QStringList shown = tab.run_log()->toPlainText().split(QLatin1Char('\n'));
    for (qsizetype i = logged_before > 0 ? logged_before - 1 : 0; i < shown.size(); ++i) {
        lines.push_back(text_of(shown.at(i)));
    }
    return done({{"run_log", lines}});
}

nlohmann::json RoadRemote::report(const Arguments&) {
    nlohmann::json tasks = nlohmann::json::array();
    for (const model::InvoiceTask& task : app_.store().list_all_tasks()) {
        tasks.push_back({{"task_id", task.task_id},
                         {"status", task.status},
                         {"failure_reason", task.failure_reason},
                         {"invoice_number", task.invoice_number},
                         {"held", task.held()}});
    }
    note_shown_texts();
    // Read for English as well: the run log's lines and the tasks table's cells.
    std::vector<std::string> read(shown_texts_.begin(), shown_texts_.end());
    nlohmann::json run_log = nlohmann::json::array();
    // The tasks table as the merchant sees it: each row's column texts.
    nlohmann::json task_rows = nlohmann::json::array();
    if (auto* tasks_section = dynamic_cast<ui::TasksSection*>(
            app_.main_shell() ? app_.main_shell()->section("tasks") : nullptr)) {
        for (const QString& line :
             tasks_section->tab()->run_log()->toPlainText().split(QLatin1Char('\n'))) {
            run_log.push_back(text_of(line));
            read.push_back(text_of(line));
        }
        const QAbstractItemModel& table = *tasks_section->tab()->task_table()->model();
        for (int row = 0; row < table.rowCount(); ++row) {
            nlohmann::json cells = nlohmann::json::array();
            for (int column = 0; column < table.columnCount(); ++column) {
                const QString text = table.index(row, column).data().toString();
                cells.push_back(text_of(text));
                read.push_back(text_of(text));
            }
            task_rows.push_back(std::move(cells));
        }
    }
    nlohmann::json english = nlohmann::json::array();
    for (const auto& [text, words] : ui::testing::english_texts(read)) {
        english.push_back({{"text", text}, {"words", words}});
    }
    ui::MainShell* shell = app_.main_shell();
    return done({{"tasks", tasks},
                 {"task_rows", task_rows},
                 {"message_boxes", message_boxes_},
                 {"run_log", run_log},
                 {"server_state", shell ? text_of(shell->server_state_label()->text()) : ""},
                 {"shown_texts", shown_texts_},
                 {"english", english}});
}

nlohmann::json RoadRemote::screenshot(const Arguments& arguments) {
    if (arguments.size() != 2) return failure("screenshot takes a file and a section");
    if (app_.main_shell() == nullptr) return failure("the main window is not shown");
    app_.show_section(arguments[1]);
    QCoreApplication::processEvents();
    note_shown_texts();
    if (!app_.grab().save(QString::fromStdString(arguments[0]), "PNG")) {
        return failure("could not write " + arguments[0]);
    }
    return done();
}

nlohmann::json RoadRemote::quit(const Arguments&) {
    QTimer::singleShot(0, &app_, [this] { app_.close(); });
    return done();
}

}  // namespace kestrova::e2e
