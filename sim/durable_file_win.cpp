#include "durable_file.h"

#include <windows.h>

#include <string>

namespace vorlo::sim {
namespace {

FileFailure Failure(std::string step, DWORD code) {
    return {std::move(step), std::error_code(static_cast<int>(code), std::system_category())};
}

} // namespace

std::optional<std::filesystem::path> UserStateFolder() {
    // The per-user, per-machine folder: roaming profiles do not carry it.
    const wchar_t *local = _wgetenv(L"LOCALAPPDATA");
    if (local == nullptr || *local == L'\0')
        return std::nullopt;
    std::filesystem::path p(local);
    if (!p.is_absolute())
        return std::nullopt;
    return p;
}

std::optional<FileFailure> ReplaceDurably(const std::filesystem::path &file,
                                          const unsigned char *data, std::size_t size) {
    // One temporary name per process: the board lives once in a process and
    // saves under its lock.
    const std::wstring temp = file.wstring() + L"." + std::to_wstring(GetCurrentProcessId());
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return Failure("creating a temporary file", GetLastError());
    DWORD written = 0;
    const bool ok = WriteFile(h, data, static_cast<DWORD>(size), &written, nullptr) &&
                    written == size && FlushFileBuffers(h);
    const DWORD err = ok ? 0 : GetLastError();
    CloseHandle(h);
    if (!ok) {
        DeleteFileW(temp.c_str());
        return Failure("writing", err);
    }
    // WRITE_THROUGH returns only once the rename is on the disk.
    if (!MoveFileExW(temp.c_str(), file.wstring().c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD moveErr = GetLastError();
        DeleteFileW(temp.c_str());
        return Failure("renaming the temporary file", moveErr);
    }
    return std::nullopt;
}

} // namespace vorlo::sim
