#include "tests/support/FakeNodeAccess.h"

bool FakeNodeAccess::LoadFixLibraries()
{
    calls.push_back("Load");
    return detects;
}

void FakeNodeAccess::UnloadFixLibraries() { calls.push_back("Unload"); }

std::string FakeNodeAccess::GetFixVersionText() { return versionText; }

int FakeNodeAccess::GetLastFixStatus() { return lastStatus; }

std::string FakeNodeAccess::GetFixStatusText()
{
    const auto text = statusTexts.find(lastStatus);
    // A status without a scripted text still gives a readable one: 6510 becomes "Status 6510".
    return text != statusTexts.end() ? text->second : "Status " + std::to_string(lastStatus);
}

void FakeNodeAccess::SetAlarmQueue(const std::string &queueName)
{
    calls.push_back("SetAlarmQueue " + queueName);
}

bool FakeNodeAccess::ReadAlarmQueue(CFixMessageArray &messages)
{
    calls.push_back("Read");
    ++reads;
    if (onRead)
        onRead();
    if (queue.empty()) {
        lastStatus = emptyStatus;
        return false;
    }
    Item item = std::move(queue.front());
    queue.pop_front();
    lastStatus = item.failure;
    if (item.failure != 0)
        return false;
    for (const CFixMessage &record : item.records)
        messages.Add(record);
    return true;
}

bool FakeNodeAccess::IsAlarmAcknowledged(const std::string &node, const std::string &tag)
{
    calls.push_back("IsAck " + node + " " + tag);
    lastStatus = databaseStatus;
    return acknowledged.count(node + "|" + tag) != 0;
}

bool FakeNodeAccess::AcknowledgeAlarm(const std::string &node, const std::string &tag)
{
    calls.push_back("Ack " + node + " " + tag);
    if (knownTagsOnly) {
        const bool known = tags.count(node + "|" + tag) != 0;
        // A known tag succeeds with status 0 whatever databaseStatus holds; an unknown one reports
        // databaseStatus.
        lastStatus = known ? 0 : databaseStatus;
        if (known)
            acknowledged.insert(node + "|" + tag);
        return known;
    }
    lastStatus = databaseStatus;
    acknowledged.insert(node + "|" + tag);
    return databaseStatus == 0;
}

int FakeNodeAccess::FindTagType(const std::string &node, const std::string &tag)
{
    calls.push_back("FindTagType " + node + " " + tag);
    lastStatus = databaseStatus;
    const auto type = tagTypes.find(node + "|" + tag);
    return type != tagTypes.end() ? type->second : -1;
}

std::string FakeNodeAccess::GetFixDllVersions() { return dllVersions; }

void FakeNodeAccess::SetAcknowledged(const std::string &node, const std::string &tag)
{
    acknowledged.insert(node + "|" + tag);
}

std::vector<std::string> FakeNodeAccess::CallsStartingWith(const std::string &prefix) const
{
    std::vector<std::string> matching;
    for (const std::string &call : calls) {
        // Compares at position 0 only, so "Ack " does not pick up "IsAck N T".
        if (call.rfind(prefix, 0) == 0)
            matching.push_back(call);
    }
    return matching;
}
