// ChildProcess on Windows: CreateProcessW with a wide command line quoted the way the C runtime
// splits it, standard output through an anonymous pipe.
#include "support/child_process.h"

#include <windows.h>
#include <winsock2.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "core/paths.h"
#include "platform/detached_process.h"

namespace kestrova::test {
namespace {

std::wstring wide(const std::string& utf8) { return core::path_from_utf8(utf8).wstring(); }

std::string narrow(const std::wstring& text) {
    return core::path_to_utf8(std::filesystem::path(text));
}

// The environment block of this process with extra_env added or replaced: "name=value\0...\0".
std::wstring environment_block(const std::map<std::string, std::string>& extra) {
    std::wstring block;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring text(entry);
        // Entries such as "=C:=C:\" start with '=': their name includes it.
        const std::string name = narrow(text.substr(0, text.find(L'=', 1)));
        if (!extra.contains(name)) block += text + L'\0';
    }
    FreeEnvironmentStringsW(strings);
    for (const auto& [name, value] : extra) block += wide(name + "=" + value) + L'\0';
    block += L'\0';
    return block;
}

HANDLE handle(void* value) { return static_cast<HANDLE>(value); }

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& extra_env) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) {
        throw std::runtime_error("CreatePipe failed");
    }
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command_line = wide(platform::windows_command_line(argv));
    std::wstring environment = environment_block(extra_env);
    PROCESS_INFORMATION info{};
    const BOOL started =
        CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &info);
    const DWORD error = GetLastError();
    CloseHandle(write_end);
    if (!started) {
        CloseHandle(read_end);
        throw std::runtime_error("cannot start " + argv.at(0) + ": error " + std::to_string(error));
    }
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    stdout_pipe_ = read_end;
    pid_ = static_cast<int>(info.dwProcessId);
}

ChildProcess::~ChildProcess() {
    kill();
    if (stdout_pipe_ != nullptr) CloseHandle(handle(stdout_pipe_));
    if (process_ != nullptr) CloseHandle(handle(process_));
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (auto line = take_buffered_line()) return line;
        // An anonymous pipe cannot be waited on with a time-out: look for data until the deadline.
        DWORD available = 0;
        if (!PeekNamedPipe(handle(stdout_pipe_), nullptr, 0, nullptr, &available, nullptr)) {
            return std::nullopt;  // the writer has gone
        }
        if (available == 0) {
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        char chunk[4096];
        DWORD count = 0;
        if (!ReadFile(handle(stdout_pipe_), chunk, sizeof chunk, &count, nullptr) || count == 0) {
            return std::nullopt;
        }
        buffer_.append(chunk, count);
    }
}

std::string ChildProcess::read_rest() {
    std::string result = std::move(buffer_);
    buffer_.clear();
    char chunk[4096];
    DWORD count = 0;
    while (ReadFile(handle(stdout_pipe_), chunk, sizeof chunk, &count, nullptr) && count > 0) {
        result.append(chunk, count);
    }
    return result;
}

int ChildProcess::wait() {
    if (status_) return *status_;
    WaitForSingleObject(handle(process_), INFINITE);
    DWORD code = 0;
    if (!GetExitCodeProcess(handle(process_), &code)) return -1;
    status_ = static_cast<int>(code);
    return *status_;
}

void ChildProcess::kill() {
    if (status_ || process_ == nullptr) return;
    // The exit status a POSIX child killed by SIGKILL reports.
    TerminateProcess(handle(process_), 137);
    wait();
}

int free_local_port() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET socket_handle = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(socket_handle, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int length = sizeof address;
    ::getsockname(socket_handle, reinterpret_cast<sockaddr*>(&address), &length);
    ::closesocket(socket_handle);
    return ntohs(address.sin_port);
}

std::string system_python() { return "python3"; }

}  // namespace kestrova::test
