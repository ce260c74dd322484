#include "sync/work_queue.h"

#include <spdlog/spdlog.h>

namespace kestrova::sync {

WorkQueue::WorkQueue(std::string name)
    : name_(std::move(name)), thread_([this](const std::stop_token& stop) { run(stop); }) {}

WorkQueue::~WorkQueue() {
    {
        std::lock_guard lock(mutex_);
        jobs_.clear();
    }
    thread_.request_stop();
    changed_.notify_all();
}

void WorkQueue::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void WorkQueue::clear_and_wait() {
    std::unique_lock lock(mutex_);
    jobs_.clear();
    changed_.wait(lock, [this] { return !running_; });
}

std::size_t WorkQueue::pending() const {
    std::lock_guard lock(mutex_);
    return jobs_.size() + (running_ ? 1 : 0);
}

void WorkQueue::run(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (changed_.wait(lock, stop, [this] { return !jobs_.empty(); })) {
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        lock.unlock();
        try {
            job();
        } catch (const std::exception& failure) {
            spdlog::error("{} job failed: {}", name_, failure.what());
        } catch (...) {
            spdlog::error("{} job failed", name_);
        }
        job = nullptr;
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}

}  // namespace kestrova::sync
