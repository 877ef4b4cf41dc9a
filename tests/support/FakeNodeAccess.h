#pragma once
// A node in memory: a scripted alarm user queue, a process database of
// acknowledged alarms and tag types, and a log of every call in order.
#include "forwarding/NodeAccess.h"
#include "ifix/FixMessage.h"

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class FakeNodeAccess : public INodeAccess
{
public:
    // One queue item: its records, or a failing read with this status.
    struct Item
    {
        std::vector<CFixMessage> records;
        int failure = 0;
    };

    bool LoadFixLibraries() override;
    void UnloadFixLibraries() override;
    std::string GetFixVersionText() override;
    int GetLastFixStatus() override;
    std::string GetFixStatusText() override;
    std::string GetFixLoadFailure() override { return loadFailure; }

    void SetAlarmQueue(const std::string &queueName) override;
    bool ReadAlarmQueue(CFixMessageArray &messages) override;

    bool IsAlarmAcknowledged(const std::string &node, const std::string &tag) override;
    bool AcknowledgeAlarm(const std::string &node, const std::string &tag) override;
    int FindTagType(const std::string &node, const std::string &tag) override;

    std::string GetFixDllVersions() override;

    // Script
    void AddItem(std::vector<CFixMessage> records) { queue.push_back({std::move(records), 0}); }
    void AddFailingRead(int status) { queue.push_back({{}, status}); }
    void SetAcknowledged(const std::string &node, const std::string &tag);
    std::vector<std::string> CallsStartingWith(const std::string &prefix) const;

    bool detects = true;
    std::string loadFailure;              // why detection failed, when it does
    std::string versionText = "iFIX 5.8";
    std::deque<Item> queue;
    int emptyStatus = 6510;
    int databaseStatus = 0;               // left by the database operations
    std::map<int, std::string> statusTexts;
    std::set<std::string> acknowledged;   // "node|tag" whose B_NALM reads 0
    std::map<std::string, int> tagTypes;  // "node|tag" -> type
    // With knownTagsOnly, writes succeed only for these "node|tag" names; the
    // others fail with databaseStatus.
    bool knownTagsOnly = false;
    std::set<std::string> tags;
    std::string dllVersions = "EDA.DLL 1.0";

    // Record
    std::vector<std::string> calls;
    // Runs at every read of the queue, before it takes anything.
    std::function<void()> onRead;
    int lastStatus = 0;
    int reads = 0;
};
