#pragma once
// The commands the paging server accepts, as parsed by the simulator.
#include <QString>

enum class SimCommandKind
{
    Send2,
    SignCid,
    AbortCid,
    Exit,
    Invalid,
};

struct SimCommand
{
    SimCommandKind kind = SimCommandKind::Invalid;
    // send2: its seven arguments.
    QString strArea;
    QString strText;
    QString strThird;
    qint64 nPriority = 0;
    QString strSender;
    QString strCallId;   // also the argument of SignCid and AbortCid
    QString strLast;
    // Invalid: why.
    QString strError;
};

// Texts are inserted into the commands without escaping, so a message text
// may itself hold "," and quotes: the fixed arguments around it decide.
SimCommand ParseSimCommand(const QString &text);
