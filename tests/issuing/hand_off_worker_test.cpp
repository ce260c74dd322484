// The run's hand-off work: in order, off the caller's thread, past a failing job, and finished
// before the worker goes.
#include "issuing/hand_off_worker.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::issuing {
namespace {

// Shared between the worker's thread and the test's, so both methods take the lock. done() returns
// a copy, which the test can compare after the lock is released.
class Record {
  public:
    void add(const std::string& what) {
        const std::lock_guard lock(mutex_);
        done_.push_back(what);
    }
    std::vector<std::string> done() const {
        const std::lock_guard lock(mutex_);
        return done_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> done_;
};

TEST(HandOffWorker, RunsJobsInOrderOffThePostingThreadAndPastAFailure) {
    Record record;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const std::thread::id poster = std::this_thread::get_id();
    // Declared after the record and the future because its jobs refer to them; it is destroyed
    // first, while they still exist.
    HandOffWorker worker;
    // Holds the queue until the release below. If post ran the job on the calling thread, this
    // wait would never end, since set_value comes later on that same thread.
    worker.post([&] {
        released.wait();
        record.add(std::this_thread::get_id() == poster ? "first on the poster" : "first");
    });
    // Leaves no entry of its own; that "third" is recorded shows the worker outlived the
    // exception.
    worker.post([] { throw std::runtime_error("SMTP refused"); });
    worker.post([&] { record.add("third"); });
    // The posts returned while the first job still waits.
    EXPECT_TRUE(record.done().empty());
    release.set_value();
    worker.wait_until_idle();
    EXPECT_EQ(record.done(), (std::vector<std::string>{"first", "third"}));

    // Idle, it takes work again.
    worker.post([&] { record.add("fourth"); });
    worker.wait_until_idle();
    EXPECT_EQ(record.done().back(), "fourth");
}

TEST(HandOffWorker, GoesOnlyAfterWhatWasQueued) {
    auto record = std::make_shared<Record>();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    {
        HandOffWorker worker;
        worker.post([record, released] {
            released.wait();
            record->add("mail 1");
        });
        worker.post([record] { record->add("mail 2"); });
        // Has to come before the closing brace: the destructor finishes both queued jobs, and the
        // first cannot end until it is released.
        release.set_value();
    }
    EXPECT_EQ(record->done(), (std::vector<std::string>{"mail 1", "mail 2"}));
}

}  // namespace
}  // namespace kestrova::issuing
