#pragma once
// A system log that keeps what is written to it, level and text.
#include "platform/SystemLog.h"

#include <string>
#include <utility>
#include <vector>

class RecordingSystemLog : public platform::ISystemLog
{
public:
    // answer: what Write says, as a log that can or cannot be written.
    explicit RecordingSystemLog(bool answer = true) : m_bAnswer(answer) {}

    bool Write(platform::SystemLogLevel level, unsigned, const std::string &text) override
    {
        entries.push_back({level, text});
        return m_bAnswer;
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto &entry : entries)
            texts.push_back(entry.second);
        return texts;
    }

    std::vector<std::pair<platform::SystemLogLevel, std::string>> entries;

private:
    bool m_bAnswer;
};
