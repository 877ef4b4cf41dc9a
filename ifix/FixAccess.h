#pragma once
// The node access layer: detection and loading of the node's client libraries,
// the alarm user queue reader, the process database and the version list.
// Process-wide state, like the libraries it stands for.
#include <cstdint>
#include <string>

class CFixMessageArray;

// Detection and loading
// The main window's handle, given to the node when the program announces
// and withdraws itself; 0 (the default) where there is none.
void SetFixMainWindow(std::uintptr_t window);
bool LoadFixLibraries();
void UnloadFixLibraries();
std::uint32_t GetFixVersion();          // major in the high 16 bits, minor in the low
std::string GetFixVersionText();
int GetLastFixStatus();
std::string GetFixStatusText();         // text of the last status, at most 79 characters
// Why the last detection failed: the library that is missing or could not
// be loaded, the system's reason and, for a library of the other bitness,
// which program it needs. Empty when it succeeded.
std::string GetFixLoadFailure();

// Alarm user queue
void SetAlarmQueue(const std::string &queueName);
bool ReadAlarmQueue(CFixMessageArray &messages);

// Process database
bool IsAlarmAcknowledged(const std::string &node, const std::string &tag);
bool AcknowledgeAlarm(const std::string &node, const std::string &tag);
int FindTagType(const std::string &node, const std::string &tag);

// Version list
std::string GetFixDllVersions();
std::string GetFileVersionString(const std::string &path, const std::string &key);
std::string GetFileDateText(const std::string &path);
