#pragma once
// A system log in memory: every entry's level and text, in order.
#include "platform/SystemLog.h"

#include <string>
#include <utility>
#include <vector>

class RecordingSystemLog : public platform::ISystemLog
{
public:
    bool Write(platform::SystemLogLevel level, unsigned, const std::string &text) override
    {
        entries.push_back({level, text});
        return false; // as with a log that cannot be written: nothing changes
    }
    std::vector<std::pair<platform::SystemLogLevel, std::string>> entries;
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto &entry : entries)
            texts.push_back(entry.second);
        return texts;
    }
};
