#include "platform/SystemMessages.h"
#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>

namespace {

using platform::GetSystemMessageText;

struct MessageCase
{
    const char *name;
    std::uint32_t code;
    const char *expected;
    // Where Windows differs: the system's own text where it has one (those
    // of Wine, which the Windows lane runs with the C locale), and the
    // program's table in the ANSI code page (Windows-1252) where not. Null:
    // the same as on Linux.
    const char *expectedOnWindows = nullptr;

    const char *Expected() const
    {
#ifdef _WIN32
        if (expectedOnWindows != nullptr)
            return expectedOnWindows;
#endif
        return expected;
    }
};

class SystemMessagesTest : public ::testing::TestWithParam<MessageCase>
{
};

TEST_P(SystemMessagesTest, TextOfTheCode)
{
    EXPECT_EQ(GetSystemMessageText(GetParam().code), GetParam().Expected());
}

// clang-format off
const MessageCase kMessageCases[] = {
    {"NoSessionBus", 0x800401F0, "Der Sitzungsbus ist nicht erreichbar."},
    {"ClassNotRegistered", 0x80040154, "Klasse nicht registriert"},
    {"ServerExecutionFailed", 0x80080005, "Fehler bei der Serverausführung", "Fehler bei der Serverausf\xFChrung"},
    {"NoInterface", 0x80004002, "Schnittstelle nicht unterstützt", "Schnittstelle nicht unterst\xFCtzt"},
    {"Disconnected", 0x80010108, "Das aufgerufene Objekt wurde von den Clients getrennt."},
    {"UnspecifiedFailure", 0x80004005, "Unbekannter Fehler", "Call failed."},
    {"WindowsErrorCode", 5, "Zugriff verweigert", "Access denied."},
    {"WindowsErrorAsResult", 0x80070005, "Zugriff verweigert", "Access denied."},
    {"ModuleNotFoundAsResult", 0x8007007E, "Das angegebene Modul wurde nicht gefunden.", "Module not found."},
    {"Success", 0, "Der Vorgang wurde erfolgreich beendet.", "Success."},
    {"UnknownResult", 0x80041234, ""},
    {"UnknownWindowsError", 9999, ""},
    {"OtherFacilityDoesNotWrap", 0x80040005, ""},
    {"SuccessCodeWithFacilitySeven", 0x00070005, ""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, SystemMessagesTest, ::testing::ValuesIn(kMessageCases),
                         named_rows::RowName());

} // namespace
