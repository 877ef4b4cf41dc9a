/*
 * Builds the text that tells which node libraries lie beside the program, one line for each name
 * the detection probes, with file version and date. GetFixDllVersions walks the names in probing
 * order and joins the results of the two other functions, which take a path of their own and
 * answer a failed lookup with an empty string. Nothing here reads the shared access state, so the
 * list does not depend on a successful detection.
 */
#include "ifix/FixAccess.h"
#include "ifix/FixAccessState.h"
#include "platform/FileTime.h"
#include "platform/ProgramPath.h"
#include "platform/VersionInfo.h"
#include "resources/ResourceIds.h"
#include "util/FileHelpers.h"
#include "util/PathHelpers.h"
#include "util/TextHelpers.h"

#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kMaxVersionTextLength = 199;
constexpr const char *kFallbackTranslation = "040904E4";

// Slot 0 stands for an unknown month, so that months 1 to 12 index the table directly.
const char *const kMonthNames[13] = {"???", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

std::string GetFixDllVersions()
{
    const std::string programPath = platform::GetProgramFilePath();
    const std::string directory = GetPathDirectory(programPath.c_str());
    std::string list;
    for (const char *name : kFixLibraryNames) {
        // The path is built from the program's own directory: the list speaks of the files there,
        // not of what the detection loaded.
        const std::string path = AppendToPath(directory, name);
        list += name;
        list += " - ";
        if (FileExists(path)) {
            list += GetFileVersionString(path, "FileVersion");
            list += " ";
            list += GetFileDateText(path);
        } else {
            list += FormatResourceString(IDS_NOT_INSTALLED);
        }
        list += "\r\n";
    }
    return list;
}

// The fallback table is tried only after a translation entry was found; a file without one gives
// an empty string.
std::string GetFileVersionString(const std::string &path, const std::string &key)
{
    if (path.empty() || key.empty())
        return std::string();
    const std::uint32_t size = platform::GetVersionBlockSize(path);
    if (size == 0)
        return std::string();
    std::vector<unsigned char> block;
    if (!platform::ReadVersionBlock(path, size, block))
        return std::string();

    const unsigned char *value = nullptr;
    std::uint32_t length = 0;
    // A translation entry is four bytes; a shorter value holds none.
    if (!platform::QueryVersionValue(block, "\\VarFileInfo\\Translation", value, length)
        || length < 4)
        return std::string();
    // The entry is two little-endian 16-bit words, language and code page, so each byte pair is
    // swapped: 09 04 E4 04 gives 040904E4.
    const std::string table = FormatString("\\StringFileInfo\\%02X%02X%02X%02X\\", value[1],
                                           value[0], value[3], value[2]);
    // A failed lookup leaves length 0, which is looked at below.
    if (!platform::QueryVersionValue(block, table + key, value, length) || length == 0)
        (void)platform::QueryVersionValue(
            block, std::string("\\StringFileInfo\\") + kFallbackTranslation + "\\" + key, value,
            length);
    if (length == 0)
        return std::string();
    const char *text = reinterpret_cast<const char *>(value);
    // The text ends at its first NUL, or after length or 199 bytes if none comes earlier.
    const std::size_t room = length < kMaxVersionTextLength ? length : kMaxVersionTextLength;
    return std::string(text, ::strnlen(text, room));
}

std::string GetFileDateText(const std::string &path)
{
    std::int64_t seconds = 0;
    if (!platform::GetFileLastWriteTime(path, seconds))
        return std::string();
    platform::CalendarDate date;
    // A moment that cannot be converted leaves the date all zeros, which is
    // shown as it is.
    (void)platform::ToLocalCalendarDate(seconds, date);
    const int month = (date.month >= 0 && date.month <= 12) ? date.month : 0;
    return FormatString("%02d-%s-%04d", date.day, kMonthNames[month], date.year);
}
