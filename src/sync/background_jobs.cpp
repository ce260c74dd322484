#include "sync/background_jobs.h"

#include <spdlog/spdlog.h>

namespace kestrova::sync {

BackgroundJobs::~BackgroundJobs() {
    std::list<Job> jobs;
    {
        std::lock_guard lock(mutex_);
        jobs.swap(jobs_);
    }
    for (Job& job : jobs) job.thread.join();
}

void BackgroundJobs::run(std::function<void()> job) {
    std::list<Job> finished;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(mutex_);
        for (auto it = jobs_.begin(); it != jobs_.end();) {
            const auto next = std::next(it);
            if (it->ended->load()) finished.splice(finished.end(), jobs_, it);
            it = next;
        }
        jobs_.push_back({ended, std::thread([ended, job = std::move(job)] {
                             try {
                                 job();
                             } catch (const std::exception& failure) {
                                 spdlog::error("background job failed: {}", failure.what());
                             } catch (...) {
                                 spdlog::error("background job failed");
                             }
                             ended->store(true);
                         })});
    }
    for (Job& done : finished) done.thread.join();
}

std::size_t BackgroundJobs::running() const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const Job& job : jobs_) count += job.ended->load() ? 0u : 1u;
    return count;
}

}  // namespace kestrova::sync
