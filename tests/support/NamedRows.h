#pragma once
// Tables of cases whose rows carry a name, shown in the test output instead
// of the row's bytes. GoogleTest finds PrintTo beside the row's type, so a
// test file writes `using named_rows::PrintTo;` in the namespace of its rows
// and passes named_rows::RowName() to INSTANTIATE_TEST_SUITE_P.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace named_rows {

template <typename Row>
    requires requires(const Row &row) { row.name; }
void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

struct RowName
{
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row> &info) const
    {
        return info.param.name;
    }
};

} // namespace named_rows
