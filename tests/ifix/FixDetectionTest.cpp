// Detection and loading of the node libraries, with the simulated libraries
// loaded by the real dynamic loader.
#include "tests/ifix/IfixTestSupport.h"

#include "ifix/FixMessage.h"
#include "ifix/FixAccess.h"
#include "ifix/FixAccessState.h"
#include "tests/support/NamedRows.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The order is the order of probing, and the tests rely on it: MissingLibraryTest builds its
// expected call log from it, and the detection test derives the log's length from its size. A
// library added to the detection has to be added here at the same place.
const std::vector<std::string> kLibraries = {"TASKREG.DLL", "OSXLIB.DLL",  "NOHLIB.DLL",
                                             "NLSAPI.DLL",  "FCATABLE.DLL", "EDA.DLL",
                                             "FIXTOOLS.DLL", "VDBA.DLL"};

class MissingLibraryTest : public FixNodeTest, public ::testing::WithParamInterface<std::string>
{
};

TEST_P(MissingLibraryTest, IsNotFoundAndProbingStopsThere)
{
    const std::string missing = GetParam();
    // The third argument names the one library to leave out; the others are installed beside the
    // program.
    InstallLibraries(Flavour::Ifix, ProgramDir(), missing);

    EXPECT_FALSE(LoadFixLibraries());

    // Every library before the missing one was loaded and released again, in
    // list order; none after it was touched, and no call reached the node.
    std::vector<std::string> expected;
    // With NOHLIB.DLL missing this gives TASKREG.DLL load and unload, then OSXLIB.DLL load and
    // unload. With TASKREG.DLL missing the list stays empty.
    for (const std::string &name : kLibraries) {
        if (name == missing)
            break;
        expected.push_back(name + " load");
        expected.push_back(name + " unload");
    }
    EXPECT_EQ(CallLog(), expected);
    EXPECT_FALSE(AreFixLibrariesLoaded());
    // The missing library is named, with the system's reason.
    const std::string failure = GetFixLoadFailure();
    // rfind with start position 0 can match just at the beginning, so this is a test for a prefix.
    EXPECT_EQ(failure.rfind(missing + " not found: ", 0), 0u) << failure;
    // sizeof counts the terminating zero, hence the -1. For EDA.DLL the prefix has 7 + 12 = 19
    // characters, so the text needs at least 20, which means that some reason follows.
    EXPECT_GT(failure.size(), missing.size() + sizeof(" not found: ") - 1) << failure;
}

INSTANTIATE_TEST_SUITE_P(EachLibrary, MissingLibraryTest, ::testing::ValuesIn(kLibraries),
                         [](const auto &paramInfo) {
                             // Test names may not contain a dot, so the extension is cut off:
                             // EDA.DLL becomes EDA.
                             return paramInfo.param.substr(0, paramInfo.param.find('.'));
                         });

TEST_F(FixNodeTest, Fix32NodeSelectsTheFirstNumberedQueue)
{
    m_store.SetVersion(6, 2);
    LoadNode(Flavour::Fix32);

    // Queue name, queue number and the iFIX marker change together with the kind of node; the iFIX
    // test below expects AlarmUserQueue1, 0 and true instead.
    EXPECT_EQ(FixAccessState().m_strQueueName, "Q1");
    EXPECT_EQ(FixAccessState().m_nQueueNumber, 64);
    EXPECT_FALSE(FixAccessState().m_bIsIfix);
    EXPECT_EQ(GetFixVersionText(), "FIX32 6.2");
}

