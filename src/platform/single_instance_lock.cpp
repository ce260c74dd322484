#include "platform/single_instance_lock.h"

#include <utility>

#include <fmt/format.h>

namespace kestrova::platform {

SingleInstanceLock::SingleInstanceLock(std::string name, std::shared_ptr<WindowsMutexApi> api)
    : name_(std::move(name)), api_(std::move(api)) {}

SingleInstanceLock::~SingleInstanceLock() { release(); }

bool SingleInstanceLock::acquire() {
    if (handle_) return true;
    const MutexHandle handle = api_->create_mutex(name_);
    const std::uint32_t error = api_->get_last_error();
    if (handle == 0) {
        throw SingleInstanceError(fmt::format("无法创建客户端单实例锁，错误码：{}", error));
    }
    if (error == ERROR_ALREADY_EXISTS_CODE) {
        // Another client owns the mutex: drop our handle, release nothing.
        api_->close_handle(handle);
        return false;
    }
    handle_ = handle;
    return true;
}

void SingleInstanceLock::release() {
    if (!handle_) return;
    const MutexHandle handle = *handle_;
    handle_.reset();
    api_->release_mutex(handle);
    api_->close_handle(handle);
}

ScopedSingleInstance::ScopedSingleInstance(SingleInstanceLock& lock) : lock_(lock) {
    if (!lock_.acquire()) throw SingleInstanceError("客户端已在运行");
}

ScopedSingleInstance::~ScopedSingleInstance() { lock_.release(); }

}  // namespace kestrova::platform
