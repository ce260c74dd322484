#include "app/pending_main_window.h"

#include <iostream>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "app/gui_application.h"
#include "core/paths.h"
#include "core/version.h"
#include "store/client_store.h"

namespace kestrova::app {

int run_pending_main_window(store::ClientStore& store, bool /*startup_update_checked*/) {
    const std::string data_dir = core::path_to_utf8(store.db_path().parent_path());
    QApplication* application = gui_application();
    if (application == nullptr) {
        std::cerr << "没有可用的显示器，客户端无法打开主窗口。\n";
        return 0;
    }
    QWidget window;
    window.setWindowTitle(QString::fromUtf8(core::APP_NAME.data(), qsizetype(core::APP_NAME.size())));
    window.resize(640, 240);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("主窗口尚未就绪，登录与各功能区将在后续版本中提供。"), &window));
    layout->addWidget(new QLabel(QStringLiteral("本地数据目录：%1").arg(QString::fromStdString(data_dir)), &window));
    window.show();
    return application->exec();
}

}  // namespace kestrova::app
