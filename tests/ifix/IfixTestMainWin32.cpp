// The node libraries are found beside the program and through the system's
// search (PATH). So this program first makes a private directory tree, copies
// itself into it (its "program directory"), and runs that copy with PATH
// naming a search directory of the tree first; the tests then put libraries
// into either directory. The tree is removed afterwards.
#include "tests/ifix/IfixTestSupport.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

int RunInPrivateTree()
{
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::unique_ptr<TempDirectory> tree;
    try {
        tree = std::make_unique<TempDirectory>("quorvel-ifix");
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    const fs::path root = tree->Path();
    fs::create_directories(root / "program");
    fs::create_directories(root / "search");
    const fs::path copy = root / "program" / fs::path(self).filename();
    std::error_code error;
    fs::copy_file(self, copy, error);
    if (error) {
        std::fprintf(stderr, "cannot place the test program: %s\n", error.message().c_str());
        return 1;
    }

    std::string searchPath = (root / "search").string();
    if (const char *old = std::getenv("PATH"); old != nullptr && *old != '\0')
        searchPath += std::string(";") + old;
    _putenv_s("PATH", searchPath.c_str());
    _putenv_s(kTestRootEnvironment, root.string().c_str());

    // The same command line, with the copy as the program.
    std::string command = "\"" + copy.string() + "\"";
    const char *line = GetCommandLineA();
    if (*line == '"') {
        line = std::strchr(line + 1, '"');
        line = line != nullptr ? line + 1 : "";
    } else {
        while (*line != '\0' && *line != ' ' && *line != '\t')
            ++line;
    }
    command += line;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
        std::fprintf(stderr, "cannot start the test program's copy\n");
        return 1;
    }
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return static_cast<int>(code);
}

} // namespace

int main(int argc, char **argv)
{
    if (std::getenv(kTestRootEnvironment) == nullptr)
        return RunInPrivateTree();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
