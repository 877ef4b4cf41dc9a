/*
 * Passes bus calls on to one shared CSimService, which must outlive both objects. Slots that hand
 * over message() have their reply sent later by the service; the others are answered when they
 * return. Since message() is valid only during a bus call, the delayed slots cannot be used as
 * plain functions.
 */
#include "sim/paging/SimBusObjects.h"

#include "sim/paging/SimContract.h"
#include "sim/paging/SimService.h"

#include <QCoreApplication>
#include <QTimer>

CSimServerObject::CSimServerObject(CSimService &service) : m_service(service)
{
    // The bus looks slot parameter types up by id; this one is not known
    // until someone asks for it.
    qRegisterMetaType<QDBusObjectPath>();
}

QString CSimServerObject::Command(const QString &text)
{
    // Once the reply is delayed, Qt ignores the return value, so the empty string below never
    // reaches the caller.
    setDelayedReply(true);
    m_service.Command(message(), text);
    return {};
}

uint CSimServerObject::Advise(const QDBusObjectPath &sink)
{
    setDelayedReply(true);
    m_service.Advise(message(), sink.path());
    // A placeholder for the ignored return value, not a cookie.
    return 0;
}

void CSimServerObject::Unadvise(uint cookie)
{
    setDelayedReply(true);
    m_service.Unadvise(message(), cookie);
}

CSimControlObject::CSimControlObject(CSimService &service) : m_service(service)
{
}

QString CSimControlObject::Ack(const QString &callId, const QString &by, const QString &time,
                               bool onNextCommand)
{
    setDelayedReply(true);
    m_service.Ack(message(), callId, by, time, onNextCommand);
    return {};
}

QString CSimControlObject::Fire(const QString &text, bool onNextCommand)
{
    setDelayedReply(true);
    m_service.Fire(message(), text, onNextCommand);
    return {};
}

void CSimControlObject::SetFail(bool fail)
{
    m_service.SetFail(fail);
}

void CSimControlObject::SetDelay(uint milliseconds)
{
    // The limit itself is accepted. A larger value gets an error reply and leaves the current
    // delay unchanged.
    if (milliseconds > NorvicasterSim::kMaxDelayMs) {
        sendErrorReply(QLatin1String(NorvicasterSim::kErrorInvalidArgs),
                       QStringLiteral("the delay may be at most %1 ms").arg(NorvicasterSim::kMaxDelayMs));
        return;
    }
    m_service.SetDelay(milliseconds);
}

QStringList CSimControlObject::Calls()
{
    return m_service.Calls();
}

QStringList CSimControlObject::Commands()
{
    return m_service.Commands();
}

QStringList CSimControlObject::Sinks()
{
    return m_service.Sinks();
}

// The timer fires from a later pass of the event loop, once this slot has returned.
void CSimControlObject::Quit()
{
    // Reply first, then leave the event loop.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}
