// The node libraries are found beside the program and through the loader's
// search path, and the loader reads LD_LIBRARY_PATH only when a process
// starts. So this program first makes a private directory tree, places a
// link to itself in it (its "program directory"), and runs that copy with
// LD_LIBRARY_PATH naming a search directory of the tree; the tests then put
// libraries into either directory. The tree is removed afterwards.
#include "tests/ifix/IfixTestSupport.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

int RunInPrivateTree(int argc, char **argv)
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        std::fprintf(stderr, "cannot find the test program: %s\n", error.message().c_str());
        return 1;
    }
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
    const fs::path copy = root / "program" / self.filename();
    fs::create_hard_link(self, copy, error);
    if (error)
        fs::copy_file(self, copy, error);
    if (error) {
        std::fprintf(stderr, "cannot place the test program: %s\n", error.message().c_str());
        return 1;
    }

    std::string searchPath = (root / "search").string();
    if (const char *old = std::getenv("LD_LIBRARY_PATH"); old != nullptr && *old != '\0')
        searchPath += std::string(":") + old;
    ::setenv("LD_LIBRARY_PATH", searchPath.c_str(), 1);
    ::setenv(kTestRootEnvironment, root.c_str(), 1);

    std::vector<char *> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(copy.c_str(), arguments.data());
        std::perror("execv");
        ::_exit(127);
    }
    int status = 1;
    if (child < 0 || ::waitpid(child, &status, 0) < 0)
        status = 1 << 8;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

} // namespace

int main(int argc, char **argv)
{
    if (std::getenv(kTestRootEnvironment) == nullptr)
        return RunInPrivateTree(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
