/*
 * Creates a uniquely named directory on construction and deletes it on destruction, with m_path as
 * the only state. An empty m_path means creation failed, so a caller checks Path() before it
 * builds names with File().
 */
#pragma once
// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

class TempDirectory
{
public:
    TempDirectory()
    {
        // mkdtemp replaces the six X characters in place, so it needs this writable string and not
        // a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~TempDirectory()
    {
        // The error_code overloads keep filesystem failures from throwing out of the destructor.
        std::error_code ignored;
        if (!m_path.empty()) {
            // Tests may leave directories without write permission behind.
            std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    // A copy would remove the directory while the other object still uses it.
    TempDirectory(const TempDirectory &) = delete;
    TempDirectory &operator=(const TempDirectory &) = delete;

    const std::string &Path() const { return m_path; }
    std::string File(const std::string &name) const { return m_path + "/" + name; }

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
    std::string m_path;
};
