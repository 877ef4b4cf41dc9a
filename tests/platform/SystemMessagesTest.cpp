#include "platform/SystemMessages.h"

#include <gtest/gtest.h>

namespace {

using platform::GetSystemMessageText;

struct MessageCase
{
    const char *name;
    std::uint32_t code;
    const char *expected;
};

class SystemMessagesTest : public ::testing::TestWithParam<MessageCase>
{
};

TEST_P(SystemMessagesTest, TextOfTheCode)
{
    EXPECT_EQ(GetSystemMessageText(GetParam().code), GetParam().expected);
}

const MessageCase kMessageCases[] = {
    {"NoSessionBus", 0x800401F0, "Der Sitzungsbus ist nicht erreichbar."},
    {"ClassNotRegistered", 0x80040154, "Klasse nicht registriert"},
    {"ServerExecutionFailed", 0x80080005, "Fehler bei der Serverausführung"},
    {"NoInterface", 0x80004002, "Schnittstelle nicht unterstützt"},
    {"Disconnected", 0x80010108, "Das aufgerufene Objekt wurde von den Clients getrennt."},
    {"UnspecifiedFailure", 0x80004005, "Unbekannter Fehler"},
    {"WindowsErrorCode", 5, "Zugriff verweigert"},
    {"WindowsErrorAsResult", 0x80070005, "Zugriff verweigert"},
    {"ModuleNotFoundAsResult", 0x8007007E, "Das angegebene Modul wurde nicht gefunden."},
    {"Success", 0, "Der Vorgang wurde erfolgreich beendet."},
    {"UnknownResult", 0x80041234, ""},
    {"UnknownWindowsError", 9999, ""},
    {"OtherFacilityDoesNotWrap", 0x80040005, ""},
    {"SuccessCodeWithFacilitySeven", 0x00070005, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, SystemMessagesTest, ::testing::ValuesIn(kMessageCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
