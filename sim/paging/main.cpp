// norvicaster-sim: a paging server to run and test the program against.
#include "sim/paging/SimControlClient.h"
#include "sim/paging/SimOptions.h"
#include "sim/paging/SimServe.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SimOptions options;
    QString error;
    if (!ParseSimOptions(QCoreApplication::arguments().mid(1), options, error)) {
        std::fprintf(stderr, "norvicaster-sim: %s\nTry 'norvicaster-sim --help'.\n",
                     error.toLocal8Bit().constData());
        return 2;
    }
    switch (options.action) {
    case SimAction::Help:
        std::fputs(SimUsage().toLocal8Bit().constData(), stdout);
        return 0;
    case SimAction::Serve:
        return RunSimServer(options);
    default:
        return RunSimControl(options);
    }
}