TEST_F(FixNodeTest, IfixNodeKeepsTheQueueAndAnnouncesTheProgram)
{
    m_store.SetVersion(4, 5);
    // Cleared before loading, so that the counts below cover the whole detection and nothing
    // earlier.
    ClearCallLog();
    LoadNode(Flavour::Ifix);

    EXPECT_EQ(FixAccessState().m_strQueueName, "AlarmUserQueue1");
    EXPECT_EQ(FixAccessState().m_nQueueNumber, 0);
    EXPECT_TRUE(FixAccessState().m_bIsIfix);
    EXPECT_EQ(GetFixVersionText(), "iFIX 4.5");
    EXPECT_EQ(CountCalls("FIXTOOLS.DLL FixAnnounce 0 10 Quorvel"), 1);
    // The call log shows what was passed to the library, the store what the node kept of it. Both
    // are checked, since a call alone does not prove that the announcement stands.
    EXPECT_THAT(m_store.Announcements(), ElementsAre("Quorvel (window 0)"));
    // The queue entry point of VDBA.DLL is looked up, never called.
    EXPECT_EQ(CountCalls("VDBA.DLL eda_alm"), 0);
}

struct VersionCase
{
    const char *name;
    int major;
    int minor;
    const char *text;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const VersionCase &row, std::ostream *out) { *out << row.name; }

class FixVersionTextTest : public FixNodeTest, public ::testing::WithParamInterface<VersionCase>
{
};

TEST_P(FixVersionTextTest, ShowsMajorAndMinor)
{
    m_store.SetVersion(GetParam().major, GetParam().minor);
    LoadNode(Flavour::Ifix);
    // The major number sits in the upper 16 bits and the minor in the lower: 7.10 is 7 * 65536 +
    // 10 = 458762. The casts come before the shift because 65535 shifted by 16 does not fit a
    // signed 32-bit int.
    EXPECT_EQ(GetFixVersion(), (static_cast<std::uint32_t>(GetParam().major) << 16)
                                   | static_cast<std::uint32_t>(GetParam().minor));
    EXPECT_EQ(GetFixVersionText(), GetParam().text);
}

// The rows cover both ends of the 16-bit halves. The row 7.10 shows that the minor number is a
// whole number of its own, not a decimal fraction that could shrink to 7.1.
INSTANTIATE_TEST_SUITE_P(Versions, FixVersionTextTest,
                         ::testing::Values(VersionCase{"Zero", 0, 0, "iFIX 0.0"},
                                           VersionCase{"TwoDigitMinor", 7, 10, "iFIX 7.10"},
                                           VersionCase{"Largest", 65535, 65535,
                                                       "iFIX 65535.65535"}),
                         named_rows::RowName());

TEST_F(FixNodeTest, LibrariesBesideTheProgramComeFirst)
{
    // FIX32 beside the program, iFIX on the search path: the program's
    // directory wins.
    InstallLibraries(Flavour::Ifix, SearchDir());
    InstallLibraries(Flavour::Fix32, ProgramDir());
    ASSERT_TRUE(LoadFixLibraries());
    // The two places hold different flavours so that this marker reveals which set was loaded.
    EXPECT_FALSE(FixAccessState().m_bIsIfix);
}

TEST_F(FixNodeTest, LibrariesAreFoundThroughTheLoaderSearch)
{
    // Nothing is installed beside the program here, so the libraries can be found just through the
    // search path.
    InstallLibraries(Flavour::Ifix, SearchDir());
    ASSERT_TRUE(LoadFixLibraries());
    EXPECT_TRUE(FixAccessState().m_bIsIfix);
}

TEST_F(FixNodeTest, ADirectoryBearingALibraryNameIsPassedOver)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows' own search decides there, and it stops at the directory";
#endif
    InstallLibraries(Flavour::Ifix, SearchDir());
    // The directory takes the name of the last library probed and lies in the place that is
    // searched first. The detection has to go on to the real VDBA.DLL on the search path instead
    // of failing at it.
    fs::create_directory(ProgramDir() / "VDBA.DLL");
    ASSERT_TRUE(LoadFixLibraries());
    EXPECT_TRUE(FixAccessState().m_bIsIfix);
}

