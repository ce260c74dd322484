#include "qt_test_support.h"

#include <cstdlib>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "ui/client_style.h"

namespace kestrova::ui::testing {

void ensure_application() {
    if (QApplication::instance() != nullptr) {
        return;
    }
    static test::TempDir runtime_dir;
    std::filesystem::permissions(runtime_dir.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", runtime_dir.path().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM",
             std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "offscreen", 1);
    static int argc = 1;
    static char name[] = "kestrova-ui-tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own globals may be gone by the time static objects are.
    new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
}

void process_events() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

std::filesystem::path screenshot_dir() {
    const char* dir = std::getenv("KESTROVA_SCREENSHOT_DIR");
    std::filesystem::path path = dir != nullptr ? dir : "screenshots";
    std::filesystem::create_directories(path);
    return path;
}

void save_screenshot(QWidget& window, const char* name) {
    window.show();
    window.raise();
    for (int i = 0; i < 20; ++i) process_events();
    const QImage image = window.grab().toImage();
    EXPECT_GT(image.width(), 300) << name;
    EXPECT_TRUE(image.save(QString::fromStdString((screenshot_dir() / name).string()))) << name;
}

void commit_text(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->clear();
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(edit, &event);
}

void commit_text(QLineEdit* edit, const std::string& utf8) { commit_text(edit, to_qstring(utf8)); }

void commit_text(QPlainTextEdit* edit, const std::string& utf8) {
    edit->setFocus();
    edit->clear();
    QInputMethodEvent event;
    event.setCommitString(to_qstring(utf8));
    QCoreApplication::sendEvent(edit, &event);
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > patience.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::optional<std::string> ScriptedPrompter::ask_text(QWidget*, const std::string& title,
                                                      const std::string& label,
                                                      const std::string& initial) {
    asked.push_back({title, label, initial});
    if (texts.empty()) return std::nullopt;
    std::optional<std::string> answer = texts.front();
    texts.pop_front();
    return answer;
}

std::optional<int> ScriptedPrompter::ask_integer(QWidget*, const std::string& title,
                                                 const std::string& label, int initial, int, int) {
    asked.push_back({title, label, std::to_string(initial)});
    if (integers.empty()) return std::nullopt;
    std::optional<int> answer = integers.front();
    integers.pop_front();
    return answer;
}

void BackgroundThreads::join_all() {
    std::vector<std::thread> threads;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        threads.swap(threads_);
    }
    for (std::thread& thread : threads) thread.join();
}

std::function<void(std::function<void()>)> BackgroundThreads::runner() {
    return [this](std::function<void()> job) {
        const std::lock_guard<std::mutex> lock(mutex_);
        threads_.emplace_back(std::move(job));
    };
}

int BackgroundThreads::started() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(threads_.size());
}

TestEnvironment::TestEnvironment(AccountService& account_service)
    : service(account_service), brand_dir(test::source_root() / "assets" / "brand") {}

AppEnvironment TestEnvironment::make() {
    AppEnvironment env;
    env.account_service = &service;
    env.messages = &messages;
    env.prompts = &prompts;
    env.default_base_url = "http://127.0.0.1:9";
    env.host_name = "FRONT-DESK";
    env.brand_dir = brand_dir;
    env.run_in_background = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    env.open_url = [this](const std::string& url) { opened_urls.push_back(url); };
    env.open_folder = [this](const std::filesystem::path& folder) {
        opened_folders.push_back(folder);
        return folders_open;
    };
    env.local_hour_minute = [] { return std::string("09:41"); };
    // As the update gate does once the start-up check has finished: the workers start at once.
    env.hooks.start_workers_after_update_check = [this](MerchantClientApp& app) {
        ++workers_requested;
        app.start_sync_workers();
    };
    return env;
}

void TestEnvironment::run_background_jobs() {
    auto pending = std::move(jobs);
    jobs.clear();
    for (auto& job : pending) {
        job();
    }
}

}  // namespace kestrova::ui::testing
