#pragma once
// Shared set-up of the node access tests: the private directory tree, the
// two flavours of the simulated node libraries, and a fresh node database.
#include "sim/ifix/NodeStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char *kTestRootEnvironment = "QUORVEL_IFIX_TEST_ROOT";

std::filesystem::path TestRoot();
std::filesystem::path ProgramDir();   // where the running test program lies
std::filesystem::path SearchDir();    // on LD_LIBRARY_PATH

// The file name of the running test program.
std::string ProgramFileName();
// A path of the build tree (as CMake gives it) as this system names it.
std::filesystem::path BuildTreePath(const char *path);
// Runs a program with the arguments, its output and errors into 'output';
// its exit code, or -1 when it did not end normally.
int RunProgram(const std::string &program, const std::vector<std::string> &arguments, std::string &output);

enum class Flavour { Ifix, Fix32 };

// Copies the eight libraries of a flavour into a directory, leaving out one.
void InstallLibraries(Flavour flavour, const std::filesystem::path &directory,
                      const std::string &leaveOut = std::string());

// Writes a minimal ELF file; with a block, it carries it as its ".versioninfo" section.
void WriteElfFile(const std::filesystem::path &path,
                  const std::optional<std::vector<unsigned char>> &versionBlock);

// Sets a file's modification time to noon, local time, of a date.
void SetFileDate(const std::filesystem::path &path, int year, int month, int day);

// Forgets everything the access layer holds: libraries, marker, queue, status.
void ResetFixAccess();

class FixNodeTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Installs a flavour in the program directory and runs the detection.
    void LoadNode(Flavour flavour);

    std::vector<std::string> CallLog() const;
    void ClearCallLog() const;
    // Lines of the call log that begin with the prefix.
    int CountCalls(const std::string &prefix) const;

    fixsim::QueueItem NumberedItem() const;
    fixsim::QueueItem NamedItem() const;

    fixsim::NodeStore m_store;
    std::filesystem::path m_dbPath;
    std::filesystem::path m_callLog;
};
