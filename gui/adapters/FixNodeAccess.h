#pragma once
// The node access of the running program: the process-wide node access layer,
// with the tag types it has listed kept while the libraries stay loaded.
#include "forwarding/NodeAccess.h"
#include "ifix/FixTagTypeCache.h"

#include <cstdint>

class CFixNodeAccess : public INodeAccess
{
public:
    // The handle of the window the program announces itself with (see
    // SetFixMainWindow); the front end gives it once the window exists.
    void SetMainWindow(std::uintptr_t window);

    bool LoadFixLibraries() override;
    void UnloadFixLibraries() override;
    std::string GetFixVersionText() override;
    int GetLastFixStatus() override;
    std::string GetFixStatusText() override;
    std::string GetFixLoadFailure() override;

    void SetAlarmQueue(const std::string &queueName) override;
    bool ReadAlarmQueue(CFixMessageArray &messages) override;

    bool IsAlarmAcknowledged(const std::string &node, const std::string &tag) override;
    bool AcknowledgeAlarm(const std::string &node, const std::string &tag) override;
    int FindTagType(const std::string &node, const std::string &tag) override;

    std::string GetFixDllVersions() override;

private:
    CFixTagTypeCache m_tagTypes;
};
