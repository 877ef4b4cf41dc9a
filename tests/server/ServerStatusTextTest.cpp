/*
 * Checks the message for a server that cannot be reached: a fixed phrase, the status as eight hex
 * digits and the system's or an own description. Where no description is known, the message ends
 * with the blank after the bracket.
 */
#include "server/ServerStatusText.h"
#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

struct StatusTextCase
{
    const char *name;
    HRESULT hr;
    const char *expected;
};

// Found by googletest through the argument's type; otherwise it would print a failing row as raw
// bytes.
void PrintTo(const StatusTextCase &row, std::ostream *out)
{
    *out << row.name;
}

class ServerStatusTextTest : public ::testing::TestWithParam<StatusTextCase>
{
};

TEST_P(ServerStatusTextTest, NamesTheStatusAndItsText)
{
    EXPECT_EQ(FormatServerNotFound(GetParam().hr), GetParam().expected);
}

const StatusTextCase kStatusTextCases[] = {
    {"ClassNotRegistered", REGDB_E_CLASSNOTREG,
     "Norvicaster nicht gefunden (0x80040154) Klasse nicht registriert"},
    {"NoSessionBus", CO_E_NOTINITIALIZED,
     "Norvicaster nicht gefunden (0x800401F0) Der Sitzungsbus ist nicht erreichbar."},
    {"NoSystemText", ToHResult(0x80001234u), "Norvicaster nicht gefunden (0x80001234) "},
};

INSTANTIATE_TEST_SUITE_P(Statuses, ServerStatusTextTest, ::testing::ValuesIn(kStatusTextCases),
                         named_rows::RowName());

} // namespace