// A file of a library's name that the loader refuses fails the detection,
// and the failure names the file, where it lies and the loader's reason; a
// Windows image of the other bitness also names the program it needs. An
// ELF program loads no Windows image of either kind, so there only the
// loader's reason is told.
using named_rows::PrintTo;

// A row writes one bad file and tells which note the failure must end with. An empty note means
// that none may appear; a null one leaves the choice to OtherBitnessNote, because it depends on
// the platform the test is built for.
struct UnloadableFileCase
{
    const char *name;
    void (*write)(const fs::path &path);
    const char *note;
};

// Writes just enough of a Windows image for its bitness to be recognised: the two signatures, the
// machine and the magic of the optional header. There is no code or section behind them, so it
// cannot be loaded on any platform.
void WriteHeadersOfImage(const fs::path &path, std::uint16_t magic)
{
    std::string bytes(0x200, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // The position of the PE header, stored in little-endian order; the three higher bytes are
    // already zero.
    bytes[0x3C] = 0x80;
    // The length 4 is needed because the literal contains zero bytes; without it the string would
    // end after "PE".
    bytes.replace(0x80, 4, std::string("PE\0\0", 4));
    bytes[0x80 + 4] = static_cast<char>(magic == 0x10B ? 0x4C : 0x64); // machine 0x14C or 0x8664
    bytes[0x80 + 5] = static_cast<char>(magic == 0x10B ? 0x01 : 0x86);
    // The optional header starts after the 4-byte signature and the 20-byte file header, hence 24.
    // The magic is stored low byte first: 0x10B becomes 0x0B, 0x01.
    bytes[0x80 + 24] = static_cast<char>(magic & 0xFF);
    bytes[0x80 + 25] = static_cast<char>(magic >> 8);
    std::ofstream(path, std::ios::binary) << bytes;
}

// The note names the program that fits the library, not the one running: a 64-bit program that
// meets a 32-bit library asks for the 32-bit Quorvel.
const char *OtherBitnessNote()
{
#if defined(_WIN64)
    return "32-bit library: the 32-bit Quorvel is needed";
#elif defined(_WIN32)
    return "64-bit library: the 64-bit Quorvel is needed";
#else
    return "";
#endif
}

class UnloadableFileTest : public FixNodeTest,
                           public ::testing::WithParamInterface<UnloadableFileCase>
{
};

TEST_P(UnloadableFileTest, FailsTheDetectionAndSaysWhy)
{
    const UnloadableFileCase &c = GetParam();
    InstallLibraries(Flavour::Ifix, ProgramDir());
    // Just this one library is replaced. It stands in the middle of the list, so the detection
    // fails after others have been probed successfully, and none of them may stay loaded.
    const fs::path file = ProgramDir() / "NLSAPI.DLL";
    fs::remove(file);
    c.write(file);

    EXPECT_FALSE(LoadFixLibraries());
    EXPECT_FALSE(AreFixLibrariesLoaded());

    const std::string failure = GetFixLoadFailure();
    const std::string start = "NLSAPI.DLL (" + file.string() + ") cannot be loaded: ";
    ASSERT_EQ(failure.substr(0, start.size()), start) << failure;
    const std::string note = c.note != nullptr ? c.note : OtherBitnessNote();
    if (note.empty()) {
        EXPECT_EQ(failure.find("Quorvel is needed"), std::string::npos) << failure;
    } else {
        // The note closes the text, set off by "; ", which accounts for the 2 in the subtraction.
        EXPECT_EQ(failure.substr(failure.size() - note.size() - 2), "; " + note);
    }
    // The loader's reason lies between.
    EXPECT_GT(failure.size(), start.size() + (note.empty() ? 0 : note.size() + 2)) << failure;

    // A detection that succeeds forgets the failure.
    InstallLibraries(Flavour::Ifix, ProgramDir());
    EXPECT_TRUE(LoadFixLibraries());
    EXPECT_EQ(GetFixLoadFailure(), "");
}

// The image row picks the magic by platform: 0x10B, a 32-bit image, for 64-bit Windows and for ELF
// programs, 0x20B, a 64-bit one, for 32-bit Windows. On Windows the bitness therefore differs from
// that of the test program.
const UnloadableFileCase kUnloadableFiles[] = {
    {"ElfFile", [](const fs::path &path) { WriteElfFile(path, std::nullopt); }, ""},
    {"TextFile", [](const fs::path &path) { std::ofstream(path) << "not a library\n"; }, ""},
#if defined(_WIN64) || !defined(_WIN32)
    {"ImageOfTheOtherBitness", [](const fs::path &path) { WriteHeadersOfImage(path, 0x10B); },
     nullptr},
#else
    {"ImageOfTheOtherBitness", [](const fs::path &path) { WriteHeadersOfImage(path, 0x20B); },
     nullptr},
#endif
};

INSTANTIATE_TEST_SUITE_P(Files, UnloadableFileTest, ::testing::ValuesIn(kUnloadableFiles),
                         named_rows::RowName());

TEST_F(FixNodeTest, DetectionHoldsVdbaAndBindsTheOthersOnFirstCall)
{
    LoadNode(Flavour::Ifix);
    // After the probe only VDBA.DLL is held; the announcement is the first
    // call into FIXTOOLS.DLL, and EDA.DLL waits for its own first call.
    std::vector<std::string> log = CallLog();
    // Eight libraries give 16 entries for load and unload while probing; the three that follow are
    // checked next, 19 in all.
    ASSERT_EQ(log.size(), 2 * kLibraries.size() + 3);
    EXPECT_THAT(std::vector<std::string>(log.end() - 3, log.end()),
                ElementsAre("VDBA.DLL load", "FIXTOOLS.DLL load",
                            "FIXTOOLS.DLL FixAnnounce 0 10 Quorvel"));

    ClearCallLog();
    // No tag NOPE was added to the node, so the write fails, but the call still has to bind
    // EDA.DLL and reach it.
    EXPECT_TRUE(AcknowledgeAlarm("SCADA1", "NOPE") == false);
    EXPECT_THAT(CallLog(), ElementsAre("EDA.DLL load", "EDA.DLL EdaWriteField SCADA1 NOPE B_NALM 0 65535"));

    ClearCallLog();
    UnloadFixLibraries();
    // The withdrawal comes first, while FIXTOOLS.DLL is still loaded to carry it out. The release
    // order differs from the loading order, in which FIXTOOLS.DLL came before EDA.DLL, and
    // ElementsAre holds it fixed.
    EXPECT_THAT(CallLog(), ElementsAre("FIXTOOLS.DLL FixWithdraw 0 Quorvel", "VDBA.DLL unload",
                                       "EDA.DLL unload", "FIXTOOLS.DLL unload"));
    EXPECT_THAT(m_store.Announcements(), IsEmpty());
}

TEST_F(FixNodeTest, UnloadWithoutLoadedLibrariesDoesNothing)
{
    // Three states are covered: unloading before any detection, after a successful one, and once
    // more when nothing is left. The log is cleared before the last, so it shows that call alone.
    UnloadFixLibraries();
    LoadNode(Flavour::Ifix);
    UnloadFixLibraries();
    ClearCallLog();
    UnloadFixLibraries();
    EXPECT_THAT(CallLog(), IsEmpty());
    EXPECT_FALSE(AreFixLibrariesLoaded());
    // The marker keeps what the last detection found.
    EXPECT_TRUE(FixAccessState().m_bIsIfix);
}

TEST_F(FixNodeTest, SecondDetectionWithdrawsTheFirstAnnouncementBeforeProbing)
{
    LoadNode(Flavour::Ifix);
    ClearCallLog();
    // Probing has released TASKREG.DLL, so its file can be deleted even on Windows, where a loaded
    // library's file cannot. As the first library in the list it makes the new detection fail at
    // once.
    fs::remove(ProgramDir() / "TASKREG.DLL");

    EXPECT_FALSE(LoadFixLibraries());
    const auto log = CallLog();
    ASSERT_FALSE(log.empty());
    // The old announcement is withdrawn although the new detection fails, so a failed detection
    // leaves the program neither announced nor loaded.
    EXPECT_EQ(log.front(), "FIXTOOLS.DLL FixWithdraw 0 Quorvel");
    EXPECT_THAT(m_store.Announcements(), IsEmpty());
    EXPECT_FALSE(AreFixLibrariesLoaded());
}

TEST_F(FixNodeTest, NothingReachesTheNodeBeforeDetection)
{
    // The libraries are installed but not detected, and tag, field and queue are filled so that
    // the calls below would find something to do. A call that loaded its library by itself would
    // show up in the log or in the store.
    InstallLibraries(Flavour::Ifix, ProgramDir());
    m_store.AddTag("SCADA1", "T1", 17);
    m_store.SetField("SCADA1", "T1", "B_NALM", 1);
    m_store.Raise(fixsim::QueueRef::Parse("AlarmUserQueue1"), NamedItem());
    // An arbitrary value that must survive: calls made before detection leave the last status
    // alone instead of reporting an error of their own.
    FixAccessState().m_nLastStatus = 1234;

    CFixMessageArray messages;
    EXPECT_FALSE(AcknowledgeAlarm("SCADA1", "T1"));
    EXPECT_FALSE(ReadAlarmQueue(messages));
    EXPECT_FALSE(IsAlarmAcknowledged("SCADA1", "T1"));
    // The tag exists with type 17, so -1 here comes from the lack of a detection, not from an
    // unknown tag.
    EXPECT_EQ(FindTagType("SCADA1", "T1"), -1);
    EXPECT_EQ(GetFixStatusText(), "");
    EXPECT_EQ(GetFixVersion(), 0u);

    EXPECT_THAT(CallLog(), IsEmpty());
    EXPECT_EQ(messages.GetSize(), 0);
    EXPECT_EQ(GetLastFixStatus(), 1234);
    EXPECT_EQ(m_store.GetField("SCADA1", "T1", "B_NALM"), 1);
    EXPECT_EQ(m_store.Items(fixsim::QueueRef::Parse("AlarmUserQueue1")).size(), 1u);
}

TEST_F(FixNodeTest, StatusTextIsTheNodesTextOfTheLastStatus)
{
    m_store.SetStatusText(4711, "Simulated outage");
    // The failure is injected for one call: the first read meets 4711, the second reaches the
    // queue itself.
    m_store.InjectFailure("take", 4711, 1);
    LoadNode(Flavour::Ifix);

    CFixMessageArray messages;
    EXPECT_FALSE(ReadAlarmQueue(messages));
    EXPECT_EQ(GetLastFixStatus(), 4711);
    EXPECT_EQ(GetFixStatusText(), "Simulated outage");

    // An empty queue also makes the read return false, so a caller has to look at the status to
    // tell it from an outage. The text follows the newer status, not the earlier failure.
    EXPECT_FALSE(ReadAlarmQueue(messages));
    EXPECT_EQ(GetLastFixStatus(), 6510);
    EXPECT_EQ(GetFixStatusText(), "Alarm user queue is empty");
}

TEST_F(FixNodeTest, StatusTextIsCutTo79Characters)
{
    m_store.SetStatusText(-7, std::string(120, 'x'));
    // A negative status is used, so the check below also shows that the sign survives.
    m_store.InjectFailure("read", -7, 1);
    LoadNode(Flavour::Ifix);
    // The result does not matter here; the call is made to run into the injected failure and set
    // the status whose text is then fetched.
    IsAlarmAcknowledged("SCADA1", "T1");
    EXPECT_EQ(GetLastFixStatus(), -7);
    EXPECT_EQ(GetFixStatusText(), std::string(79, 'x'));
}

} // namespace
