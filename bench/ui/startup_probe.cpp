// Start-up probe: shows one window, and when its first paint has been handled prints
// "drawn <peak resident KiB>" and ends. The side-by-side script times it from process start.
//   startup_probe floor          a bare window with one label (the toolkit's start-up floor)
//   startup_probe login DIR      the main window on DIR/client.db without a saved login
//   startup_probe prepare DIR    saves a login in DIR/client.db (run once before "shell")
//   startup_probe shell DIR      the main window on DIR/client.db with the saved login
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMetaObject>
#include <QVBoxLayout>
#include <QWidget>

#include "app/client_environment.h"
#include "store/client_store.h"
#include "ui/merchant_client_app.h"

namespace {

// Reports after the first paint of the watched widget has been handled.
class FirstPaint final : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            QMetaObject::invokeMethod(
                this,
                [] {
                    rusage usage{};
                    getrusage(RUSAGE_SELF, &usage);
                    std::printf("drawn %ld\n", usage.ru_maxrss);
                    std::fflush(stdout);
                    std::_Exit(0);
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool reported_ = false;
};

int usage() {
    std::fprintf(stderr, "usage: startup_probe floor | login DIR | prepare DIR | shell DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    const std::string mode = argv[1];
    if (mode != "floor" && argc < 3) {
        return usage();
    }
    if (mode == "prepare") {
        kestrova::store::ClientStore store(std::filesystem::path(argv[2]) / "client.db");
        store.save_session("http://127.0.0.1:9", "demo", "demo123", "dev-bench", "token-bench",
                           "演示商户", true);
        return 0;
    }
    QApplication application(argc, argv);
    FirstPaint watcher;
    if (mode == "floor") {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("Kestrova客户端"), &window));
        window.resize(1180, 760);
        window.installEventFilter(&watcher);
        window.show();
        return QApplication::exec();
    }
    if (mode != "login" && mode != "shell") {
        return usage();
    }
    kestrova::store::ClientStore store(std::filesystem::path(argv[2]) / "client.db");
    kestrova::sync::BackgroundJobs jobs;
    auto env = kestrova::app::production_app_environment(jobs);
    env.default_base_url = "http://127.0.0.1:9";
    kestrova::ui::MerchantClientApp window(store, true, std::move(env));
    window.installEventFilter(&watcher);
    window.show();
    return QApplication::exec();
}
