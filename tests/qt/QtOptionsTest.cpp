// Qt's own command-line options are plain arguments to the program: they
// reach neither Qt nor the window, and the program runs and ends with 0.
#include "gui/qt/SingleInstance.h"
#include "tests/support/NamedRows.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// Upper limit for each wait, not a delay: the waits return as soon as their condition holds.
constexpr int kTimeoutMs = 15000;

// The word SHEET in an argument stands for the style sheet path, which is known only once the
// temporary directory exists.
struct QtOptionRow
{
    const char *name;
    std::vector<const char *> arguments;
};

void PrintTo(const QtOptionRow &row, std::ostream *out)
{
    *out << row.name;
}

class QtOptionsTest : public testing::TestWithParam<QtOptionRow>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        m_environment = QProcessEnvironment::systemEnvironment();
        // The private directory keeps the socket and lock apart from a copy the user may be
        // running, and it is where WaitUntilServing looks for the socket.
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_environment.insert(QStringLiteral("QUORVEL_PIPE_DIR"), m_runtime.path());
        // Qt's -platform option takes precedence over this variable, so a "bogus" platform that
        // reached Qt would keep the program from starting.
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_environment.remove(QStringLiteral("DISPLAY"));
        m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // A style sheet that would show if Qt read it.
        m_styleSheet = m_runtime.filePath(QStringLiteral("red.qss"));
        QFile sheet(m_styleSheet);
        ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
        sheet.write("QWidget { background: red; }\n");
    }

    // Acts only when a failed check left the program running; it must be gone before the directory
    // it runs from is removed.
    void TearDown() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kTimeoutMs);
        }
    }

    // Replaces SHEET inside an argument as well, so "-stylesheet=SHEET" becomes "-stylesheet="
    // followed by the full path of red.qss.
    QStringList Arguments() const
    {
        QStringList arguments;
        for (const char *argument : GetParam().arguments)
            arguments << QString::fromUtf8(argument).replace(QLatin1String("SHEET"), m_styleSheet);
        return arguments;
    }

    // Copies the program beside its own profile and starts it.
    void Start(const char *path)
    {
        const QString program = m_runtime.filePath(QStringLiteral("program"));
        // QFile::copy does not overwrite an existing file.
        QFile::remove(program);
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(path), program));
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_process.setProcessEnvironment(m_environment);
        m_process.start(program, Arguments());
    }

    // Asks the program for its state over its socket until the answer begins with "visible=";
    // gives false if that does not happen in time.
    bool WaitUntilServing() const
    {
        return QTest::qWaitFor(
            [this] {
                return CSingleInstance::Request(CSingleInstance(m_runtime.path()).SocketPath(), QStringLiteral("STATE"),
                                                kTimeoutMs)
                    .startsWith(QLatin1String("visible="));
            },
            kTimeoutMs);
    }

    // A process killed outright by the signal would count as a crash exit, so NormalExit with 0
    // shows that the program handled it and shut down itself.
    void EndWithSignal()
    {
        ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
        ASSERT_TRUE(m_process.waitForFinished(kTimeoutMs));
        EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_process.exitCode(), 0);
    }

    QTemporaryDir m_runtime;
    QString m_styleSheet;
    QProcessEnvironment m_environment;
    QProcess m_process;
};

TEST_P(QtOptionsTest, ReachNeitherQtNorTheSwitches)
{
    Start(QUORVEL_PROBE_PATH);
    ASSERT_TRUE(WaitUntilServing()) << m_process.readAllStandardError().toStdString();
    // The program must have ended before its output is read, so that all of it has arrived.
    EndWithSignal();
    const QString output = QString::fromUtf8(m_process.readAllStandardOutput());
    // The leading line break ties the match to a whole line. An option that reached Qt would show
    // here, -reverse as rtl=1 and a style sheet as stylesheet=1.
    EXPECT_TRUE(output.contains(QLatin1String("\nqt platform=offscreen rtl=0 stylesheet=0\n"))) << output.toStdString();
    EXPECT_TRUE(output.startsWith(QLatin1String("switches delay=0 debug=0 hide=0\n"))) << output.toStdString();
}

// The real program does not print the probe's lines, so only its start and its exit are checked.
TEST_P(QtOptionsTest, LeaveTheProgramRunningAndEndingWithZero)
{
    Start(QUORVEL_PROGRAM_PATH);
    ASSERT_TRUE(WaitUntilServing()) << m_process.readAllStandardError().toStdString();
    EndWithSignal();
}

// Options that take a value appear as two arguments, and some also joined with "=", since Qt
// accepts both spellings.
const QtOptionRow kQtOptions[] = {
    {"Platform", {"-platform", "bogus"}},
    {"PlatformJoined", {"-platform=bogus"}},
    {"Reverse", {"-reverse"}},
    {"StyleSheet", {"-stylesheet", "SHEET"}},
    {"StyleSheetJoined", {"-stylesheet=SHEET"}},
    {"Display", {"-display", ":4711"}},
    {"WindowTitle", {"-qwindowtitle", "Other"}},
    {"Style", {"-style", "bogus"}},
};

INSTANTIATE_TEST_SUITE_P(Options, QtOptionsTest, testing::ValuesIn(kQtOptions),
                         named_rows::RowName());

} // namespace
