// Arbitrary command lines (arguments split at NUL bytes) through the
// start-up's switch handling, checked against what the switches mean: HIDE
// and DEBUG only as whole switches in any letter case, a start delay always
// within 0 to 120 seconds and untouched without a DELAY: switch.
#include "app/QuorvelApp.h"
#include "app/QuorvelCommandLineInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Upper(std::string text)
{
    for (char &c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back() += static_cast<char>(data[i]);
    }

    bool hide = false;
    bool debug = false;
    bool delay = false;
    for (const std::string &argument : arguments) {
        if (argument.empty() || (argument[0] != '/' && argument[0] != '-'))
            continue;
        const std::string name = Upper(argument.substr(1));
        hide = hide || name == "HIDE";
        debug = debug || name == "DEBUG";
        delay = delay || name.rfind("DELAY:", 0) == 0;
    }

    CQuorvelApp app;
    CQuorvelCommandLineInfo info(app);
    app.ParseCommandLine(info, arguments);

    Check(app.m_bDebug == debug);
    Check((app.m_nCmdShow == ShowCommand::Hide) == hide);
    Check(app.m_nStartDelay >= 0 && app.m_nStartDelay <= 120);
    if (!delay)
        Check(app.m_nStartDelay == 0);
    return 0;
}
