#pragma once
// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes. Every test that needs real files
// takes its directory from here.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

class TempDirectory
{
public:
    // The directory's name starts with the prefix, so a directory left
    // behind tells which tests made it.
    explicit TempDirectory(std::string_view prefix = "quorvel-test")
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary directory from " + pattern);
        m_path = pattern;
    }
    ~TempDirectory()
    {
        if (m_bKeep)
            return;
        std::error_code ignored;
        // Tests may leave directories without write or read permission behind.
        GrantOwnerAll(m_path);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDirectory(const TempDirectory &) = delete;
    TempDirectory &operator=(const TempDirectory &) = delete;

    const std::string &Path() const { return m_path; }
    std::string File(const std::string &name) const { return m_path + "/" + name; }
    // Leaves the directory in place, to be looked at after a failure.
    void Keep() { m_bKeep = true; }

    static void WriteFile(const std::string &path, const std::string &contents)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << contents;
    }
    static std::string ReadFile(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    static void GrantOwnerAll(const std::filesystem::path &directory)
    {
        std::error_code ignored;
        std::filesystem::permissions(directory, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::error_code walking;
        for (std::filesystem::directory_iterator entry(directory, walking), end;
             !walking && entry != end; entry.increment(walking)) {
            if (entry->is_directory(ignored) && !entry->is_symlink(ignored))
                GrantOwnerAll(entry->path());
        }
    }

    std::string m_path;
    bool m_bKeep = false;
};
