/*
 * Carries parsed commands from the shared parser's standard types over to Qt ones. ParseSimCommand
 * passes the text on as UTF-8, maps the kind through KindOf and copies the fields, leaving the
 * decision on what a text means to the shared parser.
 */
#include "sim/paging/SimCommand.h"

#include "sim/paging/shared/SimCommandGrammar.h"

namespace {

SimCommandKind KindOf(simcore::CommandKind kind)
{
    switch (kind) {
    case simcore::CommandKind::Send2:
        return SimCommandKind::Send2;
    case simcore::CommandKind::SignCid:
        return SimCommandKind::SignCid;
    case simcore::CommandKind::AbortCid:
        return SimCommandKind::AbortCid;
    case simcore::CommandKind::Exit:
        return SimCommandKind::Exit;
    // Leaves the switch for the common return, so a kind without a case here also comes out as
    // Invalid.
    case simcore::CommandKind::Invalid:
        break;
    }
    return SimCommandKind::Invalid;
}

} // namespace

// The grammar is the one both simulators share; here in UTF-8.
SimCommand ParseSimCommand(const QString &text)
{
    const simcore::Command plain = simcore::ParseCommand(text.toStdString());
    SimCommand command;
    // The fields below are copied whatever the kind is, strError included.
    command.kind = KindOf(plain.kind);
    command.strArea = QString::fromStdString(plain.strArea);
    command.strText = QString::fromStdString(plain.strText);
    command.strThird = QString::fromStdString(plain.strThird);
    command.nPriority = plain.nPriority;
    command.strSender = QString::fromStdString(plain.strSender);
    command.strCallId = QString::fromStdString(plain.strCallId);
    command.strLast = QString::fromStdString(plain.strLast);
    command.strError = QString::fromStdString(plain.strError);
    return command;
}
