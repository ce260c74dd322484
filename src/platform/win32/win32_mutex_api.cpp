#include <windows.h>

#include <string>

#include "platform/windows_mutex_api.h"

namespace kestrova::platform {
namespace {

std::wstring wide(const std::string& utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length > 0 ? length - 1 : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, result.data(), length);
    return result;
}

class Win32MutexApi final : public WindowsMutexApi {
  public:
    MutexHandle create_mutex(const std::string& name) override {
        HANDLE handle = CreateMutexW(nullptr, TRUE, wide(name).c_str());
        last_error_ = GetLastError();
        return reinterpret_cast<MutexHandle>(handle);
    }
    std::uint32_t get_last_error() override { return last_error_; }
    bool release_mutex(MutexHandle handle) override {
        return ReleaseMutex(reinterpret_cast<HANDLE>(handle)) != 0;
    }
    bool close_handle(MutexHandle handle) override {
        return CloseHandle(reinterpret_cast<HANDLE>(handle)) != 0;
    }

  private:
    // Read right after CreateMutexW, before anything else can overwrite the thread's error.
    std::uint32_t last_error_ = 0;
};

}  // namespace

std::shared_ptr<WindowsMutexApi> make_system_mutex_api() {
    return std::make_shared<Win32MutexApi>();
}

}  // namespace kestrova::platform
