#include "sim/paging/SimCommand.h"

#include <QRegularExpression>

namespace {

// Quoted texts are taken as they stand: the area and the call id hold no
// quote, the message text may hold anything.
constexpr const char *kSend2Pattern =
    R"re(^\[send2\("([^"]*)","(.*)","(.*)",(-?\d+),"([^"]*)","([^"]*)",(.*)\)\]\z)re";
constexpr const char *kCallIdPattern = R"re(^\[%1\((.*)\)\]\z)re";

QRegularExpressionMatch MatchWhole(const QString &pattern, const QString &text)
{
    const QRegularExpression expression(pattern, QRegularExpression::DotMatchesEverythingOption);
    return expression.match(text);
}

SimCommand Invalid(const QString &error)
{
    SimCommand command;
    command.strError = error;
    return command;
}

} // namespace

SimCommand ParseSimCommand(const QString &text)
{
    SimCommand command;
    if (text == QLatin1String("[exit()]")) {
        command.kind = SimCommandKind::Exit;
        return command;
    }
    if (text.startsWith(QLatin1String("[send2("))) {
        const auto match = MatchWhole(QString::fromLatin1(kSend2Pattern), text);
        if (!match.hasMatch())
            return Invalid(QStringLiteral(
                "send2 wants seven arguments: [send2(\"area\",\"text\",\"\",priority,\"sender\",\"call id\",)]"));
        bool ok = false;
        command.nPriority = match.captured(4).toLongLong(&ok);
        if (!ok)
            return Invalid(QStringLiteral("send2: the priority %1 is out of range").arg(match.captured(4)));
        command.kind = SimCommandKind::Send2;
        command.strArea = match.captured(1);
        command.strText = match.captured(2);
        command.strThird = match.captured(3);
        command.strSender = match.captured(5);
        command.strCallId = match.captured(6);
        command.strLast = match.captured(7);
        return command;
    }
    for (const auto &[name, kind] : {std::pair{QStringLiteral("SignCid"), SimCommandKind::SignCid},
                                     std::pair{QStringLiteral("AbortCid"), SimCommandKind::AbortCid}}) {
        if (!text.startsWith(QLatin1Char('[') + name + QLatin1Char('(')))
            continue;
        const auto match = MatchWhole(QString::fromLatin1(kCallIdPattern).arg(name), text);
        if (!match.hasMatch())
            return Invalid(QStringLiteral("%1 wants one call id: [%1(node|tag)]").arg(name));
        command.kind = kind;
        command.strCallId = match.captured(1);
        return command;
    }
    return Invalid(QStringLiteral("unknown command (known: send2, SignCid, AbortCid, exit)"));
}
