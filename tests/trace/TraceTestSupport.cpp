/*
 * Points QUORVEL_PIPE_DIR at a private directory and later puts the old value back, or unsets it
 * if there was none.
 */
#include "tests/trace/TraceTestSupport.h"

#include <cstdlib>

ScopedPipeDirectory::ScopedPipeDirectory()
{
    const char *old = std::getenv("QUORVEL_PIPE_DIR");
    m_hadOld = old != nullptr;
    // Copied before setenv, which may invalidate the pointer from getenv.
    if (m_hadOld)
        m_old = old;
    setenv("QUORVEL_PIPE_DIR", m_dir.Path().c_str(), 1);
}

ScopedPipeDirectory::~ScopedPipeDirectory()
{
    if (m_hadOld)
        setenv("QUORVEL_PIPE_DIR", m_old.c_str(), 1);
    else
        unsetenv("QUORVEL_PIPE_DIR");
}
