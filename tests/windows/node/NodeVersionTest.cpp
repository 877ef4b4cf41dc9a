// Every node DLL carries a version resource that the program's version list
// reads through the system (GetFileVersionInfo, VerQueryValue).
#include "tests/windows/node/NodeTestSupport.h"

#include "ifix/FixAccess.h"
#include "ifix/FixLibraryAbi.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

namespace {

// One row is one node DLL of one kind; the suite runs both tests for each row.
struct VersionRow
{
    NodeKind kind;
    const char *library;
};

// GoogleTest finds this overload by the argument's type and shows its text for a failing row
// instead of the raw bytes.
void PrintTo(const VersionRow &row, std::ostream *out) { *out << (row.kind == NodeKind::Ifix ? "iFIX " : "FIX32 ") << row.library; }

class NodeVersionTest : public ::testing::TestWithParam<VersionRow>
{
};

TEST_P(NodeVersionTest, ProgramReadsFileVersionAndTexts)
{
    const std::string path = NodeDllPath(GetParam().kind, GetParam().library);
    EXPECT_EQ(GetFileVersionString(path, "FileVersion"), "7.0.0.12");
    EXPECT_EQ(GetFileVersionString(path, "InternalName"), GetParam().library);
    EXPECT_EQ(GetFileVersionString(path, "FileDescription"),
              std::string(GetParam().library) + " of the simulated node");
}

TEST_P(NodeVersionTest, FixedPartHoldsTheSameVersion)
{
    const std::string path = NodeDllPath(GetParam().kind, GetParam().library);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    // The root block "\\" yields the fixed part. The pointer set here points into block, so the
    // vector must stay alive and unresized while fixed is read.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void **>(&fixed), &length));
    ASSERT_NE(fixed, nullptr);
    // Each DWORD packs two 16-bit parts, the higher one first: 7.0 gives 0x00070000 and 0.12 gives
    // 0x0000000C, together 7.0.0.12.
    EXPECT_EQ(fixed->dwFileVersionMS, (7u << 16) | 0u);
    EXPECT_EQ(fixed->dwFileVersionLS, (0u << 16) | 12u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

std::vector<VersionRow> AllLibraries()
{
    static const char *const kNames[] = FIX_LIBRARY_NAMES;
    std::vector<VersionRow> rows;
    // The same names are listed once per kind, so every library gets two rows.
    for (NodeKind kind : {NodeKind::Ifix, NodeKind::Fix32})
        for (const char *name : kNames)
            rows.push_back({kind, name});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Libraries, NodeVersionTest, ::testing::ValuesIn(AllLibraries()),
                         [](const ::testing::TestParamInfo<VersionRow> &paramInfo) {
                             // Test names must be unique and may hold no dot. The kind in front
                             // separates the two rows of a library, and the copy stops at the
                             // first dot: "abc.dll" becomes "Ifixabc" or "Fix32abc".
                             std::string name =
                                 paramInfo.param.kind == NodeKind::Ifix ? "Ifix" : "Fix32";
                             for (const char *c = paramInfo.param.library; *c != '\0' && *c != '.';
                                  ++c)
                                 name += *c;
                             return name;
                         });

} // namespace
