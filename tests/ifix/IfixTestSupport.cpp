/*
 * Builds the surroundings of one test at a time: emptied directories, copied libraries, a database
 * and a log of calls. SetUp clears the access layer and the directories first, then names the
 * database and the log in environment variables, and only afterwards does LoadNode copy a flavour
 * and load it. The log comes back as a file, which CallLog reads anew at each request and
 * CountCalls filters. TearDown unloads the libraries before it closes the store and removes the
 * variables.
 */
#include "tests/ifix/IfixTestSupport.h"

#include "ifix/FixAccess.h"
#include "ifix/FixAccessState.h"

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

fs::path FlavourDir(Flavour flavour)
{
    return BuildTreePath(flavour == Flavour::Ifix ? FIXSIM_IFIX_NODE_DIR : FIXSIM_FIX32_NODE_DIR);
}

// The directory must exist, since directory_iterator throws otherwise.
void EmptyDirectory(const fs::path &directory)
{
    for (const auto &entry : fs::directory_iterator(directory)) {
        // The running test program stays.
        if (entry.path() == ProgramDir() / ProgramFileName())
            continue;
        fs::remove_all(entry.path());
    }
}

} // namespace

// An unset variable gives an empty path. SetUp checks for that before it empties anything, because
// "program" and "search" would then be relative to the current directory.
fs::path TestRoot()
{
    const char *root = std::getenv(kTestRootEnvironment);
    return root != nullptr ? fs::path(root) : fs::path();
}

fs::path ProgramDir() { return TestRoot() / "program"; }
fs::path SearchDir() { return TestRoot() / "search"; }

void InstallLibraries(Flavour flavour, const fs::path &directory, const std::string &leaveOut)
{
    static const char *const kNames[] = FIX_LIBRARY_NAMES;
    for (const char *name : kNames) {
        if (leaveOut == name)
            continue;
        // Overwriting lets a test install one flavour over the other; a missing source file
        // throws.
        fs::copy_file(FlavourDir(flavour) / name, directory / name,
                      fs::copy_options::overwrite_existing);
    }
}

void ResetFixAccess()
{
    // The unload runs against the old state, and the assignment then replaces that state as a
    // whole with a default one.
    UnloadFixLibraries();
    FixAccessState() = CFixAccessState {};
}

void FixNodeTest::SetUp()
{
    ASSERT_FALSE(TestRoot().empty()) << "run through the test program's own main";
    // Libraries are unloaded before their files are deleted, as Windows does not delete a loaded
    // DLL.
    ResetFixAccess();
    EmptyDirectory(ProgramDir());
    EmptyDirectory(SearchDir());
    // The counter lasts for the whole run: the first test gets node-1.db, the second node-2.db, so
    // none opens the database of an earlier one.
    static int databases = 0;
    m_dbPath = TestRoot() / ("node-" + std::to_string(++databases) + ".db");
    m_callLog = TestRoot() / "calls.log";
    // The log has the same name in each test, so lines of the previous one must go. Removing a
    // file that does not exist is no error here.
    fs::remove(m_callLog);
    ::setenv(fixsim::kDatabaseEnvironment, m_dbPath.string().c_str(), 1);
    ::setenv("QUORVEL_FIXSIM_CALL_LOG", m_callLog.string().c_str(), 1);
    m_store.OpenOrCreate(m_dbPath.string());
    m_store.AddNode("SCADA1");
}

void FixNodeTest::TearDown()
{
    ResetFixAccess();
    m_store.Close();
    ::unsetenv("QUORVEL_FIXSIM_CALL_LOG");
    ::unsetenv(fixsim::kDatabaseEnvironment);
}

void FixNodeTest::LoadNode(Flavour flavour)
{
    InstallLibraries(flavour, ProgramDir());
    ASSERT_TRUE(LoadFixLibraries());
}

std::vector<std::string> FixNodeTest::CallLog() const
{
    std::vector<std::string> lines;
    // A log that was never written fails to open, and the result is simply empty.
    std::ifstream in(m_callLog);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void FixNodeTest::ClearCallLog() const { fs::remove(m_callLog); }

int FixNodeTest::CountCalls(const std::string &prefix) const
{
    int count = 0;
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // test for "begins with".
    for (const std::string &line : CallLog())
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

// Gives its area as a bit mask, where NamedItem gives it by name and adds the user texts.
fixsim::QueueItem FixNodeTest::NumberedItem() const
{
    fixsim::QueueItem item;
    item.node = "SCADA1";
    item.tag = "T1";
    item.text = "Level high";
    item.areaMask = 1;
    item.state = 3;
    return item;
}

fixsim::QueueItem FixNodeTest::NamedItem() const
{
    fixsim::QueueItem item;
    item.node = "SCADA1";
    item.tag = "T1";
    item.text = "Level high";
    item.areaNames = {"Norvicaster.Plant"};
    // Matches the single entry in areaNames.
    item.areaCount = 1;
    item.userText1 = "user one";
    item.userText2 = "user two";
    return item;
}
