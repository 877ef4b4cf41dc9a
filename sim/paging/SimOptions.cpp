/*
 * Turns the argument list into a filled SimOptions or an error message, and builds the help text.
 * ParseSimOptions looks at the first argument to pick the action and hands the rest to the parser
 * for that action. The small helpers convert single values and set their result only on success.
 * After a false return the options may be half filled, so a caller can use them only after true.
 */
#include "sim/paging/SimOptions.h"

#include "sim/paging/SimContract.h"
#include "sim/paging/shared/SimUsageText.h"

#include <QRegularExpression>
#include <string>

namespace {

bool ParseDelay(const QString &text, unsigned &delayMs, QString &error)
{
    // The pattern admits 1 to 9 plain digits, so a sign, a letter or an empty text is refused and
    // the largest value, 999999999, still fits in 32 bits. The upper limit is checked afterwards,
    // and delayMs keeps its old value on failure.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    bool ok = digits.match(text).hasMatch();
    const unsigned value = ok ? text.toUInt(&ok) : 0;
    if (!ok || value > NorvicasterSim::kMaxDelayMs) {
        error = QStringLiteral("the delay must be a number of milliseconds from 0 to %1, not '%2'")
                    .arg(NorvicasterSim::kMaxDelayMs)
                    .arg(text);
        return false;
    }
    delayMs = value;
    return true;
}

bool ParseSwitch(const QString &text, bool &value, QString &error, const QString &what)
{
    // Case does not matter: ON, Yes and 1 switch on alike. An unknown word leaves value as it was,
    // and what names the setting in the message.
    const QString lower = text.toLower();
    if (lower == QLatin1String("on") || lower == QLatin1String("1") || lower == QLatin1String("yes")
        || lower == QLatin1String("true")) {
        value = true;
        return true;
    }
    if (lower == QLatin1String("off") || lower == QLatin1String("0") || lower == QLatin1String("no")
        || lower == QLatin1String("false")) {
        value = false;
        return true;
    }
    error = QStringLiteral("%1 must be on or off, not '%2'").arg(what, text);
    return false;
}

// Takes the value of an option that needs one.
bool TakeValue(const QStringList &arguments, qsizetype &i, QString &value, QString &error)
{
    // On entry i stands on the option's name and on success it is left on the value, so the
    // caller's loop steps past both. The value is taken as it stands: in '--log --bare' the log
    // file is named --bare.
    if (i + 1 >= arguments.size()) {
        error = QStringLiteral("%1 needs a value").arg(arguments[i]);
        return false;
    }
    value = arguments[++i];
    return true;
}

bool ParseServe(const QStringList &arguments, SimOptions &options, QString &error)
{
    // The environment is read first, so that --delay and --log in the loop below replace its
    // values. A malformed variable stops the parse even if an argument would have replaced it, and
    // an empty one counts as unset. --fail can only switch on, so no argument undoes a variable
    // that says on.
    const QString failFromEnvironment = qEnvironmentVariable("NORVICASTER_SIM_FAIL");
    if (!failFromEnvironment.isEmpty()
        && !ParseSwitch(failFromEnvironment, options.bFail, error, QStringLiteral("NORVICASTER_SIM_FAIL")))
        return false;
    const QString delayFromEnvironment = qEnvironmentVariable("NORVICASTER_SIM_DELAY");
    if (!delayFromEnvironment.isEmpty() && !ParseDelay(delayFromEnvironment, options.nDelayMs, error)) {
        // ParseDelay's message does not say where the text came from, so the variable's name is
        // put in front.
        error = QStringLiteral("NORVICASTER_SIM_DELAY: ") + error;
        return false;
    }
    options.strLogFile = qEnvironmentVariable("NORVICASTER_SIM_LOG");

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        QString value;
        if (argument == QLatin1String("--fail")) {
            options.bFail = true;
        } else if (argument == QLatin1String("--bare")) {
            options.bBare = true;
        } else if (argument == QLatin1String("--delay")) {
            if (!TakeValue(arguments, i, value, error) || !ParseDelay(value, options.nDelayMs, error))
                return false;
        } else if (argument == QLatin1String("--log")) {
            if (!TakeValue(arguments, i, options.strLogFile, error))
                return false;
        } else {
            error = QStringLiteral("serve does not know '%1'").arg(argument);
            return false;
        }
    }
    return true;
}

