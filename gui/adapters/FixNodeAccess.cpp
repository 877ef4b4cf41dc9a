/*
 * Passes each node call on to the process-wide access functions, except tag type lookups, which go
 * through a cache held here. Where a function shares a member's name, the leading :: is needed, as
 * the member would otherwise call itself.
 */
#include "gui/adapters/FixNodeAccess.h"

#include "ifix/FixAccess.h"

void CFixNodeAccess::SetMainWindow(std::uintptr_t window)
{
    ::SetFixMainWindow(window);
}

bool CFixNodeAccess::LoadFixLibraries()
{
    // Emptied before the load is tried, so a failed load leaves no types from an earlier one
    // either.
    m_tagTypes.Clear();
    return ::LoadFixLibraries();
}

void CFixNodeAccess::UnloadFixLibraries()
{
    // Emptied first, so no type is kept once the libraries start to go.
    m_tagTypes.Clear();
    ::UnloadFixLibraries();
}

std::string CFixNodeAccess::GetFixVersionText() { return ::GetFixVersionText(); }
int CFixNodeAccess::GetLastFixStatus() { return ::GetLastFixStatus(); }
std::string CFixNodeAccess::GetFixStatusText() { return ::GetFixStatusText(); }
std::string CFixNodeAccess::GetFixLoadFailure() { return ::GetFixLoadFailure(); }

void CFixNodeAccess::SetAlarmQueue(const std::string &queueName) { ::SetAlarmQueue(queueName); }
bool CFixNodeAccess::ReadAlarmQueue(CFixMessageArray &messages) { return ::ReadAlarmQueue(messages); }

bool CFixNodeAccess::IsAlarmAcknowledged(const std::string &node, const std::string &tag)
{
    return ::IsAlarmAcknowledged(node, tag);
}

bool CFixNodeAccess::AcknowledgeAlarm(const std::string &node, const std::string &tag)
{
    return ::AcknowledgeAlarm(node, tag);
}

int CFixNodeAccess::FindTagType(const std::string &node, const std::string &tag)
{
    return m_tagTypes.FindTagType(node, tag);
}

std::string CFixNodeAccess::GetFixDllVersions() { return ::GetFixDllVersions(); }
