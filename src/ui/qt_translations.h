#pragma once

class QCoreApplication;

namespace kestrova::ui {

// Loads Qt's own Simplified Chinese texts (qtbase_zh_CN: 确定/取消 on message boxes, the edit
// menus of entries) from Qt's translations folder, else from "translations" beside the program.
// False, logged, when neither has them; the client then runs with Qt's English buttons.
bool install_qt_chinese_translations(QCoreApplication& application);

}  // namespace kestrova::ui
