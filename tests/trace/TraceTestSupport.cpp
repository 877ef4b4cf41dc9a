#include "tests/trace/TraceTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

ScopedPipeDirectory::ScopedPipeDirectory()
{
    const char *old = std::getenv("QUORVEL_PIPE_DIR");
    m_hadOld = old != nullptr;
    if (m_hadOld)
        m_old = old;
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-trace-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary directory");
    m_path = pattern;
    setenv("QUORVEL_PIPE_DIR", m_path.c_str(), 1);
}

ScopedPipeDirectory::~ScopedPipeDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
    if (m_hadOld)
        setenv("QUORVEL_PIPE_DIR", m_old.c_str(), 1);
    else
        unsetenv("QUORVEL_PIPE_DIR");
}
