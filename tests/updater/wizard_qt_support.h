#pragma once

// The application and event loop for the wizard's widget tests.
#include <chrono>
#include <functional>

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace kestrova::updater::testing {

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "KestrovaUpdater-test";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// Runs the event loop until the condition holds (true) or a generous deadline passes (false).
inline bool run_until(const std::function<bool()>& condition,
                      std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > deadline.count()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace kestrova::updater::testing
