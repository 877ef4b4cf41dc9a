#pragma once
// The bus object behind one advised sink: it receives HandleEvent from the
// server and passes the text to the program's sink on the main thread.
#include "server/PagingServer.h"

#include <QDBusContext>
#include <QObject>
#include <QString>

class CDBusEventSink : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.norvicaster.Events")

public:
    // Only calls whose sender is allowedSender (a unique bus name) reach
    // events; anyone else is refused with AccessDenied.
    CDBusEventSink(IServerEvents *events, const QString &allowedSender);

    // After this, calls are still answered but passed on to nobody.
    void Revoke();
    // True while a call is being passed on; the object must not be deleted
    // then, since the call returns into it.
    bool IsDispatching() const;

public Q_SLOTS:
    int HandleEvent(const QString &text);

private:
    IServerEvents *m_pEvents;
    QString m_strAllowedSender;
    int m_nDispatchDepth = 0;
};
