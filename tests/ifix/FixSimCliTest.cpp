// The fixsim command line: its commands against a real node database, its
// answers to wrong command lines, and one run of the real program.
#include "tests/ifix/IfixTestSupport.h"

#include "sim/ifix/FixSimCli.h"
#include "tests/support/NamedRows.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <sstream>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// Drives fixsim::RunFixSim in the test process with string streams for its output, then checks the
// exit code, the printed text and, through m_store, what reached the database. Run puts the
// fixture's database in front of the arguments, so the tests name only the command. Exit code 0
// stands for success, 1 for a node or database that cannot serve the command, and 2 for a wrong
// command line. The last test starts the built program instead and opens the database it leaves
// behind.
class FixSimCliTest : public FixNodeTest
{
protected:
    int Run(std::vector<std::string> arguments)
    {
        // Both streams are emptied first, so the exact comparisons see the output of the latest
        // command only. Text needed from an earlier run must be checked before the next one.
        m_out.str("");
        m_err.str("");
        arguments.insert(arguments.begin(), {"--db", m_dbPath.string()});
        return fixsim::RunFixSim(arguments, m_out, m_err);
    }

    std::ostringstream m_out;
    std::ostringstream m_err;
};

// One story whose steps build on each other: the raise sets B_NALM to 1, ack sets it back to 0,
// and the later listings show what the earlier commands stored.
TEST_F(FixSimCliTest, RaiseAcknowledgeAndShow)
{
    // The tag has to exist before the raise, as B_NALM is a field of the tag.
    ASSERT_EQ(Run({"tag", "SCADA1", "T1", "17"}), 0) << m_err.str();
    ASSERT_EQ(Run({"raise", "Q1", "SCADA1", "T1", "Tank high", "--areas", "AP", "--priority",
                   "1", "--state", "HIHI"}),
              0)
        << m_err.str();
    EXPECT_THAT(m_out.str(), HasSubstr("B_NALM of SCADA1:T1 is 1"));
    EXPECT_EQ(m_store.GetField("SCADA1", "T1", "B_NALM"), 1);

    // A named queue takes area names, a kind and a second tag, where the numbered queue above
    // takes area letters and a state.
    ASSERT_EQ(Run({"clear", "AlarmUserQueue1", "SCADA1", "T1", "Tank ok", "--area", "North",
                   "--area", "South", "--user1", "u1", "--kind", "2", "--tag2", "SECOND"}),
              0)
        << m_err.str();

    // Q1 and 64 are the same queue: the item raised under one name is listed under the other. The
    // state name HIHI comes back as 4.
    ASSERT_EQ(Run({"items", "64"}), 0);
    EXPECT_EQ(m_out.str(),
              "1: coming node=SCADA1 tag=T1 text=\"Tank high\" priority=1 areas=AP state=4\n");
    ASSERT_EQ(Run({"items", "AlarmUserQueue1"}), 0);
    EXPECT_EQ(m_out.str(), "1: going node=SCADA1 tag=T1 text=\"Tank ok\" priority=0 kind=2 "
                           "areas=2[North,South] tag2=SECOND user1=\"u1\" user2=\"\"\n");

    ASSERT_EQ(Run({"ack", "SCADA1", "T1"}), 0);
    // Listing does not take items out, and neither does ack: the show below still counts one item
    // in queue 64.
    ASSERT_EQ(Run({"tags", "SCADA1"}), 0);
    EXPECT_EQ(m_out.str(), "T1 type=17 B_NALM=0\n");
    // The field name is accepted in lower case.
    ASSERT_EQ(Run({"get", "SCADA1", "T1", "b_nalm"}), 0);
    EXPECT_EQ(m_out.str(), "0\n");

    // Sets up a failure for the next two take operations. No command up to show uses one up, so
    // remaining is still 2.
    ASSERT_EQ(Run({"fail", "4711", "--count", "2", "--op", "take"}), 0);
    ASSERT_EQ(Run({"status-text", "4711", "Outage"}), 0);
    ASSERT_EQ(Run({"version", "7.10"}), 0);
    ASSERT_EQ(Run({"show"}), 0);
    EXPECT_THAT(m_out.str(), HasSubstr("version: 7.10\n"));
    EXPECT_THAT(m_out.str(), HasSubstr("queue: 64 items=1\n"));
    EXPECT_THAT(m_out.str(), HasSubstr("failure: take status=4711 remaining=2\n"));
    EXPECT_EQ(m_store.StatusText(4711), "Outage");
    ASSERT_EQ(Run({"fail", "--clear"}), 0);
    EXPECT_TRUE(m_store.Failures().empty());
}

