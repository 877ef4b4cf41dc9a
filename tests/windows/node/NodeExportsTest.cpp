// The node DLLs' export tables: EDA.DLL and FIXTOOLS.DLL give each function
// by its ordinal (and its name, for the eye); VDBA.DLL gives the queue entry
// point by name on an iFIX node only; the other five export nothing.
#include "tests/windows/node/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include <map>
#include <string>

namespace {

// Ordinal -> name, as the loaded module's export directory lists them.
std::map<unsigned, std::string> ExportTable(HMODULE module)
{
    std::map<unsigned, std::string> table;
    // A loaded module's handle is its base address, and the offsets in its headers count from
    // there, so adding them to base is enough.
    const auto *base = reinterpret_cast<const unsigned char *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    // IMAGE_NT_HEADERS has the layout of the test's own bitness, which fits because a process can
    // load only DLLs of that bitness.
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // No export directory gives an empty map, which is what the rows with {} expect.
    if (entry.VirtualAddress == 0 || entry.Size == 0)
        return table;
    const auto *exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + entry.VirtualAddress);
    const auto *functions = reinterpret_cast<const DWORD *>(base + exports->AddressOfFunctions);
    const auto *names = reinterpret_cast<const DWORD *>(base + exports->AddressOfNames);
    const auto *nameOrdinals = reinterpret_cast<const WORD *>(base + exports->AddressOfNameOrdinals);
    // The slot index plus Base is the ordinal: with Base 1, slot 4 is ordinal 5. A zero slot is a
    // gap in the numbering. The entry is made with an empty name, so a function exported without a
    // name still shows up and fails the comparison.
    for (DWORD i = 0; i < exports->NumberOfFunctions; ++i)
        if (functions[i] != 0)
            table[exports->Base + i];
    // Names and nameOrdinals run in parallel, and nameOrdinals holds slot indexes without Base:
    // with Base 1, a stored 2 names ordinal 3.
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        table[exports->Base + nameOrdinals[i]] = reinterpret_cast<const char *>(base + names[i]);
    return table;
}

struct ExportRow
{
    const char *label;
    NodeKind kind;
    const char *library;
    std::map<unsigned, std::string> exports;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ExportRow.
void PrintTo(const ExportRow &row, std::ostream *out) { *out << row.label; }

class NodeExportTableTest : public ::testing::TestWithParam<ExportRow>
{
};

TEST_P(NodeExportTableTest, ExportsExactlyTheseOrdinalsAndNames)
{
    const ExportRow &row = GetParam();
    HMODULE module = LoadLibraryA(NodeDllPath(row.kind, row.library).c_str());
    ASSERT_NE(module, nullptr) << NodeDllPath(row.kind, row.library);
    EXPECT_EQ(ExportTable(module), row.exports);
    // The map shows what the directory lists; this loop checks that the loader resolves ordinal
    // and name to the same address. It does nothing for an empty row.
    for (const auto &[ordinal, name] : row.exports) {
        FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
        EXPECT_NE(byOrdinal, nullptr) << "ordinal " << ordinal;
        EXPECT_EQ(byOrdinal, GetProcAddress(module, name.c_str())) << name;
    }
    FreeLibrary(module);
}

// A 32-bit DLL names its __stdcall functions with the bytes of their
// arguments (as the .def files do); the 64-bit one, with one calling
// convention, without them.
#ifdef _WIN64
#define QUORVEL_STDCALL_NAME(name, bytes) name
#else
// Adjacent literals join, so ("EdaReadField", 16) becomes "EdaReadField@16", four arguments of 4
// bytes. The name must be a string literal.
#define QUORVEL_STDCALL_NAME(name, bytes) name "@" #bytes
#endif
const std::map<unsigned, std::string> kEda = {
    {1, QUORVEL_STDCALL_NAME("EdaReadField", 16)},
    {2, QUORVEL_STDCALL_NAME("EdaWriteField", 20)},
    {3, QUORVEL_STDCALL_NAME("EdaListTags", 28)},
    {4, QUORVEL_STDCALL_NAME("EdaTakeQueueItem", 8)},
    {5, QUORVEL_STDCALL_NAME("EdaTakeNamedQueueItem", 68)}};
const std::map<unsigned, std::string> kFixTools = {{1, QUORVEL_STDCALL_NAME("FixAnnounce", 12)},
                                                   {2, QUORVEL_STDCALL_NAME("FixWithdraw", 8)},
                                                   {3, QUORVEL_STDCALL_NAME("FixStatusText", 12)},
                                                   {4, QUORVEL_STDCALL_NAME("FixVersion", 8)}};

// Both node kinds share kEda and kFixTools, so their tables may not drift apart. The VDBA.DLL name
// stands without the macro: it is expected undecorated in 32-bit builds too.
INSTANTIATE_TEST_SUITE_P(
    Libraries, NodeExportTableTest,
    ::testing::Values(
        ExportRow{"IfixEda", NodeKind::Ifix, "EDA.DLL", kEda},
        ExportRow{"Fix32Eda", NodeKind::Fix32, "EDA.DLL", kEda},
        ExportRow{"IfixFixTools", NodeKind::Ifix, "FIXTOOLS.DLL", kFixTools},
        ExportRow{"Fix32FixTools", NodeKind::Fix32, "FIXTOOLS.DLL", kFixTools},
        ExportRow{"IfixVdba", NodeKind::Ifix, "VDBA.DLL", {{1, "eda_alm_get_user_que_item"}}},
        ExportRow{"Fix32Vdba", NodeKind::Fix32, "VDBA.DLL", {}},
        ExportRow{"Taskreg", NodeKind::Ifix, "TASKREG.DLL", {}},
        ExportRow{"Osxlib", NodeKind::Ifix, "OSXLIB.DLL", {}},
        ExportRow{"Nohlib", NodeKind::Fix32, "NOHLIB.DLL", {}},
        ExportRow{"Nlsapi", NodeKind::Fix32, "NLSAPI.DLL", {}},
        ExportRow{"Fcatable", NodeKind::Ifix, "FCATABLE.DLL", {}}),
    [](const ::testing::TestParamInfo<ExportRow> &paramInfo) {
        // The label becomes the end of the test's name, so it must be unique and hold only
        // letters, digits or underscores.
        return std::string(paramInfo.param.label);
    });

// 6 is one past the last ordinal in kEda and has to move when a function is added there.
TEST(NodeExportTest, NoOrdinalBeyondTheTableAnswers)
{
    HMODULE eda = LoadLibraryA(NodeDllPath(NodeKind::Ifix, "EDA.DLL").c_str());
    ASSERT_NE(eda, nullptr);
    EXPECT_EQ(GetProcAddress(eda, MAKEINTRESOURCEA(6)), nullptr);
    FreeLibrary(eda);
}

} // namespace
