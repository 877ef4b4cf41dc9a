#include "gui/qt/SingleInstance.h"

#include "platform/PrivateFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr char kBaseName[] = "quorvel";
// A request line is a short word; anything longer is not ours.
constexpr qsizetype kLongestRequest = 64;
// A client that sends nothing is dropped after this time.
constexpr int kConnectionTimeoutMs = 5000;
// The first copy listens right after it took the lock; a later start that
// finds the lock but gets no answer yet tries again until this much time
// has passed altogether. A copy that is ending no longer answers while it
// says goodbye to a slow paging server (5 s for the goodbye, then a short
// wait for the unadvise): the start waits longer than that, so it takes over
// from an ending copy and reports only one that hangs, as on Windows.
constexpr int kHandOverMs = 10000;
constexpr unsigned long kConnectRetryMs = 50;
constexpr int kLateRequestMs = 200;

QString FileInDirectory(const QString &directory, const char *extension)
{
    return QDir(directory).filePath(QString::fromLatin1(kBaseName) + QString::fromLatin1(extension));
}

} // namespace

CSingleInstance::CSingleInstance(QString directory) : m_strDirectory(std::move(directory))
{
    QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection())
            ServeConnection(socket);
    });
}

CSingleInstance::~CSingleInstance()
{
    m_server.close();
    if (m_pLock != nullptr && m_pLock->isLocked())
        m_pLock->unlock();
}

QString CSingleInstance::DefaultDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime;
    // Qt names /tmp/runtime-<user>; ClaimInstance checks that it is the
    // user's own before it trusts it.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString CSingleInstance::SocketPath() const
{
    return FileInDirectory(m_strDirectory, ".socket");
}

QString CSingleInstance::LockPath() const
{
    return FileInDirectory(m_strDirectory, ".lock");
}

CSingleInstance::Claim CSingleInstance::ClaimInstance()
{
    if (m_strDirectory.isEmpty()) {
        std::fprintf(stderr, "quorvel: no runtime directory; more than one copy may run\n");
        return Claim::Unguarded;
    }
    // Without XDG_RUNTIME_DIR the folder is /tmp/runtime-USER, a name any
    // user may take first: a lock or socket in a folder of another's would
    // let him hold the lock or answer in the first copy's place.
    const std::string notOurs = platform::EnsurePrivateDirectory(m_strDirectory.toStdString());
    if (!notOurs.empty()) {
        std::fprintf(stderr,
                     "quorvel: the runtime directory %s is %s, not the user's own; more than one "
                     "copy may run\n",
                     qPrintable(m_strDirectory), notOurs.c_str());
        return Claim::Unguarded;
    }
    m_pLock = std::make_unique<QLockFile>(LockPath());
    // Only a dead holder makes a lock stale, never its age: a copy may run
    // for months.
    m_pLock->setStaleLockTime(0);
    if (m_pLock->tryLock(0))
        return BecomeFirst();
    if (m_pLock->error() != QLockFile::LockFailedError) {
        std::fprintf(stderr, "quorvel: cannot create %s; more than one copy may run\n", qPrintable(LockPath()));
        return Claim::Unguarded;
    }
    const QDeadlineTimer patience(kHandOverMs);
    for (;;) {
        const int remaining =
            patience.hasExpired() ? kLateRequestMs : static_cast<int>(std::max<qint64>(1, patience.remainingTime()));
        if (!Request(SocketPath(), QStringLiteral("SHOW"), remaining).isEmpty())
            return Claim::HandedOver;
        // A copy that is ending no longer answers; once it is gone its lock
        // is free.
        if (m_pLock->tryLock(0))
            return BecomeFirst();
        if (!patience.hasExpired()) {
            QThread::msleep(kConnectRetryMs);
            continue;
        }
        // The holder lives (a dead one's lock is taken over above) but does
        // not answer: it may hang in a call to the node, for as long as it
        // lives. Waiting for it would keep this start silent as long; the
        // user is told instead, and this start ends.
        std::fprintf(stderr,
                     "quorvel: another copy is running but does not answer; this start ends\n");
        return Claim::NotAnswering;
    }
}

CSingleInstance::Claim CSingleInstance::BecomeFirst()
{
    // A socket file left by a crashed copy would stop listen().
    QLocalServer::removeServer(SocketPath());
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(SocketPath())) {
        std::fprintf(stderr, "quorvel: cannot listen on %s: %s\n", qPrintable(SocketPath()),
                     qPrintable(m_server.errorString()));
    }
    return Claim::First;
}

void CSingleInstance::StopAnswering()
{
    m_server.close();
}

void CSingleInstance::SetActivationHandler(std::function<void()> handler)
{
    m_onActivate = std::move(handler);
    if (m_onActivate && m_bActivationPending) {
        m_bActivationPending = false;
        m_onActivate();
    }
}

void CSingleInstance::SetStateProvider(std::function<QString()> provider)
{
    m_stateProvider = std::move(provider);
}

void CSingleInstance::ServeConnection(QLocalSocket *socket)
{
    auto *timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    QObject::connect(timeout, &QTimer::timeout, socket, &QLocalSocket::abort);
    timeout->start(kConnectionTimeoutMs);
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto serve = [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > kLongestRequest)
                socket->abort();
            return;
        }
        const QByteArray line = socket->readLine(kLongestRequest + 1).trimmed();
        const QString answer = Answer(QString::fromLatin1(line));
        socket->write(answer.toLatin1() + '\n');
        socket->disconnectFromServer();
    };
    QObject::connect(socket, &QLocalSocket::readyRead, socket, serve);
    // The request may have come in before the connection was taken.
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, socket, serve);
}

QString CSingleInstance::Answer(const QString &request)
{
    if (request == QLatin1String("SHOW")) {
        if (m_onActivate)
            m_onActivate();
        else
            m_bActivationPending = true;
        return QStringLiteral("OK");
    }
    if (request == QLatin1String("STATE"))
        return m_stateProvider ? m_stateProvider() : QStringLiteral("starting");
    return QStringLiteral("ERROR");
}

QString CSingleInstance::Request(const QString &socketPath, const QString &request, int timeoutMs)
{
    // One deadline for the whole exchange, however the time is spent.
    const QDeadlineTimer deadline(timeoutMs);
    auto remaining = [&deadline] { return static_cast<int>(std::max<qint64>(0, deadline.remainingTime())); };
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(remaining()))
        return {};
    socket.write(request.toLatin1() + '\n');
    if (!socket.waitForBytesWritten(remaining()))
        return {};
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() <= kLongestRequest) {
        if (!socket.waitForReadyRead(remaining()))
            break;
        answer += socket.readAll();
    }
    answer += socket.readAll();
    return QString::fromLatin1(answer).trimmed();
}
