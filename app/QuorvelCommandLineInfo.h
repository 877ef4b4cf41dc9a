#pragma once
// The command line's switches: HIDE, DELAY:<seconds> and DEBUG, in any
// letter case, each after '/' or '-'. Everything else is ignored.
#include <string>

class CQuorvelApp;

class CQuorvelCommandLineInfo
{
public:
    // The results go into app.
    explicit CQuorvelCommandLineInfo(CQuorvelApp &app);

    // Called once per argument, in order; a switch arrives without its '/'
    // or '-'. isLast is not used.
    void ParseArgument(const std::string &text, bool isSwitch, bool isLast);

private:
    CQuorvelApp &m_app;
};
