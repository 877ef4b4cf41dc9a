#pragma once
// The simulator's two bus objects. Their slots are what the bus sees; every
// call is answered by CSimService, some of them later.
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>

class CSimService;

class CSimServerObject : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.norvicaster.Server")

public:
    explicit CSimServerObject(CSimService &service);

public Q_SLOTS:
    QString Command(const QString &text);
    uint Advise(const QDBusObjectPath &sink);
    void Unadvise(uint cookie);

private:
    CSimService &m_service;
};

class CSimControlObject : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.norvicaster.Sim.Control")

public:
    explicit CSimControlObject(CSimService &service);

public Q_SLOTS:
    QString Ack(const QString &callId, const QString &by, const QString &time, bool onNextCommand);
    QString Fire(const QString &text, bool onNextCommand);
    void SetFail(bool fail);
    void SetDelay(uint milliseconds);
    QStringList Calls();
    QStringList Commands();
    QStringList Sinks();
    void Quit();

private:
    CSimService &m_service;
};
