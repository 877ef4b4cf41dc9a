#pragma once
// The profile file (INI format) beside the program file. Every read asks the
// file and every write goes to it at once, nothing cached; a write that
// finds another writer holding the profile's lock is made by the profile
// writer's thread as soon as the lock is free (settings/ProfileWriter.h),
// so that no write waits on the caller's thread.
#include "platform/PrivateProfile.h"
#include "util/RuntimeClass.h"

#include <string>
#include <vector>

class CProfile : public CObject
{
public:
    // Without a path: the program file's path with the extension "cfg".
    CProfile();
    explicit CProfile(std::string path);
    ~CProfile() override;

    const std::string &GetPath() const { return m_strPath; }

    int GetInt(const std::string &section, const std::string &key, int defaultValue) const;
    // Values of up to 59999 characters are read whole; longer ones are cut.
    std::string GetString(const std::string &section, const std::string &key,
                          const std::string &defaultValue) const;
    // Every carriage return and line feed of the value is written as a blank.
    // Between BeginWrites and EndWrites the write is only gathered, and true.
    // True as well when the write waits for the lock; a late failure shows
    // in CProfileWriter::TakeLateFailure.
    [[nodiscard]] bool WriteString(const std::string &section, const std::string &key,
                                   const std::string &value);

    // The writes from here to EndWrites (or to the profile's end) go to the
    // file together, in one read-modify-write: other writers see all of them
    // or none, and a change of many keys waits at most once for another
    // writer's lock. EndWrites is false when one of them was not stored.
    void BeginWrites();
    [[nodiscard]] bool EndWrites();

private:
    std::string m_strPath;
    bool m_bGathering = false;
    std::vector<platform::ProfileEntry> m_pending;
};

// One section of a profile; the profile must outlive it.
class CSection : public CObject
{
public:
    CSection(CProfile &profile, std::string name);
    ~CSection() override;

    int GetInt(const std::string &key, int &target, int defaultValue) const;
    void GetString(const std::string &key, std::string &target, const std::string &defaultValue) const;
    [[nodiscard]] bool WriteInt(const std::string &key, int value);
    // A value that a reader would change (blanks at either end, or enclosed in
    // a pair of quotes) is written between double quotes, so it reads back
    // as it was.
    [[nodiscard]] bool WriteString(const std::string &key, const std::string &value);

private:
    CProfile *m_pProfile;
    std::string m_strName;
};
