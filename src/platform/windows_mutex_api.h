#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kestrova::platform {

using MutexHandle = std::uintptr_t;

// The Windows error code CreateMutexW leaves when the named mutex already existed.
inline constexpr std::uint32_t ERROR_ALREADY_EXISTS_CODE = 183;

// The four calls of the single-instance lock. On Windows they are CreateMutexW, GetLastError,
// ReleaseMutex and CloseHandle; elsewhere a per-user file lock that behaves the same way.
class WindowsMutexApi {
  public:
    virtual ~WindowsMutexApi() = default;
    // Creates or opens the named mutex with initial ownership; 0 on failure.
    virtual MutexHandle create_mutex(const std::string& name) = 0;
    // The error code of the last call on this thread (183 after create_mutex of a held name).
    virtual std::uint32_t get_last_error() = 0;
    virtual bool release_mutex(MutexHandle handle) = 0;
    virtual bool close_handle(MutexHandle handle) = 0;
};

// The implementation for this operating system.
std::shared_ptr<WindowsMutexApi> make_system_mutex_api();

}  // namespace kestrova::platform
