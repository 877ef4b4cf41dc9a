#pragma once
// A private pipe directory per test, and a clock the test sets.
#include "tests/support/TempDirectory.h"

#include <cstdint>
#include <string>

class ScopedPipeDirectory
{
public:
    // Creates a fresh directory and points QUORVEL_PIPE_DIR at it.
    ScopedPipeDirectory();
    // Removes it with everything in it and restores the variable.
    ~ScopedPipeDirectory();
    ScopedPipeDirectory(const ScopedPipeDirectory &) = delete;
    ScopedPipeDirectory &operator=(const ScopedPipeDirectory &) = delete;

    const std::string &Path() const { return m_dir.Path(); }
    // Where the channel looks for the trace server "." in this directory.
    std::string LocalSocket() const { return m_dir.File("veltrano.VIGL4"); }

private:
    TempDirectory m_dir{"quorvel-trace-test"};
    bool m_hadOld = false;
    std::string m_old;
};

struct FakeClock
{
    std::uint32_t now = 0;
    int reads = 0;
    std::uint32_t Read()
    {
        ++reads;
        return now;
    }
};
