// norvicaster-sim: a paging server to run and test the program against.
#include "sim/paging/SimControlClient.h"
#include "sim/paging/SimServe.h"
#include "sim/paging/shared/SimOptions.h"

#include <QCoreApplication>
#include <cstdio>
#include <string>
#include <vector>

// Parses first, then carries out exactly one action; its result becomes the exit status.
int main(int argc, char **argv)
{
    // QCoreApplication::arguments() needs an application object to exist, so this comes before it.
    QCoreApplication app(argc, argv);
    std::vector<std::string> arguments;
    // mid(1) drops the program name, since the parser takes the first element as the command word.
    for (const QString &argument : QCoreApplication::arguments().mid(1))
        arguments.push_back(argument.toStdString());
    SimOptions options;
    std::string error;
    if (!ParseSimOptions(
            arguments, SimPlatform::Bus,
            [](const char *name) { return qEnvironmentVariable(name).toStdString(); }, options,
            error)) {
        std::fprintf(stderr, "norvicaster-sim: %s\nTry 'norvicaster-sim --help'.\n",
                     QString::fromStdString(error).toLocal8Bit().constData());
        return 2;
    }
    switch (options.action) {
    case SimAction::Help:
        std::fputs(SimUsage(SimPlatform::Bus).c_str(), stdout);
        return 0;
    case SimAction::Serve:
        return RunSimServer(options);
    // On the bus the parser gives Help, Serve or a control action, so what lands here is meant for
    // a running server.
    default:
        return RunSimControl(options);
    }
}
