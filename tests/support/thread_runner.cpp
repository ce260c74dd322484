#include "support/thread_runner.h"

namespace kestrova::test {

ThreadRunner::~ThreadRunner() { join(); }

void ThreadRunner::join() {
    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    for (std::thread& thread : threads) thread.join();
}

std::function<void(std::function<void()>)> ThreadRunner::runner() {
    return [this](std::function<void()> job) {
        const std::lock_guard lock(mutex_);
        ++active_;
        threads_.emplace_back([this, job = std::move(job)] {
            job();
            --active_;
        });
    };
}

}  // namespace kestrova::test
