#include "platform/FileContents.h"

#include "SystemText.h"
#include "WholeWrite.h"
#include "platform/InPlaceRewrite.h"
#include "platform/WideText.h"

#include <windows.h>

#include <atomic>

namespace platform {

namespace {

using win32::WriteAll;

class FileHandle
{
public:
    explicit FileHandle(HANDLE handle = INVALID_HANDLE_VALUE) : m_h(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;

    HANDLE Get() const { return m_h; }
    bool IsOpen() const { return m_h != INVALID_HANDLE_VALUE; }
    bool Close()
    {
        if (m_h == INVALID_HANDLE_VALUE)
            return true;
        const BOOL closed = CloseHandle(m_h);
        m_h = INVALID_HANDLE_VALUE;
        return closed != FALSE;
    }

private:
    HANDLE m_h;
};

// Readers let a writer replace the file under them, as on Linux.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::atomic<unsigned> g_nTempCounter{0};

// A new, empty file beside the target.
HANDLE CreateTempFile(const std::string &target, std::string &tempPath)
{
    const std::size_t separator = win32::LastSeparator(target);
    const std::string directory = separator == std::string::npos ? std::string() : target.substr(0, separator + 1);
    const std::string name = separator == std::string::npos ? target : target.substr(separator + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = directory + "." + name + ".tmp" + std::to_string(GetCurrentProcessId()) + "."
                   + std::to_string(g_nTempCounter++);
        const HANDLE file = CreateFileA(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

// The old contents are kept in memory while the file is rewritten in place.
constexpr std::size_t kLargestRestorable = std::size_t{64} << 20;

ReadStatus ReadOpenFile(HANDLE file, std::string &contents, std::size_t limit)
{
    contents.clear();
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size))
        return ReadStatus::Failed;
    if (static_cast<unsigned long long>(size.QuadPart) > limit)
        return ReadStatus::Failed;
    contents.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[16384];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            contents.clear();
            return ReadStatus::Failed;
        }
        if (got == 0)
            break;
        // The file may grow while we read it.
        if (contents.size() + got > limit) {
            contents.clear();
            return ReadStatus::Failed;
        }
        contents.append(buffer, got);
    }
    return ReadStatus::Ok;
}

class Win32RewritableFile : public IRewritableFile
{
public:
    explicit Win32RewritableFile(HANDLE file) : m_h(file) { }

    Room Reserve(std::size_t size) override
    {
        // Only ever more than the file holds: a smaller allocation would cut it.
        FILE_ALLOCATION_INFO allocation{};
        allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
        if (SetFileInformationByHandle(m_h, FileAllocationInfo, &allocation, sizeof allocation))
            return Room::Reserved;
        const DWORD error = GetLastError();
        return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? Room::NoRoom
                                                                           : Room::Unsupported;
    }
    bool WriteFromStart(std::string_view bytes) override
    {
        LARGE_INTEGER start{};
        return SetFilePointerEx(m_h, start, nullptr, FILE_BEGIN) && WriteAll(m_h, bytes);
    }
    bool Truncate(std::size_t size) override
    {
        LARGE_INTEGER end{};
        end.QuadPart = static_cast<LONGLONG>(size);
        return SetFilePointerEx(m_h, end, nullptr, FILE_BEGIN) && SetEndOfFile(m_h);
    }
    bool Flush() override { return FlushFileBuffers(m_h) != FALSE; }

private:
    HANDLE m_h;
};

bool RewriteInPlace(const std::string &target, std::string_view contents)
{
    FileHandle file(CreateFileA(target.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen())
        return false;
    // What the file holds now, to be put back if the new contents do not fit.
    // A file that cannot be read back is not rewritten: it could not be
    // restored.
    std::string old;
    if (ReadOpenFile(file.Get(), old, kLargestRestorable) != ReadStatus::Ok)
        return false;
    Win32RewritableFile rewritable(file.Get());
    return RewriteKeepingOld(rewritable, old, contents) && file.Close();
}

// Another program that has the file open without sharing it (a virus
// scanner, an editor saving) holds the rename up for a moment only.
bool MoveOver(const std::string &from, const std::string &to)
{
    const std::wstring wideFrom = WideFromAnsi(from);
    const std::wstring wideTo = WideFromAnsi(to);
    if (wideFrom.empty() || wideTo.empty())
        return false;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED && error != ERROR_LOCK_VIOLATION)
            return false;
        Sleep(10);
    }
    return false;
}

} // namespace

ReadStatus ReadFileContents(const std::string &path, std::string &contents, std::size_t limit)
{
    contents.clear();
    FileHandle file(
        CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadStatus::Missing
                                                                               : ReadStatus::Failed;
    }
    return ReadOpenFile(file.Get(), contents, limit);
}

bool ReplaceFileContents(const std::string &path, std::string_view contents)
{
    if (path.empty())
        return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    // A file that may not be written stays as it is, even where the directory
    // would allow replacing it.
    if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
        return false;

    std::string tempPath;
    FileHandle temp(CreateTempFile(path, tempPath));
    if (!temp.IsOpen()) {
        if (exists && GetLastError() == ERROR_ACCESS_DENIED)
            return RewriteInPlace(path, contents);
        return false;
    }
    const bool written = WriteAll(temp.Get(), contents) && FlushFileBuffers(temp.Get());
    // The data is on disk before the rename, and the rename itself is
    // written through, so a power loss leaves the old or the new file.
    if (!temp.Close() || !written || !MoveOver(tempPath, path)) {
        DeleteFileA(tempPath.c_str());
        return false;
    }
    return true;
}

} // namespace platform
