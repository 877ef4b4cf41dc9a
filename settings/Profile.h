#pragma once
// The profile file (INI format) beside the program file. Every read asks the
// file and every write goes to it at once; nothing is cached.
#include <string>

class CProfile
{
public:
    // Without a path: the program file's path with the extension "cfg".
    CProfile();
    explicit CProfile(std::string path);

    const std::string &GetPath() const { return m_strPath; }

    int GetInt(const std::string &section, const std::string &key, int defaultValue) const;
    std::string GetString(const std::string &section, const std::string &key,
                          const std::string &defaultValue) const;
    bool WriteString(const std::string &section, const std::string &key, const std::string &value);

private:
    std::string m_strPath;
};

class CSection
{
public:
    CSection(CProfile &profile, std::string name);

    int GetInt(const std::string &key, int &target, int defaultValue) const;
    void GetString(const std::string &key, std::string &target, const std::string &defaultValue) const;
    bool WriteInt(const std::string &key, int value);
    bool WriteString(const std::string &key, const std::string &value);

private:
    CProfile *m_pProfile;
    std::string m_strName;
};
