#pragma once
// One copy of the program per user session. The first copy holds a lock
// file and listens on a local socket, both in the user's runtime directory;
// a later start finds the lock held, asks the first copy over the socket to
// show, restore and raise its window, and ends. A lock left behind by a copy
// that crashed belongs to a dead process and is taken over. A copy that
// holds the lock and does not answer within a few seconds (it hangs, or it
// is ending) is reported to the user, and the later start ends.
//
// The socket speaks one line each way:
//   "SHOW"  -> the first copy brings its window forward; answer "OK"
//   "STATE" -> answer "visible=<0|1> minimized=<0|1>"
#include <QLocalServer>
#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>

class QLocalSocket;

class CSingleInstance
{
public:
    enum class Claim
    {
        // This is the first copy; it now serves later starts.
        First,
        // Another copy runs and was asked to come forward.
        HandedOver,
        // The runtime directory cannot hold the lock, or is not the user's
        // own (owned by another user, or open to others): run without the
        // rule. Each copy keeps a journal of its own all the same.
        Unguarded,
        // A live copy holds the lock but did not answer within the hand-over
        // time: this start tells the user and ends.
        NotAnswering,
    };

    // directory: where the lock and the socket live (the runtime directory
    // by default).
    explicit CSingleInstance(QString directory = DefaultDirectory());
    ~CSingleInstance();

    Claim ClaimInstance();

    // What the first copy does when a later start asks it to come forward;
    // a request that arrives before there is a handler waits for it.
    void SetActivationHandler(std::function<void()> handler);
    // The window state reported to "STATE".
    void SetStateProvider(std::function<QString()> provider);
    // This copy is ending: later starts get no answer from it.
    void StopAnswering();

    QString SocketPath() const;
    QString LockPath() const;

    // $XDG_RUNTIME_DIR, or the per-user directory Qt names when it is unset
    // (/tmp/runtime-USER).
    static QString DefaultDirectory();

    // The client side: sends one request line to the copy that serves
    // socketPath and returns its answer, or an empty text.
    static QString Request(const QString &socketPath, const QString &request, int timeoutMs);

private:
    Claim BecomeFirst();
    void ServeConnection(QLocalSocket *socket);
    QString Answer(const QString &request);

    QString m_strDirectory;
    std::unique_ptr<QLockFile> m_pLock;
    QLocalServer m_server;
    std::function<void()> m_onActivate;
    std::function<QString()> m_stateProvider;
    bool m_bActivationPending = false;
};