bool ParseAckOrEvent(const QStringList &arguments, SimOptions &options, QString &error)
{
    // The caller has to set the action first, since it decides which options are known: for event,
    // --by and --at fall through to the refusal of unknown options.
    const bool ack = options.action == SimAction::Ack;
    QStringList positional;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--on-next-command")) {
            options.bOnNextCommand = true;
        } else if (ack && argument == QLatin1String("--by")) {
            if (!TakeValue(arguments, i, options.strBy, error))
                return false;
        } else if (ack && argument == QLatin1String("--at")) {
            if (!TakeValue(arguments, i, options.strTime, error))
                return false;
        } else if (argument.startsWith(QLatin1String("--"))) {
            error = QStringLiteral("%1 does not know '%2'").arg(ack ? QStringLiteral("ack") : QStringLiteral("event"), argument);
            return false;
        } else {
            positional << argument;
        }
    }
    // An event text of several words has to arrive as one argument; unquoted, 'event two words'
    // gives two positionals and is refused. A single dash does not make an option here, so -x
    // counts as a positional.
    if (positional.size() != 1) {
        error = ack ? QStringLiteral("ack needs exactly one call id, such as SCADA1|T1")
                    : QStringLiteral("event needs exactly one text (quote it)");
        return false;
    }
    (ack ? options.strCallId : options.strEventText) = positional.first();
    return true;
}

} // namespace

bool ParseSimOptions(const QStringList &arguments, SimOptions &options, QString &error)
{
    // Starting from the defaults keeps values of an earlier parse out and sets the action to
    // Serve, which ParseServe relies on without setting it.
    options = SimOptions{};
    if (arguments.isEmpty() || arguments.first().startsWith(QLatin1String("--"))) {
        // Help wins over whatever else stands in the list, even options that ParseServe would
        // refuse. Without it, '--bare' means the same as 'serve --bare'.
        if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
            options.action = SimAction::Help;
            return true;
        }
        return ParseServe(arguments, options, error);
    }
    const QString command = arguments.first();
    const QStringList rest = arguments.mid(1);
    if (command == QLatin1String("-h") || command == QLatin1String("help")) {
        options.action = SimAction::Help;
        return true;
    }
    if (command == QLatin1String("serve"))
        return ParseServe(rest, options, error);
    if (command == QLatin1String("ack") || command == QLatin1String("event")) {
        options.action = command == QLatin1String("ack") ? SimAction::Ack : SimAction::Event;
        return ParseAckOrEvent(rest, options, error);
    }
    if (command == QLatin1String("fail")) {
        options.action = SimAction::Fail;
        if (rest.size() != 1) {
            error = QStringLiteral("fail needs on or off");
            return false;
        }
        return ParseSwitch(rest.first(), options.bFail, error, QStringLiteral("fail"));
    }
    if (command == QLatin1String("delay")) {
        options.action = SimAction::Delay;
        if (rest.size() != 1) {
            error = QStringLiteral("delay needs a number of milliseconds");
            return false;
        }
        return ParseDelay(rest.first(), options.nDelayMs, error);
    }
    // These commands differ only in their action, so the parser needs just one more entry here for
    // another command without arguments.
    const struct
    {
        const char *name;
        SimAction action;
    } plain[] = {{"calls", SimAction::Calls},
                 {"commands", SimAction::Commands},
                 {"sinks", SimAction::Sinks},
                 {"quit", SimAction::Quit}};
    for (const auto &entry : plain) {
        if (command != QLatin1String(entry.name))
            continue;
        if (!rest.isEmpty()) {
            error = QStringLiteral("%1 takes no arguments").arg(command);
            return false;
        }
        options.action = entry.action;
        return true;
    }
    error = QStringLiteral("unknown command '%1'").arg(command);
    return false;
}

QString SimUsage()
{
    // The first piece is made a std::string because + cannot join two literals; literals with no +
    // between them are joined by the compiler. The --bare and quit lines follow directly on a
    // shared block, so those blocks have to end with a line break.
    const std::string usage = std::string(
        "Usage: norvicaster-sim [serve] [--fail] [--delay MS] [--log FILE] [--bare]\n")
        + simcore::kControlUsageLines
        + "\n"
          "A simulated Norvicaster paging server on the D-Bus session bus, under the\n"
          "name com.norvicaster.Server. 'serve' (the default) runs the server and\n"
          "prints one line for every command it receives; the other forms control a\n"
          "server that is running.\n"
          "\n"
          "Serving:\n"
        + simcore::kServeOptions
        + "  --bare          own the name but offer no server object (a broken server)\n"
          "\n"
        + simcore::kControlCommands
        + "  quit            stop the server\n"
          "\n"
          "Environment:\n"
          "  DBUS_SESSION_BUS_ADDRESS  the session bus\n"
        + simcore::kServeEnvironment
        + "\n"
        + simcore::kExitStatus;
    return QString::fromStdString(usage);
}
