// The per-tick record array: an index outside it is one kind of error,
// whichever side it lies on.
#include "ifix/FixMessage.h"
#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct IndexCase
{
    const char *name;
    int index;
};

void PrintTo(const IndexCase &c, std::ostream *out) { *out << c.name; }

class FixMessageArrayIndexTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(FixMessageArrayIndexTest, OutsideTheArrayIsAnInvalidArgument)
{
    CFixMessageArray messages;
    messages.Add(CFixMessage{});
    messages.Add(CFixMessage{});
    const CFixMessageArray &constant = messages;
    EXPECT_THROW(messages[GetParam().index], std::invalid_argument);
    EXPECT_THROW(constant[GetParam().index], std::invalid_argument);
    // A change in place never reaches memory outside the array.
    EXPECT_THROW(messages[GetParam().index].m_strUserTxt1 = "X", std::invalid_argument);
}

const IndexCase kOutside[] = {
    {"MinusOne", -1},
    {"AtTheEnd", 2},
    {"PastTheEnd", 3},
};

INSTANTIATE_TEST_SUITE_P(Indices, FixMessageArrayIndexTest, ::testing::ValuesIn(kOutside),
                         named_rows::RowName());

TEST(FixMessageArray, RecordIsTheOneInTheArray)
{
    CFixMessageArray messages;
    EXPECT_EQ(messages.Add(CFixMessage{}), 0);
    EXPECT_EQ(messages.Add(CFixMessage{}), 1);
    messages[1].m_strUserTxt1 = "X";
    EXPECT_EQ(messages[1].m_strUserTxt1, "X");
    EXPECT_EQ(messages.GetSize(), 2);
}

} // namespace
