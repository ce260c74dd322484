// The wizard's window under a real X server (Xvfb), drawn into PNG files in the build tree for a
// person to look at: while it downloads and when it has finished.
#include <cstdlib>
#include <filesystem>
#include <regex>

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include "update_scenario.h"
#include "updater/update_wizard_window.h"
#include "wizard_qt_support.h"

namespace kestrova::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path screenshot_dir() {
    const char* dir = std::getenv("KESTROVA_SCREENSHOT_DIR");
    fs::path path = dir != nullptr ? dir : "screenshots";
    fs::create_directories(path);
    return path;
}

void save(QWidget& window, const char* name) {
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    const QImage image = window.grab().toImage();
    ASSERT_TRUE(image.save(QString::fromStdString((screenshot_dir() / name).string())));
    EXPECT_GT(image.width(), 500);
}

TEST(WizardScreenshots, WhileDownloadingAndAtTheEnd) {
    testing::application();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    testing::UpdateScenario scenario;
    scenario.publish({{"readme.txt", "readme 0.2.76"},
                      {"_internal/lib/shared.so", "shared 0.2.76"},
                      {"zz/big.bin", std::string(6u << 20, 'b')}});
    std::string big_url;
    for (const auto& file : scenario.shelf.manifest("0.2.76")["files"]) {
        if (file["path"] == "zz/big.bin") big_url = file["url"];
    }
    // The large file pauses halfway for a while, then arrives in full.
    scenario.sandbox.control("POST", "releases/switch",
                             {{"kind", "stall"},
                              {"delay", 4},
                              {"resume", true},
                              {"path", big_url.substr(scenario.sandbox.http_url().size())}});
    WizardServices services;
    services.wait_for_exit = [](std::int64_t, std::chrono::milliseconds) { return true; };
    UpdateWizardWindow window(testing::options_of(scenario), services);
    window.show();

    ASSERT_TRUE(testing::run_until([&] {
        // About half of the large file has arrived before its pause.
        return window.model().status() == "正在下载更新文件 3/3..." &&
               std::regex_search(window.model().detail(),
                                 std::regex("^zz/big.bin\n已下载 (2\\.[5-9]|3\\.0) MB"));
    }));
    save(window, "wizard-downloading.png");

    ASSERT_TRUE(testing::run_until([&] { return window.model().status() == SUCCESS_MESSAGE; }));
    save(window, "wizard-finished.png");
    EXPECT_EQ(scenario.installed(), scenario.two);
}

}  // namespace
}  // namespace kestrova::updater
