#pragma once

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QThread>

#include <spdlog/spdlog.h>

#include "ui/ui_dispatch.h"

namespace kestrova::ui {

namespace detail {

template <typename T>
std::optional<T> answer_of(const std::function<T()>& function) {
    try {
        return function();
    } catch (const std::exception& error) {
        spdlog::error("a call on the UI thread failed: {}", error.what());
        return std::nullopt;
    }
}

}  // namespace detail

// Runs the function on the UI thread and waits for its answer: at once when called there,
// otherwise posted through the poster while the calling worker blocks. Nothing when the owner of
// the poster's dispatcher went away before it ran, or when the function failed.
template <typename T>
std::optional<T> call_on_ui_thread(const UiPoster& post, std::function<T()> function) {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        return detail::answer_of(function);
    }
    // Fulfilled when the last copy of the posted call goes: after it ran, or when it was dropped
    // unrun, so the worker never waits for an answer that cannot come.
    struct Answer {
        std::promise<std::optional<T>> promise;
        std::optional<T> value;
        ~Answer() { promise.set_value(std::move(value)); }
    };
    auto answer = std::make_shared<Answer>();
    std::future<std::optional<T>> future = answer->promise.get_future();
    post([answer = std::move(answer), function = std::move(function)] {
        answer->value = detail::answer_of(function);
    });
    return future.get();
}

}  // namespace kestrova::ui
