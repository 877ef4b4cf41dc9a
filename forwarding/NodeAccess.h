#pragma once
// What the window logic and the forwarding need of the node: detection, the
// alarm user queue, the process database and the version list. The program
// uses CFixNodeAccess, which calls the node access layer; tests use a fake.
#include <string>

class CFixMessageArray;

class INodeAccess
{
public:
    virtual ~INodeAccess() = default;

    virtual bool LoadFixLibraries() = 0;
    virtual void UnloadFixLibraries() = 0;
    virtual std::string GetFixVersionText() = 0;
    virtual int GetLastFixStatus() = 0;
    virtual std::string GetFixStatusText() = 0;
    // Why the last detection failed (the library missing or not loadable,
    // and the system's reason); empty when it succeeded.
    virtual std::string GetFixLoadFailure() = 0;

    virtual void SetAlarmQueue(const std::string &queueName) = 0;
    virtual bool ReadAlarmQueue(CFixMessageArray &messages) = 0;

    virtual bool IsAlarmAcknowledged(const std::string &node, const std::string &tag) = 0;
    virtual bool AcknowledgeAlarm(const std::string &node, const std::string &tag) = 0;
    virtual int FindTagType(const std::string &node, const std::string &tag) = 0;

    virtual std::string GetFixDllVersions() = 0;
};
