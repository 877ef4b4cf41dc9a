#pragma once
// The simulator's command line: what to do, with which values.
#include <QString>
#include <QStringList>

enum class SimAction
{
    Serve,
    Help,
    Ack,
    Event,
    Fail,
    Delay,
    Calls,
    Commands,
    Sinks,
    Quit,
};

struct SimOptions
{
    SimAction action = SimAction::Serve;
    // serve
    bool bFail = false;
    unsigned nDelayMs = 0;
    QString strLogFile;
    bool bBare = false;
    // ack and event
    QString strCallId;
    QString strBy = QStringLiteral("Operator");
    QString strTime;      // empty: now
    QString strEventText;
    bool bOnNextCommand = false;
    // fail on|off, delay MS: bFail, nDelayMs
};

// Reads the arguments after the program name, with the environment's
// defaults for serving. False with a message in error when they make no
// sense.
bool ParseSimOptions(const QStringList &arguments, SimOptions &options, QString &error);

QString SimUsage();
