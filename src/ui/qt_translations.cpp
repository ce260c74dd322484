#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include <spdlog/spdlog.h>

#include "ui/client_style.h"

namespace kestrova::ui {

bool install_qt_chinese_translations(QCoreApplication& application) {
    const QString folders[] = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
    };
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(&application);
        if (translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
            QCoreApplication::installTranslator(translator);
            spdlog::info("Qt translations loaded from {}", to_utf8(folder));
            return true;
        }
        delete translator;
    }
    spdlog::warn("Qt's Chinese translations (qtbase_zh_CN.qm) not found in {} or {}",
                 to_utf8(folders[0]), to_utf8(folders[1]));
    return false;
}

}  // namespace kestrova::ui
