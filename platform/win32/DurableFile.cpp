#include "platform/DurableFile.h"

#include "OwnAccount.h"
#include "WholeWrite.h"

#include <windows.h>

#include <atomic>

namespace platform {

namespace {

using win32::WriteAll;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE ToHandle(std::intptr_t value)
{
    return reinterpret_cast<HANDLE>(value);
}

bool Exists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::atomic<unsigned> g_nTempCounter{0};

// Opened on the link itself where the name is a link (reparse point), never
// on what it names.
constexpr DWORD kOwnFileFlags = FILE_FLAG_OPEN_REPARSE_POINT;

std::string DescribeAttributes(DWORD attributes)
{
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return "a link (reparse point)";
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return "a folder";
    return {};
}

std::string DescribeNotOurs(HANDLE file)
{
    if (GetFileType(file) != FILE_TYPE_DISK)
        return "no regular file";
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info))
        return "no regular file";
    std::string why = DescribeAttributes(info.dwFileAttributes);
    if (!why.empty())
        return why;
    if (info.nNumberOfLinks != 1)
        return "a file of " + std::to_string(info.nNumberOfLinks) + " names (hard links)";
    if (!win32::IsOwnedByOwnAccount(file))
        return "owned by another account";
    return {};
}

// The open file, when it is ours; closed otherwise.
bool KeepIfOurs(HANDLE file)
{
    if (DescribeNotOurs(file).empty())
        return true;
    CloseHandle(file);
    return false;
}

} // namespace

DurableAppendFile::~DurableAppendFile()
{
    Close();
}

bool DurableAppendFile::Open(const std::string &path)
{
    Close();
    // Append access only: every write lands at the end, whatever else
    // happened to the file.
    const HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE | READ_CONTROL,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_HIDDEN | kOwnFileFlags, nullptr);
    if (file == INVALID_HANDLE_VALUE || !KeepIfOurs(file))
        return false;
    m_nHandle = reinterpret_cast<std::intptr_t>(file);
    return true;
}

// False does not mean that nothing was written: part of the bytes may be in the file, or all of
// them when only the flush failed.
bool DurableAppendFile::Append(std::string_view bytes, bool flush)
{
    if (!IsOpen())
        return false;
    if (!WriteAll(ToHandle(m_nHandle), bytes))
        return false;
    return !flush || FlushFileBuffers(ToHandle(m_nHandle)) != FALSE;
}

void DurableAppendFile::Close()
{
    if (!IsOpen())
        return;
    CloseHandle(ToHandle(m_nHandle));
    m_nHandle = kClosed;
}

DurableReadStatus ReadDurableFile(const std::string &path, std::string &contents, std::size_t limit)
{
    contents.clear();
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | READ_CONTROL, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | kOwnFileFlags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return DurableReadStatus::Missing;
        if (!WhyFileNotOurs(path).empty())
            return DurableReadStatus::NotOurs;
        return error == ERROR_ACCESS_DENIED ? DurableReadStatus::Denied : DurableReadStatus::Failed;
    }
    if (!KeepIfOurs(file))
        return DurableReadStatus::NotOurs;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || static_cast<unsigned long long>(size.QuadPart) > limit) {
        CloseHandle(file);
        return DurableReadStatus::Failed;
    }
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)
            || contents.size() + got > limit) {
            CloseHandle(file);
            return DurableReadStatus::Failed;
        }
        if (got == 0)
            break;
        contents.append(buffer, got);
    }
    CloseHandle(file);
    return DurableReadStatus::Ok;
}

bool ReplaceFileDurably(const std::string &path, std::string_view bytes)
{
    // The process id and the counter keep processes and threads apart. CREATE_NEW fails on a
    // leftover of the same name, and the next call takes the next number.
    const std::string temp = path + ".new" + std::to_string(GetCurrentProcessId()) + "."
        + std::to_string(g_nTempCounter++);
    const HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // The flush comes before the rename, or a power loss could leave the new name on incomplete
    // data. The handle must be closed first too, as it shares no access and would block the
    // rename.
    const bool written = WriteAll(file, bytes) && FlushFileBuffers(file) != FALSE;
    const bool closed = CloseHandle(file) != FALSE;
    if (!written || !closed
        || !MoveFileExA(temp.c_str(), path.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(temp.c_str());
        return false;
    }
    return true;
}

bool EnsureDirectory(const std::string &path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Another process may create the directory between the query and this call, which counts as
    // success.
    if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
    return true;
}

std::string WhyFileNotOurs(const std::string &path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {};
    std::string why = DescribeAttributes(attributes);
    if (!why.empty())
        return why;
    const HANDLE file = CreateFileA(path.c_str(), READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING,
                                    kOwnFileFlags, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "not readable";
    why = DescribeNotOurs(file);
    CloseHandle(file);
    return why;
}

bool DurablePathExists(const std::string &path)
{
    return Exists(path);
}

bool RemoveDurableFile(const std::string &path)
{
    return DeleteFileA(path.c_str()) != FALSE || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool MoveFileAside(const std::string &path, std::string &newPath)
{
    // Tries ".damaged", then ".damaged.2" up to ".damaged.999". The move does not replace, so a
    // file that takes the name after the check makes it fail and is not overwritten.
    for (int number = 1; number < 1000; ++number) {
        newPath = path + ".damaged" + (number == 1 ? std::string() : "." + std::to_string(number));
        if (Exists(newPath))
            continue;
        return MoveFileExA(path.c_str(), newPath.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
    }
    return false;
}

} // namespace platform
