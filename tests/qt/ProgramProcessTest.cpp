// Real processes: one copy per user session, the hand-over of a second
// start, a lock left by a crash, and the termination signals.
#include "gui/qt/SingleInstance.h"
#include "tests/support/NamedRows.h"

#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int kTimeoutMs = 15000;

struct ProgramRow
{
    const char *name;
    const char *path;
    // The stand-in prints the calls its window logic receives.
    bool printsCalls;
};

void PrintTo(const ProgramRow &row, std::ostream *out)
{
    *out << row.name;
}

class ProgramProcess : public testing::TestWithParam<ProgramRow>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        // A copy of its own, so that its profile lands beside it here.
        m_program = m_runtime.filePath(QStringLiteral("program"));
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(GetParam().path), m_program));
        QFile::setPermissions(m_program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_environment.insert(QStringLiteral("QUORVEL_PIPE_DIR"), m_runtime.path());
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_environment.remove(QStringLiteral("DISPLAY"));
        m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }

    void TearDown() override
    {
        for (auto &process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(kTimeoutMs);
            }
        }
    }

    QProcess &Start(const QStringList &arguments)
    {
        m_processes.push_back(std::make_unique<QProcess>());
        QProcess &process = *m_processes.back();
        process.setProcessEnvironment(m_environment);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(m_program, arguments);
        return process;
    }

    // Waits until the copy answers with its window's state.
    bool WaitUntilServing() const
    {
        return QTest::qWaitFor([this] { return State().startsWith(QLatin1String("visible=")); }, kTimeoutMs);
    }

    QString State() const
    {
        return CSingleInstance::Request(CSingleInstance(m_runtime.path()).SocketPath(), QStringLiteral("STATE"),
                                        kTimeoutMs);
    }

    QTemporaryDir m_runtime;
    QString m_program;
    QProcessEnvironment m_environment;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_P(ProgramProcess, SecondStartShowsTheHiddenFirstCopyAndEnds)
{
    QProcess &first = Start({QStringLiteral("/HIDE")});
    ASSERT_TRUE(WaitUntilServing());
    EXPECT_EQ(State(), QLatin1String("visible=0 minimized=0"));

    QProcess &second = Start({QStringLiteral("/DEBUG")});
    ASSERT_TRUE(second.waitForFinished(kTimeoutMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // The second copy made no window of its own.
    EXPECT_FALSE(QString::fromUtf8(second.readAllStandardOutput()).contains(QLatin1String("init")));
    EXPECT_FALSE(QFile::exists(m_runtime.filePath(QStringLiteral("program.cfg"))));

    EXPECT_EQ(State(), QLatin1String("visible=1 minimized=0"));
    EXPECT_TRUE(first.state() == QProcess::Running);
}

TEST_P(ProgramProcess, LockLeftByACrashIsTakenOver)
{
    QProcess &crashed = Start({});
    ASSERT_TRUE(WaitUntilServing());
    crashed.kill();
    ASSERT_TRUE(crashed.waitForFinished(kTimeoutMs));
    ASSERT_TRUE(QFile::exists(CSingleInstance(m_runtime.path()).LockPath()));

    QProcess &next = Start({});
    ASSERT_TRUE(WaitUntilServing());
    EXPECT_EQ(State(), QLatin1String("visible=1 minimized=0"));
    EXPECT_EQ(next.state(), QProcess::Running);
}

TEST_P(ProgramProcess, CopyThatHoldsTheLockButDoesNotAnswerIsReportedAndTheStartEnds)
{
    // This test process holds the lock and never listens, like a copy that
    // hangs in a call to the node.
    QLockFile lock(CSingleInstance(m_runtime.path()).LockPath());
    ASSERT_TRUE(lock.tryLock(0));
    QProcess &second = Start({});
    QString errors;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        second.setReadChannel(QProcess::StandardError);
        errors += QString::fromUtf8(second.readAll());
        return errors.contains(QLatin1String("does not answer; this start ends"));
    }, kTimeoutMs)) << errors.toStdString();
    // It tells the user (a message box) and never becomes a copy itself,
    // not even once the lock is free.
    lock.unlock();
    EXPECT_FALSE(QTest::qWaitFor([this] { return !State().isEmpty(); }, 2000));
    EXPECT_FALSE(QFile::exists(m_runtime.filePath(QStringLiteral("program.cfg"))));
}

struct SignalRow
{
    const char *name;
    int signal;
};

TEST_P(ProgramProcess, TerminationSignalsEndWithTheOrderlyShutDown)
{
    for (const SignalRow row : {SignalRow{"SIGTERM", SIGTERM}, SignalRow{"SIGINT", SIGINT}, SignalRow{"SIGHUP", SIGHUP}}) {
        QProcess &process = Start({});
        ASSERT_TRUE(WaitUntilServing()) << row.name;
        ::kill(static_cast<pid_t>(process.processId()), row.signal);
        ASSERT_TRUE(process.waitForFinished(kTimeoutMs)) << row.name;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << row.name;
        EXPECT_EQ(process.exitCode(), 0) << row.name;
        if (GetParam().printsCalls) {
            const QString output = QString::fromUtf8(process.readAllStandardOutput());
            // The close request from outside, then the window's destruction.
            const qsizetype cancel = output.indexOf(QLatin1String("\ncancel\n"));
            const qsizetype destroy = output.indexOf(QLatin1String("\ndestroy\n"));
            EXPECT_NE(cancel, -1) << row.name << output.toStdString();
            EXPECT_GT(destroy, cancel) << row.name;
        }
        // The lock went with it: the next start is the first copy again.
        EXPECT_FALSE(QFile::exists(CSingleInstance(m_runtime.path()).LockPath())) << row.name;
    }
}

const ProgramRow kPrograms[] = {
    {"Probe", QUORVEL_PROBE_PATH, true},
    {"Quorvel", QUORVEL_PROGRAM_PATH, false},
};

INSTANTIATE_TEST_SUITE_P(Programs, ProgramProcess, testing::ValuesIn(kPrograms),
                         named_rows::RowName());

} // namespace
