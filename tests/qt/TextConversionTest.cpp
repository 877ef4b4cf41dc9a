// Texts between the program's 8-bit strings and Qt: UTF-8 as it is, other
// bytes as Windows-1252, nothing dropped.
#include "gui/qt/TextConversion.h"
#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>

namespace {

struct ConversionRow
{
    const char *name;
    // A std::string rather than a char pointer, so that a row can hold a NUL byte, as EndsAtNul
    // does.
    std::string bytes;
    QString text;
    // What the text reads back as (UTF-8).
    std::string back;
};

void PrintTo(const ConversionRow &row, std::ostream *out)
{
    *out << row.name;
}

class TextConversion : public testing::TestWithParam<ConversionRow>
{
};

TEST_P(TextConversion, ReadsAndWritesBack)
{
    EXPECT_EQ(FromProcessText(GetParam().bytes), GetParam().text);
    // Starts from the expected text, not from the result above, so each direction is tested on its
    // own.
    EXPECT_EQ(ToProcessText(GetParam().text), GetParam().back);
}

// The choice is made per sequence, not per text: in MixedUtf8AndWindows1252 the pair C3 BC reads
// as one letter, while the lone FC is taken as Windows-1252. Writing back gives UTF-8, so that FC
// returns as C3 BC, and 80 as E2 82 AC.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextConversion,
    testing::Values(
        ConversionRow{"Empty", "", QString(), ""},
        ConversionRow{"Ascii", "Tank 1 HiHi", QStringLiteral("Tank 1 HiHi"), "Tank 1 HiHi"},
        ConversionRow{"Utf8", "Gr\xc3\xbc\xc3\x9f", QStringLiteral("Grüß"), "Gr\xc3\xbc\xc3\x9f"},
        ConversionRow{"Windows1252", "Gr\xfc\xdf \x80", QStringLiteral("Grüß €"),
                      "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac"},
        ConversionRow{"UnassignedByteKept", "a\x81", QString::fromUtf16(u"a\u0081"), "a\xc2\x81"},
        ConversionRow{"ByteOrderMarkKept", "\xef\xbb\xbfX",
                      QString(QChar(0xFEFF)) + QLatin1Char('X'), "\xef\xbb\xbfX"},
        ConversionRow{"MixedUtf8AndWindows1252", "Gr\xc3\xbc\xc3\x9f \xfc",
                      QStringLiteral("Grüß ü"), "Gr\xc3\xbc\xc3\x9f \xc3\xbc"},
        ConversionRow{"EndsAtNul", std::string("a\0b", 3), QStringLiteral("a"), "a"}),
    named_rows::RowName());

} // namespace