TEST_F(FixSimCliTest, TextsWithQuotesAndSemicolonsAreStoredAsGiven)
{
    // The quote and bracket would end an SQL string literal if the text were pasted into a
    // statement. Reading the item back through the store, not the command line, shows that the
    // characters arrived unchanged.
    const std::string text = "x'); DROP TABLE items; --\"";
    ASSERT_EQ(Run({"raise", "Q2", "SCADA1", "T'1", text}), 0) << m_err.str();
    const auto items = m_store.Items(fixsim::QueueRef::Parse("Q2"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, text);
    EXPECT_EQ(items[0].tag, "T'1");
}

// A wrong command line and a part of the message it must produce. A part is enough, so the rest of
// the wording can change without touching the row.
struct BadCase
{
    const char *name;
    std::vector<std::string> arguments;
    const char *message;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const BadCase &row, std::ostream *out) { *out << row.name; }

// Takes the parameter through WithParamInterface because the base is already a complete fixture;
// that way Run and the streams are shared with the plain tests.
class FixSimBadArgumentsTest : public FixSimCliTest, public ::testing::WithParamInterface<BadCase>
{
};

// Wrong arguments must be refused before anything is written: code 2, a message on the error
// stream only, no item in queue 64 and no failure set up.
TEST_P(FixSimBadArgumentsTest, ExplainsAndChangesNothing)
{
    EXPECT_EQ(Run(GetParam().arguments), 2);
    EXPECT_THAT(m_err.str(), HasSubstr(GetParam().message));
    EXPECT_EQ(m_out.str(), "");
    EXPECT_TRUE(m_store.Items(fixsim::QueueRef::Parse("64")).empty());
    EXPECT_TRUE(m_store.Failures().empty());
}

// Several rows sit just past a limit: Q follows the last area letter P, sixteen names exceed the
// fifteen allowed, and a count or status of 0 is refused. The raise and clear rows keep the two
// apart by state: raise refuses 0, and clear refuses any --state because it writes 0 itself.
INSTANTIATE_TEST_SUITE_P(
    Arguments, FixSimBadArgumentsTest,
    ::testing::Values(
        BadCase{"UnknownCommand", {"frobnicate"}, "unknown command 'frobnicate'"},
        BadCase{"MissingArguments", {"raise", "64", "SCADA1"}, "usage: fixsim raise"},
        BadCase{"UnknownOption",
                {"raise", "64", "N", "T", "x", "--colour", "red"},
                "unknown option --colour"},
        BadCase{"OptionWithoutValue",
                {"raise", "64", "N", "T", "x", "--areas"},
                "option --areas needs a value"},
        BadCase{"AreaLetterBeyondP",
                {"raise", "64", "N", "T", "x", "--areas", "AQ"},
                "alarm areas are the letters A to P"},
        BadCase{"AreaNameOnNumberedQueue",
                {"raise", "64", "N", "T", "x", "--area", "North"},
                "--area belongs to named queues"},
        BadCase{"StateZeroOnRaise",
                {"raise", "64", "N", "T", "x", "--state", "0"},
                "a going alarm is put in with clear"},
        BadCase{"StateOnClear",
                {"clear", "64", "N", "T", "x", "--state", "3"},
                "clear always writes the state 0"},
        BadCase{"PriorityNotANumber",
                {"raise", "64", "N", "T", "x", "--priority", "high"},
                "the priority code must be a whole number"},
        BadCase{"BlockTypeOutOfRange",
                {"tag", "SCADA1", "T9", "300"},
                "the block type must be a whole number from 1 to 255"},
        BadCase{"StatusOutOfRange", {"fail", "70000"}, "a status must be a whole number"},
        BadCase{"StatusZero", {"fail", "0"}, "a failure needs a status other than 0"},
        BadCase{"UnknownOperation", {"fail", "5", "--op", "erase"}, "--op is read, write"},
        BadCase{"CountZero", {"fail", "5", "--count", "0"}, "the count must be"},
        BadCase{"VersionWithoutDot", {"version", "7"}, "a version reads MAJOR.MINOR"},
        BadCase{"TooManyAreaNames",
                {"raise", "AlarmUserQueue1", "N",  "T",      "x",  "--area", "1",  "--area",
                 "2",     "--area",          "3",  "--area", "4",  "--area", "5",  "--area",
                 "6",     "--area",          "7",  "--area", "8",  "--area", "9",  "--area",
                 "10",    "--area",          "11", "--area", "12", "--area", "13", "--area",
                 "14",    "--area",          "15", "--area", "16"},
                "at most 15 alarm areas"}),
    named_rows::RowName());

// These command lines are well formed, so the code is 1, not 2: the node, queue or tag they name
// is not there.
TEST_F(FixSimCliTest, FailuresOfTheNodeAreReportedWithExitCodeOne)
{
    EXPECT_EQ(Run({"tag", "NOWHERE", "T1", "3"}), 1);
    EXPECT_THAT(m_err.str(), HasSubstr("node NOWHERE does not exist"));
    EXPECT_EQ(Run({"raise", "NoSuchQueue", "SCADA1", "T1", "x"}), 1);
    EXPECT_THAT(m_err.str(), HasSubstr("no queue NoSuchQueue"));
    EXPECT_EQ(Run({"get", "SCADA1", "T1", "B_NALM"}), 1);
    EXPECT_THAT(m_err.str(), HasSubstr("no tag T1 on node SCADA1"));

    // Run would add the fixture's own database, so this call goes to RunFixSim directly and has to
    // empty the streams itself.
    m_out.str("");
    m_err.str("");
    EXPECT_EQ(fixsim::RunFixSim({"--db", (TestRoot() / "absent.db").string(), "tags", "X"}, m_out,
                                m_err),
              1);
    EXPECT_THAT(m_err.str(), HasSubstr("create one with: fixsim create NODE"));
}

TEST_F(FixSimCliTest, WithoutADatabaseItSaysHowToNameOne)
{
    ::unsetenv(fixsim::kDatabaseEnvironment);
    // Neither --db nor the environment variable, removed just above, names a database now, so the
    // command must fail with a hint naming both ways.
    EXPECT_EQ(fixsim::RunFixSim({"tags", "SCADA1"}, m_out, m_err), 1);
    EXPECT_THAT(m_err.str(), HasSubstr("set QUORVEL_FIXSIM_DB or pass --db PATH"));
}

TEST_F(FixSimCliTest, RealProgramPrintsUsageAndCreatesANode)
{
    const std::string fixsim = BuildTreePath(FIXSIM_TOOL_PATH).string();
    const fs::path db = TestRoot() / "cli.db";
    // Splits the line at white space, so no argument can contain a blank. An empty line leaves
    // only --db and its path, which tests the call without a command.
    auto run = [&](const std::string &arguments, std::string &output) {
        std::vector<std::string> words = {"--db", db.string()};
        std::istringstream in(arguments);
        for (std::string word; in >> word;)
            words.push_back(word);
        return RunProgram(fixsim, words, output);
    };
    std::string output;
    EXPECT_EQ(run("help", output), 0);
    EXPECT_THAT(output, HasSubstr("usage: fixsim [--db PATH] COMMAND"));
    EXPECT_EQ(run("", output), 2);
    EXPECT_THAT(output, HasSubstr("usage: fixsim"));
    // The order matters: create makes the database file, tag needs the node PLANT in it, and tags
    // lists what the two left there.
    EXPECT_EQ(run("create PLANT --version 6.1", output), 0) << output;
    EXPECT_EQ(run("tag PLANT LT101 3", output), 0) << output;
    EXPECT_EQ(run("tags PLANT", output), 0);
    EXPECT_EQ(output, "LT101 type=3 B_NALM=0\n");

    fixsim::NodeStore store;
    ASSERT_EQ(store.OpenExisting(db.string()), 0);
    // The major version is in the upper 16 bits and the minor in the lower: 6.1 is 6 * 65536 + 1 =
    // 393217.
    EXPECT_EQ(store.Version(), (6u << 16) | 1u);
}

} // namespace
