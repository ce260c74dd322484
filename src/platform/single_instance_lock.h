#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/windows_mutex_api.h"

namespace kestrova::platform {

// "Local\" keeps the name inside the logon session: two users can each run a client.
inline constexpr const char* DEFAULT_MUTEX_NAME = "Local\\KestrovaClientSingleInstance";

class SingleInstanceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Keeps one client running per logon session. Acquired and released on the main thread.
class SingleInstanceLock {
  public:
    explicit SingleInstanceLock(std::string name = DEFAULT_MUTEX_NAME,
                                std::shared_ptr<WindowsMutexApi> api = make_system_mutex_api());
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True when this process now holds the lock, false when another client holds it.
    // Throws SingleInstanceError when the mutex cannot be created.
    bool acquire();
    // Releasing twice, or without holding, does nothing.
    void release();
    bool held() const { return handle_.has_value(); }
    const std::string& name() const { return name_; }

  private:
    std::string name_;
    std::shared_ptr<WindowsMutexApi> api_;
    std::optional<MutexHandle> handle_;
};

// Scoped use: acquires on construction (SingleInstanceError "客户端已在运行" when another client
// holds the lock) and releases on destruction.
class ScopedSingleInstance {
  public:
    explicit ScopedSingleInstance(SingleInstanceLock& lock);
    ~ScopedSingleInstance();
    ScopedSingleInstance(const ScopedSingleInstance&) = delete;
    ScopedSingleInstance& operator=(const ScopedSingleInstance&) = delete;

  private:
    SingleInstanceLock& lock_;
};

}  // namespace kestrova::platform
