#pragma once
// The forwarding with its hand-over to the server recorded. duringSend runs
// inside the hand-over, where the real server may deliver its events.
#include "forwarding/AlarmForwarder.h"

#include <functional>
#include <string>
#include <vector>

class RecordingForwarder : public CAlarmForwarder
{
public:
    using CAlarmForwarder::CAlarmForwarder;

    bool SendServerCommand(const std::string &text) override
    {
        commands.push_back(text);
        if (duringSend)
            duringSend(text);
        return true;
    }

    // As it was sent, unless returnedText says how the link changes it.
    std::string ReturnedServerText(const std::string &sent) const override
    {
        return returnedText ? returnedText(sent) : sent;
    }

    std::vector<std::string> commands;
    std::function<void(const std::string &)> duringSend;
    std::function<std::string(const std::string &)> returnedText;
};
