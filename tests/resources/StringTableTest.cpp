/*
 * Checks that a known string number gives its exact text and an unknown one gives a null pointer.
 */
#include "resources/StringTable.h"

#include "resources/ResourceIds.h"

#include <gtest/gtest.h>

namespace {

TEST(StringTableTest, HoldsTheProgramTexts)
{
    // Compares the characters, not the pointers; a null result fails the check without being read.
    EXPECT_STREQ(resources::FindString(IDS_ABOUTBOX), "&Info über Quorvel...");
    EXPECT_STREQ(resources::FindString(IDS_FIX_NOT_FOUND), "iFIX nicht gefunden.");
    EXPECT_STREQ(resources::FindString(IDS_QUIT), "&Quorvel beenden");
    EXPECT_STREQ(resources::FindString(IDS_DLL_VERSIONS), "&FIX DLL Versionen...");
    EXPECT_STREQ(resources::FindString(IDS_NOT_INSTALLED), "<nicht installiert>");
    EXPECT_STREQ(resources::FindString(IDS_SERVER_NOT_FOUND), "Norvicaster nicht gefunden");
    // The placeholder is stored as it is, so filling in the seconds is up to the caller.
    EXPECT_STREQ(resources::FindString(IDS_START_COUNTDOWN), "Start in %d Sekunde(n)");
}

TEST(StringTableTest, OtherNumbersHaveNoText)
{
    // Callers must be ready for null, not for an empty text.
    EXPECT_EQ(resources::FindString(100), nullptr);
    EXPECT_EQ(resources::FindString(108), nullptr);
    EXPECT_EQ(resources::FindString(0), nullptr);
}

} // namespace
